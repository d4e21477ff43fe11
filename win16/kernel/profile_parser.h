// profile_parser.h - win16's parser of profile (.INI) files, internal to the platform. The
// profile calls and the world file both read through it.
//
// A parsed file keeps its text, once, and for each key line only where the key's name lies
// in it: the value, the line's bounds and its number are found from there when asked for.
// Sections and entries are views into that text, valid while the file is.
#ifndef WIN16_KERNEL_PROFILE_PARSER_H
#define WIN16_KERNEL_PROFILE_PARSER_H

#include <win16/win16.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

// Offsets are 32 bits: a longer text is parsed up to this many bytes, and writers keep the
// bytes after them as they are.
inline constexpr std::size_t kProfileTextLimit = 0xFFFFFFFFu;

struct CharSet; // kernel/charset.h

// Where a key line's name lies in the file's text: all that is stored per key.
struct ProfileKeyAt {
    std::uint32_t at;
    std::uint32_t size;
};

// One key line of a section. A default-constructed entry is none (false).
class ProfileEntry {
public:
    ProfileEntry() = default;
    ProfileEntry(std::string_view text, ProfileKeyAt key) : text_(text), key_(key), found_(true) {}
    explicit operator bool() const { return found_; }

    // Blanks around the name dropped.
    std::string_view key() const { return text_.substr(key_.at, key_.size); }
    // False for a line without "=" (a key with no value).
    bool has_value() const;
    // Blanks after "=" and at line end dropped; quotes kept as written.
    std::string_view value() const;
    // Byte offsets of the line in the file: its first byte, and the byte after its line
    // break (or the end of the file). Writers splice here and keep every other byte.
    std::size_t begin() const;
    std::size_t end() const;
    // 1-based line number, counted at each call: for messages.
    unsigned line() const;

private:
    std::size_t AfterKey() const; // the first byte after the name that is not a blank
    std::string_view text_;
    ProfileKeyAt key_{};
    bool found_ = false;
};

// A section's entries, in file order, ";" comment lines excluded.
class ProfileEntries {
public:
    class iterator {
    public:
        iterator(std::string_view text, const ProfileKeyAt* at) : text_(text), at_(at) {}
        ProfileEntry operator*() const { return ProfileEntry(text_, *at_); }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

    private:
        std::string_view text_;
        const ProfileKeyAt* at_;
    };

    ProfileEntries(std::string_view text, const ProfileKeyAt* first, std::size_t count)
        : text_(text), first_(first), count_(count) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    ProfileEntry operator[](std::size_t i) const { return ProfileEntry(text_, first_[i]); }
    iterator begin() const { return iterator(text_, first_); }
    iterator end() const { return iterator(text_, first_ + count_); }

private:
    std::string_view text_;
    const ProfileKeyAt* first_;
    std::size_t count_;
};

// Names to their first index in a list (sections, or a section's keys), compared as profile
// lookups compare them (FoldProfileName) without building the folded names, built with the
// code page current then. The names' indexes are grouped by their hash's bucket, as many
// buckets as names, each group in list order; building it takes two passes and no search.
class ProfileNameIndex {
public:
    // All of these are defined with the parser, their only user.
    // `name_of(i)` gives the i-th name; names[0, count).
    template <typename NameOf> void Build(std::size_t count, NameOf name_of);
    // The first index of `name`, or npos; `name_of` as given to Build.
    template <typename NameOf> std::size_t Find(std::string_view name, NameOf name_of) const;
    static constexpr std::size_t npos = std::size_t(-1);

    // The name's hash as folded under `cs`.
    static std::uint32_t Hash(std::string_view name, const CharSet& cs);
    // Build with the names' hashes taken already: hashes[0, count), under the code page
    // current now.
    void BuildFromHashes(std::size_t count, const std::uint32_t* hashes);

private:
    static bool SameName(std::string_view a, std::string_view b, const CharSet& cs);
    // The hash's high bits choose the bucket.
    std::size_t BucketOf(std::uint32_t hash) const {
        return std::size_t((std::uint64_t(hash) * buckets_) >> 32);
    }
    // Its low bits, moved above the index: most names in a bucket that are not the one
    // sought are passed without comparing.
    std::uint32_t TagOf(std::uint32_t hash) const {
        return index_bits_ < 32 ? (hash << index_bits_) & ~index_mask_ : 0;
    }

    // buckets_ words, each the end of its bucket's group (the start is the bucket before's
    // end), then one word per name: its index in index_mask_, its tag above.
    std::vector<std::uint32_t> table_;
    std::uint32_t buckets_ = 0;
    std::uint32_t index_mask_ = 0;
    unsigned index_bits_ = 0;
};

class ProfileFile;

class ProfileSection {
public:
    // The text between "[" and the last "]", blanks around it dropped.
    std::string_view name() const { return text_.substr(name_at_, name_size_); }
    // 1-based line number of the header, counted at each call: for messages.
    unsigned line() const;
    ProfileEntries entries() const { return ProfileEntries(text_, keys_, count_); }
    // Byte offsets: the header line's first byte; the end of the section (the next
    // header's first byte, or the end of the file); and where a new key goes, after the
    // section's last line that is not blank (so blank lines before the next header stay
    // where they are).
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }
    std::size_t append_at() const { return append_at_; }

private:
    friend class ProfileFile;
    friend ProfileFile ParseProfile(std::string text);
    std::string_view KeyName(std::size_t i) const {
        return text_.substr(keys_[i].at, keys_[i].size);
    }

    std::string_view text_;               // the file's parsed text
    const ProfileKeyAt* keys_ = nullptr;  // the section's part of the file's keys
    std::uint32_t first_ = 0, count_ = 0; // that part as indexes
    std::uint32_t name_at_ = 0, name_size_ = 0;
    std::uint32_t begin_ = 0, end_ = 0, append_at_ = 0;
    // Key names -> index in entries, first of equal names.
    ProfileNameIndex key_index_;
};

class ProfileFile {
public:
    // The file's bytes, as given to ParseProfile.
    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    // In file order; lines before any header dropped.
    const std::vector<ProfileSection>& sections() const { return sections_; }
    // The file's first line break is CR LF (or it has none).
    bool crlf() const { return crlf_; }

    // Case-insensitive lookups; the first of equal names wins.
    const ProfileSection* FindSection(std::string_view name) const;
    ProfileEntry Find(std::string_view section, std::string_view key) const;
    ProfileEntry FindIn(const ProfileSection& section, std::string_view key) const;

private:
    friend ProfileFile ParseProfile(std::string text);
    // Held apart so that the views stay where they point when the file is moved.
    std::unique_ptr<const std::string> text_;
    std::vector<ProfileKeyAt> keys_; // every section's keys, one section after the other
    std::vector<ProfileSection> sections_;
    // Section names -> index in sections, first of equal names. Built with the code page
    // current at parse time; lookups under another code page scan instead.
    ProfileNameIndex section_index_;
    WORD codepage_ = 0;
    bool crlf_ = true;
};

// Parses any bytes: CR and Ctrl-Z count as blanks at line ends; never fails. A key line
// with an empty name ("=x") is dropped: no caller can name it, and listing it would end
// the list of names early. The file keeps `text` as its own.
ProfileFile ParseProfile(std::string text);

// The name as profile lookups compare it: AnsiLower folding of the current code page
// (trail bytes of double-byte characters untouched).
std::string FoldProfileName(std::string_view name);

// Blanks as the profile files know them: space, tab, CR, Ctrl-Z.
inline bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\x1a';
}
std::string_view TrimProfileBlanks(std::string_view text);
// A decimal or 0x hex number up to `max`, blanks around it excepted (a module file's
// ordinals, a module's own section); nothing for anything else, a sign included.
std::optional<unsigned long> ParseProfileNumber(std::string_view text, unsigned long max);
// The comma-separated items of a value, each blank-trimmed; empty items are dropped.
std::vector<std::string_view> SplitProfileList(std::string_view list);

} // namespace win16

#endif
