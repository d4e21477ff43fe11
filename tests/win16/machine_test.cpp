// machine_test.cpp - the machine taken apart at Shutdown: its windows are destroyed with
// their procedures told, and nothing of USER's state, the last machine's or that of no
// machine, reaches the next machine, which hands out the same handles from the start.
#include "win16/user/user_world.h"

namespace {

using qzwtest::Journal;
using qzwtest::kDefaultWorldFiles;
using qzwtest::kDefaultWorldIni;

class MachineTest : public qzwtest::UserTest {};

TEST_F(MachineTest, ShutdownLeavesNoWindowQueueTimerOrPressedButtonToTheNextMachine) {
    HWND parent = Popup(WS_VISIBLE, 0, 0, 100, 100);
    HWND button = Child(parent, 7, 10, 10, 40, 20, "Button");
    ASSERT_NE(button, 0);
    SendMessage(button, WM_LBUTTONDOWN, 0, MAKELONG(5, 5)); // pressed, never released
    ASSERT_TRUE(PostMessage(parent, WM_USER, 0, 0));
    ASSERT_NE(SetTimer(parent, 1, 10, nullptr), 0u);

    // The fixture's Boot shuts the booted world down first.
    ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
    EXPECT_EQ(Of(WM_DESTROY, parent).size(), 1u);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 0u);
    EXPECT_EQ(win16::testing::LiveTimerCount(), 0u);

    Journal().clear();
    HWND next_parent = Popup(WS_VISIBLE, 0, 0, 100, 100);
    HWND next_button = Child(next_parent, 7, 10, 10, 40, 20, "Button");
    EXPECT_EQ(next_parent, parent);
    EXPECT_EQ(next_button, button);
    SendMessage(next_button, WM_LBUTTONUP, 0, MAKELONG(5, 5));
    EXPECT_TRUE(Of(WM_COMMAND, next_parent).empty())
        << "a press in the last machine clicked a button of this one";
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
    DestroyWindow(next_parent);
}

// What USER is asked with no machine booted is USER's state of no machine: its windows are
// destroyed (their procedures told) and its timers and messages dropped when a machine
// boots, and none of it is the new machine's.
TEST_F(MachineTest, NothingOfUsersStateWithNoMachineReachesTheNextMachine) {
    win16::world::Shutdown();
    HWND window = Popup(WS_VISIBLE, 0, 0, 100, 100);
    ASSERT_NE(window, 0);
    ASSERT_TRUE(PostMessage(window, WM_USER, 0, 0));
    ASSERT_NE(SetTimer(window, 1, 10, nullptr), 0u);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 1u);

    ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
    EXPECT_EQ(Of(WM_DESTROY, window).size(), 1u);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 0u);
    EXPECT_EQ(win16::testing::LiveTimerCount(), 0u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
}

} // namespace
