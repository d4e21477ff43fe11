// Windows: creation and destruction, rectangles and frames, MoveWindow's messages,
// properties, dialog items and text.
#include "win16/user/user_world.h"

#include <cstring>
#include <string>

namespace qzwtest {
namespace {

using WindowTest = UserTest;

TEST_F(WindowTest, CreateSendsCreateSizeMoveAndWmCreateCanRefuse) {
    HWND w = Popup(WS_BORDER, 10, 20, 100, 50);
    ASSERT_NE(w, 0);
    ASSERT_EQ(Journal().size(), 3u);
    EXPECT_EQ(Journal()[0].message, WM_CREATE);
    auto* cs = static_cast<CREATESTRUCT*>(MapSL(static_cast<DWORD>(Journal()[0].lParam)));
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(Journal()[1].message, WM_SIZE);
    EXPECT_EQ(Journal()[1].lParam, MAKELONG(98, 48)); // client size inside the 1-pixel border
    EXPECT_EQ(Journal()[2].message, WM_MOVE);
    EXPECT_EQ(Journal()[2].lParam, MAKELONG(11, 21)); // client origin on the screen
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));

    Answer() = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_CREATE;
        return -1;
    };
    EXPECT_EQ(Popup(0, 0, 0, 10, 10), 0);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(Child(0x7777, 1, 0, 0, 1, 1), 0) << "a child needs a live parent";
}

TEST_F(WindowTest, FramesAndCaptionsShrinkTheClientAreaAndMoveItsOrigin) {
    struct Row {
        DWORD style;
        RECT client; // of a 100 x 80 window at (50, 40)
        POINT origin;
    };
    const Row rows[] = {
        {0, {0, 0, 100, 80}, {50, 40}},
        {WS_BORDER, {0, 0, 98, 78}, {51, 41}},
        {WS_DLGFRAME, {0, 0, 92, 72}, {54, 44}},
        {WS_CAPTION, {0, 0, 98, 60}, {51, 59}},
    };
    for (const Row& row : rows) {
        HWND w = Popup(row.style, 50, 40, 100, 80);
        RECT wr, cr;
        GetWindowRect(w, &wr);
        GetClientRect(w, &cr);
        POINT p{0, 0};
        ClientToScreen(w, &p);
        EXPECT_EQ(wr.left, 50);
        EXPECT_EQ(wr.bottom, 120);
        EXPECT_EQ(cr.right, row.client.right) << std::hex << row.style;
        EXPECT_EQ(cr.bottom, row.client.bottom) << std::hex << row.style;
        EXPECT_EQ(p.x, row.origin.x) << std::hex << row.style;
        EXPECT_EQ(p.y, row.origin.y) << std::hex << row.style;
        ScreenToClient(w, &p);
        EXPECT_EQ(p.x, 0);
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, ChildrenAreInTheirParentsClientCoordinatesAndMoveWithIt) {
    HWND parent = Popup(WS_DLGFRAME, 100, 100, 200, 200);
    HWND child = Child(parent, 7, 10, 20, 30, 40);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 114);
    EXPECT_EQ(r.top, 124);
    EXPECT_EQ(r.right, 144);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(IsChild(parent, child));
    EXPECT_FALSE(IsChild(child, parent));
    MoveWindow(parent, 0, 0, 200, 200, FALSE);
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 14);
    EXPECT_EQ(r.top, 24);
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTest, MoveWindowSendsMoveWithTheClientOriginAndSizeOnlyWhenItChanges) {
    HWND w = Popup(WS_DLGFRAME, 10, 10, 100, 100);
    HWND child = Child(w, 1, 5, 5, 20, 20);
    Journal().clear();
    EXPECT_TRUE(MoveWindow(w, 150, 40, 100, 100, TRUE));
    ASSERT_EQ(Of(WM_MOVE, w).size(), 1u);
    EXPECT_EQ(Of(WM_MOVE, w)[0].lParam, MAKELONG(154, 44));
    EXPECT_TRUE(Of(WM_SIZE, w).empty());
    EXPECT_TRUE(Of(WM_MOVE, child).empty()) << "a child does not move within its parent";

    Journal().clear();
    MoveWindow(w, 150, 40, 100, 100, FALSE);
    EXPECT_TRUE(Journal().empty()) << "nothing changes, nothing is sent";

    Journal().clear();
    MoveWindow(w, 150, 40, 120, 90, FALSE);
    EXPECT_TRUE(Of(WM_MOVE, w).empty());
    ASSERT_EQ(Of(WM_SIZE, w).size(), 1u);
    EXPECT_EQ(Of(WM_SIZE, w)[0].lParam, MAKELONG(112, 82));

    Journal().clear();
    MoveWindow(child, -3, 2, 20, 20, FALSE);
    ASSERT_EQ(Of(WM_MOVE, child).size(), 1u);
    EXPECT_EQ(Of(WM_MOVE, child)[0].lParam, MAKELONG(WORD(-3), 2)) << "parent client coordinates";
    EXPECT_FALSE(MoveWindow(0x7777, 0, 0, 1, 1, TRUE));
    DestroyWindow(w);
}

TEST_F(WindowTest, DestroyGoesParentFirstAndTakesOwnedWindows) {
    HWND owner = Popup(0, 0, 0, 50, 50);
    HWND child = Child(owner, 1, 0, 0, 5, 5);
    HWND grandchild = Child(child, 2, 0, 0, 1, 1);
    HWND owned = Popup(0, 0, 0, 10, 10, owner);
    EXPECT_EQ(GetParent(owned), owner);
    Journal().clear();
    EXPECT_TRUE(DestroyWindow(owner));
    std::vector<HWND> order;
    for (const Sent& s : Of(WM_DESTROY))
        order.push_back(s.hwnd);
    EXPECT_EQ(order, (std::vector<HWND>{owner, child, grandchild, owned}));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_FALSE(DestroyWindow(owner));
}

TEST_F(WindowTest, PropertiesAreNamedWithoutCase) {
    HWND w = Popup(0, 0, 0, 10, 10);
    EXPECT_TRUE(SetProp(w, "QZW_Bitmap", 0x1234));
    EXPECT_TRUE(SetProp(w, "App_Icon", 0));
    EXPECT_EQ(GetProp(w, "qzw_bitmap"), 0x1234);
    EXPECT_TRUE(SetProp(w, "QZW_BITMAP", 0x4321));
    EXPECT_EQ(GetProp(w, "QZW_Bitmap"), 0x4321) << "a second SetProp replaces";
    EXPECT_EQ(GetProp(w, "Missing"), 0);
    EXPECT_EQ(RemoveProp(w, "qzw_bitmap"), 0x4321);
    EXPECT_EQ(GetProp(w, "QZW_Bitmap"), 0);
    EXPECT_EQ(RemoveProp(w, "QZW_Bitmap"), 0);
    EXPECT_TRUE(SetProp(w, MAKEINTRESOURCE(5), 9));
    EXPECT_EQ(GetProp(w, MAKEINTRESOURCE(5)), 9);
    EXPECT_FALSE(SetProp(0x7777, "x", 1));
    DestroyWindow(w);
    EXPECT_EQ(GetProp(w, "App_Icon"), 0);
}

TEST_F(WindowTest, DialogItemsAreFoundByIdFirstAndTextIsCutToTheBuffer) {
    HWND parent = Popup(0, 0, 0, 100, 100);
    HWND a = Child(parent, 401, 0, 0, 10, 10, "Static");
    HWND b = Child(parent, 403, 0, 10, 10, 10, "Static");
    HWND c = Child(parent, 403, 0, 20, 10, 10, "Button");
    EXPECT_EQ(GetDlgItem(parent, 401), a);
    EXPECT_EQ(GetDlgItem(parent, 403), b) << "the first of two with one id";
    EXPECT_EQ(GetDlgItem(parent, 999), 0);
    EXPECT_EQ(GetDlgCtrlID(c), 403);
    char cls[16];
    EXPECT_EQ(GetClassName(c, cls, sizeof cls), 6);
    EXPECT_STREQ(cls, "Button");

    SetWindowText(a, "Demo Suite");
    char text[8];
    EXPECT_EQ(GetWindowText(a, text, sizeof text), 7);
    EXPECT_STREQ(text, "Demo Su");
    EXPECT_EQ(GetWindowText(0x7777, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    DestroyWindow(parent);
}

TEST_F(WindowTest, VisibilityFollowsAncestorsAndShowingActivates) {
    HWND w = Popup(0, 0, 0, 100, 100);
    HWND child = Child(w, 1, 0, 0, 10, 10);
    EXPECT_FALSE(IsWindowVisible(child)) << "hidden parent";
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(GetActiveWindow(), 0);
    DestroyWindow(w);
}

} // namespace
} // namespace qzwtest
