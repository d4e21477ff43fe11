// byte_blocks.cpp - fill, copy, compare and zero of caller byte blocks.
//
// The platform's routines move 16-bit words upward from the lowest address and the odd
// last byte on its own. Their results are reproduced exactly, but with the C library's
// block moves wherever those give the same bytes: everything except a copy whose
// destination lies above an overlapping source.
#include <qzwutil.h>

#include "platform/host_cpu.h"

#include <cstdint>
#include <cstring>

namespace {

// The ascending word copy, word by word, for a destination above an overlapping source:
// each word is read after the words before it were written, so bytes already overwritten
// are read again (A B C D E, four bytes copied one up, gives A A B B D).
void CopyWordsAscending(const unsigned char* source, unsigned char* destination, UINT count) {
    UINT words = count / 2;
    for (UINT k = 0; k < words; ++k) {
        unsigned char low = source[2 * k];
        unsigned char high = source[2 * k + 1];
        destination[2 * k] = low;
        destination[2 * k + 1] = high;
    }
    if (count & 1) destination[count - 1] = source[count - 1];
}

// Where two blocks first differ, or count when they do not: in one pass with the host's
// vector compares (platform/host_cpu.h). Without them, memcmp finds the span that holds the
// difference, since it orders bytes unsigned and does not say where: the blocks are scanned
// in spans of 4 KiB (one pass over equal blocks), and the span that differs is halved,
// again with memcmp, until a few bytes are left to walk.
UINT FirstDifference(const unsigned char* a, const unsigned char* b, UINT count) {
    std::size_t found;
    if (qzwcpu::FirstDifference(a, b, count, &found)) return static_cast<UINT>(found);
    const UINT kScanSpan = 4096;
    const UINT kWalkSpan = 16;
    UINT at = 0;
    UINT span;
    for (;;) {
        if (at == count) return count;
        span = count - at < kScanSpan ? count - at : kScanSpan;
        if (std::memcmp(a + at, b + at, span) != 0) break;
        at += span;
    }
    while (span > kWalkSpan) {
        UINT half = span / 2;
        if (std::memcmp(a + at, b + at, half) != 0) {
            span = half;
        } else {
            at += half;
            span -= half;
        }
    }
    while (a[at] == b[at])
        ++at;
    return at;
}

} // namespace

extern "C" {

// BSETQZW (QZWUTIL.19): fills count bytes with the low byte of fill. Returns the count; it
// has no failure.
UINT WINAPI BSETQZW(LPVOID destination, WORD fill, UINT count) {
    if (count != 0) std::memset(destination, LOBYTE(fill), count);
    return count;
}

// BZEROQZW (QZWUTIL.52): zeroes count bytes. Returns the count; it has no failure.
UINT WINAPI BZEROQZW(LPVOID destination, UINT count) {
    if (count != 0) std::memset(destination, 0, count);
    return count;
}

// BCOPYQZW (QZWUTIL.4): copies count bytes, source first. Returns the count; it has no
// failure. There is no overlap test on the platform: a destination at or below the source
// gets an exact copy (what memmove gives), one above an overlapping source gets what the
// ascending word copy leaves.
UINT WINAPI BCOPYQZW(LPCVOID source, LPVOID destination, UINT count) {
    if (count == 0) return count;
    auto from = static_cast<const unsigned char*>(source);
    auto to = static_cast<unsigned char*>(destination);
    std::uintptr_t s = reinterpret_cast<std::uintptr_t>(from);
    std::uintptr_t d = reinterpret_cast<std::uintptr_t>(to);
    if (d > s && d - s < count)
        CopyWordsAscending(from, to, count);
    else if (d < s && s - d < count)
        std::memmove(to, from, count);
    else
        std::memcpy(to, from, count);
    return count;
}

// BCOMPAREQZW (QZWUTIL.36): 0 when the blocks are equal, else 1 or -1 as the first
// differing byte of the first block is greater or smaller, both taken as signed 8-bit
// values (so 0x80-0xFF order below 0x00-0x7F, unlike memcmp). It has no failure.
SHORT WINAPI BCOMPAREQZW(LPCVOID first, LPCVOID second, UINT count) {
    auto a = static_cast<const unsigned char*>(first);
    auto b = static_cast<const unsigned char*>(second);
    UINT at = FirstDifference(a, b, count);
    if (at == count) return 0;
    return static_cast<signed char>(a[at]) > static_cast<signed char>(b[at]) ? 1 : -1;
}

} // extern "C"
