// tokenise.cpp - LSTRTOKQZW. The position lives in the caller's variable, so several texts
// can be split at once and the delimiters may change between calls.
#include <qzwutil.h>

#include <cstdint>

// LSTRTOKQZW (QZWUTIL.38): null when no token is left; the position is then not written.
// Leading delimiters are skipped byte by byte; the token itself is walked by characters,
// so a trail byte never ends it while the delimiters are single-byte characters. Only the
// one delimiter after the token is overwritten with a NUL. A null position (or a null
// position variable) yields null, and null delimiters count as none.
LPSTR WINAPI LSTRTOKQZW(LPSTR* position, LPCSTR delimiters) {
    if (position == nullptr || *position == nullptr) return nullptr;
    // One bit per byte value, rebuilt at every call; the NUL always ends a token.
    std::uint8_t set[32] = {1};
    if (delimiters != nullptr)
        for (const unsigned char* d = reinterpret_cast<const unsigned char*>(delimiters); *d; ++d)
            set[*d >> 3] |= static_cast<std::uint8_t>(1u << (*d & 7));
    const auto isDelimiter = [&set](char c) {
        const unsigned char b = static_cast<unsigned char>(c);
        return (set[b >> 3] >> (b & 7)) & 1;
    };

    LPSTR token = *position;
    while (*token != '\0' && isDelimiter(*token))
        ++token;
    LPSTR end = token;
    while (!isDelimiter(*end))
        end = AnsiNext(end);
    if (end == token) return nullptr;
    if (*end != '\0') {
        *end = '\0';
        *position = end + 1;
    } else {
        *position = end;
    }
    return token;
}
