// Character set: lead bytes, stepping, case mapping and classes in code pages 1252 and 932.
#include "support/fixture.h"

#include <cstdint>
#include <string>

namespace {

class CharsetTest : public qzwtest::PlatformTest {};

LPSTR CharArg(BYTE c) {
    return reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(c));
}
BYTE CharResult(LPSTR r) {
    auto v = reinterpret_cast<std::uintptr_t>(r);
    EXPECT_LT(v, 0x10000u) << "single-character result must keep the high word 0";
    return static_cast<BYTE>(v);
}

TEST_F(CharsetTest, OnlyCodePages1252And932CanBeChosen) {
    EXPECT_EQ(win16::testing::CodePage(), 1252);
    EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 0);
    EXPECT_TRUE(win16::testing::SetCodePage(932));
    EXPECT_EQ(win16::testing::CodePage(), 932);
    EXPECT_NE(GetSystemMetrics(SM_DBCSENABLED), 0);
    EXPECT_FALSE(win16::testing::SetCodePage(437));
    EXPECT_EQ(win16::testing::CodePage(), 932);
}

TEST_F(CharsetTest, LeadBytesAreNoneIn1252And81To9FAndE0ToFCIn932) {
    for (int b = 0; b < 256; ++b)
        EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(b))) << b;
    win16::testing::SetCodePage(932);
    for (int b = 0; b < 256; ++b) {
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(b)) != 0, lead) << b;
    }
}

TEST_F(CharsetTest, AnsiNextAndPrevStepOverWholeCharacters) {
    struct Row {
        WORD codepage;
        std::string text;
        std::vector<std::size_t> starts; // character offsets, then the NUL's
    };
    const Row rows[] = {
        {1252, "ab\x81\x40", {0, 1, 2, 3, 4}},
        {932, "ab", {0, 1, 2}},
        {932, "\x81\x40x", {0, 2, 3}},
        {932, "a\x88\x9F\x88\x5C", {0, 1, 3, 5}}, // trail bytes that are lead values or "\"
        {932, "\x81\x81\x81\x81", {0, 2, 4}},     // runs of lead values pair up
        {932, "\x81\x81\x81", {0, 2, 3}},         // lead byte before the NUL: one byte
        {932, "\xA1\x81\x5C", {0, 1, 3}},         // single-byte katakana
        {932, "x\x81\x81\x81\x5C", {0, 1, 3, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.codepage << " \"" << row.text << "\"");
        win16::testing::SetCodePage(row.codepage);
        const char* s = row.text.c_str();
        for (std::size_t i = 0; i + 1 < row.starts.size(); ++i) {
            EXPECT_EQ(AnsiNext(s + row.starts[i]), s + row.starts[i + 1]) << "next of " << i;
            EXPECT_EQ(AnsiPrev(s, s + row.starts[i + 1]), s + row.starts[i]) << "prev of " << i;
        }
        const char* end = s + row.text.size();
        EXPECT_EQ(AnsiNext(end), end);
        EXPECT_EQ(AnsiPrev(s, s), s);
    }
}

TEST_F(CharsetTest, CodePage1252LettersMapToTheirOtherCaseAndClassify) {
    for (int b = 1; b < 256; ++b) {
        int lower = b, upper = b;
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) lower = b + 0x20;
        if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) upper = b - 0x20;
        if (b == 0x8A || b == 0x8C) lower = b + 0x10;
        if (b == 0x9A || b == 0x9C) upper = b - 0x10;
        if (b == 0x9F) lower = 0xFF;
        if (b == 0xFF) upper = 0x9F;
        SCOPED_TRACE(b);
        EXPECT_EQ(CharResult(AnsiLower(CharArg(static_cast<BYTE>(b)))), lower);
        EXPECT_EQ(CharResult(AnsiUpper(CharArg(static_cast<BYTE>(b)))), upper);
        EXPECT_EQ(IsCharUpper(static_cast<char>(b)) != 0, lower != b);
        bool is_lower = upper != b || b == 0xDF;
        EXPECT_EQ(IsCharLower(static_cast<char>(b)) != 0, is_lower);
        EXPECT_EQ(IsCharAlpha(static_cast<char>(b)) != 0, lower != b || is_lower);
        EXPECT_EQ(IsCharAlphaNumeric(static_cast<char>(b)) != 0,
                  lower != b || is_lower || (b >= '0' && b <= '9'));
    }
    EXPECT_EQ(CharResult(AnsiUpper(CharArg(0))), 0);
}

TEST_F(CharsetTest, StringCaseMappingLeavesDoubleByteCharactersAlone) {
    struct Row {
        WORD codepage;
        std::string text, lower, upper;
    };
    const Row rows[] = {
        {1252, "Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
        {1252, "\xC0\xD7\xDE\xDF\xF7\xFF\x8A", "\xE0\xD7\xFE\xDF\xF7\xFF\x9A",
         "\xC0\xD7\xDE\xDF\xF7\x9F\x8A"},
        {932, "Ab\x82\x60\x82\x81z", "ab\x82\x60\x82\x81z", "AB\x82\x60\x82\x81Z"},
        {932,
         "\x81"
         "a\x81"
         "A",
         "\x81"
         "a\x81"
         "A",
         "\x81"
         "a\x81"
         "A"},                                     // trail bytes
        {932, "\xC0\xE0", "\xC0\xE0", "\xC0\xE0"}, // katakana and a lone lead: no case
        {932, "a\x81", "a\x81", "A\x81"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.codepage << " \"" << row.text << "\"");
        win16::testing::SetCodePage(row.codepage);
        std::string s = row.text;
        EXPECT_EQ(AnsiLower(s.data()), s.data());
        EXPECT_EQ(s, row.lower);
        s = row.text;
        EXPECT_EQ(AnsiUpper(s.data()), s.data());
        EXPECT_EQ(s, row.upper);
    }
}

TEST_F(CharsetTest, CodePage932HasOnlyAsciiLetters) {
    win16::testing::SetCodePage(932);
    for (int b = 1; b < 256; ++b) {
        bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z';
        bool digit = b >= '0' && b <= '9';
        SCOPED_TRACE(b);
        EXPECT_EQ(IsCharUpper(static_cast<char>(b)) != 0, upper);
        EXPECT_EQ(IsCharLower(static_cast<char>(b)) != 0, lower);
        EXPECT_EQ(IsCharAlpha(static_cast<char>(b)) != 0, upper || lower);
        EXPECT_EQ(IsCharAlphaNumeric(static_cast<char>(b)) != 0, upper || lower || digit);
        int folded = upper ? b + 0x20 : b;
        EXPECT_EQ(CharResult(AnsiLower(CharArg(static_cast<BYTE>(b)))), folded);
    }
}

TEST_F(CharsetTest, UnknownMetricsAreZeroBesideTheScreenAndIconSizes) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    EXPECT_EQ(GetSystemMetrics(-1), 0);
    EXPECT_EQ(GetSystemMetrics(1000), 0);
}

} // namespace
