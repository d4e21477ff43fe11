// Limited comparisons with and without case, over single- and double-byte characters.
#include <qzwutil.h>

#include "support/fixture.h"
#include "text/text_reference.h"

#include <random>
#include <string>

namespace {

class CompareTest : public qzwtest::PlatformTest {};

struct Row {
    WORD codepage;
    const char* first;
    const char* second;
    int count;
    SHORT expected;
};

std::string Describe(const Row& row) {
    return "cp " + std::to_string(row.codepage) + " \"" + row.first + "\" \"" + row.second +
           "\" count " + std::to_string(row.count);
}

// 0x88 0x9F is a double-byte character in code page 932.
#define DB "\x88\x9F"

TEST_F(CompareTest, CountsCharacters) {
    const Row rows[] = {
        {1252, "abc", "abd", 2, 0},
        {1252, "abc", "abd", 3, -1},
        {1252, "abc", "ab", 5, 1},
        {1252, "ab", "abc", 5, -1},
        {1252, "ab", "ab", 5, 0},
        {1252, "x", "y", 0, 0},
        {1252, "\xE9", "e", 1, 132}, // bytes above 127 sort after ASCII
        {1252, "abc", "abc", 0xFFFF, 0},
        {1252, "abc", "abd", 0xFFFF, -1}, // a caller's -1 is 65535 characters
        {1252, "A", "a", 1, -32},
        {932, DB "a", DB "b", 1, 0}, // the double-byte character uses one unit
        {932, DB "a", DB "b", 2, -1},
        {932, "\x81\x40", "\xFF", 1, 1}, // double-byte after single-byte, whatever the values
        {932, "a", "\x81\x40", 1, -1},
        {932, "\x82\x40", "\x81\x40", 1, 1},
        {932, "\x81\x41", "\x81\x40", 1, 1},
        {932, "\x81", "\x81\x40", 1, -64}, // a lone lead byte: its "trail" is the NUL
        {1252, "\x81\x40", "\xFF", 1, -126},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Describe(row));
        win16::testing::SetCodePage(row.codepage);
        EXPECT_EQ(LSTRNCMPQZW(row.first, row.second, static_cast<UINT>(row.count)), row.expected);
    }
}

TEST_F(CompareTest, IgnoresCaseAndCountsBytes) {
    const Row rows[] = {
        {1252, "ABC", "abd", 2, 0},
        {1252, "ABC", "abd", 3, -1},
        {1252, "ABC", "abd", 0, 0},
        {1252, "ABC", "abd", -1, 0}, // signed: nothing is compared
        {1252, "ABC", "abc", 100, 0},
        {1252, "\xC9t\xC9", "\xE9T\xE9", 3, 0},
        {1252, "A", "", 5, 1}, // the NUL test comes before folding
        {1252, "", "a", 5, -1},
        {1252, "[", "a", 1, static_cast<SHORT>('[' - 'a')},
        {932, DB "a", DB "b", 1, 0}, // compared whole with one unit left
        {932, DB "a", DB "b", 2, 0},
        {932, DB "a", DB "b", 3, -1},
        {932, "\x82\x60", "\x82\x81", 2, -33}, // double-byte characters are not folded
        {932, "\x81\x40", "A", 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Describe(row));
        win16::testing::SetCodePage(row.codepage);
        EXPECT_EQ(LSTRNCMPIQZW(row.first, row.second, static_cast<SHORT>(row.count)), row.expected);
    }
}

TEST_F(CompareTest, MatchesReferenceOnRandomText) {
    static const char kAlphabet[] = "aAbB\x81\x9F\xE0\xFC\x40\x5C\xC9\xE9\xA0";
    std::mt19937 rng(7);
    auto text = [&rng] {
        std::string s(rng() % 8, ' ');
        for (char& c : s)
            c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
        return s;
    };
    for (WORD codepage : {WORD(932), WORD(1252)}) {
        win16::testing::SetCodePage(codepage);
        for (int i = 0; i < 20000; ++i) {
            // Shared prefixes make the later characters matter.
            const std::string prefix = text();
            const std::string a = prefix + text(), b = prefix + text();
            const int count = static_cast<int>(rng() % 12) - 2;
            SCOPED_TRACE("cp " + std::to_string(codepage) + " count " + std::to_string(count));
            ASSERT_EQ(LSTRNCMPQZW(a.c_str(), b.c_str(), static_cast<UINT>(count)),
                      qzwref::Ncmp(a.c_str(), b.c_str(), static_cast<WORD>(count), false));
            ASSERT_EQ(LSTRNCMPIQZW(a.c_str(), b.c_str(), static_cast<SHORT>(count)),
                      qzwref::Ncmp(a.c_str(), b.c_str(), count, true));
        }
    }
}

} // namespace
