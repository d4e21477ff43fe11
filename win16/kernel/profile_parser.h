// profile_parser.h - win16's parser of profile (.INI) files, internal to the platform. The
// profile calls and the world file both read through it.
#ifndef WIN16_KERNEL_PROFILE_PARSER_H
#define WIN16_KERNEL_PROFILE_PARSER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace win16 {

struct ProfileEntry {
    std::string key;   // blanks around the name dropped
    std::string value; // blanks after "=" and at line end dropped; quotes kept as written
    bool has_value;    // false for a line without "=" (a key with no value)
    unsigned line;     // 1-based line number in the file
};

struct ProfileSection {
    std::string name; // the text between "[" and the last "]"
    unsigned line;
    std::vector<ProfileEntry> entries; // in file order, ";" comment lines excluded
};

struct ProfileFile {
    std::vector<ProfileSection> sections; // in file order; lines before any header dropped
    // Case-insensitive lookups; the first of equal names wins.
    const ProfileSection* FindSection(std::string_view name) const;
    const ProfileEntry* Find(std::string_view section, std::string_view key) const;
};

// Parses any bytes: CR and Ctrl-Z count as blanks at line ends; never fails.
ProfileFile ParseProfile(std::string_view bytes);

} // namespace win16

#endif
