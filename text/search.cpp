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
// every byte is a character start and the C library's answer is the documented one. The
// block scans are the host processor's (platform/host_cpu.h); without them every string
// takes the candidate checks.
#include <qzwutil.h>

#include "platform/host_cpu.h"
#include "text/dbcs_scan.h"

#include <cstdint>
#include <cstring>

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

// Calls visit for every byte equal to `sought` before the NUL, in order, until it returns
// true; returns that byte's position, or null at the NUL.
template <typename Visit> const char* ForEachByte(const char* string, char sought, Visit visit) {
    for (const char* hit = std::strchr(string, sought); hit; hit = std::strchr(hit + 1, sought))
        if (visit(hit)) return hit;
    return nullptr;
}

// Strings at least this long are scanned block by block; learning the lead-byte ranges
// costs a platform call per byte value, which a shorter string would not repay.
constexpr std::size_t kBlockScanLength = 256;

// Whether a string is scanned block by block, with the lead-byte ranges to do it: not
// without the host's block scans, nor a short string, nor lead bytes that are not one or
// two ranges.
bool PrepareBlockScan(const char* string, LeadRanges& ranges) {
    if (qzwcpu::ActivePath() == qzwcpu::Path::Plain) return false;
    if (strnlen(string, kBlockScanLength) < kBlockScanLength) return false;
    return qzwdbcs::DeriveLeadRanges([](unsigned char b) { return IsDBCSLeadByte(b) != 0; },
                                     ranges) &&
           ranges.count != 0;
}

// Calls visit(block, hits) for each aligned 64-byte block with hits: the bytes equal to
// `first` that stand at character starts before the NUL, and (kSecond) are followed by
// `second`; a hit on the block's last byte is not checked for `second`. Stops when visit
// returns true or after the NUL. Only after PrepareBlockScan said yes.
template <bool kSecond, typename Visit>
void ScanBlocks(const char* string, const LeadRanges& ranges, char first, char second,
                Visit visit) {
    qzwcpu::ScanBlocks(
        string, ranges, first, second, kSecond,
        [](void* context, const char* block, std::uint64_t hits) {
            return (*static_cast<Visit*>(context))(block, hits);
        },
        &visit);
}

// The first byte equal to `sought` (not NUL, not a lead byte) at a character start.
const char* FindByte(const char* string, char sought) {
    LeadRanges ranges;
    if (PrepareBlockScan(string, ranges)) {
        const char* found = nullptr;
        ScanBlocks<false>(string, ranges, sought, '\0', [&](const char* block, std::uint64_t hits) {
            found = block + __builtin_ctzll(hits);
            return true;
        });
        return found;
    }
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

// LSTRCHRQZW (QZWUTIL.37): null when the byte is not found.
// Only the low byte of `character` is sought. A byte of 0 finds the terminating NUL, which
// every walk reaches at a character start; a lead-byte value is never found.
LPSTR WINAPI LSTRCHRQZW(LPCSTR string, WORD character) {
    const char sought = static_cast<char>(LOBYTE(character));
    if (sought == '\0' || !DoubleByteCodePage())
        return const_cast<LPSTR>(std::strchr(string, sought));
    if (IsLeadByte(sought)) return nullptr;
    return const_cast<LPSTR>(FindByte(string, sought));
}

// LSTRRCHRQZW (QZWUTIL.7): null when the byte is not found, and always for a byte of 0.
LPSTR WINAPI LSTRRCHRQZW(LPCSTR string, WORD character) {
    const char sought = static_cast<char>(LOBYTE(character));
    if (sought == '\0') return nullptr;
    if (!DoubleByteCodePage()) return const_cast<LPSTR>(std::strrchr(string, sought));
    if (IsLeadByte(sought)) return nullptr;
    const char* last = nullptr;
    LeadRanges ranges;
    if (PrepareBlockScan(string, ranges)) {
        ScanBlocks<false>(string, ranges, sought, '\0', [&](const char* block, std::uint64_t hits) {
            last = block + 63 - __builtin_clzll(hits);
            return false;
        });
        return const_cast<LPSTR>(last);
    }
    LeadBytes lead;
    const char* known = string;
    ForEachByte(string, sought, [&](const char* hit) {
        if (IsCharacterStart(lead, known, hit)) last = hit;
        known = hit + 1;
        return false;
    });
    return const_cast<LPSTR>(last);
}

// LSTRSTRQZW (QZWUTIL.80): null when the pattern does not occur at a character start.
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
    LeadBytes lead;
    return const_cast<LPSTR>(FindAtCharacterStart(lead, string, string, pattern));
}
