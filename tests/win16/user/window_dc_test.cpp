// Device contexts of windows and what USER draws: the clip of parent-clipping classes,
// frames and controls, pixels moved by ScrollWindow and MoveWindow.
#include "win16/user/user_world.h"

#include <win16/screen.h>

namespace qzwtest {
namespace {

using WindowDcTest = UserTest;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

COLORREF At(SHORT x, SHORT y) {
    return win16::screen::Capture().At(x, y);
}

void FillThrough(HWND w, RECT r) {
    HDC dc = GetDC(w);
    ASSERT_NE(dc, 0);
    FillRect(dc, &r, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
}

TEST_F(WindowDcTest, ParentClippingClassesDrawOverTheirParentsClientArea) {
    HWND parent = Popup(WS_VISIBLE, 100, 100, 200, 150);
    HWND anchor = Child(parent, 400, 20, 20, 0, 0, "Static");
    HWND edge = Child(parent, 401, 190, 0, 0, 0, "Static");
    HWND own = Child(parent, 1, 60, 60, 10, 10); // a class without parent clipping
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
        DispatchMessage(&msg);

    FillThrough(anchor, {0, 0, 32, 32});
    EXPECT_EQ(At(120, 120), kBlack);
    EXPECT_EQ(At(151, 151), kBlack) << "the whole 32 x 32 shows through a 0 x 0 control";
    FillThrough(edge, {0, 0, 32, 32});
    EXPECT_EQ(At(299, 105), kBlack);
    EXPECT_EQ(At(300, 105), kWhite) << "but not past the parent's client area";
    FillThrough(own, {0, 0, 32, 32});
    EXPECT_EQ(At(169, 169), kBlack);
    EXPECT_EQ(At(171, 171), kWhite) << "other classes are clipped to themselves";

    // The origin is the client area's top left; the screen's context is GetDC(0).
    HDC screen = GetDC(0);
    EXPECT_EQ(GetPixel(screen, 120, 120), kBlack);
    ReleaseDC(0, screen);
    ShowWindow(parent, SW_HIDE);
    FillThrough(own, {0, 0, 5, 5}); // a hidden window draws nothing
    EXPECT_EQ(At(160, 160), kWhite);
    EXPECT_EQ(GetDC(0x7777), 0);
    EXPECT_EQ(ReleaseDC(parent, 0x7777), 0);
    for (int i = 0; i < 50; ++i) { // contexts go back: the cache never runs dry
        HDC dc = GetDC(parent);
        ASSERT_NE(dc, 0) << i;
        ReleaseDC(parent, dc);
    }
    DestroyWindow(parent);
}

TEST_F(WindowDcTest, FramesStaticTextAndPushButtonsAreDrawn) {
    HWND dialog =
        CreateWindow("#32770", "", WS_POPUP | WS_DLGFRAME, 40, 40, 208, 108, 0, 0, 0, nullptr);
    HWND text = CreateWindow("Static", "Demo", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 10, 200, 16,
                             dialog, 401, 0, nullptr);
    HWND ok = CreateWindow("Button", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 70, 60, 60, 30,
                           dialog, IDOK, 0, nullptr);
    // Paint something where the dialog will be: showing erases it at once.
    HDC screen = GetDC(0);
    RECT under{44, 44, 244, 144};
    FillRect(screen, &under, GetStockObject(BLACK_BRUSH));
    ReleaseDC(0, screen);
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(At(42, 60), RGB(0, 0, 128)) << "the dialog frame";
    EXPECT_EQ(At(44, 60), kWhite) << "the client area";
    EXPECT_EQ(At(40, 40), kBlack) << "its outer line";
    EXPECT_EQ(At(50, 100), kWhite) << "the background, erased before any WM_PAINT";
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
        DispatchMessage(&msg);

    // The text is centred: ink in the middle of the control, none at its left end.
    auto ink = [](RECT r) {
        auto image = win16::screen::Capture(r);
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                n += image.At(x, y) == kBlack;
        return n;
    };
    EXPECT_GT(ink({124, 54, 164, 70}), 0);
    EXPECT_EQ(ink({44, 54, 100, 70}), 0);
    // The default push button: a two-pixel outline, a grey face, black text inside.
    EXPECT_EQ(At(114, 104), kBlack);
    EXPECT_EQ(At(115, 105), kBlack);
    EXPECT_EQ(At(118, 108), RGB(192, 192, 192));
    EXPECT_GT(ink({120, 110, 168, 130}), 0);
    (void)text;
    (void)ok;
    DestroyWindow(dialog);
    EXPECT_EQ(At(42, 60), kWhite) << "the desktop again";
}

// The push button with the focus frames its text with a dotted line one pixel outside it,
// every other pixel of the grey face inverted; it goes when the focus does.
TEST_F(WindowDcTest, ThePushButtonWithTheFocusFramesItsText) {
    constexpr COLORREF kGrey = RGB(192, 192, 192);
    HWND dialog =
        CreateWindow("#32770", "", WS_POPUP | WS_DLGFRAME, 40, 40, 208, 108, 0, 0, 0, nullptr);
    HWND ok = CreateWindow("Button", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 70, 60, 60, 30,
                           dialog, IDOK, 0, nullptr);
    ShowWindow(dialog, SW_SHOW);
    auto pump = [] {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
            DispatchMessage(&msg);
    };
    pump();
    // The button's face starts 2 pixels in (the default button's outline), at (116, 106) on
    // the screen, and is 56 x 26; the text is centred on it.
    HDC dc = GetDC(ok);
    DWORD extent = GetTextExtent(dc, "OK", 2);
    ReleaseDC(ok, dc);
    const SHORT width = LOWORD(extent), height = HIWORD(extent);
    const SHORT left = SHORT(116 + (56 - width) / 2 - 1), top = SHORT(106 + (26 - height) / 2 - 1);
    const SHORT right = SHORT(left + width + 1), bottom = SHORT(top + height + 1); // inclusive
    EXPECT_EQ(At(left, top), kGrey) << "no frame without the focus";

    SetFocus(ok);
    pump();
    EXPECT_EQ(At(left, top), kBlack);
    EXPECT_EQ(At(SHORT(left + 1), top), kGrey);
    EXPECT_EQ(At(SHORT(left + 2), top), kBlack);
    EXPECT_EQ(At(left, SHORT(top + 2)), kBlack);
    EXPECT_EQ(At(SHORT(left - 1), top), kGrey) << "nothing outside the frame";
    int dots = 0;
    auto frame = win16::screen::Capture();
    for (SHORT x = left; x <= right; ++x)
        dots += (frame.At(x, top) == kBlack) + (frame.At(x, bottom) == kBlack);
    for (SHORT y = SHORT(top + 1); y < bottom; ++y)
        dots += (frame.At(left, y) == kBlack) + (frame.At(right, y) == kBlack);
    const int perimeter = 2 * (right - left + 1) + 2 * (bottom - top - 1);
    EXPECT_EQ(dots, perimeter / 2);

    SetFocus(0);
    pump();
    EXPECT_EQ(At(left, top), kGrey) << "the frame goes with the focus";
    DestroyWindow(dialog);
}

// DrawFocusRect inverts; drawn twice, nothing is left.
TEST_F(WindowDcTest, DrawFocusRectTwiceLeavesNothing) {
    HDC screen = GetDC(0);
    RECT area{0, 0, 40, 30};
    FillRect(screen, &area, GetStockObject(WHITE_BRUSH));
    RECT frame{5, 5, 25, 15};
    DrawFocusRect(screen, &frame);
    EXPECT_EQ(At(5, 5), kBlack);
    EXPECT_EQ(At(6, 5), kWhite);
    EXPECT_EQ(At(10, 10), kWhite) << "only the frame";
    DrawFocusRect(screen, &frame);
    auto image = win16::screen::Capture(area);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            ASSERT_EQ(image.At(x, y), kWhite) << x << "," << y;
    RECT empty{5, 5, 5, 15};
    DrawFocusRect(screen, &empty);
    DrawFocusRect(screen, nullptr);
    EXPECT_EQ(At(5, 5), kWhite);
    ReleaseDC(0, screen);
}

TEST_F(WindowDcTest, ScrollWindowMovesThePixels) {
    HWND w = Popup(WS_VISIBLE, 0, 0, 100, 50);
    FillThrough(w, {0, 10, 100, 11});
    ScrollWindow(w, 0, -2, nullptr, nullptr);
    EXPECT_EQ(At(50, 8), kBlack);
    EXPECT_EQ(At(50, 10), kWhite);
    RECT clip{0, 0, 50, 50};
    ScrollWindow(w, 0, -4, nullptr, &clip);
    EXPECT_EQ(At(20, 4), kBlack);
    EXPECT_EQ(At(70, 4), kWhite) << "outside the clip nothing is written";
    EXPECT_EQ(At(70, 8), kBlack);
    DestroyWindow(w);
}

TEST_F(WindowDcTest, MoveWithoutRepaintTakesThePixelsAlong) {
    HWND w = Popup(WS_VISIBLE, 0, 0, 50, 50);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
        DispatchMessage(&msg);
    FillThrough(w, {0, 0, 50, 50});
    Journal().clear();
    MoveWindow(w, 100, 0, 50, 50, FALSE);
    EXPECT_EQ(At(110, 10), kBlack);
    EXPECT_EQ(At(10, 10), kWhite) << "the desktop where it was";
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    MoveWindow(w, 200, 0, 50, 50, TRUE);
    EXPECT_TRUE(GetUpdateRect(w, nullptr, FALSE)) << "repaint: WM_PAINT to come";
    DestroyWindow(w);
}

} // namespace
} // namespace qzwtest
