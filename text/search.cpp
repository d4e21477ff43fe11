// search.cpp - byte and pattern searches that step over double-byte characters.
//
// A trail byte may have any value from 0x40 up, the backslash included, so a match is only
// a match at a character start. Walking character by character with AnsiNext would cost a
// platform call per byte; instead the C library finds byte candidates and each one is
// checked with the rule AnsiPrev relies on: a byte that is not a lead-byte value always
// ends a character, so the run of lead-byte values just before a candidate starts at a
// character start and pairs off from there. With a single-byte code page every byte is a
// character start and the C library's answer is the documented one.
#include <qzwutil.h>

#include <cstring>

namespace {

bool DoubleByteCodePage() {
    return GetSystemMetrics(SM_DBCSENABLED) != 0;
}

bool IsLeadByte(char c) {
    return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

// `known` is a character start at or before `at`, and `at` holds a byte other than NUL
// (so every lead byte of the run pairs with its successor). The run is never followed past
// `known`: callers move `known` forward as they go, which keeps a whole search linear.
bool IsCharacterStart(const char* known, const char* at) {
    const char* p = at;
    while (p > known && IsLeadByte(p[-1]))
        --p;
    return ((at - p) & 1) == 0;
}

const char* LastByte(const char* s, char c, std::size_t n) {
#if defined(__GLIBC__)
    return static_cast<const char*>(memrchr(s, c, n));
#else
    while (n-- > 0)
        if (s[n] == c) return s + n;
    return nullptr;
#endif
}

} // namespace

// LSTRCHRQZW (ordinal 37): null when the byte is not found.
// Only the low byte of `character` is sought. A byte of 0 finds the terminating NUL, which
// every walk reaches at a character start; a lead-byte value is never found.
LPSTR WINAPI LSTRCHRQZW(LPCSTR string, WORD character) {
    const char sought = static_cast<char>(LOBYTE(character));
    if (sought == '\0' || !DoubleByteCodePage())
        return const_cast<LPSTR>(std::strchr(string, sought));
    if (IsLeadByte(sought)) return nullptr;
    const char* known = string;
    for (const char* hit = std::strchr(string, sought); hit; hit = std::strchr(hit + 1, sought)) {
        if (IsCharacterStart(known, hit)) return const_cast<LPSTR>(hit);
        // A rejected hit is the trail byte of the character before it.
        known = hit + 1;
    }
    return nullptr;
}

// LSTRRCHRQZW (ordinal 7): null when the byte is not found, and always for a byte of 0.
LPSTR WINAPI LSTRRCHRQZW(LPCSTR string, WORD character) {
    const char sought = static_cast<char>(LOBYTE(character));
    if (sought == '\0') return nullptr;
    if (!DoubleByteCodePage()) return const_cast<LPSTR>(std::strrchr(string, sought));
    if (IsLeadByte(sought)) return nullptr;
    // Searching backwards stays linear without a moving known start: the sought byte is not
    // a lead-byte value, so no run of lead bytes reaches back past an earlier hit.
    std::size_t length = std::strlen(string);
    for (const char* hit = LastByte(string, sought, length); hit;
         hit = LastByte(string, sought, static_cast<std::size_t>(hit - string))) {
        if (IsCharacterStart(string, hit)) return const_cast<LPSTR>(hit);
    }
    return nullptr;
}

// LSTRSTRQZW (ordinal 80): null when the pattern does not occur at a character start.
// An empty pattern gives the string's terminating NUL, not its start.
LPSTR WINAPI LSTRSTRQZW(LPCSTR string, LPCSTR pattern) {
    if (pattern[0] == '\0') return const_cast<LPSTR>(string + std::strlen(string));
    if (!DoubleByteCodePage()) return const_cast<LPSTR>(std::strstr(string, pattern));
    if (pattern[1] == '\0' && IsLeadByte(pattern[0])) {
        // A lead byte just before the NUL is a single-byte character of its own. In the
        // string, a lead byte is such a character only as its last byte.
        std::size_t length = std::strlen(string);
        if (length == 0 || string[length - 1] != pattern[0]) return nullptr;
        const char* last = string + length - 1;
        return IsCharacterStart(string, last) ? const_cast<LPSTR>(last) : nullptr;
    }
    // A byte-wise match at a character start also matches the pattern's first character,
    // single- or double-byte, because the byte after a matched lead byte is not NUL.
    const char* known = string;
    for (const char* hit = std::strstr(string, pattern); hit; hit = std::strstr(hit + 1, pattern)) {
        if (IsCharacterStart(known, hit)) return const_cast<LPSTR>(hit);
        known = hit + 1;
    }
    return nullptr;
}
