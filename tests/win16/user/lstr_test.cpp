// lstrlen/lstrcpy/lstrcat and the string sort of lstrcmp/lstrcmpi.
#include "support/fixture.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

class LstrTest : public qzwtest::PlatformTest {};

int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST_F(LstrTest, LengthsCountBytesAndNullStringsAreHarmless) {
    char buf[64] = "abc";
    EXPECT_EQ(lstrlen(buf), 3);
    EXPECT_EQ(lstrlen(""), 0);
    EXPECT_EQ(lstrlen(nullptr), 0);
    EXPECT_EQ(lstrcat(buf, "\x81\x40z"), buf);
    EXPECT_STREQ(buf, "abc\x81\x40z");
    EXPECT_EQ(lstrlen(buf), 6); // bytes, not characters
    EXPECT_EQ(lstrcpy(buf, "xy"), buf);
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(lstrcpy(buf, nullptr), nullptr);
    EXPECT_EQ(lstrcat(nullptr, "a"), nullptr);
    EXPECT_STREQ(buf, "xy");

    std::string big(40000, 'q'); // a 16-bit count wraps
    EXPECT_EQ(lstrlen(big.c_str()), static_cast<SHORT>(40000));
}

// Pairs in ascending order; each row is checked both ways.
TEST_F(LstrTest, ComparisonsOrderOtherThenAccentedThenDigitsThenLetters) {
    struct Row {
        const char* lo;
        const char* hi;
        bool equal_without_case;
    };
    const Row rows[] = {
        {"A", "a", true},        {"a", "B", false},       {"B", "b", true},
        {"Aaa", "aaa", true},    {"aaa", "Aab", false},   {"e", "Z", false},
        {"", "a", false},        {"abc", "abcd", false},  {"ABCD", "abcd", true},
        {"aBc", "abC", true},    {"!", "0", false},       {"'z", "-", false},
        {"\x7F", "0", false},    {"~", "9", false},       {"9", "A", false},
        {"0", "a", false},       {"a1", "aa", false},     {"ab-c", "abc", false},
        {"\xA9", "\xC0", false}, {"\xC0", "0", false},    {"\xE9", "1", false},
        {"\xC0", "\xE0", true},  {"\xE0", "\xC1", false}, {"\x9F", "\xFF", true},
        {"\xDF", "0", false},    {"\x8E", "\xAA", false}, {" ", "!", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << '"' << r.lo << "\" < \"" << r.hi << '"');
        EXPECT_EQ(lstrcmp(r.lo, r.hi), -1);
        EXPECT_EQ(lstrcmp(r.hi, r.lo), 1);
        EXPECT_EQ(lstrcmpi(r.lo, r.hi), r.equal_without_case ? 0 : -1);
        EXPECT_EQ(lstrcmpi(r.hi, r.lo), r.equal_without_case ? 0 : 1);
        EXPECT_EQ(lstrcmp(r.lo, r.lo), 0);
    }
    EXPECT_EQ(lstrcmp(nullptr, nullptr), 0);
    EXPECT_EQ(lstrcmp(nullptr, ""), -1);
    EXPECT_EQ(lstrcmpi("", nullptr), 1);
}

// Double-byte characters have no case and sort after every single byte, by byte values;
// a trail byte is never compared as a letter.
TEST_F(LstrTest, DoubleByteCharactersSortAfterSingleBytesAndHaveNoCase) {
    win16::testing::SetCodePage(932);
    struct Row {
        const char* lo;
        const char* hi;
    };
    const Row rows[] = {
        {"z", "\x81\x40"},        {"\xDF", "\x81\x40"},       {"\x81\x40", "\x81\x41"},
        {"\x81\xFC", "\x82\x40"}, {"\x9F\xFC", "\xE0\x40"},   {"a\x81\x5A", "A\x81\x7A"},
        {"\x81", "\x81\x40"},     {"Z\x82\x60", "z\x82\x60"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << '"' << r.lo << "\" < \"" << r.hi << '"');
        EXPECT_EQ(lstrcmp(r.lo, r.hi), -1);
        EXPECT_EQ(lstrcmp(r.hi, r.lo), 1);
    }
    EXPECT_EQ(lstrcmpi("\x81\x61", "\x81\x41"), 1); // trail bytes are not folded
    EXPECT_EQ(lstrcmpi("Z\x82\x60", "z\x82\x60"), 0);
    EXPECT_EQ(lstrcmpi("\xC0", "\xE0"), -1); // no accented letters in 932
}

// Over random strings from a small alphabet rich in case pairs, accented letters and
// (in 932) lead bytes: the sign is antisymmetric, the order transitive, and the zeros are
// exactly byte equality (lstrcmp) and equality after AnsiLower (lstrcmpi).
TEST_F(LstrTest, ComparisonsAreATotalOrderWhoseZerosAreEquality) {
    const std::string alphabet = "aAbBzZ09 -'!~\x7F\x81\x40\x5C\xC0\xE0\xD7\xDF\xFF\x9F\x8A\x9A";
    for (WORD codepage : {1252, 932}) {
        SCOPED_TRACE(codepage);
        win16::testing::SetCodePage(codepage);
        std::mt19937 rng(codepage);
        std::vector<std::string> strings;
        for (int i = 0; i < 400; ++i) {
            std::string s(rng() % 5, ' ');
            for (char& c : s)
                c = alphabet[rng() % alphabet.size()];
            strings.push_back(s);
        }
        auto lowered = [](std::string s) {
            AnsiLower(s.data());
            return s;
        };
        for (auto cmp : {lstrcmp, lstrcmpi}) {
            bool with_case = cmp == lstrcmp;
            for (const auto& a : strings)
                for (const auto& b : strings) {
                    SHORT ab = cmp(a.c_str(), b.c_str());
                    ASSERT_TRUE(ab >= -1 && ab <= 1);
                    ASSERT_EQ(ab, -cmp(b.c_str(), a.c_str())) << a << " / " << b;
                    bool same = with_case ? a == b : lowered(a) == lowered(b);
                    ASSERT_EQ(ab == 0, same) << a << " / " << b;
                }
            // Transitivity: sorting with the comparison must give a sequence whose
            // neighbours, and hence all pairs, are ordered.
            std::vector<std::string> sorted = strings;
            std::sort(sorted.begin(), sorted.end(),
                      [cmp](const std::string& x, const std::string& y) {
                          return cmp(x.c_str(), y.c_str()) < 0;
                      });
            for (std::size_t i = 0; i < sorted.size(); ++i)
                for (std::size_t j = i + 1; j < sorted.size(); ++j)
                    ASSERT_LE(Sign(cmp(sorted[i].c_str(), sorted[j].c_str())), 0)
                        << sorted[i] << " / " << sorted[j];
        }
    }
}

} // namespace
