// Fonts: the metrics the library's layout relies on, text extents, and which bytes have
// glyphs of their own in each code page.
#include "win16/gdi/gdi_fixture.h"

#include <string>

namespace {

using qzwtest::GdiTest;

class FontTest : public GdiTest {
protected:
    TEXTMETRIC MetricsOf(SHORT stock) {
        HGDIOBJ old = SelectObject(screen_, GetStockObject(stock));
        TEXTMETRIC tm{};
        EXPECT_TRUE(GetTextMetrics(screen_, &tm));
        SelectObject(screen_, old);
        return tm;
    }
    WORD Width(SHORT stock, const std::string& text) {
        HGDIOBJ old = SelectObject(screen_, GetStockObject(stock));
        DWORD extent = GetTextExtent(screen_, text.data(), static_cast<SHORT>(text.size()));
        SelectObject(screen_, old);
        return LOWORD(extent);
    }
};

TEST_F(FontTest, StockFontsHaveFixedMetricsAndANewContextTheSystemFont) {
    struct Row {
        SHORT stock;
        SHORT height, ascent, average, max;
        bool fixed;
        SHORT weight;
    };
    const Row rows[] = {
        {SYSTEM_FONT, 16, 13, 8, 15, false, 700},     {ANSI_VAR_FONT, 13, 11, 6, 7, false, 400},
        {ANSI_FIXED_FONT, 13, 11, 8, 8, true, 400},   {OEM_FIXED_FONT, 16, 14, 8, 8, true, 400},
        {SYSTEM_FIXED_FONT, 16, 14, 8, 8, true, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stock);
        TEXTMETRIC tm = MetricsOf(row.stock);
        EXPECT_EQ(tm.tmHeight, row.height);
        EXPECT_EQ(tm.tmAscent, row.ascent);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        EXPECT_EQ(tm.tmExternalLeading, 0);
        EXPECT_EQ(tm.tmAveCharWidth, row.average);
        EXPECT_EQ(tm.tmMaxCharWidth, row.max);
        EXPECT_EQ(tm.tmPitchAndFamily & 1, row.fixed ? 0 : 1); // set = variable pitch
        EXPECT_EQ(tm.tmWeight, row.weight);
        EXPECT_EQ(tm.tmCharSet, 0);
    }
    // A new context holds the system font: 8 x 16, what dialog units are based on. Its
    // average is the mean advance of the printable ASCII characters.
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(screen_, &tm));
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    EXPECT_EQ((Width(SYSTEM_FONT, ascii) + 95 / 2) / 95, 8);
    EXPECT_FALSE(GetTextMetrics(0, &tm));
}

TEST_F(FontTest, ExtentIsTheWidthOfTheBytesAndTheFontHeight) {
    // The system font is proportional: "Demo" is D 11, e 8, m 12, o 9.
    EXPECT_EQ(GetTextExtent(screen_, "Demo Suite", 4), MAKELONG(40, 16));
    EXPECT_EQ(LOWORD(GetTextExtent(screen_, "Demo Suite", 10)),
              40 + Width(SYSTEM_FONT, " ") + Width(SYSTEM_FONT, "Suite"));
    EXPECT_LT(Width(SYSTEM_FONT, "i"), Width(SYSTEM_FONT, "m"));
    EXPECT_EQ(GetTextExtent(screen_, "", 0), MAKELONG(0, 16));
    EXPECT_EQ(GetTextExtent(screen_, "abc", -1), 0u);
    EXPECT_EQ(GetTextExtent(0, "abc", 3), 0u);

    // The proportional font: narrow and wide glyphs, and a sum over the bytes.
    EXPECT_LT(Width(ANSI_VAR_FONT, "i"), Width(ANSI_VAR_FONT, "m"));
    EXPECT_EQ(Width(ANSI_VAR_FONT, "mi mi"), 2 * Width(ANSI_VAR_FONT, "m") +
                                                 2 * Width(ANSI_VAR_FONT, "i") +
                                                 Width(ANSI_VAR_FONT, " "));
    SelectObject(screen_, GetStockObject(ANSI_VAR_FONT));
    EXPECT_EQ(HIWORD(GetTextExtent(screen_, "x", 1)), 13);
    SelectObject(screen_, GetStockObject(SYSTEM_FONT));
}

// Pixels of one glyph drawn alone at the top left, for telling glyphs apart.
std::string GlyphPicture(HDC dc, char c) {
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOut(dc, 0, 0, &c, 1);
    return qzwtest::Picture(dc, all, RGB(0, 0, 0));
}

TEST_F(FontTest, CodePage1252BytesHaveTheirOwnGlyphs) {
    std::string box = GlyphPicture(screen_, '\x7F'); // DEL: the default glyph
    EXPECT_EQ(GlyphPicture(screen_, '\x01'), box);
    EXPECT_EQ(GlyphPicture(screen_, '\x81'), box); // unassigned in 1252
    EXPECT_NE(GlyphPicture(screen_, 'A'), box);
    // The code page's own characters in 0x80-0x9F: the euro sign, S with caron, ...
    for (char c : {'\x80', '\x8A', '\x99', '\x9F', '\xE9'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        EXPECT_NE(GlyphPicture(screen_, c), box);
    }
    EXPECT_NE(GlyphPicture(screen_, '\x8A'), GlyphPicture(screen_, 'S'));
}

TEST_F(FontTest, CodePage932DoubleByteCharactersDrawAsOneWideDefaultGlyph) {
    ASSERT_TRUE(win16::testing::SetCodePage(932));
    // 0x82 0xA0 is one character: as wide as two default glyphs.
    const WORD square = LOWORD(GetTextExtent(screen_, "\x7F", 1));
    const WORD a = LOWORD(GetTextExtent(screen_, "a", 1)),
               z = LOWORD(GetTextExtent(screen_, "z", 1));
    EXPECT_EQ(LOWORD(GetTextExtent(screen_, "\x82\xA0", 2)), 2 * square);
    EXPECT_EQ(LOWORD(GetTextExtent(screen_, "a\x82\xA0z", 4)), a + 2 * square + z);
    // A lead byte with nothing after it is one default glyph.
    EXPECT_EQ(LOWORD(GetTextExtent(screen_, "a\x82", 2)), a + square);
    // Half-width katakana are single bytes with glyphs of their own.
    std::string box = GlyphPicture(screen_, '\x7F');
    EXPECT_NE(GlyphPicture(screen_, '\xB1'), box);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(screen_, &tm));
    EXPECT_EQ(tm.tmCharSet, 128);
}

TEST_F(FontTest, GlyphsAreTheSameInEveryRun) {
    // A fingerprint of the system font's "A" (the bold sans of xfonts-75dpi): a change of the
    // font tables shows here, not as a quiet change of every screen picture.
    std::string a = GlyphPicture(screen_, 'A');
    EXPECT_EQ(a.substr(0, 9 * 17), "................\n"
                                   "................\n"
                                   "....##..........\n"
                                   "....##..........\n"
                                   "...####.........\n"
                                   "...#..#.........\n"
                                   "..##..##........\n"
                                   "..##..##........\n"
                                   ".##....##.......\n");
}

} // namespace
