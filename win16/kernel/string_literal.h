// string_literal.h - the escapes of a quoted string in a resource library: \\ \" \t \n \r
// and \xHH (two hex digits, not 00: a string resource cannot hold a NUL). The loader reads
// them from module files and the resource compiler from its scripts, through this one
// decoder, so the two can never disagree.
#ifndef WIN16_KERNEL_STRING_LITERAL_H
#define WIN16_KERNEL_STRING_LITERAL_H

#include <cstddef>
#include <string_view>

namespace win16 {

inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// *pos is at a "\" of `text`. On success stores the byte it stands for, moves *pos past
// the escape and returns nullptr; otherwise returns what is wrong with it.
inline const char* DecodeStringEscape(std::string_view text, std::size_t* pos, char* byte) {
    std::size_t i = *pos + 1;
    const char e = i < text.size() ? text[i] : '\0';
    ++i;
    switch (e) {
    case '\\':
        *byte = '\\';
        break;
    case '"':
        *byte = '"';
        break;
    case 't':
        *byte = '\t';
        break;
    case 'n':
        *byte = '\n';
        break;
    case 'r':
        *byte = '\r';
        break;
    case 'x': {
        const int high = i < text.size() ? HexDigitValue(text[i]) : -1;
        const int low = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        if (high < 0 || low < 0) return "\\x needs two hex digits";
        if ((high | low) == 0) return "a string cannot hold a NUL";
        *byte = static_cast<char>(high * 16 + low);
        i += 2;
        break;
    }
    default:
        return "unknown escape in a string";
    }
    *pos = i;
    return nullptr;
}

} // namespace win16

#endif
