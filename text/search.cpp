// search.cpp - byte and pattern searches that step over double-byte characters.
//
// A trail byte may have any value from 0x40 up, the backslash included, so a match is only
// a match at a character start. Walking character by character with AnsiNext would cost a
// platform call per byte. A long string is scanned in aligned 64-byte blocks whose
// character starts are settled all at once from the lead-byte mask (dbcs_scan.h); the
// lead bytes are compared as ranges learnt from IsDBCSLeadByte at the start of the search,
// since the code page may change between calls and the library cannot see it. A short
// string is not worth asking about 255 byte values: its byte candidates are found in bulk
// and each one is checked with the rule AnsiPrev relies on (a byte that is not a lead-byte
// value always ends a character, so the run of lead-byte values just before a candidate
// starts at a character start and pairs off from there). With a single-byte code page
// every byte is a character start and the C library's answer is the documented one.
#include <qzwutil.h>

#include "text/dbcs_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using qzwdbcs::LeadRanges;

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
template <typename IsLead> bool IsCharacterStart(IsLead& lead, const char* known, const char* at) {
    const char* p = at;
    while (p > known && lead(p[-1]))
        --p;
    return ((at - p) & 1) == 0;
}

// The critical factorisation of a pattern for the two-way search: the pattern is split
// after `split` bytes, and `period` is its period when `periodic`, else a shift that no
// occurrence can be closer than.
struct Factorisation {
    std::ptrdiff_t split, period;
    bool periodic;
};

// The start of the maximal suffix of pattern[0, length) for the byte order (or its reverse)
// and the period of that suffix.
std::ptrdiff_t MaximalSuffix(const unsigned char* pattern, std::ptrdiff_t length, bool reverse,
                             std::ptrdiff_t* period) {
    std::ptrdiff_t suffix = -1, j = 0, k = 1, p = 1;
    while (j + k < length) {
        const unsigned char a = pattern[j + k], b = pattern[suffix + k];
        if (reverse ? a > b : a < b) {
            j += k;
            k = 1;
            p = j - suffix;
        } else if (a == b) {
            if (k != p) {
                ++k;
            } else {
                j += p;
                k = 1;
            }
        } else {
            suffix = j++;
            k = p = 1;
        }
    }
    *period = p;
    return suffix + 1;
}

Factorisation Factorise(const unsigned char* pattern, std::ptrdiff_t length) {
    std::ptrdiff_t p, q;
    const std::ptrdiff_t a = MaximalSuffix(pattern, length, false, &p);
    const std::ptrdiff_t b = MaximalSuffix(pattern, length, true, &q);
    Factorisation f = a > b ? Factorisation{a, p, true} : Factorisation{b, q, true};
    // The left part must occur again one period on; otherwise the pattern has no period
    // that short, and any shift up to the longer part's length is safe.
    if (std::memcmp(pattern, pattern + f.period, static_cast<std::size_t>(f.split)) != 0) {
        f.period = (f.split > length - f.split ? f.split : length - f.split) + 1;
        f.periodic = false;
    }
    return f;
}

// The end of the run from `at` on in which each byte of y[0, n) equals the one `period`
// bytes before it.
std::ptrdiff_t PeriodicRunEnd(const unsigned char* y, std::ptrdiff_t at, std::ptrdiff_t n,
                              std::ptrdiff_t period) {
    for (std::uint64_t a, b; at + 8 <= n; at += 8) {
        std::memcpy(&a, y + at, 8);
        std::memcpy(&b, y + at - period, 8);
        if (a != b) break;
    }
    while (at < n && y[at] == y[at - period])
        ++at;
    return at;
}

// The first byte-wise occurrence of `pattern` at a character start at or after `from`;
// `known` is a character start at or before `from`. Each rejected occurrence is a trail
// byte, so the byte after it is a character start.
//
// The occurrences are enumerated by the two-way search, which never reads a byte of the
// string more than twice however the occurrences overlap, so that a string full of
// occurrences at trail bytes costs no more than one without any.
template <typename IsLead>
const char* FindAtCharacterStart(IsLead& lead, const char* known, const char* from,
                                 const char* pattern) {
    const auto* x = reinterpret_cast<const unsigned char*>(pattern);
    const auto* y = reinterpret_cast<const unsigned char*>(from);
    const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(std::strlen(pattern));
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(std::strlen(from));
    if (m > n) return nullptr;
    const Factorisation f = Factorise(x, m);
    const std::ptrdiff_t split = f.split, period = f.period;
    // Bytes of the left part known to match at the current shift (periodic patterns).
    std::ptrdiff_t memory = 0;
    for (std::ptrdiff_t j = 0; j <= n - m;) {
        // The right part from left to right.
        std::ptrdiff_t i = split > memory ? split : memory;
        while (i < m && x[i] == y[i + j])
            ++i;
        if (i < m) {
            j += i - split + 1;
            memory = 0;
            continue;
        }
        // Then the left part from right to left.
        i = split;
        while (i > memory && x[i - 1] == y[i - 1 + j])
            --i;
        if (i <= memory) {
            const char* hit = from + j;
            if (IsCharacterStart(lead, known, hit)) return hit;
            known = hit + 1;
            if (f.periodic && j + period + m <= n && !IsCharacterStart(lead, known, hit + period)) {
                // The string keeps the pattern's period for a while, so occurrences follow
                // one period apart, and one period of the string turns a trail byte into a
                // trail byte: every occurrence of the run is rejected. Skip to the last.
                const std::ptrdiff_t end = PeriodicRunEnd(y, j + m, n, period);
                j += (end - m - j) / period * period;
                known = from + j + 1;
            }
        }
        j += period;
        memory = f.periodic ? m - period : 0;
    }
    return nullptr;
}

#if defined(__SSE2__)
#define QZW_BLOCK_SCAN 1
// Aligned 64-byte blocks: an aligned load never crosses a page, so reading the rest of the
// block that holds the NUL, or the part of the first block before the string, is safe
// although it is outside the string; the address sanitizer is told so.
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

// Strings at least this long are scanned block by block; learning the lead-byte ranges
// costs a platform call per byte value, which a shorter string would not repay.
constexpr std::size_t kBlockScanLength = 256;

// Whether a string is scanned block by block, with the lead-byte ranges to do it: not a
// short string, nor lead bytes that are not one or two ranges.
bool PrepareBlockScan(const char* string, LeadRanges& ranges) {
    if (strnlen(string, kBlockScanLength) < kBlockScanLength) return false;
    return qzwdbcs::DeriveLeadRanges([](unsigned char b) { return IsDBCSLeadByte(b) != 0; },
                                     ranges) &&
           ranges.count != 0;
}

// A lead-byte range as one signed compare: the bias moves the range's low byte to -128,
// and a byte lies outside the range when its biased value is above the limit. A code page
// with one range tests it twice.
struct RangeTest {
    char bias[2], limit[2];
    explicit RangeTest(const LeadRanges& ranges) {
        for (int i = 0; i < 2; ++i) {
            const int r = i < ranges.count ? i : 0;
            bias[i] = static_cast<char>(0x80 - ranges.low[r]);
            limit[i] = static_cast<char>(-128 + (ranges.high[r] - ranges.low[r]));
        }
    }
};

// The part of a block's work that needs no vectors: the bytes equal to the sought one that
// stand at character starts.
[[gnu::always_inline]] inline std::uint64_t StartHits(std::uint64_t leads, std::uint64_t equal,
                                                      std::uint64_t before, std::uint64_t& carry) {
    return equal & before & ~qzwdbcs::TrailBytes(leads & before, carry);
}

// Bytes before the first NUL of a non-empty mask of NULs.
inline std::uint64_t BeforeFirst(std::uint64_t nuls) {
    return (nuls & (0 - nuls)) - 1;
}

// The rest of a block with hits or a NUL: hits after the NUL are dropped, (kSecond) hits not
// followed by `second` too, and visit is called. True when the scan is over: visit said so
// or the block holds the NUL.
template <bool kSecond, typename Visit>
[[gnu::always_inline]] inline bool FinishBlock(const char* block, std::uint64_t hits,
                                               std::uint64_t nuls, std::uint64_t follow,
                                               Visit& visit) {
    if (nuls != 0) hits &= BeforeFirst(nuls);
    if (kSecond) hits &= follow >> 1 | std::uint64_t(1) << 63;
    if (hits != 0 && visit(block, hits)) return true;
    return nuls != 0;
}

inline const char* AlignedBlock(const char* string) {
    return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(string) &
                                         ~std::uintptr_t(63));
}
inline std::uint64_t FirstBlockBytes(const char* string) {
    return ~std::uint64_t(0) << (reinterpret_cast<std::uintptr_t>(string) & 63);
}

// Calls visit(block, hits) for each block with hits: the bytes equal to `first` that stand
// at character starts before the NUL, and (kSecond) are followed by `second`; a hit on the
// block's last byte is not checked for `second`. Stops when visit returns true or after the
// NUL. Same reading rule as ForEachByte. Every block's character starts are settled without
// a branch: in dense double-byte text nearly every block holds a false candidate.
template <bool kSecond, typename Visit>
__attribute__((no_sanitize("address"))) void
ScanBlocksSse2(const char* string, const LeadRanges& ranges, char first, char second, Visit visit) {
    const RangeTest test(ranges);
    const __m128i bias0 = _mm_set1_epi8(test.bias[0]), limit0 = _mm_set1_epi8(test.limit[0]);
    const __m128i bias1 = _mm_set1_epi8(test.bias[1]), limit1 = _mm_set1_epi8(test.limit[1]);
    const __m128i wanted = _mm_set1_epi8(first), zero = _mm_setzero_si128();
    const auto outside = [&](__m128i v) {
        const __m128i a = _mm_cmpgt_epi8(_mm_add_epi8(v, bias0), limit0);
        const __m128i b = _mm_cmpgt_epi8(_mm_add_epi8(v, bias1), limit1);
        return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_and_si128(a, b))));
    };
    const auto equal = [](__m128i v, __m128i b) {
        return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, b))));
    };
    const char* block = AlignedBlock(string);
    std::uint64_t before = FirstBlockBytes(string), carry = 0;
    for (;; block += 64, before = ~std::uint64_t(0)) {
        const __m128i* p = reinterpret_cast<const __m128i*>(block);
        const __m128i v0 = _mm_load_si128(p), v1 = _mm_load_si128(p + 1);
        const __m128i v2 = _mm_load_si128(p + 2), v3 = _mm_load_si128(p + 3);
        const std::uint64_t leads =
            ~(outside(v0) | outside(v1) << 16 | outside(v2) << 32 | outside(v3) << 48);
        std::uint64_t hits = StartHits(leads,
                                       equal(v0, wanted) | equal(v1, wanted) << 16 |
                                           equal(v2, wanted) << 32 | equal(v3, wanted) << 48,
                                       before, carry);
        const __m128i least = _mm_min_epu8(_mm_min_epu8(v0, v1), _mm_min_epu8(v2, v3));
        // One test for both: hits are rare, and so is the NUL.
        const unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)));
        if ((hits | low) == 0) continue;
        const bool nul = low != 0;
        // The first block may hold NULs before the string.
        const std::uint64_t nuls = nul ? (equal(v0, zero) | equal(v1, zero) << 16 |
                                          equal(v2, zero) << 32 | equal(v3, zero) << 48) &
                                             before
                                       : 0;
        if (nuls != 0) hits &= BeforeFirst(nuls);
        if (kSecond && hits != 0) {
            const __m128i b = _mm_set1_epi8(second);
            hits &=
                (equal(v0, b) | equal(v1, b) << 16 | equal(v2, b) << 32 | equal(v3, b) << 48) >> 1 |
                std::uint64_t(1) << 63;
        }
        if (hits != 0 && visit(block, hits)) return;
        if (nuls != 0) return;
    }
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(QZW_NO_AVX2)
#define QZW_BLOCK_SCAN_AVX2 1
#include <immintrin.h>
// The same with 32-byte vectors, for processors that have them, two blocks at a time: half
// the vector work per block, which is most of a block's cost, and one test per 128 bytes. An
// aligned pair of blocks never crosses a page either. Written out again because the vector
// steps must be compiled for the wider instructions inside this function.
template <bool kSecond, typename Visit>
__attribute__((no_sanitize("address"), target("avx2,bmi"))) void
ScanBlocksAvx2(const char* string, const LeadRanges& ranges, char first, char second, Visit visit) {
    const RangeTest test(ranges);
    const __m256i bias0 = _mm256_set1_epi8(test.bias[0]), limit0 = _mm256_set1_epi8(test.limit[0]);
    const __m256i bias1 = _mm256_set1_epi8(test.bias[1]), limit1 = _mm256_set1_epi8(test.limit[1]);
    const __m256i wanted = _mm256_set1_epi8(first), zero = _mm256_setzero_si256();
    const auto bits = [](__m256i low, __m256i high) __attribute__((target("avx2"))) {
        return std::uint64_t(unsigned(_mm256_movemask_epi8(low))) |
               std::uint64_t(unsigned(_mm256_movemask_epi8(high))) << 32;
    };
    const auto outside = [&](__m256i v) __attribute__((target("avx2"))) {
        return _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_add_epi8(v, bias0), limit0),
                                _mm256_cmpgt_epi8(_mm256_add_epi8(v, bias1), limit1));
    };
    std::uint64_t carry = 0;
    // One aligned pair; true when the scan is over. The first pair is masked to the string,
    // the others are whole, so the loop's copy is compiled without the masks.
    const auto scanPair = [&](const char* pair, std::uint64_t beforeA, std::uint64_t beforeB)
        __attribute__((always_inline, target("avx2,bmi"))) {
        const __m256i* p = reinterpret_cast<const __m256i*>(pair);
        const __m256i a0 = _mm256_load_si256(p), a1 = _mm256_load_si256(p + 1);
        const __m256i b0 = _mm256_load_si256(p + 2), b1 = _mm256_load_si256(p + 3);
        std::uint64_t hitsA = StartHits(
            ~bits(outside(a0), outside(a1)),
            bits(_mm256_cmpeq_epi8(a0, wanted), _mm256_cmpeq_epi8(a1, wanted)), beforeA, carry);
        std::uint64_t hitsB = StartHits(
            ~bits(outside(b0), outside(b1)),
            bits(_mm256_cmpeq_epi8(b0, wanted), _mm256_cmpeq_epi8(b1, wanted)), beforeB, carry);
        const __m256i least = _mm256_min_epu8(_mm256_min_epu8(a0, a1), _mm256_min_epu8(b0, b1));
        const unsigned low =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, zero)));
        if ((hitsA | hitsB | low) == 0) return false;
        const std::uint64_t nulsA =
            bits(_mm256_cmpeq_epi8(a0, zero), _mm256_cmpeq_epi8(a1, zero)) & beforeA;
        const std::uint64_t nulsB =
            bits(_mm256_cmpeq_epi8(b0, zero), _mm256_cmpeq_epi8(b1, zero)) & beforeB;
        std::uint64_t followA = 0, followB = 0;
        if (kSecond) {
            const __m256i s = _mm256_set1_epi8(second);
            followA = bits(_mm256_cmpeq_epi8(a0, s), _mm256_cmpeq_epi8(a1, s));
            followB = bits(_mm256_cmpeq_epi8(b0, s), _mm256_cmpeq_epi8(b1, s));
        }
        return FinishBlock<kSecond>(pair, hitsA, nulsA, followA, visit) ||
               FinishBlock<kSecond>(pair + 64, hitsB, nulsB, followB, visit);
    };
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(string) & 127;
    const char* pair = string - offset;
    const std::uint64_t all = ~std::uint64_t(0);
    if (scanPair(pair, offset < 64 ? all << offset : 0, offset < 64 ? all : all << (offset - 64)))
        return;
    for (;;) {
        pair += 128;
        if (scanPair(pair, all, all)) return;
    }
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return have;
}
#endif

template <bool kSecond, typename Visit>
void ScanBlocks(const char* string, const LeadRanges& ranges, char first, char second,
                Visit visit) {
#if defined(QZW_BLOCK_SCAN_AVX2)
    if (HaveAvx2()) return ScanBlocksAvx2<kSecond>(string, ranges, first, second, visit);
#endif
    ScanBlocksSse2<kSecond>(string, ranges, first, second, visit);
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

// The first byte equal to `sought` (not NUL, not a lead byte) at a character start.
const char* FindByte(const char* string, char sought) {
#if defined(QZW_BLOCK_SCAN)
    LeadRanges ranges;
    if (PrepareBlockScan(string, ranges)) {
        const char* found = nullptr;
        ScanBlocks<false>(string, ranges, sought, '\0', [&](const char* block, std::uint64_t hits) {
            found = block + __builtin_ctzll(hits);
            return true;
        });
        return found;
    }
#endif
    LeadBytes lead;
    const char* known = string;
    return ForEachByte(string, sought, [&](const char* hit) {
        const bool start = IsCharacterStart(lead, known, hit);
        // A rejected hit is the trail byte of the character before it, so either way the
        // byte after it is a character start.
        known = hit + 1;
        return start;
    });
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
    return const_cast<LPSTR>(FindByte(string, sought));
}

// LSTRRCHRQZW (ordinal 7): null when the byte is not found, and always for a byte of 0.
LPSTR WINAPI LSTRRCHRQZW(LPCSTR string, WORD character) {
    const char sought = static_cast<char>(LOBYTE(character));
    if (sought == '\0') return nullptr;
    if (!DoubleByteCodePage()) return const_cast<LPSTR>(std::strrchr(string, sought));
    if (IsLeadByte(sought)) return nullptr;
    const char* last = nullptr;
#if defined(QZW_BLOCK_SCAN)
    LeadRanges ranges;
    if (PrepareBlockScan(string, ranges)) {
        ScanBlocks<false>(string, ranges, sought, '\0', [&](const char* block, std::uint64_t hits) {
            last = block + 63 - __builtin_clzll(hits);
            return false;
        });
        return const_cast<LPSTR>(last);
    }
#endif
    LeadBytes lead;
    const char* known = string;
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
    if (pattern[1] == '\0') {
        if (!IsLeadByte(pattern[0])) return const_cast<LPSTR>(FindByte(string, pattern[0]));
        // A lead byte just before the NUL is a single-byte character of its own. In the
        // string, a lead byte is such a character only as its last byte.
        std::size_t length = std::strlen(string);
        if (length == 0 || string[length - 1] != pattern[0]) return nullptr;
        const char* last = string + length - 1;
        LeadBytes lead;
        return IsCharacterStart(lead, string, last) ? const_cast<LPSTR>(last) : nullptr;
    }
    // From here the pattern's first character is its first byte or, after a lead byte, its
    // first two: a byte-wise match at a character start matches that character too, because
    // the byte after a matched lead byte is not NUL.
#if defined(QZW_BLOCK_SCAN)
    LeadRanges ranges;
    if (PrepareBlockScan(string, ranges)) {
        const std::size_t length = std::strlen(pattern);
        // Comparisons may take at most about twice the bytes scanned, so that a pattern
        // that keeps nearly matching is handed to the C library's linear search.
        constexpr std::size_t kCompareAllowance = 1024;
        std::size_t compared = 0;
        const char* found = nullptr;
        const char* resume = nullptr;
        ScanBlocks<true>(string, ranges, pattern[0], pattern[1],
                         [&](const char* block, std::uint64_t hits) {
                             for (; hits != 0; hits &= hits - 1) {
                                 const char* hit = block + __builtin_ctzll(hits);
                                 // Each byte read matched a pattern byte before it, none NUL.
                                 std::size_t i = 1;
                                 while (i < length && hit[i] == pattern[i])
                                     ++i;
                                 if (i == length) {
                                     found = hit;
                                     return true;
                                 }
                                 compared += i;
                                 if (compared > 2 * std::size_t(hit - string) + kCompareAllowance) {
                                     resume = hit;
                                     return true;
                                 }
                             }
                             return false;
                         });
        if (resume == nullptr) return const_cast<LPSTR>(found);
        // `resume` is a character start where the pattern does not begin.
        const auto lead = [&ranges](char c) { return qzwdbcs::InLeadRanges(ranges, c); };
        return const_cast<LPSTR>(FindAtCharacterStart(lead, resume, resume + 1, pattern));
    }
#endif
    LeadBytes lead;
    return const_cast<LPSTR>(FindAtCharacterStart(lead, string, string, pattern));
}
