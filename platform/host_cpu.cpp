// host_cpu.cpp - HOST CODE (x86 SSE2 and AVX2): the block scans of the text searches and
// the compare of byte blocks, and the choice of the path they take (host_cpu.h).
#include "platform/host_cpu.h"

#include <win16/world.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define QZW_HOST_AVX2 1
#endif

namespace qzwcpu {
namespace {

using qzwdbcs::LeadRanges;

Path Widest() {
#if defined(QZW_HOST_AVX2)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) return Path::Avx2;
#endif
#if defined(__SSE2__)
    return Path::Sse2;
#else
    return Path::Plain;
#endif
}

Path Choose() {
    const Path widest = Widest();
    const char* asked = win16::world::HostSwitch("QZW_CPU_PATH");
    if (asked == nullptr) return widest;
    Path path;
    if (std::strcmp(asked, "plain") == 0)
        path = Path::Plain;
    else if (std::strcmp(asked, "sse2") == 0)
        path = Path::Sse2;
    else if (std::strcmp(asked, "avx2") == 0)
        path = Path::Avx2;
    else
        return widest;
    return path < widest ? path : widest;
}

#if defined(__SSE2__)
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
template <bool kSecond>
[[gnu::always_inline]] inline bool FinishBlock(const char* block, std::uint64_t hits,
                                               std::uint64_t nuls, std::uint64_t follow,
                                               BlockVisit visit, void* context) {
    if (nuls != 0) hits &= BeforeFirst(nuls);
    if (kSecond) hits &= follow >> 1 | std::uint64_t(1) << 63;
    if (hits != 0 && visit(context, block, hits)) return true;
    return nuls != 0;
}

inline const char* AlignedBlock(const char* string) {
    return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(string) &
                                         ~std::uintptr_t(63));
}
inline std::uint64_t FirstBlockBytes(const char* string) {
    return ~std::uint64_t(0) << (reinterpret_cast<std::uintptr_t>(string) & 63);
}

// Every block's character starts are settled without a branch: in dense double-byte text
// nearly every block holds a false candidate.
template <bool kSecond>
__attribute__((no_sanitize("address", "thread"))) void
ScanBlocksSse2(const char* string, const LeadRanges& ranges, char first, char second,
               BlockVisit visit, void* context) {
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
        if (hits != 0 && visit(context, block, hits)) return;
        if (nuls != 0) return;
    }
}

// Where the blocks first differ, 64 bytes at a time.
std::size_t FirstDifferenceSse2(const unsigned char* a, const unsigned char* b, std::size_t count) {
    const auto equal = [](const unsigned char* x, const unsigned char* y) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    };
    const auto bits = [](__m128i v) { return std::uint64_t(unsigned(_mm_movemask_epi8(v))); };
    std::size_t at = 0;
    for (; at + 64 <= count; at += 64) {
        const __m128i e0 = equal(a + at, b + at), e1 = equal(a + at + 16, b + at + 16);
        const __m128i e2 = equal(a + at + 32, b + at + 32), e3 = equal(a + at + 48, b + at + 48);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3))) ==
            0xFFFF)
            continue;
        const std::uint64_t same = bits(e0) | bits(e1) << 16 | bits(e2) << 32 | bits(e3) << 48;
        return at + static_cast<std::size_t>(__builtin_ctzll(~same));
    }
    for (; at + 16 <= count; at += 16) {
        const unsigned same = unsigned(_mm_movemask_epi8(equal(a + at, b + at)));
        if (same != 0xFFFF) return at + static_cast<std::size_t>(__builtin_ctz(~same));
    }
    while (at < count && a[at] == b[at])
        ++at;
    return at;
}
#endif

#if defined(QZW_HOST_AVX2)
// The same with 32-byte vectors, two blocks at a time: half the vector work per block,
// which is most of a block's cost, and one test per 128 bytes. An aligned pair of blocks
// never crosses a page either. Written out again because the vector steps must be compiled
// for the wider instructions inside this function.
template <bool kSecond>
__attribute__((no_sanitize("address", "thread"), target("avx2,bmi"))) void
ScanBlocksAvx2(const char* string, const LeadRanges& ranges, char first, char second,
               BlockVisit visit, void* context) {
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
        return FinishBlock<kSecond>(pair, hitsA, nulsA, followA, visit, context) ||
               FinishBlock<kSecond>(pair + 64, hitsB, nulsB, followB, visit, context);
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

__attribute__((always_inline, target("avx2"))) inline __m256i Equal32(const unsigned char* x,
                                                                      const unsigned char* y) {
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)));
}

__attribute__((always_inline, target("avx2"))) inline __m256i Xor32(const unsigned char* x,
                                                                    const unsigned char* y) {
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)));
}

// Where the blocks first differ, 128 bytes at a time, then 32, then the SSE2 steps.
__attribute__((target("avx2,bmi"))) std::size_t
FirstDifferenceAvx2(const unsigned char* a, const unsigned char* b, std::size_t count) {
    const auto bits = [](__m256i low, __m256i high) __attribute__((target("avx2"))) {
        return std::uint64_t(unsigned(_mm256_movemask_epi8(low))) |
               std::uint64_t(unsigned(_mm256_movemask_epi8(high))) << 32;
    };
    std::size_t at = 0;
    // Equal stretches cost one test per 128 bytes; the first that is not is looked at
    // again to find the byte.
    for (; at + 128 <= count; at += 128) {
        const __m256i d = _mm256_or_si256(
            _mm256_or_si256(Xor32(a + at, b + at), Xor32(a + at + 32, b + at + 32)),
            _mm256_or_si256(Xor32(a + at + 64, b + at + 64), Xor32(a + at + 96, b + at + 96)));
        if (!_mm256_testz_si256(d, d)) break;
    }
    for (; at + 128 <= count; at += 128) {
        const __m256i e0 = Equal32(a + at, b + at), e1 = Equal32(a + at + 32, b + at + 32);
        const __m256i e2 = Equal32(a + at + 64, b + at + 64),
                      e3 = Equal32(a + at + 96, b + at + 96);
        const __m256i all = _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
        if (unsigned(_mm256_movemask_epi8(all)) == 0xFFFFFFFFu) continue;
        const std::uint64_t low = bits(e0, e1);
        if (low != ~std::uint64_t(0)) return at + static_cast<std::size_t>(__builtin_ctzll(~low));
        return at + 64 + static_cast<std::size_t>(__builtin_ctzll(~bits(e2, e3)));
    }
    for (; at + 32 <= count; at += 32) {
        const unsigned same = unsigned(_mm256_movemask_epi8(Equal32(a + at, b + at)));
        if (same != 0xFFFFFFFFu) return at + static_cast<std::size_t>(__builtin_ctz(~same));
    }
    return at + FirstDifferenceSse2(a + at, b + at, count - at);
}
#endif

} // namespace

Path ActivePath() {
    static const Path path = Choose();
    return path;
}

bool ScanBlocks(const char* string, const LeadRanges& ranges, char first, char second,
                bool withSecond, BlockVisit visit, void* context) {
    switch (ActivePath()) {
#if defined(QZW_HOST_AVX2)
    case Path::Avx2:
        if (withSecond)
            ScanBlocksAvx2<true>(string, ranges, first, second, visit, context);
        else
            ScanBlocksAvx2<false>(string, ranges, first, second, visit, context);
        return true;
#endif
#if defined(__SSE2__)
    case Path::Sse2:
        if (withSecond)
            ScanBlocksSse2<true>(string, ranges, first, second, visit, context);
        else
            ScanBlocksSse2<false>(string, ranges, first, second, visit, context);
        return true;
#endif
    default:
        return false;
    }
}

bool FirstDifference(const unsigned char* a, const unsigned char* b, std::size_t count,
                     std::size_t* at) {
    switch (ActivePath()) {
#if defined(QZW_HOST_AVX2)
    case Path::Avx2:
        *at = FirstDifferenceAvx2(a, b, count);
        return true;
#endif
#if defined(__SSE2__)
    case Path::Sse2:
        *at = FirstDifferenceSse2(a, b, count);
        return true;
#endif
    default:
        return false;
    }
}

} // namespace qzwcpu
