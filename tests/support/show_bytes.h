// show_bytes.h - bytes as a test's message shows them: printable ASCII as it is, every other
// byte (a lead byte, CR, NUL, ...) as \xNN.
#ifndef QZW_TESTS_SUPPORT_SHOW_BYTES_H
#define QZW_TESTS_SUPPORT_SHOW_BYTES_H

#include <cstdio>
#include <string>

namespace qzwtest {

inline std::string ShowBytes(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace qzwtest

#endif
