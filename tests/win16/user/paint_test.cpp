// Painting: update regions, UpdateWindow, GetUpdateRect, WM_PAINT from the queue, and
// ScrollWindow's region and child moves.
#include "win16/user/user_world.h"

namespace qzwtest {
namespace {

using PaintTest = UserTest;

RECT UpdateOf(HWND w) {
    RECT r{-1, -1, -1, -1};
    GetUpdateRect(w, &r, FALSE);
    return r;
}

::testing::AssertionResult Same(const RECT& got, const RECT& want) {
    if (got.left == want.left && got.top == want.top && got.right == want.right &&
        got.bottom == want.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << got.left << "," << got.top << "," << got.right << "," << got.bottom
           << ") instead of (" << want.left << "," << want.top << "," << want.right << ","
           << want.bottom << ")";
}

TEST_F(PaintTest, RegionsGrowAsBoundingRectanglesAndValidateInBands) {
    HWND w = Popup(WS_VISIBLE, 0, 0, 100, 80);
    ValidateRect(w, nullptr);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    EXPECT_TRUE(Same(UpdateOf(w), {0, 0, 0, 0}));

    RECT a{10, 10, 20, 20}, b{50, 30, 60, 90};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    EXPECT_TRUE(GetUpdateRect(w, nullptr, FALSE));
    EXPECT_TRUE(Same(UpdateOf(w), {10, 10, 60, 80})) << "bounding, clipped to the client area";
    RECT top{0, 0, 100, 25};
    ValidateRect(w, &top);
    EXPECT_TRUE(Same(UpdateOf(w), {10, 25, 60, 80})) << "a band across the width comes off";
    RECT middle{30, 40, 40, 50};
    ValidateRect(w, &middle);
    EXPECT_TRUE(Same(UpdateOf(w), {10, 25, 60, 80})) << "a hole cannot come off a rectangle";
    RECT all{0, 0, 100, 100};
    ValidateRect(w, &all);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));

    HWND hidden = Popup(0, 0, 0, 10, 10);
    InvalidateRect(hidden, nullptr, TRUE);
    EXPECT_FALSE(GetUpdateRect(hidden, nullptr, FALSE)) << "hidden windows have no region";
    DestroyWindow(hidden);
    DestroyWindow(w);
}

TEST_F(PaintTest, UpdateWindowPaintsOnlyWhatNeedsIt) {
    HWND w = Popup(WS_VISIBLE, 0, 0, 100, 80);
    HWND child = Child(w, 1, 0, 0, 10, 10);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
        DispatchMessage(&msg);
    Journal().clear();
    UpdateWindow(w);
    EXPECT_TRUE(Of(WM_PAINT).empty());

    InvalidateRect(child, nullptr, TRUE);
    UpdateWindow(w);
    ASSERT_EQ(Of(WM_PAINT).size(), 1u) << "children too";
    EXPECT_EQ(Of(WM_PAINT)[0].hwnd, child);
    EXPECT_EQ(Of(WM_ERASEBKGND, child).size(), 1u) << "BeginPaint erased";
    EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));

    // A window that does not validate in its WM_PAINT is validated after it.
    Answer() = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_PAINT;
        return 0;
    };
    InvalidateRect(w, nullptr, FALSE);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(msg.hwnd, w);
    DispatchMessage(&msg);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    DestroyWindow(w);
}

TEST_F(PaintTest, ShowingPaintsParentsBeforeChildren) {
    HWND w = Popup(0, 0, 0, 100, 80);
    HWND child = Child(w, 1, 5, 5, 10, 10);
    ShowWindow(w, SW_SHOW);
    Journal().clear();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
        DispatchMessage(&msg);
    auto painted = Of(WM_PAINT);
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[0].hwnd, w);
    EXPECT_EQ(painted[1].hwnd, child);
    DestroyWindow(w);
}

TEST_F(PaintTest, ScrollWindowMovesChildrenAndAddsTheUncoveredStrip) {
    HWND w = Popup(WS_VISIBLE, 0, 0, 100, 80);
    HWND child = Child(w, 1, 10, 40, 20, 20);
    ValidateRect(w, nullptr);
    Journal().clear();
    ScrollWindow(w, 0, -2, nullptr, nullptr);
    EXPECT_TRUE(Same(UpdateOf(w), {0, 78, 100, 80}));
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.top, 38);
    ASSERT_EQ(Of(WM_MOVE, child).size(), 1u);
    EXPECT_EQ(Of(WM_MOVE, child)[0].lParam, MAKELONG(10, 38));

    // A region already there moves with the pixels; a scroll rectangle leaves children.
    ValidateRect(w, nullptr);
    RECT part{0, 0, 100, 10};
    InvalidateRect(w, &part, FALSE);
    ScrollWindow(w, 0, -2, nullptr, nullptr);
    EXPECT_TRUE(Same(UpdateOf(w), {0, 0, 100, 80})) << "(0,0)-(100,8) and the strip, bounded";
    ValidateRect(w, nullptr);
    RECT area{0, 0, 50, 50};
    ScrollWindow(w, 3, 0, &area, nullptr);
    EXPECT_TRUE(Same(UpdateOf(w), {0, 0, 3, 50}));
    GetWindowRect(child, &r);
    EXPECT_EQ(r.top, 36);
    EXPECT_EQ(r.left, 10) << "only a null rectangle moves children";
    // Scrolled by more than the area: all of it is uncovered.
    ValidateRect(w, nullptr);
    ScrollWindow(w, 0, -200, &area, nullptr);
    EXPECT_TRUE(Same(UpdateOf(w), {0, 0, 50, 50}));
    DestroyWindow(w);
}

TEST_F(PaintTest, EraseFlagIsKeptUntilBeginPaintOrGetUpdateRect) {
    HWND w = Popup(WS_VISIBLE, 0, 0, 100, 80);
    ValidateRect(w, nullptr);
    InvalidateRect(w, nullptr, TRUE);
    Journal().clear();
    GetUpdateRect(w, nullptr, FALSE);
    EXPECT_TRUE(Of(WM_ERASEBKGND).empty());
    GetUpdateRect(w, nullptr, TRUE);
    EXPECT_EQ(Of(WM_ERASEBKGND).size(), 1u);
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    EXPECT_EQ(Of(WM_ERASEBKGND).size(), 1u) << "erased once";
    DestroyWindow(w);
}

} // namespace
} // namespace qzwtest
