// Timers on the platform's stepped clock.
#include "win16/user/user_world.h"

namespace qzwtest {
namespace {

using TimerTest = UserTest;

// The WM_TIMER ids the queue gives now, each read once.
std::vector<WPARAM> DrainTimers() {
    std::vector<WPARAM> ids;
    MSG msg;
    while (PeekMessage(&msg, 0, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD))
        ids.push_back(msg.wParam);
    return ids;
}

TEST_F(TimerTest, ATimerIsDueOnThePeriodAndOnePendingAtMost) {
    HWND w = Popup(0, 0, 0, 10, 10);
    DWORD start = GetTickCount();
    EXPECT_EQ(SetTimer(w, 1, 80, nullptr), 1);
    win16::input::AdvanceClock(79);
    EXPECT_TRUE(DrainTimers().empty());
    win16::input::AdvanceClock(1);
    EXPECT_EQ(GetTickCount(), start + 80);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.lParam, 0);
    EXPECT_EQ(DrainTimers(), (std::vector<WPARAM>{1})) << "PM_NOREMOVE left it, once";

    // The clock jumps ten periods: still one WM_TIMER, and the next at the next period.
    win16::input::AdvanceClock(800);
    EXPECT_EQ(DrainTimers().size(), 1u);
    win16::input::AdvanceClock(79);
    EXPECT_TRUE(DrainTimers().empty());
    win16::input::AdvanceClock(1);
    EXPECT_EQ(DrainTimers().size(), 1u);

    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    win16::input::AdvanceClock(1000);
    EXPECT_TRUE(DrainTimers().empty());
    DestroyWindow(w);
}

TEST_F(TimerTest, TimersComeAfterPostedMessagesAndDieWithTheirWindow) {
    HWND w = Popup(0, 0, 0, 10, 10);
    SetTimer(w, 2, 10, nullptr);
    SetTimer(w, 3, 30, nullptr);
    win16::input::AdvanceClock(30);
    PostMessage(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(DrainTimers(), (std::vector<WPARAM>{2, 3}));
    DestroyWindow(w);
    EXPECT_EQ(win16::testing::LiveTimerCount(), 0u);
    EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0) << "no timer for a dead window";
}

TEST_F(TimerTest, GetMessageWaitsForATimerThroughTheIdleHook) {
    HWND w = Popup(0, 0, 0, 10, 10);
    SetTimer(w, 1, 80, nullptr);
    int steps = 0;
    win16::world::SetIdleHook([&] {
        ++steps;
        win16::input::AdvanceClock(20);
        return true;
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(steps, 4);
    KillTimer(w, 1);
    DestroyWindow(w);
}

TEST_F(TimerTest, WindowlessTimersGetIdsOfTheirOwnAndTheTableHasALimit) {
    UINT a = SetTimer(0, 0, 10, nullptr);
    UINT b = SetTimer(0, 0, 10, nullptr);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    std::vector<UINT> more;
    for (int i = 0; i < 40; ++i)
        if (UINT id = SetTimer(0, 0, 10, nullptr)) more.push_back(id);
    EXPECT_EQ(more.size(), 30u) << "32 timers at most";
    KillTimer(0, a);
    KillTimer(0, b);
    for (UINT id : more)
        KillTimer(0, id);
}

} // namespace
} // namespace qzwtest
