// Messages: sending, posting, the order and filters of a queue, WM_QUIT, a wait with
// nothing to come, translation of keys, and activation and focus.
#include "win16/user/user_world.h"

namespace qzwtest {
namespace {

using MessageTest = UserTest;

TEST_F(MessageTest, SendCallsTheProcedureAtOnce) {
    HWND w = Popup(0, 0, 0, 10, 10);
    Answer() = [](HWND, UINT m, WPARAM wp, LPARAM lp, bool* handled) -> LRESULT {
        *handled = m == WM_USER;
        return LRESULT(wp) + lp;
    };
    EXPECT_EQ(SendMessage(w, WM_USER, 2, 40), 42);
    EXPECT_EQ(SendMessage(0x7777, WM_USER, 2, 40), 0);
    DestroyWindow(w);
}

TEST_F(MessageTest, PostedMessagesComeInOrderThroughTheFilters) {
    HWND a = Popup(0, 0, 0, 10, 10);
    HWND b = Popup(0, 0, 0, 10, 10);
    ASSERT_TRUE(PostMessage(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessage(b, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessage(a, WM_USER + 3, 3, 0));
    ASSERT_TRUE(PostMessage(0, WM_USER + 4, 4, 0));
    EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0));

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE | PM_NOYIELD));
    EXPECT_EQ(msg.wParam, 2);
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 3, WM_USER + 4, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(msg.wParam, 3);
    std::vector<WPARAM> order;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
        order.push_back(msg.wParam);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 4}));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(MessageTest, DestroyedWindowsLoseTheirPostedMessagesAndAQueueHasALimit) {
    HWND a = Popup(0, 0, 0, 10, 10);
    PostMessage(a, WM_USER, 0, 0);
    DestroyWindow(a);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));

    int posted = 0;
    while (PostMessage(0, WM_USER, 0, 0) && posted < 1000)
        ++posted;
    EXPECT_EQ(posted, 120);
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    }
}

TEST_F(MessageTest, GetMessageGivesQuitAfterThePostedMessagesAndWhenNothingCanCome) {
    HWND w = Popup(0, 0, 0, 10, 10);
    PostMessage(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    EXPECT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3);

    // No idle hook: nothing can ever arrive, and GetMessage answers as for WM_QUIT.
    msg.message = WM_USER;
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0);

    // The idle hook brings a message: the wait ends with it.
    int calls = 0;
    win16::world::SetIdleHook([&] {
        ++calls;
        return PostMessage(w, WM_USER + 9, 0, 0) != 0;
    });
    EXPECT_TRUE(GetMessage(&msg, w, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 9);
    EXPECT_EQ(calls, 1);
    DestroyWindow(w);
}

TEST_F(MessageTest, TranslateTurnsKeysIntoCharacters) {
    HWND w = Popup(WS_VISIBLE, 0, 0, 10, 10);
    ASSERT_EQ(GetFocus(), w);
    struct Row {
        WORD vk;
        bool alt;
        bool shift;
        UINT message;
        WPARAM ch;
    };
    const Row rows[] = {
        {'J', false, false, WM_CHAR, 'j'},        {'J', false, true, WM_CHAR, 'J'},
        {'J', true, false, WM_SYSCHAR, 'j'},      {'7', false, false, WM_CHAR, '7'},
        {VK_RETURN, false, false, WM_CHAR, '\r'}, {VK_ESCAPE, false, false, WM_CHAR, 0x1B},
    };
    for (const Row& row : rows) {
        win16::input::SetShift(row.shift);
        ASSERT_TRUE(win16::input::KeyDown(row.vk, row.alt));
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
        EXPECT_EQ(msg.message, row.alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
        EXPECT_EQ(msg.hwnd, w);
        EXPECT_EQ((msg.lParam >> 29) & 1, row.alt ? 1 : 0);
        EXPECT_TRUE(TranslateMessage(&msg));
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
        EXPECT_EQ(msg.message, row.message) << row.vk;
        EXPECT_EQ(msg.wParam, row.ch) << row.vk;
    }
    win16::input::SetShift(false);
    DestroyWindow(w);
}

TEST_F(MessageTest, ActivationTellsBothWindowsAndTheFocusFollows) {
    HWND a = Popup(WS_VISIBLE, 0, 0, 10, 10);
    HWND child = Child(a, 5, 0, 0, 5, 5);
    HWND b = Popup(0, 20, 0, 10, 10);
    ShowWindow(b, SW_SHOWNA);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(SetFocus(child), a);
    Journal().clear();
    EXPECT_EQ(SetActiveWindow(b), a);
    EXPECT_EQ(GetActiveWindow(), b);
    auto act = Of(WM_ACTIVATE);
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(act[0].hwnd, a);
    EXPECT_EQ(act[0].wParam, WA_INACTIVE);
    EXPECT_EQ(LOWORD(act[0].lParam), b);
    EXPECT_EQ(act[1].hwnd, b);
    EXPECT_EQ(act[1].wParam, WA_ACTIVE);
    EXPECT_EQ(LOWORD(act[1].lParam), a);
    EXPECT_EQ(GetFocus(), b) << "the activated window takes the focus";
    ASSERT_EQ(Of(WM_KILLFOCUS, child).size(), 1u);

    Journal().clear();
    SetFocus(child); // activates its top-level window first
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), child);
    EnableWindow(child, FALSE);
    EXPECT_EQ(GetFocus(), 0) << "a disabled window loses the focus";
    EXPECT_EQ(SetFocus(child), 0);
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), b) << "the next shown window takes over";
    DestroyWindow(b);
    EXPECT_EQ(GetActiveWindow(), 0);
}

TEST_F(MessageTest, SetCursorOfAChildAsksTheParentFirst) {
    HWND parent = Popup(WS_VISIBLE, 100, 100, 200, 100);
    HWND button = Child(parent, 1, 10, 10, 60, 30, "Button");
    Answer() = [](HWND hwnd, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
        *handled = m == WM_SETCURSOR;
        return TRUE;
    };
    Journal().clear();
    EXPECT_EQ(win16::input::MovePointer(120, 115), button);
    auto seen = Of(WM_SETCURSOR);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hwnd, parent);
    EXPECT_EQ(seen[0].wParam, button);
    EXPECT_EQ(LOWORD(seen[0].lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(seen[0].lParam), WM_MOUSEMOVE);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(msg.hwnd, button);
    EXPECT_EQ(msg.lParam, MAKELONG(10, 5));

    Journal().clear();
    EXPECT_EQ(win16::input::MovePointer(102, 150), parent);
    ASSERT_EQ(Of(WM_SETCURSOR).size(), 1u);
    EXPECT_EQ(Of(WM_SETCURSOR)[0].wParam, parent);
    EXPECT_EQ(win16::input::MovePointer(5, 5), 0);
    DestroyWindow(parent);
}

} // namespace
} // namespace qzwtest
