// Icons: the platform's own icons and DrawIcon through the mask and the context's clip.
#include "win16/gdi/gdi_fixture.h"

namespace {

using qzwtest::GdiTest;
using qzwtest::Str;

constexpr COLORREF kGreen = RGB(0, 128, 0);

class IconTest : public GdiTest {};

TEST_F(IconTest, ThePlatformsIconsAreDistinctAndStable) {
    LPCSTR ids[] = {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
    std::vector<std::string> pictures;
    for (LPCSTR id : ids) {
        HICON icon = LoadIcon(0, id);
        ASSERT_NE(icon, 0);
        EXPECT_EQ(LoadIcon(0, id), icon);
        EXPECT_FALSE(DeleteObject(icon)); // not a GDI object to delete
        RECT all{0, 0, 32, 32};
        FillRect(screen_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(DrawIcon(screen_, 0, 0, icon));
        std::string picture = qzwtest::Picture(screen_, all, RGB(255, 255, 255));
        EXPECT_EQ(std::count(pictures.begin(), pictures.end(), picture), 0);
        pictures.push_back(picture);
    }
    EXPECT_EQ(LoadIcon(0, MAKEINTRESOURCE(1)), 0);
    EXPECT_EQ(LoadIcon(0, "APP"), 0);
    EXPECT_FALSE(DrawIcon(screen_, 0, 0, 0));
    EXPECT_FALSE(DrawIcon(0, 0, 0, LoadIcon(0, IDI_HAND)));
}

TEST_F(IconTest, DrawsTheWhole32By32ThroughItsMask) {
    RECT all{0, 0, 200, 200};
    EXPECT_EQ(FillRect(screen_, &all, 0), 0); // no brush
    HBRUSH green = CreateSolidBrush(kGreen);
    FillRect(screen_, &all, green);
    SetViewportOrg(screen_, 10, 0);
    ASSERT_TRUE(DrawIcon(screen_, 40, 50, LoadIcon(0, IDI_HAND)));
    SetViewportOrg(screen_, 0, 0);
    // Everything changed lies in the 32 x 32 square at (50, 50): the disc spans (52, 52) to
    // (80, 80), and the corners outside it are masked and keep the background.
    std::size_t changed = 0;
    RECT box{200, 200, 0, 0};
    for (SHORT y = 0; y < 200; ++y)
        for (SHORT x = 0; x < 200; ++x)
            if (GetPixel(screen_, x, y) != kGreen) {
                ++changed;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max<SHORT>(box.right, x + 1);
                box.bottom = std::max<SHORT>(box.bottom, y + 1);
            }
    EXPECT_EQ(Str(box), "{52,52,80,80}");
    EXPECT_LT(changed, 32u * 32u);
    EXPECT_EQ(GetPixel(screen_, 50, 50), kGreen);
    EXPECT_EQ(GetPixel(screen_, 66, 66), RGB(255, 255, 255)); // the cross at the middle
    DeleteObject(green);
}

TEST_F(IconTest, ClippedOnlyByTheContext) {
    // A control of size 0 x 0 at (100, 100) that draws with its parent's clip: the icon
    // appears whole; a context clipped to a strip shows only the strip.
    HDC wide = win16::gdi::OpenScreenDc(POINT{100, 100}, RECT{0, 0, 640, 480});
    ASSERT_TRUE(DrawIcon(wide, 0, 0, LoadIcon(0, IDI_APPLICATION)));
    EXPECT_EQ(Str(qzwtest::InkBox(screen_, RECT{90, 90, 150, 150}, RGB(0, 0, 0))),
              "{101,103,131,129}");
    win16::gdi::CloseScreenDc(wide);
    HDC strip = win16::gdi::OpenScreenDc(POINT{300, 100}, RECT{300, 110, 340, 112});
    ASSERT_TRUE(DrawIcon(strip, 0, 0, LoadIcon(0, IDI_APPLICATION)));
    EXPECT_EQ(qzwtest::Count(screen_, RECT{290, 90, 350, 110}, RGB(0, 0, 128)), 0u);
    EXPECT_EQ(qzwtest::Count(screen_, RECT{290, 112, 350, 150}, RGB(0, 0, 0)), 0u);
    win16::gdi::CloseScreenDc(strip);
}

} // namespace
