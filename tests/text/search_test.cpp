// Byte and pattern searches in both code pages, and the fast routines against the
// character-by-character reference on random text.
#include <qzwutil.h>

#include "support/fixture.h"
#include "support/show_bytes.h"
#include "text/dbcs_scan.h"
#include "text/text_reference.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using qzwtest::ShowBytes;

class SearchTest : public qzwtest::PlatformTest {};

// Offset of a result in `text`, -1 for null.
long Offset(const char* text, const char* result) {
    return result ? result - text : -1;
}

// 0x95 0x5C is a double-byte character whose trail byte is the backslash.
const char kTrailBackslash[] = "C:\x95\\X\\Y\\";

TEST_F(SearchTest, CharacterSearchesMatchOnlyAtCharacterStarts) {
    struct Row {
        WORD codepage;
        const char* text;
        WORD character;
        long first, last; // offsets, -1 for null
    };
    const Row rows[] = {
        {1252, "a\\b\\c\\d", '\\', 1, 5},
        {1252, "abc", '\\', -1, -1},
        {1252, "abc", 0, 3, -1}, // 0: the NUL for one, null for the other
        {1252, "", 'a', -1, -1},
        {1252, "a\\b", 0x015C, 1, 1}, // only the low byte counts
        {1252, "\xE9t\xE9", 0xE9, 0, 2},
        {932, kTrailBackslash, '\\', 5, 7},
        {932, "\x95\\", '\\', -1, -1},
        {932, "\x95\\\x95\\\\", '\\', 4, 4},
        {932, "\x81\x81\\", '\\', 2, 2}, // the run of lead bytes pairs off
        {932, "x\x81\x81\x81\\", '\\', -1, -1},
        {932, "a\x81\x40\x81", 0x81, -1, -1}, // lead-byte values are never found
        {932, "ab\x81", 0, 3, -1},            // a lone lead byte before the NUL
        {932, "\x95\\a", 'a', 2, 2},
        {1252, "\x95\\a", '\\', 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("cp " + std::to_string(row.codepage) + " \"" + ShowBytes(row.text) + "\" 0x" +
                     std::to_string(row.character));
        win16::testing::SetCodePage(row.codepage);
        EXPECT_EQ(Offset(row.text, LSTRCHRQZW(row.text, row.character)), row.first);
        EXPECT_EQ(Offset(row.text, LSTRRCHRQZW(row.text, row.character)), row.last);
    }
}

TEST_F(SearchTest, PatternSearchMatchesOnlyAtCharacterStarts) {
    struct Row {
        WORD codepage;
        const char* text;
        const char* pattern;
        long expected;
    };
    const Row rows[] = {
        {1252, "xaab", "ab", 2},
        {1252, "ab", "abc", -1},
        {1252, "xyz", "", 3}, // the NUL, not the start
        {1252, "", "", 0},
        {1252, "", "a", -1},
        {1252, "aaa", "aa", 0},
        {932, "$SERVER\\x", "\\x", 7},
        {932, "\x95\\x\\x", "\\x", 3},          // the first is a trail byte
        {932, "a\x95\\b\x95\\c", "\x95\\c", 4}, // double-byte first character, not at the end
        {932, "\x95\\c\x95\\b", "\x95\\b", 3},
        {932, "\x81\x95\\c\x95\\c", "\x95\\c", 4}, // the first byte-wise match is inside
        {932, "ab\x81", "\x81", 2},                // a lone lead byte matches only at the end
        {932, "\x81\x40\x81", "\x81", 2},
        {932, "\x81\x81", "\x81", -1},
        {932, "a\x81\x40", "\x81", -1},
        {932, "abc", "", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("cp " + std::to_string(row.codepage) + " \"" + ShowBytes(row.text) +
                     "\" / \"" + ShowBytes(row.pattern) + "\"");
        win16::testing::SetCodePage(row.codepage);
        EXPECT_EQ(Offset(row.text, LSTRSTRQZW(row.text, row.pattern)), row.expected);
    }
}

// Bytes that matter in code page 932: lead bytes at both ends of the ranges, trail bytes
// that look like ASCII, the backslash, and plain letters.
std::string RandomText(std::mt19937& rng, std::size_t maxLength) {
    static const char kAlphabet[] = "ab\\\x81\x9F\xE0\xFC\x40\x5C\x80\xA0\xFD ";
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string s(length(rng), ' ');
    for (char& c : s)
        c = kAlphabet[pick(rng)];
    return s;
}

TEST_F(SearchTest, MatchesReferenceOnRandomText) {
    std::mt19937 rng(20240611);
    for (WORD codepage : {WORD(932), WORD(1252)}) {
        win16::testing::SetCodePage(codepage);
        for (int i = 0; i < 20000; ++i) {
            const std::string text = RandomText(rng, 40);
            const std::string pattern = RandomText(rng, 3);
            const WORD character = static_cast<WORD>(rng() & 0x1FF);
            SCOPED_TRACE("cp " + std::to_string(codepage) + " \"" + ShowBytes(text) + "\" / \"" +
                         ShowBytes(pattern) + "\" / " + std::to_string(character));
            const char* t = text.c_str();
            ASSERT_EQ(Offset(t, LSTRCHRQZW(t, character)), Offset(t, qzwref::Chr(t, character)));
            ASSERT_EQ(Offset(t, LSTRRCHRQZW(t, character)), Offset(t, qzwref::Rchr(t, character)));
            ASSERT_EQ(Offset(t, LSTRSTRQZW(t, pattern.c_str())),
                      Offset(t, qzwref::Str(t, pattern.c_str())));
        }
    }
}

// Trail bytes of a block by walking it, the way AnsiNext steps: `carry` says the first
// byte is a trail byte, and is left saying the same of the byte after the block.
template <typename Mask> Mask WalkTrailBytes(Mask leads, Mask& carry) {
    constexpr int kBits = 8 * sizeof(Mask);
    Mask trail = 0;
    bool isTrail = carry != 0;
    for (int i = 0; i < kBits; ++i) {
        if (isTrail) trail |= Mask(Mask(1) << i);
        isTrail = !isTrail && (leads >> i & 1);
    }
    carry = isTrail ? 1 : 0;
    return trail;
}

TEST(DbcsScanTest, TrailBytesOfEverySixteenBitBlockAreThoseOfTheByteWalk) {
    for (std::uint32_t leads = 0; leads <= 0xFFFF; ++leads) {
        for (std::uint16_t carryIn : {0, 1}) {
            std::uint16_t carry = carryIn, walkedCarry = carryIn;
            const auto mask = static_cast<std::uint16_t>(leads);
            const std::uint16_t trail = qzwdbcs::TrailBytes(mask, carry);
            const std::uint16_t walked = WalkTrailBytes(mask, walkedCarry);
            ASSERT_EQ(trail, walked) << "leads " << leads << " carry " << carryIn;
            ASSERT_EQ(carry, walkedCarry) << "leads " << leads << " carry " << carryIn;
        }
    }
}

// Blocks in a chain, so that runs of lead bytes cross block boundaries; long runs and all
// lead bytes are weighted in.
TEST(DbcsScanTest, TrailBytesAcrossChainedBlocksAreThoseOfTheByteWalk) {
    std::mt19937_64 rng(7);
    std::uint64_t carry = 0, walkedCarry = 0;
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t leads = rng();
        switch (i % 4) {
        case 0:
            leads |= rng();
            break; // dense
        case 1:
            leads = ~std::uint64_t(0) >> (rng() % 64);
            break; // one long run
        case 2:
            leads = ~std::uint64_t(0) << (rng() % 64);
            break; // a run into the next block
        default:
            break;
        }
        ASSERT_EQ(qzwdbcs::TrailBytes(leads, carry), WalkTrailBytes(leads, walkedCarry))
            << "block " << i << " leads " << std::hex << leads;
        ASSERT_EQ(carry, walkedCarry) << "block " << i;
    }
}

TEST(DbcsScanTest, LeadBytesBecomeAtMostTwoRangesOrAreRefused) {
    struct Row {
        int low0, high0, low1, high1; // the lead bytes, -1 for no range
        bool ok;
        int count;
    };
    const Row rows[] = {
        {0x81, 0x9F, 0xE0, 0xFC, true, 2}, {0x81, 0xFE, -1, -1, true, 1},
        {0xA1, 0xFF, -1, -1, true, 1}, // up to the last byte value
        {0x01, 0x05, -1, -1, true, 1},     {-1, -1, -1, -1, true, 0},
        {0x81, 0x81, 0x83, 0x83, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.low0) + "-" + std::to_string(row.high0));
        const auto in = [&row](unsigned char b) {
            return (b >= row.low0 && b <= row.high0) || (b >= row.low1 && b <= row.high1);
        };
        qzwdbcs::LeadRanges ranges;
        ASSERT_EQ(qzwdbcs::DeriveLeadRanges(in, ranges), row.ok);
        ASSERT_EQ(ranges.count, row.count);
        for (int b = 1; b < 256; ++b)
            EXPECT_EQ(qzwdbcs::InLeadRanges(ranges, static_cast<char>(b)),
                      in(static_cast<unsigned char>(b)))
                << b;
    }
    qzwdbcs::LeadRanges ranges;
    const auto three = [](unsigned char b) { return b == 0x81 || b == 0x83 || b == 0x85; };
    EXPECT_FALSE(qzwdbcs::DeriveLeadRanges(three, ranges));
    // NUL always ends a string, whatever the platform says of it.
    EXPECT_TRUE(qzwdbcs::DeriveLeadRanges([](unsigned char b) { return b < 0x10; }, ranges));
    EXPECT_EQ(ranges.count, 1);
    EXPECT_EQ(ranges.low[0], 1);
}

// Long text that the block scan takes: random runs of single-byte letters, double-byte
// characters (trail bytes 0x5C and lead-byte values among them) and long runs of lead
// bytes, so that runs cross the 64-byte blocks at every phase.
std::string LongText(std::mt19937& rng, std::size_t length) {
    static const char kSingle[] = "ab\\x .\x40\x5C\x80\xA0\xFD";
    static const char kLead[] = "\x81\x95\x9F\xE0\xFC";
    static const char kTrail[] = "\\a\x40\x81\x9F\xE0\xFC\xA0\x7F";
    std::string s;
    while (s.size() < length) {
        switch (rng() % 8) {
        case 0:
            s.append(1 + rng() % 140, kLead[rng() % 5]);
            break;
        case 1:
        case 2:
            s += kLead[rng() % 5];
            s += kTrail[rng() % 9];
            break;
        default:
            s += kSingle[rng() % 11];
            break;
        }
    }
    s.resize(length);
    return s;
}

void ExpectSearchesMatchReference(const char* t, const char* pattern, WORD character) {
    ASSERT_EQ(Offset(t, LSTRCHRQZW(t, character)), Offset(t, qzwref::Chr(t, character)));
    ASSERT_EQ(Offset(t, LSTRRCHRQZW(t, character)), Offset(t, qzwref::Rchr(t, character)));
    ASSERT_EQ(Offset(t, LSTRSTRQZW(t, pattern)), Offset(t, qzwref::Str(t, pattern)));
}

TEST_F(SearchTest, LongTextMatchesReference) {
    win16::testing::SetCodePage(932);
    std::mt19937 rng(99);
    static const char* const kPatterns[] = {"\\",   "\\a",     "a\\", "\x95\\",   "\x81\x81",
                                            "\x81", "\x9F\\x", "ab",  "\x40\x5C", "\xFC\xFC\xFC"};
    static const WORD kCharacters[] = {'\\', 'a', 0x40, 0x5C, 0x80, 0xA0, 0xFD, 0x15C, ' ', 'x'};
    std::string buffer;
    for (int i = 0; i < 4000; ++i) {
        const std::size_t length = 200 + rng() % 2000;
        const std::size_t shift = rng() % 64; // the string's phase within its first block
        buffer.assign(shift, 'z');
        buffer += LongText(rng, length);
        // Sometimes a lone lead byte just before the NUL.
        if (i % 3 == 0) buffer.back() = '\x95';
        const char* t = buffer.c_str() + shift;
        const char* pattern = kPatterns[i % 10];
        const WORD character = kCharacters[rng() % 10];
        SCOPED_TRACE("case " + std::to_string(i) + " \"" + ShowBytes(t) + "\" / \"" +
                     ShowBytes(pattern) + "\" / " + std::to_string(character));
        ExpectSearchesMatchReference(t, pattern, character);
        // A pattern taken from the text itself, so that it is found somewhere.
        const std::size_t from = rng() % length, size = 1 + rng() % 6;
        const std::string taken = std::string(t).substr(from, size);
        ASSERT_EQ(Offset(t, LSTRSTRQZW(t, taken.c_str())), Offset(t, qzwref::Str(t, taken.c_str())))
            << ShowBytes(taken);
    }
}

// A pattern that nearly matches at every byte makes the block scan give up comparing and
// finish with the byte-wise search; the character-start rule must hold there too.
TEST_F(SearchTest, NearMatchesEverywhereStillMatchOnlyAtCharacterStarts) {
    win16::testing::SetCodePage(932);
    const std::string pattern = std::string(50, 'a') + "b";
    struct Row {
        std::string text;
        long expected;
    };
    const std::string run(3000, 'a');
    const Row rows[] = {
        // The first byte-wise occurrence begins with a trail byte.
        {run + "\x95" + pattern + "x" + pattern, long(run.size() + 2 + pattern.size())},
        {run + "\x95" + pattern, -1},
        {run + "\x95\x95" + pattern, long(run.size() + 2)},
        {run + "b", long(run.size() - 50)},
        {run, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.text.size()) + " bytes, expected " +
                     std::to_string(row.expected));
        const char* t = row.text.c_str();
        EXPECT_EQ(Offset(t, LSTRSTRQZW(t, pattern.c_str())), row.expected);
        EXPECT_EQ(Offset(t, LSTRSTRQZW(t, pattern.c_str())),
                  Offset(t, qzwref::Str(t, pattern.c_str())));
    }
}

// Patterns that repeat a short unit, in texts that repeat it too, so that byte-wise
// occurrences overlap and most of them begin with a trail byte. The first rows lead the
// block scan past its comparison allowance into the byte-wise search; the random ones try
// periodic and non-periodic patterns of every length in short and long texts.
TEST_F(SearchTest, OverlappingOccurrencesMatchOnlyAtCharacterStarts) {
    win16::testing::SetCodePage(932);
    const auto repeat = [](const std::string& unit, std::size_t times) {
        std::string s;
        for (std::size_t i = 0; i < times; ++i)
            s += unit;
        return s;
    };
    const std::string unit = "aaax\x82";
    const std::string pattern = repeat(unit, 20);
    struct Row {
        std::string text;
        long expected;
    };
    const std::string run(2000, 'a'), units = repeat(unit, 400);
    const Row rows[] = {
        // After a lead byte every occurrence in the units begins with a trail byte; after
        // "Z", which is the last unit's trail byte, one begins at a character start.
        {run + "\x82" + units + "Z" + pattern, long(run.size() + 1 + units.size() + 1)},
        {run + "\x82" + units, -1},
        {run + "\x82" + units + "Z" + pattern.substr(1), -1},
        {run + units, long(run.size())},
        {run + "Z" + units, long(run.size() + 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.text.size()) + " bytes, expected " +
                     std::to_string(row.expected));
        const char* t = row.text.c_str();
        EXPECT_EQ(Offset(t, LSTRSTRQZW(t, pattern.c_str())), row.expected);
        EXPECT_EQ(Offset(t, LSTRSTRQZW(t, pattern.c_str())),
                  Offset(t, qzwref::Str(t, pattern.c_str())));
    }

    std::mt19937 rng(17);
    static const char kBytes[] = "ab\x82\x95\x5C\xA0";
    for (int i = 0; i < 3000; ++i) {
        std::string piece;
        for (std::size_t n = 1 + rng() % 7; piece.size() < n;)
            piece += kBytes[rng() % 6];
        const std::string text = run.substr(0, rng() % 2 ? 0 : 1500) +
                                 repeat(piece, 1 + rng() % (i % 2 ? 30 : 400)) + "Z" +
                                 repeat(piece, 1 + rng() % 40);
        // A rotation of the unit, repeated, sometimes with a last byte of its own.
        std::string rotated = piece.substr(rng() % piece.size()) + piece;
        rotated.resize(piece.size());
        std::string p = repeat(rotated, 1 + rng() % 30);
        p.resize(1 + rng() % p.size());
        if (rng() % 4 == 0) p += kBytes[rng() % 6];
        SCOPED_TRACE("case " + std::to_string(i) + " \"" + ShowBytes(p) + "\" in " +
                     std::to_string(text.size()) + " bytes");
        const char* t = text.c_str();
        ASSERT_EQ(Offset(t, LSTRSTRQZW(t, p.c_str())), Offset(t, qzwref::Str(t, p.c_str())));
    }
}

// A string whose NUL is the last byte of a readable page, followed by a page that may not be
// read: the block scan must never touch the next page.
TEST_F(SearchTest, ScansNeverReadPastThePageTheStringEndsIn) {
    const long page = sysconf(_SC_PAGESIZE);
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* base = static_cast<char*>(map);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    std::mt19937 rng(5);
    win16::testing::SetCodePage(932);
    for (std::size_t length : {0, 1, 63, 64, 255, 256, 257, 1000, 4095}) {
        for (const char* tail : {"\\", "\x95", "\x95\\", "a"}) {
            std::string text = LongText(rng, length);
            text.replace(text.size() - std::min(text.size(), std::strlen(tail)), std::string::npos,
                         tail, std::min(text.size(), std::strlen(tail)));
            char* t = base + page - 1 - text.size();
            std::memcpy(t, text.c_str(), text.size() + 1);
            SCOPED_TRACE(std::to_string(length) + " \"" + ShowBytes(text) + "\"");
            ExpectSearchesMatchReference(t, "\x95\\", '\\');
            ExpectSearchesMatchReference(t, "\\a", 'a');
            ExpectSearchesMatchReference(t, "\x95", 0x40);
            EXPECT_EQ(LSTRCHRQZW(t, 0), t + text.size());
        }
    }
    munmap(map, 2 * page);
}

} // namespace
