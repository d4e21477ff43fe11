// CENTERPOPUPQZW: a popup moved to the middle of the screen or of another window, kept on
// the screen at the right and bottom by the reference's rule and never placed at a
// negative coordinate; its size never changes and the result is always 1.
#include "support/world_fixture.h"

#include <qzwutil.h>
#include <win16/win16.h>

#include <string>

namespace {

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

class CenterPopupTest : public qzwtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadQzwutil());
        WNDCLASS wc = {};
        wc.lpfnWndProc = PlainWindowProc;
        wc.lpszClassName = "CenterTestPopup";
        RegisterClass(&wc);
    }
    HWND Popup(SHORT x, SHORT y, SHORT cx, SHORT cy) {
        HWND window = CreateWindow("CenterTestPopup", "", WS_POPUP | WS_VISIBLE, x, y, cx, cy, 0, 0,
                                   0, nullptr);
        EXPECT_NE(window, 0);
        return window;
    }
};

TEST_F(CenterPopupTest, PlacesThePopupByTheRules) {
    struct Row {
        const char* name;
        RECT popup;     // x, y, cx, cy as created
        RECT reference; // x, y, cx, cy; cx 0: centred on the screen
        POINT expected;
    };
    const Row rows[] = {
        {"on the screen", {5, 5, 200, 100}, {0, 0, 0, 0}, {220, 190}},
        {"halvings truncate toward zero", {5, 5, 13, 11}, {100, 100, 10, 10}, {99, 100}},
        {"larger than its reference", {5, 5, 200, 100}, {100, 100, 100, 50}, {50, 75}},
        {"reference near the right edge", {5, 5, 200, 100}, {560, 100, 80, 80}, {440, 90}},
        {"reference near the bottom edge", {5, 5, 200, 100}, {100, 420, 100, 60}, {50, 380}},
        {"reference near the left and top", {300, 300, 200, 100}, {0, 0, 50, 30}, {0, 0}},
        {"wider than the screen", {5, 5, 700, 100}, {0, 0, 0, 0}, {0, 190}},
        {"wider than the screen, reference", {5, 5, 700, 100}, {500, 100, 100, 100}, {0, 100}},
        {"taller than the screen", {5, 5, 100, 500}, {0, 0, 0, 0}, {270, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HWND popup = Popup(row.popup.left, row.popup.top, row.popup.right, row.popup.bottom);
        HWND reference = 0;
        if (row.reference.right != 0)
            reference = Popup(row.reference.left, row.reference.top, row.reference.right,
                              row.reference.bottom);
        EXPECT_EQ(CENTERPOPUPQZW(popup, reference, TRUE), 1);
        RECT rect;
        GetWindowRect(popup, &rect);
        EXPECT_EQ(rect.left, row.expected.x);
        EXPECT_EQ(rect.top, row.expected.y);
        EXPECT_EQ(rect.right - rect.left, row.popup.right) << "the width stays";
        EXPECT_EQ(rect.bottom - rect.top, row.popup.bottom) << "the height stays";
        DestroyWindow(popup);
        if (reference != 0) DestroyWindow(reference);
    }
}

TEST_F(CenterPopupTest, BadHandlesStillGiveOne) {
    EXPECT_EQ(CENTERPOPUPQZW(0, 0, FALSE), 1);
    EXPECT_EQ(CENTERPOPUPQZW(0x7777, 0x7778, TRUE), 1);
}

} // namespace
