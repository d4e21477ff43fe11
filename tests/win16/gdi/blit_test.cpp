// BitBlt, PatBlt and the screen operations of window management: copies between any two
// contexts, overlapping copies, the pattern operations, monochrome conversion, clipping.
#include "win16/gdi/gdi_fixture.h"

namespace {

using qzwtest::GdiTest;
using qzwtest::Str;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class BlitTest : public GdiTest {
protected:
    // A picture with no symmetry: each pixel of the 20 x 10 block at (x, y) a colour of
    // its own position (of the 16 colours).
    void Paint(HDC dc, SHORT x, SHORT y) {
        for (SHORT j = 0; j < 10; ++j)
            for (SHORT i = 0; i < 20; ++i)
                SetPixel(dc, x + i, y + j, Colour(i, j));
    }
    static COLORREF Colour(int i, int j) {
        static const COLORREF kSet[] = {kRed, kBlue, kBlack, RGB(0, 128, 0), RGB(255, 255, 0)};
        return kSet[(i * 3 + j * 7 + i * j) % 5];
    }
    void ExpectPainted(HDC dc, SHORT x, SHORT y) {
        for (SHORT j = 0; j < 10; ++j)
            for (SHORT i = 0; i < 20; ++i)
                ASSERT_EQ(GetPixel(dc, x + i, y + j), Colour(i, j)) << i << "," << j;
    }
};

TEST_F(BlitTest, SourceCopiesGoBothWaysThroughBothViewportOrigins) {
    Paint(screen_, 30, 40);
    HDC memory = CreateCompatibleDC(screen_);
    HBITMAP bitmap = CreateCompatibleBitmap(screen_, 64, 32);
    HGDIOBJ old = SelectObject(memory, bitmap);
    ASSERT_TRUE(BitBlt(memory, 5, 6, 20, 10, screen_, 30, 40, SRCCOPY));
    ExpectPainted(memory, 5, 6);
    EXPECT_EQ(GetPixel(memory, 4, 6), kBlack); // a new bitmap is black
    ASSERT_TRUE(BitBlt(screen_, 200, 100, 20, 10, memory, 5, 6, SRCCOPY));
    ExpectPainted(screen_, 200, 100);
    EXPECT_EQ(GetPixel(screen_, 199, 100), kWhite);
    // The viewport origins of both contexts apply.
    SetViewportOrg(memory, -5, -6);
    SetViewportOrg(screen_, 100, 100);
    ASSERT_TRUE(BitBlt(screen_, 0, 200, 20, 10, memory, 10, 12, SRCCOPY));
    SetViewportOrg(screen_, 0, 0);
    ExpectPainted(screen_, 100, 300);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

TEST_F(BlitTest, OverlappingScreenCopiesComeOutRight) {
    // True colour, so that the raster operation's colours are shown as computed.
    ASSERT_TRUE(BootWith("colors=16777216")) << BootError();
    // Every direction of overlap, one step of a few pixels each.
    const POINT shifts[] = {{3, 0}, {-3, 0}, {0, 4}, {0, -4}, {5, 2}, {-5, -2}, {2, -6}, {-2, 6}};
    for (POINT shift : shifts) {
        SCOPED_TRACE(std::to_string(shift.x) + "," + std::to_string(shift.y));
        RECT all{0, 0, 200, 200};
        FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        Paint(screen_, 50, 50);
        ASSERT_TRUE(BitBlt(screen_, 50 + shift.x, 50 + shift.y, 20, 10, screen_, 50, 50, SRCCOPY));
        ExpectPainted(screen_, 50 + shift.x, 50 + shift.y);
        // The same through the general path (a raster operation other than a copy).
        FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        Paint(screen_, 50, 50);
        ASSERT_TRUE(BitBlt(screen_, 50 + shift.x, 50 + shift.y, 20, 10, screen_, 50, 50,
                           0x00EE0086L)); // SRCPAINT: source OR destination
        for (SHORT j = 0; j < 10; ++j)
            for (SHORT i = 0; i < 20; ++i) {
                COLORREF got = GetPixel(screen_, 50 + shift.x + i, 50 + shift.y + j);
                ASSERT_EQ(got & Colour(i, j), Colour(i, j)) << i << "," << j;
            }
    }
}

TEST_F(BlitTest, PatternOperationsPaintWithTheBrushAndNeedNoSource) {
    HBRUSH brush = CreateSolidBrush(kRed);
    HGDIOBJ old = SelectObject(screen_, brush);
    ASSERT_TRUE(PatBlt(screen_, 10, 10, 5, 5, PATCOPY));
    EXPECT_EQ(Str(qzwtest::InkBox(screen_, RECT{0, 0, 50, 50}, kRed)), "{10,10,15,15}");
    ASSERT_TRUE(BitBlt(screen_, 12, 12, 5, 5, 0, 0, 0, BLACKNESS));
    EXPECT_EQ(Str(qzwtest::InkBox(screen_, RECT{0, 0, 50, 50}, kBlack)), "{12,12,17,17}");
    ASSERT_TRUE(PatBlt(screen_, 12, 12, 2, 2, WHITENESS));
    EXPECT_EQ(GetPixel(screen_, 13, 13), kWhite);
    ASSERT_TRUE(PatBlt(screen_, 0, 0, 1, 1, 0x00550009L)); // DSTINVERT: white to black
    EXPECT_EQ(GetPixel(screen_, 0, 0), kBlack);
    EXPECT_FALSE(PatBlt(screen_, 0, 0, 1, 1, SRCCOPY)); // needs a source
    EXPECT_FALSE(BitBlt(screen_, 0, 0, 1, 1, 0, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(screen_, 0, 0, -1, 1, screen_, 0, 0, SRCCOPY));
    // A hollow brush paints nothing.
    SelectObject(screen_, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(PatBlt(screen_, 30, 30, 5, 5, PATCOPY));
    EXPECT_EQ(GetPixel(screen_, 31, 31), kWhite);
    SelectObject(screen_, old);
    DeleteObject(brush);
}

TEST_F(BlitTest, MonochromeConversionGoesThroughTheBackgroundAndTextColours) {
    HDC memory = CreateCompatibleDC(screen_);
    HBITMAP mono = CreateCompatibleBitmap(memory, 8, 1); // monochrome, like the default
    HGDIOBJ old = SelectObject(memory, mono);
    SetPixel(screen_, 0, 0, kRed);
    SetPixel(screen_, 1, 0, kBlue);
    // Colour to monochrome: the source's background colour (white) becomes white, every
    // other colour black.
    ASSERT_TRUE(BitBlt(memory, 0, 0, 8, 1, screen_, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(memory, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(memory, 1, 0), kBlack);
    EXPECT_EQ(GetPixel(memory, 2, 0), kWhite);
    SetBkColor(screen_, kRed);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 8, 1, screen_, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(memory, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(memory, 2, 0), kBlack);
    // Monochrome to colour: white becomes the destination's background colour, black its
    // text colour.
    SetBkColor(screen_, RGB(0, 128, 0));
    SetTextColor(screen_, RGB(255, 255, 0));
    ASSERT_TRUE(BitBlt(screen_, 10, 10, 8, 1, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(screen_, 10, 10), RGB(0, 128, 0));
    EXPECT_EQ(GetPixel(screen_, 12, 10), RGB(255, 255, 0));
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(mono);
}

TEST_F(BlitTest, CopiesAreClippedToBothSides) {
    HDC memory = CreateCompatibleDC(screen_);
    HBITMAP bitmap = CreateCompatibleBitmap(screen_, 10, 10);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A source wider than the bitmap copies only the bitmap's pixels: the rest of the
    // destination stays as it was.
    ASSERT_TRUE(BitBlt(screen_, 100, 100, 30, 30, memory, -5, -5, SRCCOPY));
    EXPECT_EQ(Str(qzwtest::InkBox(screen_, RECT{0, 0, 300, 300}, kBlack)), "{105,105,115,115}");
    // A destination off the screen's edge writes nothing outside it.
    ASSERT_TRUE(BitBlt(screen_, 635, 475, 10, 10, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(screen_, 639, 479), kBlack);
    ASSERT_TRUE(BitBlt(memory, -3, -3, 10, 10, screen_, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(memory, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(memory, 7, 7), kBlack);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

TEST_F(BlitTest, ScreenScrollsWriteOnlyInsideTheClip) {
    Paint(screen_, 40, 40);
    win16::gdi::FillScreen(RECT{0, 0, 10, 10}, kRed);
    EXPECT_EQ(GetPixel(screen_, 9, 9), kRed);
    EXPECT_EQ(GetPixel(screen_, 10, 10), kWhite);
    // Scroll up by 2 inside the area (40, 30)-(60, 50): pixels land only inside the clip.
    win16::gdi::ScrollScreen(RECT{40, 30, 60, 50}, 0, -2, RECT{40, 30, 60, 50});
    for (SHORT j = 0; j < 8; ++j)
        for (SHORT i = 0; i < 20; ++i)
            ASSERT_EQ(GetPixel(screen_, 40 + i, 38 + j), Colour(i, j)) << i << "," << j;
    // Rows 48-49 held no moved pixels (their sources lie outside the area): unchanged.
    EXPECT_EQ(GetPixel(screen_, 40, 48), Colour(0, 8));
    EXPECT_EQ(GetPixel(screen_, 40, 49), Colour(0, 9));
    // Right by 5: only pixels inside the clip are written.
    win16::gdi::ScrollScreen(RECT{0, 0, 20, 20}, 5, 0, RECT{0, 0, 12, 3});
    EXPECT_EQ(GetPixel(screen_, 11, 0), kRed);   // from (6, 0)
    EXPECT_EQ(GetPixel(screen_, 12, 0), kWhite); // outside the clip
    EXPECT_EQ(GetPixel(screen_, 10, 5), kWhite);
    EXPECT_EQ(GetPixel(screen_, 2, 2), kRed); // its source lies off the screen: unchanged
}

} // namespace
