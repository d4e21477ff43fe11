// host_cpu.h - the block scans of the text searches and the compare of byte blocks in the
// host processor's vector instructions, internal to the library.
//
// HOST CODE: host_cpu.cpp is the one file of the library that is written for the host's
// processor (x86 SSE2 and AVX2). Everything else is plain C++; the plain searches and
// compares stay with their routines and are what a host without these instructions runs.
//
// Each scan takes the widest path the processor has. QZW_CPU_PATH in the environment asks
// for a narrower one, so that the tests and the fuzz targets run every path on any
// machine: "plain" (no block scans at all), "sse2" or "avx2"; other values are ignored.
#ifndef QZW_PLATFORM_HOST_CPU_H
#define QZW_PLATFORM_HOST_CPU_H

#include "text/dbcs_scan.h"

#include <cstddef>
#include <cstdint>

namespace qzwcpu {

enum class Path { Plain, Sse2, Avx2 };

// The path every scan takes in this process, chosen at the first call.
Path ActivePath();

// Called for each aligned 64-byte block of a scan that holds hits, the bit of a byte set in
// `hits`; true ends the scan.
using BlockVisit = bool (*)(void* context, const char* block, std::uint64_t hits);

// Scans the string in aligned 64-byte blocks, settling each block's character starts from
// the lead-byte ranges (one or two). A hit is a byte equal to `first` at a character start
// before the NUL, and with `withSecond` also followed by `second` (a hit on a block's last
// byte is not checked for `second`). Ends after the block that holds the NUL. An aligned
// block never crosses a page, so the bytes of the first block before the string and of the
// last after its NUL are read although they are not the string's; the sanitizers are told
// so. False, with nothing done, on the plain path.
bool ScanBlocks(const char* string, const qzwdbcs::LeadRanges& ranges, char first, char second,
                bool withSecond, BlockVisit visit, void* context);

// The offset of the first byte where the blocks differ, or count when they are equal, into
// *at. False, with nothing done, on the plain path.
bool FirstDifference(const unsigned char* a, const unsigned char* b, std::size_t count,
                     std::size_t* at);

} // namespace qzwcpu

#endif
