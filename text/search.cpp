// search.cpp - byte and pattern searches that step over double-byte characters.
//
// A trail byte may have any value from 0x40 up, the backslash included, so a match is only
// a match at a character start. Walking character by character with AnsiNext would cost a
// platform call per byte; instead byte candidates are found in bulk and each one is
// checked with the rule AnsiPrev relies on: a byte that is not a lead-byte value always
// ends a character, so the run of lead-byte values just before a candidate starts at a
// character start and pairs off from there. With a single-byte code page every byte is a
// character start and the C library's answer is the documented one.
#include <qzwutil.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool DoubleByteCodePage() {
    return GetSystemMetrics(SM_DBCSENABLED) != 0;
}

bool IsLeadByte(char c) {
    return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

// The platform's lead-byte answers for one search. A search of a short path asks a few
// times; one that meets many false candidates asks once per byte value and then reads a
// table, which keeps dense text from paying a platform call per candidate.
class LeadBytes {
public:
    bool operator()(char c) {
        if (table_ready_) return table_[static_cast<BYTE>(c)];
        if (++asked_ == kAsksBeforeTable) {
            for (int b = 0; b < 256; ++b)
                table_[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
            table_ready_ = true;
            return table_[static_cast<BYTE>(c)];
        }
        return IsLeadByte(c);
    }

private:
    static constexpr int kAsksBeforeTable = 64;
    bool table_[256];
    bool table_ready_ = false;
    int asked_ = 0;
};

// `known` is a character start at or before `at`, and `at` holds a byte other than NUL
// (so every lead byte of the run pairs with its successor). The run is never followed past
// `known`: callers move `known` forward as they go, which keeps a whole search linear.
bool IsCharacterStart(LeadBytes& lead, const char* known, const char* at) {
    const char* p = at;
    while (p > known && lead(p[-1]))
        --p;
    return ((at - p) & 1) == 0;
}

#if defined(__SSE2__)
#define QZW_BLOCK_SCAN 1
// Aligned 64-byte blocks: an aligned load never crosses a page, so reading the rest of the
// block that holds the NUL is safe, although it is past the string; the address sanitizer
// is told so. No call per candidate: candidates are taken from the block's bit mask.
template <typename Visit>
__attribute__((no_sanitize("address"))) const char* ForEachByte(const char* string, char sought,
                                                                Visit visit) {
    const __m128i wanted = _mm_set1_epi8(sought), zero = _mm_setzero_si128();
    const char* block = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(string) &
                                                      ~std::uintptr_t(63));
    std::uint64_t before = ~std::uint64_t(0) << (reinterpret_cast<std::uintptr_t>(string) & 63);
    for (;; block += 64, before = ~std::uint64_t(0)) {
        const __m128i* p = reinterpret_cast<const __m128i*>(block);
        const __m128i v0 = _mm_load_si128(p), v1 = _mm_load_si128(p + 1);
        const __m128i v2 = _mm_load_si128(p + 2), v3 = _mm_load_si128(p + 3);
        // Zero exactly where a byte is the sought one or the NUL.
        __m128i m = _mm_min_epu8(_mm_min_epu8(_mm_xor_si128(v0, wanted), v0),
                                 _mm_min_epu8(_mm_xor_si128(v1, wanted), v1));
        m = _mm_min_epu8(m, _mm_min_epu8(_mm_min_epu8(_mm_xor_si128(v2, wanted), v2),
                                         _mm_min_epu8(_mm_xor_si128(v3, wanted), v3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(m, zero)) == 0) continue;
        const auto mask = [](__m128i a, __m128i b) {
            return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
        };
        std::uint64_t hits = mask(v0, wanted) | mask(v1, wanted) << 16 | mask(v2, wanted) << 32 |
                             mask(v3, wanted) << 48;
        std::uint64_t nuls =
            mask(v0, zero) | mask(v1, zero) << 16 | mask(v2, zero) << 32 | mask(v3, zero) << 48;
        hits &= before;
        nuls &= before;
        if (nuls != 0) hits &= (nuls & (0 - nuls)) - 1;
        for (; hits != 0; hits &= hits - 1) {
            const char* hit = block + __builtin_ctzll(hits);
            if (visit(hit)) return hit;
        }
        if (nuls != 0) return nullptr;
    }
}
#else
// Calls visit for every byte equal to `sought` before the NUL, in order, until it returns
// true; returns that byte's position, or null at the NUL.
template <typename Visit> const char* ForEachByte(const char* string, char sought, Visit visit) {
    for (const char* hit = std::strchr(string, sought); hit; hit = std::strchr(hit + 1, sought))
        if (visit(hit)) return hit;
    return nullptr;
}
#endif

} // namespace

// LSTRCHRQZW (ordinal 37): null when the byte is not found.
// Only the low byte of `character` is sought. A byte of 0 finds the terminating NUL, which
// every walk reaches at a character start; a lead-byte value is never found.
LPSTR WINAPI LSTRCHRQZW(LPCSTR string, WORD character) {
    const char sought = static_cast<char>(LOBYTE(character));
    if (sought == '\0' || !DoubleByteCodePage())
        return const_cast<LPSTR>(std::strchr(string, sought));
    if (IsLeadByte(sought)) return nullptr;
    LeadBytes lead;
    const char* known = string;
    return const_cast<LPSTR>(ForEachByte(string, sought, [&](const char* hit) {
        const bool start = IsCharacterStart(lead, known, hit);
        // A rejected hit is the trail byte of the character before it, so either way the
        // byte after it is a character start.
        known = hit + 1;
        return start;
    }));
}

// LSTRRCHRQZW (ordinal 7): null when the byte is not found, and always for a byte of 0.
LPSTR WINAPI LSTRRCHRQZW(LPCSTR string, WORD character) {
    const char sought = static_cast<char>(LOBYTE(character));
    if (sought == '\0') return nullptr;
    if (!DoubleByteCodePage()) return const_cast<LPSTR>(std::strrchr(string, sought));
    if (IsLeadByte(sought)) return nullptr;
    LeadBytes lead;
    const char* known = string;
    const char* last = nullptr;
    ForEachByte(string, sought, [&](const char* hit) {
        if (IsCharacterStart(lead, known, hit)) last = hit;
        known = hit + 1;
        return false;
    });
    return const_cast<LPSTR>(last);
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
        LeadBytes lead;
        return IsCharacterStart(lead, string, last) ? const_cast<LPSTR>(last) : nullptr;
    }
    // A byte-wise match at a character start also matches the pattern's first character,
    // single- or double-byte, because the byte after a matched lead byte is not NUL.
    LeadBytes lead;
    const char* known = string;
    for (const char* hit = std::strstr(string, pattern); hit; hit = std::strstr(hit + 1, pattern)) {
        if (IsCharacterStart(lead, known, hit)) return const_cast<LPSTR>(hit);
        known = hit + 1;
    }
    return nullptr;
}
