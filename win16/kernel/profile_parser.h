// profile_parser.h - win16's parser of profile (.INI) files, internal to the platform. The
// profile calls and the world file both read through it.
#ifndef WIN16_KERNEL_PROFILE_PARSER_H
#define WIN16_KERNEL_PROFILE_PARSER_H

#include <win16/win16.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

struct ProfileEntry {
    std::string key;   // blanks around the name dropped
    std::string value; // blanks after "=" and at line end dropped; quotes kept as written
    bool has_value;    // false for a line without "=" (a key with no value)
    unsigned line;     // 1-based line number in the file
    // Byte offsets of the line in the file: its first byte, and the byte after its line
    // break (or the end of the file). Writers splice here and keep every other byte.
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Names to their first index in a list (sections, or a section's keys), compared as profile
// lookups compare them (FoldProfileName) without building the folded names: an open
// addressing table of indexes, at most half full, built with the code page current then.
class ProfileNameIndex {
public:
    // `name_of(i)` gives the i-th name; names[0, count).
    template <typename NameOf> void Build(std::size_t count, NameOf name_of);
    // The first index of `name`, or npos; `name_of` as given to Build.
    template <typename NameOf> std::size_t Find(std::string_view name, NameOf name_of) const;
    static constexpr std::size_t npos = std::size_t(-1);

private:
    static std::uint32_t Hash(std::string_view name);
    static bool SameName(std::string_view a, std::string_view b);
    std::vector<std::uint32_t> slots_; // index + 1; 0: free
};

struct ProfileSection {
    std::string name; // the text between "[" and the last "]", blanks around it dropped
    unsigned line;
    std::vector<ProfileEntry> entries; // in file order, ";" comment lines excluded
    // Byte offsets: the header line's first byte; the end of the section (the next
    // header's first byte, or the end of the file); and where a new key goes, after the
    // section's last line that is not blank (so blank lines before the next header stay
    // where they are).
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t append_at = 0;
    // Key names -> index in entries, first of equal names.
    ProfileNameIndex key_index;
};

struct ProfileFile {
    std::vector<ProfileSection> sections; // in file order; lines before any header dropped
    // Case-insensitive lookups; the first of equal names wins.
    const ProfileSection* FindSection(std::string_view name) const;
    const ProfileEntry* Find(std::string_view section, std::string_view key) const;
    const ProfileEntry* FindIn(const ProfileSection& section, std::string_view key) const;

    // Section names -> index in sections, first of equal names. Built with the code page
    // current at parse time; lookups under another code page scan instead.
    ProfileNameIndex section_index;
    WORD codepage = 0;
    bool crlf = true; // the file's first line break is CR LF (or it has none)
};

// Parses any bytes: CR and Ctrl-Z count as blanks at line ends; never fails. A key line
// with an empty name ("=x") is dropped: no caller can name it, and listing it would end
// the list of names early.
ProfileFile ParseProfile(std::string_view bytes);

// The name as profile lookups compare it: AnsiLower folding of the current code page
// (trail bytes of double-byte characters untouched).
std::string FoldProfileName(std::string_view name);

// Blanks as the profile files know them: space, tab, CR, Ctrl-Z.
inline bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\x1a';
}
std::string_view TrimProfileBlanks(std::string_view text);
// The comma-separated items of a value, each blank-trimmed; empty items are dropped.
std::vector<std::string_view> SplitProfileList(std::string_view list);

template <typename NameOf> void ProfileNameIndex::Build(std::size_t count, NameOf name_of) {
    std::size_t size = 8;
    while (size < 2 * count)
        size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view name = name_of(i);
        for (std::size_t at = Hash(name) & (size - 1);; at = (at + 1) & (size - 1)) {
            if (slots_[at] == 0) {
                slots_[at] = std::uint32_t(i + 1);
                break;
            }
            if (SameName(name_of(slots_[at] - 1), name)) break; // the first one stays
        }
    }
}

template <typename NameOf>
std::size_t ProfileNameIndex::Find(std::string_view name, NameOf name_of) const {
    if (slots_.empty()) return npos;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(name) & mask; slots_[at] != 0; at = (at + 1) & mask)
        if (SameName(name_of(slots_[at] - 1), name)) return slots_[at] - 1;
    return npos;
}

} // namespace win16

#endif
