// Byte blocks: the documented results, including the ascending word copy's result for a
// destination above an overlapping source and the signed byte order of the compare.
#include <qzwutil.h>

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ByteBlocks : public qzwtest::PlatformTest {};

// The platform's copy, as documented: count / 2 words upward, then the odd byte.
void ModelWordCopy(const unsigned char* source, unsigned char* destination, unsigned count) {
    for (unsigned k = 0; k < count / 2; ++k) {
        unsigned char w0 = source[2 * k], w1 = source[2 * k + 1];
        destination[2 * k] = w0;
        destination[2 * k + 1] = w1;
    }
    if (count & 1) destination[count - 1] = source[count - 1];
}

TEST_F(ByteBlocks, CountZeroTouchesNothing) {
    std::array<unsigned char, 4> a{1, 2, 3, 4}, b{5, 6, 7, 8};
    EXPECT_EQ(BSETQZW(a.data(), 0xAA, 0), 0);
    EXPECT_EQ(BZEROQZW(a.data(), 0), 0);
    EXPECT_EQ(BCOPYQZW(b.data(), a.data(), 0), 0);
    EXPECT_EQ(BCOMPAREQZW(a.data(), b.data(), 0), 0);
    EXPECT_EQ(a, (std::array<unsigned char, 4>{1, 2, 3, 4}));
    EXPECT_EQ(b, (std::array<unsigned char, 4>{5, 6, 7, 8}));
}

TEST_F(ByteBlocks, FillWritesExactlyCountBytesOfTheLowByte) {
    struct Row {
        WORD fill;
        UINT count;
        unsigned char expected;
    } rows[] = {{0x1FF, 5, 0xFF}, {0x41, 1, 0x41}, {0xAB00, 6, 0x00}, {0x12, 4096, 0x12}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "fill 0x" << std::hex << r.fill << std::dec << " count " << r.count);
        std::vector<unsigned char> buf(r.count + 2, 0x5A);
        EXPECT_EQ(BSETQZW(buf.data() + 1, r.fill, r.count), r.count);
        EXPECT_EQ(buf.front(), 0x5A);
        EXPECT_EQ(buf.back(), 0x5A);
        for (size_t i = 1; i <= r.count; ++i)
            ASSERT_EQ(buf[i], r.expected) << "byte " << i;
    }
}

TEST_F(ByteBlocks, ZeroWritesExactlyCountBytes) {
    for (UINT count : {1u, 5u, 6u, 65535u}) {
        SCOPED_TRACE(count);
        std::vector<unsigned char> buf(count + 2, 0x5A);
        EXPECT_EQ(BZEROQZW(buf.data() + 1, static_cast<UINT>(count)), count);
        EXPECT_EQ(buf.front(), 0x5A);
        EXPECT_EQ(buf.back(), 0x5A);
        for (size_t i = 1; i <= count; ++i)
            ASSERT_EQ(buf[i], 0) << "byte " << i;
    }
}

TEST_F(ByteBlocks, OverlappingCopiesGiveTheAscendingWordCopyResult) {
    struct Row {
        int from, to;
        UINT count;
        const char* expected;
    } rows[] = {
        {0, 1, 4, "AABBDFGH"}, // the documented example: A B C D E -> A A B B D
        {0, 1, 5, "AABBDDGH"}, {0, 2, 5, "ABABABAH"}, {0, 3, 5, "ABCABCAB"},
        {1, 0, 4, "BCDEEFGH"}, // destination below the source: an exact copy
        {2, 0, 5, "CDEFGFGH"}, {0, 4, 4, "ABCDABCD"}, {3, 3, 5, "ABCDEFGH"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "from " << r.from << " to " << r.to << " count " << r.count);
        char buf[] = "ABCDEFGH";
        EXPECT_EQ(BCOPYQZW(buf + r.from, buf + r.to, r.count), r.count);
        EXPECT_STREQ(buf, r.expected);
    }
}

// Every distance and count near the cases where the fast paths split must agree with the
// word-by-word model.
TEST_F(ByteBlocks, CopyMatchesWordModelForEveryNearbyOverlap) {
    const int kSize = 300;
    for (int distance = -70; distance <= 70; ++distance) {
        for (unsigned count : {1u, 2u, 3u, 7u, 8u, 63u, 64u, 65u, 100u}) {
            std::vector<unsigned char> actual(kSize), model(kSize);
            for (int i = 0; i < kSize; ++i)
                actual[i] = model[i] = static_cast<unsigned char>(i * 7 + 1);
            int from = 80, to = 80 + distance;
            BCOPYQZW(actual.data() + from, actual.data() + to, count);
            ModelWordCopy(model.data() + from, model.data() + to, count);
            ASSERT_EQ(actual, model) << "distance " << distance << " count " << count;
        }
    }
}

TEST_F(ByteBlocks, CompareOrdersTheFirstDifferenceAsSignedBytes) {
    struct Row {
        std::vector<unsigned char> a, b;
        UINT count;
        SHORT expected;
    } rows[] = {
        {{0x7F}, {0x80}, 1, 1},
        {{0x41}, {0xC1}, 1, 1},
        {{0xC1}, {0x41}, 1, -1},
        {{0xFF}, {0x00}, 1, -1},
        {{'A', 'B'}, {'B', 'A'}, 2, -1}, // only the first difference counts
        {{1, 2, 3}, {1, 2, 3}, 3, 0},
        {{1, 2, 3}, {1, 2, 4}, 2, 0}, // the difference lies past the count
        {{9, 9, 0x80}, {9, 9, 0x7F}, 3, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
        EXPECT_EQ(BCOMPAREQZW(r.a.data(), r.b.data(), r.count), r.expected);
    }
}

// Long blocks: the difference found at every place around the compare's internal chunks,
// with a later difference of the opposite sign that must not decide.
TEST_F(ByteBlocks, CompareFindsTheFirstDifferenceInLongBlocks) {
    const UINT kCount = 65535;
    std::vector<unsigned char> a(kCount, 0x33), b(kCount, 0x33);
    EXPECT_EQ(BCOMPAREQZW(a.data(), b.data(), kCount), 0);
    for (UINT at : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 2047u, 2048u, 4095u, 4096u, 4097u, 40000u,
                    61439u, 61440u, 65533u, 65534u}) {
        SCOPED_TRACE(at);
        a[at] = 0x90; // below 0x33 as a signed byte, above it as memcmp sees it
        if (at + 1 < kCount) b[at + 1] = 0x01;
        EXPECT_EQ(BCOMPAREQZW(a.data(), b.data(), kCount), -1);
        EXPECT_EQ(BCOMPAREQZW(b.data(), a.data(), kCount), 1);
        EXPECT_EQ(BCOMPAREQZW(a.data(), b.data(), at), 0);
        a[at] = 0x33;
        if (at + 1 < kCount) b[at + 1] = 0x33;
    }
}

// Short blocks at every alignment: each count up to 160 and around 256 and 384, with the
// difference at each place (the steps of 16, 32, 64 and 128 bytes and their tails), in
// both orders.
TEST_F(ByteBlocks, CompareFindsEveryDifferenceInShortBlocks) {
    std::vector<unsigned char> a(400 + 3), b(400 + 3);
    std::vector<UINT> counts;
    for (UINT n = 0; n <= 160; ++n)
        counts.push_back(n);
    for (UINT n : {255u, 256u, 257u, 383u, 384u, 385u})
        counts.push_back(n);
    for (UINT shift = 0; shift < 4; ++shift)
        for (UINT count : counts) {
            unsigned char* x = a.data() + shift;
            unsigned char* y = b.data() + (3 - shift);
            std::memset(x, 0x21, count);
            std::memset(y, 0x21, count);
            ASSERT_EQ(BCOMPAREQZW(x, y, count), 0) << count;
            for (UINT at = 0; at < count; ++at) {
                x[at] = 0xA1; // below 0x21 as a signed byte
                ASSERT_EQ(BCOMPAREQZW(x, y, count), -1) << count << " at " << at;
                ASSERT_EQ(BCOMPAREQZW(y, x, count), 1) << count << " at " << at;
                x[at] = 0x21;
            }
        }
}

TEST_F(ByteBlocks, CountsAreUnsignedSixteenBit) {
    std::vector<unsigned char> src(65535), dst(65535, 0);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(BCOPYQZW(src.data(), dst.data(), 65535), 65535);
    EXPECT_EQ(src, dst);
    EXPECT_EQ(BCOMPAREQZW(src.data(), dst.data(), 65535), 0);
}

} // namespace
