// text_reference.h - straightforward character-by-character versions of the searches,
// comparisons and number parser, written from their documented steps with AnsiNext and
// IsDBCSLeadByte. The library's fast routines are checked against these by the randomized
// tests and the differential fuzz target; nothing here is fast.
#ifndef QZW_TESTS_TEXT_TEXT_REFERENCE_H
#define QZW_TESTS_TEXT_TEXT_REFERENCE_H

#include <win16/win16.h>

#include <cstdint>
#include <cstring>

namespace qzwref {

inline bool Lead(char c) {
    return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}
inline int Byte(char c) {
    return static_cast<unsigned char>(c);
}

inline const char* Chr(const char* s, WORD character) {
    const char sought = static_cast<char>(character & 0xFF);
    for (const char* p = s;; p = AnsiNext(p)) {
        if (*p == '\0') return sought == '\0' ? p : nullptr;
        if (!Lead(*p) && *p == sought) return p;
    }
}

inline const char* Rchr(const char* s, WORD character) {
    const char sought = static_cast<char>(character & 0xFF);
    const char* found = nullptr;
    for (const char* p = s; *p != '\0'; p = AnsiNext(p))
        if (!Lead(*p) && *p == sought) found = p;
    return found;
}

inline const char* Str(const char* s, const char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length == 0) return s + std::strlen(s);
    const std::size_t firstLength = static_cast<std::size_t>(AnsiNext(pattern) - pattern);
    for (const char* p = s; *p != '\0'; p = AnsiNext(p)) {
        const std::size_t here = static_cast<std::size_t>(AnsiNext(p) - p);
        if (here != firstLength || std::memcmp(p, pattern, here) != 0) continue;
        std::size_t i = 0;
        while (i < length && p[i] == pattern[i])
            ++i;
        if (i == length) return p;
    }
    return nullptr;
}

// byteCount selects the case-insensitive form: a signed count of bytes, folding
// single-byte characters with AnsiLower; otherwise an unsigned count of characters.
inline SHORT Ncmp(const char* a, const char* b, long count, bool byteCount) {
    auto fold = [](char c) {
        auto arg = reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(Byte(c)));
        return static_cast<int>(reinterpret_cast<std::uintptr_t>(AnsiLower(arg)) & 0xFF);
    };
    for (;;) {
        if (count <= 0) return 0;
        const bool la = Lead(*a), lb = Lead(*b);
        count -= (byteCount && la && lb) ? 2 : 1;
        if (la && !lb) return 1;
        if (!la && lb) return -1;
        int d;
        if (la) {
            d = Byte(a[0]) - Byte(b[0]);
            if (d == 0) d = Byte(a[1]) - Byte(b[1]);
        } else {
            if (*a == '\0' || *b == '\0') return *b != '\0' ? -1 : (*a != '\0' ? 1 : 0);
            d = byteCount ? fold(*a) - fold(*b) : Byte(*a) - Byte(*b);
        }
        if (d != 0) return static_cast<SHORT>(d);
        a = AnsiNext(a);
        b = AnsiNext(b);
    }
}

// Reads the digits left to right (Horner's rule); modulo 65536 this is the documented
// right-to-left sum of weighted digits.
inline SHORT StringToInt(char* text, SHORT base) {
    char* digits = text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++digits;
    }
    AnsiLower(digits);
    std::uint32_t value = 0;
    for (char* p = digits; *p != '\0'; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f' && base == 16)
            digit = *p - 'a' + 10;
        else
            return 0;
        value =
            (value * static_cast<std::uint16_t>(base) + static_cast<std::uint32_t>(digit)) & 0xFFFF;
    }
    if (negative) value = (0x10000 - value) & 0xFFFF;
    return static_cast<SHORT>(static_cast<std::uint16_t>(value));
}

} // namespace qzwref

#endif
