// STRINGTOINTQZW: 16-bit wrap, bases, signs, and the in-place lower-casing of the digits.
#include <qzwutil.h>

#include "support/fixture.h"
#include "text/text_reference.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

class NumberTest : public qzwtest::PlatformTest {};

TEST_F(NumberTest, ParsesASignAndDigitsInTheBaseAndLowerCasesTheText) {
    struct Row {
        const char* text;
        SHORT base;
        SHORT expected;
        const char* after; // the caller's text afterwards
    };
    const Row rows[] = {
        {"123", 10, 123, "123"},
        {"-123", 10, -123, "-123"},
        {"+7", 10, 7, "+7"},
        {"FF", 16, 255, "ff"},
        {"-Ab", 16, -171, "-ab"},
        {"ff", 10, 0, "ff"},
        {"FF", 10, 0, "ff"}, // lower-cased although it does not parse
        {"19", 8, 17, "19"}, // digits are not checked against the base
        {"65535", 10, -1, "65535"},
        {"65536", 10, 0, "65536"},
        {"-32768", 10, -32768, "-32768"},
        {"32768", 10, -32768, "32768"},
        {"", 10, 0, ""},
        {"-", 10, 0, "-"},
        {"+", 10, 0, "+"},
        {"--5", 10, 0, "--5"},
        {" 5", 10, 0, " 5"},
        {"5 ", 10, 0, "5 "},
        {"0x1F", 16, 0, "0x1f"},
        {"1g", 16, 0, "1g"},
        {"5\xE9", 10, 0, "5\xE9"},
        {"57", 0, 7, "57"},    // base 0 keeps the last digit
        {"57", 1, 12, "57"},   // base 1 adds the digits
        {"11", -1, 0, "11"},   // 1 + 1 * 0xFFFF wraps to 0
        {"12", -10, -8, "12"}, // 2 + 1 * 0xFFF6
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\" base " + std::to_string(row.base));
        char buffer[16];
        std::strcpy(buffer, row.text);
        EXPECT_EQ(STRINGTOINTQZW(buffer, row.base), row.expected);
        EXPECT_STREQ(buffer, row.after);
    }
}

TEST_F(NumberTest, LongDigitStringsWrap) {
    // Longer than lstrlen's 16-bit count: the whole text is still read, and the weights of
    // the high digits wrap to 0 in base 10.
    std::string digits(40000, '9');
    digits.back() = '7';
    EXPECT_EQ(STRINGTOINTQZW(digits.data(), 10), qzwref::StringToInt(digits.data(), 10));
    digits[0] = 'x';
    EXPECT_EQ(STRINGTOINTQZW(digits.data(), 10), 0);
}

TEST_F(NumberTest, MatchesReferenceOnRandomText) {
    static const char kAlphabet[] = "0123456789abcdefABCDEFxg+- \xC9";
    std::mt19937 rng(3);
    const SHORT bases[] = {2, 8, 10, 16, 0, 1, 36, -7, 32767};
    for (int i = 0; i < 20000; ++i) {
        std::string text(rng() % 9, ' ');
        for (char& c : text)
            c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
        const SHORT base = bases[rng() % std::size(bases)];
        std::string expected = text;
        SCOPED_TRACE("\"" + text + "\" base " + std::to_string(base));
        const SHORT want = qzwref::StringToInt(expected.data(), base);
        ASSERT_EQ(STRINGTOINTQZW(text.data(), base), want);
        ASSERT_EQ(text, expected);
    }
}

} // namespace
