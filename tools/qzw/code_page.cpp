// Code page 1252 and UTF-8: the emulated machine's texts and the terminal's.
#include "tools/qzw/commands.h"

#include <cstdio>
#include <string>

namespace qzw {
namespace {

// Bytes 0x80-0x9F of code page 1252; 0xFFFD for the five it leaves undefined. The other
// bytes above 0x7F are the Latin-1 characters of the same number.
const unsigned short k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The 1252 byte of a character, or -1 when the code page has none.
int ByteOf(unsigned c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (k80[i] == c && c != 0xFFFD) return 0x80 + i;
    return -1;
}

} // namespace

std::string Utf8From1252(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned c = static_cast<unsigned char>(*p);
        if (c >= 0x80 && c < 0xA0) c = k80[c - 0x80];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string CharacterNotIn1252(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t length = b >= 0xF0 && b < 0xF5   ? 4
                             : b >= 0xE0 && b < 0xF0 ? 3
                             : b >= 0xC2 && b < 0xE0 ? 2
                                                     : 1;
        bool sequence = length > 1 && i + length <= text.size();
        unsigned c = b & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        for (std::size_t k = 1; sequence && k < length; ++k) {
            unsigned char t = static_cast<unsigned char>(text[i + k]);
            sequence = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        if (sequence && (c > 0xFFFF || ByteOf(c) < 0)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", c);
            return text.substr(i, length) + " (" + code + ")";
        }
        i += sequence ? length : 1;
    }
    return std::string();
}

std::string Cp1252FromUtf8(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t length = b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
        unsigned c = b;
        bool sequence = length > 1 && i + length <= text.size();
        if (sequence) {
            c = b & (length == 2 ? 0x1F : 0x0F);
            for (std::size_t k = 1; k < length; ++k) {
                unsigned char t = static_cast<unsigned char>(text[i + k]);
                if ((t & 0xC0) != 0x80) sequence = false;
                c = (c << 6) | (t & 0x3F);
            }
        }
        int byte = sequence ? ByteOf(c) : -1;
        if (byte < 0) { // not a character of the code page: the bytes as they are
            out += text.substr(i, sequence ? length : 1);
            i += sequence ? length : 1;
        } else {
            out += static_cast<char>(byte);
            i += length;
        }
    }
    return out;
}

} // namespace qzw
