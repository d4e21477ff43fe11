// ascii.h - case-insensitive comparison of the ASCII names the platform matches: module,
// section, key and backend names. Only A-Z and a-z fold, whatever the code page.
#ifndef WIN16_KERNEL_ASCII_H
#define WIN16_KERNEL_ASCII_H

#include <cstddef>
#include <string_view>

namespace win16 {

inline bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

} // namespace win16

#endif
