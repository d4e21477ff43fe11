// TextOut and DrawText: where the text lands for each alignment, the background modes,
// colours, the viewport origin and clipping.
#include "win16/gdi/gdi_fixture.h"

namespace {

using qzwtest::GdiTest;
using qzwtest::InkBox;
using qzwtest::Str;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr RECT kArea{0, 0, 300, 120};

class TextTest : public GdiTest {};

TEST_F(TextTest, AlignmentPlacesTheTextBox) {
    // "0000" in the system font is 32 x 16 (its digits are 8 wide); with OPAQUE its whole box is
    // painted in the background colour, so the box shows where the text went.
    SetBkColor(screen_, kBlue);
    struct Row {
        UINT align;
        const char* box;
    };
    const Row rows[] = {
        {TA_LEFT | TA_TOP, "{100,50,132,66}"},      {TA_RIGHT | TA_TOP, "{68,50,100,66}"},
        {TA_CENTER | TA_TOP, "{84,50,116,66}"},     {TA_LEFT | TA_BOTTOM, "{100,34,132,50}"},
        {TA_LEFT | TA_BASELINE, "{100,37,132,53}"}, {TA_CENTER | TA_BASELINE, "{84,37,116,53}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.align);
        RECT all = kArea;
        FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextAlign(screen_, row.align);
        ASSERT_TRUE(TextOut(screen_, 100, 50, "0000", 4));
        EXPECT_EQ(Str(InkBox(screen_, kArea, kBlue)), row.box);
    }
}

TEST_F(TextTest, CentredOddWidthTruncatesTowardTheLeft) {
    // Three 8-pixel digits: 24 wide, the left edge at x - 12.
    SetBkColor(screen_, kBlue);
    SetTextAlign(screen_, TA_CENTER | TA_TOP);
    TextOut(screen_, 50, 0, "000", 3);
    EXPECT_EQ(Str(InkBox(screen_, kArea, kBlue)), "{38,0,62,16}");
    // The variable font: each glyph's own width.
    SelectObject(screen_, GetStockObject(ANSI_VAR_FONT));
    DWORD extent = GetTextExtent(screen_, "Hi.", 3);
    TextOut(screen_, 150, 40, "Hi.", 3);
    SelectObject(screen_, GetStockObject(SYSTEM_FONT));
    int width = LOWORD(extent);
    EXPECT_EQ(Str(InkBox(screen_, RECT{100, 40, 200, 60}, kBlue)),
              Str(RECT{static_cast<SHORT>(150 - width / 2), 40,
                       static_cast<SHORT>(150 - width / 2 + width), 53}));
}

TEST_F(TextTest, TransparentModeDrawsOnlyTheGlyphsInTheTextColour) {
    RECT all = kArea;
    FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    SetBkMode(screen_, TRANSPARENT);
    SetBkColor(screen_, kBlue);
    SetTextColor(screen_, kRed);
    TextOut(screen_, 10, 10, "Hello", 5);
    EXPECT_EQ(qzwtest::Count(screen_, kArea, kBlue), 0u);
    RECT ink = InkBox(screen_, kArea, kRed);
    EXPECT_GE(ink.left, 10);
    EXPECT_LT(ink.right, 10 + 40 + 1);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 26);
    EXPECT_GT(qzwtest::Count(screen_, kArea, kRed), 20u);
    // Every pixel is either untouched or ink.
    EXPECT_EQ(qzwtest::Count(screen_, kArea, RGB(192, 192, 192)) +
                  qzwtest::Count(screen_, kArea, kRed),
              300u * 120u);
}

TEST_F(TextTest, ViewportOriginMovesTheText) {
    // The credits draw at (W / 2, L * i + H + 1) with the viewport at (0, -offset).
    std::string plain, moved;
    TextOut(screen_, 20, 40, "Ab", 2);
    plain = qzwtest::Picture(screen_, RECT{20, 40, 36, 56}, RGB(0, 0, 0));
    RECT all = kArea;
    FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(SetViewportOrg(screen_, 5, -30), 0u);
    TextOut(screen_, 20, 40, "Ab", 2);
    SetViewportOrg(screen_, 0, 0);
    moved = qzwtest::Picture(screen_, RECT{25, 10, 41, 26}, RGB(0, 0, 0));
    EXPECT_EQ(moved, plain);
    EXPECT_NE(plain.find('#'), std::string::npos);
}

TEST_F(TextTest, ClippedToTheContext) {
    // A context whose clip is a 20 x 10 strip at (100, 100) of the screen, origin at (90,
    // 90): nothing outside the strip changes.
    HDC dc = win16::gdi::OpenScreenDc(POINT{90, 90}, RECT{100, 100, 120, 110});
    ASSERT_NE(dc, 0);
    SetBkColor(dc, kBlue);
    TextOut(dc, 0, 0, "00000000", 8);
    EXPECT_EQ(Str(InkBox(screen_, RECT{0, 0, 300, 300}, kBlue)), "{100,100,120,106}");
    EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID); // (95, 95): outside the clip
    EXPECT_EQ(GetPixel(dc, 10, 10), kBlue);
    EXPECT_TRUE(win16::gdi::CloseScreenDc(dc));
    EXPECT_FALSE(win16::gdi::CloseScreenDc(dc));
}

TEST_F(TextTest, TextOutRefusesBadArguments) {
    EXPECT_FALSE(TextOut(0, 0, 0, "x", 1));
    EXPECT_FALSE(TextOut(screen_, 0, 0, "x", -1));
    EXPECT_TRUE(TextOut(screen_, 0, 0, "x", 0));
    EXPECT_EQ(qzwtest::Count(screen_, kArea, RGB(255, 255, 255)), 300u * 120u);
}

TEST_F(TextTest, DrawTextPlacesLinesInTheRectangle) {
    SetBkColor(screen_, kBlue);
    struct Row {
        UINT format;
        const char* box;
    };
    // "00" is 16 x 16 in the rectangle (10, 10)-(110, 60).
    const Row rows[] = {
        {DT_LEFT | DT_SINGLELINE, "{10,10,26,26}"},
        {DT_CENTER | DT_SINGLELINE, "{52,10,68,26}"},
        {DT_RIGHT | DT_SINGLELINE, "{94,10,110,26}"},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, "{52,27,68,43}"},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, "{94,44,110,60}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        RECT all = kArea;
        FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT r{10, 10, 110, 60};
        EXPECT_EQ(DrawText(screen_, "00", -1, &r, row.format), 16);
        EXPECT_EQ(Str(InkBox(screen_, kArea, kBlue)), row.box);
    }
}

TEST_F(TextTest, DrawTextBreaksLinesUnderlinesMnemonicsAndMeasures) {
    RECT r{0, 0, 200, 100};
    SetBkMode(screen_, TRANSPARENT);
    EXPECT_EQ(DrawText(screen_, "one\r\ntwo\nthree", -1, &r, DT_LEFT), 48);

    // "&J" draws "J" with a line under it; "&&" draws one "&".
    RECT calc{0, 0, 0, 0};
    EXPECT_EQ(DrawText(screen_, "&J&&", -1, &calc, DT_CALCRECT | DT_SINGLELINE), 16);
    EXPECT_EQ(Str(calc), "{0,0,19,16}"); // "J" 8 and "&" 11 wide
    RECT all = kArea;
    FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT one{0, 0, 100, 20}, two{0, 40, 100, 60};
    DrawText(screen_, "&J", -1, &one, DT_SINGLELINE);
    DrawText(screen_, "J", -1, &two, DT_SINGLELINE);
    std::string marked = qzwtest::Picture(screen_, RECT{0, 0, 8, 16}, RGB(0, 0, 0));
    std::string plain = qzwtest::Picture(screen_, RECT{0, 40, 8, 56}, RGB(0, 0, 0));
    EXPECT_NE(marked, plain);
    EXPECT_EQ(marked.substr(14 * 9, 9), "########\n"); // the underline under the baseline
    // Without prefixes "&J" is two glyphs: the "J" moves right by the width of "&".
    RECT three{0, 80, 100, 100};
    DrawText(screen_, "&J", -1, &three, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(qzwtest::Picture(screen_, RECT{11, 80, 19, 96}, RGB(0, 0, 0)), plain);

    // Word breaking keeps each line inside the width where the words allow.
    RECT wrap{0, 0, 48, 0};
    EXPECT_EQ(DrawText(screen_, "aa bb cc", -1, &wrap, DT_CALCRECT | DT_WORDBREAK), 32);
    EXPECT_EQ(wrap.right, 48);
    EXPECT_EQ(wrap.bottom, 32);
}

TEST_F(TextTest, DrawTextClipsToTheRectangleUnlessNoClip) {
    SetBkColor(screen_, kBlue);
    RECT r{10, 10, 30, 20};
    DrawText(screen_, "000000", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(Str(InkBox(screen_, kArea, kBlue)), "{10,10,30,20}");
    DrawText(screen_, "000000", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(Str(InkBox(screen_, kArea, kBlue)), "{10,10,58,26}");
}

} // namespace
