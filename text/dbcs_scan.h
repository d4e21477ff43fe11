// dbcs_scan.h - character starts of double-byte text decided for a whole block of bytes at
// once, for the searches in search.cpp and their tests.
//
// Bit i of a mask stands for byte i of the block. A byte is a trail byte exactly when the
// byte before it has a lead-byte value and stands at a character start. Any byte without a
// lead-byte value is followed by a character start, so a run of lead-byte values begins at
// a character start (unless the run's first byte is itself a trail byte) and its bytes pair
// off from there: the byte after a run of odd length is a trail byte. This is the carry
// structure of odd runs of escape characters, settled with one addition per block.
#ifndef QZW_TEXT_DBCS_SCAN_H
#define QZW_TEXT_DBCS_SCAN_H

#include <concepts>

namespace qzwdbcs {

// `leads` marks the bytes with a lead-byte value; `carry` is 1 when the block's first byte
// is a trail byte (the previous block ended with a lead byte at a character start) and is
// set to that for the next block. Returns the trail bytes; the rest are character starts.
template <std::unsigned_integral Mask> constexpr Mask TrailBytes(Mask leads, Mask& carry) {
    constexpr Mask kEven = static_cast<Mask>(~Mask(0)) / 3; // 0b0101...01
    leads &= static_cast<Mask>(~carry);
    const Mask follows = static_cast<Mask>(leads << 1) | carry;
    // Runs that begin on an odd bit: adding the run to its first bit carries out of its
    // top, flipping the parity of the bits above it; the carry out of the block is a run
    // still open at the block's end.
    const Mask oddStarts = leads & static_cast<Mask>(~kEven) & static_cast<Mask>(~follows);
    Mask sum;
    carry = __builtin_add_overflow(oddStarts, leads, &sum) ? 1 : 0;
    return (kEven ^ static_cast<Mask>(sum << 1)) & follows;
}

// The lead-byte values as at most two ranges of bytes, which is what a block compares
// against. `count` is 0 when no byte is a lead byte.
struct LeadRanges {
    unsigned char low[2], high[2];
    int count;
};

// Asks `isLead` about every byte value but NUL, which always ends the string whatever it
// is called. False when the lead bytes need more than two ranges.
template <typename IsLead> bool DeriveLeadRanges(IsLead isLead, LeadRanges& ranges) {
    ranges.count = 0;
    bool inRange = false;
    for (int b = 1; b < 256; ++b) {
        const bool lead = isLead(static_cast<unsigned char>(b));
        if (lead && !inRange) {
            if (ranges.count == 2) return false;
            ranges.low[ranges.count] = static_cast<unsigned char>(b);
            ++ranges.count;
        }
        if (lead) ranges.high[ranges.count - 1] = static_cast<unsigned char>(b);
        inRange = lead;
    }
    return true;
}

inline bool InLeadRanges(const LeadRanges& ranges, char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    for (int i = 0; i < ranges.count; ++i)
        if (b >= ranges.low[i] && b <= ranges.high[i]) return true;
    return false;
}

} // namespace qzwdbcs

#endif
