// timer.cpp - USER's timers and the platform's clock.
//
// The clock counts virtual milliseconds from 0 at boot and moves only when tests, the tool
// or a live window advance it (win16::input::AdvanceClock): a run is the same every time.
// A timer is due once the clock has reached its time; reading its WM_TIMER with PM_REMOVE
// rearms it for the first multiple of its period after the clock, so however far the clock
// jumped, one WM_TIMER at most is pending per timer. A period of 0 counts as 1 ms. At most
// 32 timers exist at once.
#include "user/user.h"
#include "user/user_state.h"

#include <win16/input.h>
#include <win16/testing.h>
#include <win16/world.h>

#include <algorithm>
#include <vector>

namespace win16::user {
namespace {

constexpr std::size_t kMaxTimers = 32;

TimerState& State() {
    return TheUserState().timers;
}

bool IsDue(const Timer& t, DWORD now) {
    return static_cast<LONG>(now - t.due) >= 0;
}

Timer* FindTimer(HWND window, UINT id) {
    for (Timer& t : State().timers)
        if (t.window == window && t.id == id) return &t;
    return nullptr;
}

Timer* FirstDue(HTASK task, HWND filter) {
    TimerState& state = State();
    for (Timer& t : state.timers)
        if (t.task == task && (filter == 0 || t.window == filter) && IsDue(t, state.now)) return &t;
    return nullptr;
}

} // namespace

void ForgetTaskTimers(HTASK task) {
    auto& timers = State().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.task == task; }),
                 timers.end());
}

DWORD Now() {
    return State().now;
}

void AdvanceNow(DWORD ms) {
    State().now += ms;
}

bool TimerDue(HTASK task, HWND filter) {
    return FirstDue(task, filter) != nullptr;
}

bool TakeTimerMessage(HTASK task, HWND filter, MSG* out, bool remove) {
    Timer* t = FirstDue(task, filter);
    if (t == nullptr) return false;
    DWORD now = State().now;
    *out = MSG{};
    out->hwnd = t->window;
    out->message = WM_TIMER;
    out->wParam = static_cast<WPARAM>(t->id);
    out->lParam =
        t->proc != nullptr ? static_cast<LPARAM>(MapLS(reinterpret_cast<LPCVOID>(t->proc))) : 0;
    out->time = now;
    out->pt = PointerPosition();
    if (remove) {
        DWORD late = now - t->due;
        t->due += (late / t->period + 1) * t->period;
    }
    return true;
}

void KillTimersOf(HWND window) {
    auto& timers = State().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.window == window; }),
                 timers.end());
}

TIMERPROC TimerCallback(HWND window, UINT id) {
    Timer* t = FindTimer(window, id);
    return t == nullptr ? nullptr : t->proc;
}

} // namespace win16::user

namespace win16::input {

void AdvanceClock(DWORD ms) {
    user::AdvanceNow(ms);
}

} // namespace win16::input

using namespace win16::user;

extern "C" {

// SetTimer (USER.10): with a window, the id given (1 for an id of 0, so that the result is
// nonzero), and setting an id the window has already restarts that timer; without a window
// a new id of the task's own. 0 for a window that is not live or when no timer is free.
UINT SetTimer(HWND window, UINT id, UINT milliseconds, TIMERPROC proc) {
    TimerState& state = State();
    HTASK task = GetCurrentTask();
    if (window != 0) {
        Window* w = Find(window);
        if (w == nullptr) return 0;
        task = w->task;
    } else {
        // A free id of the windowless timers.
        id = 1;
        while (FindTimer(0, id) != nullptr)
            ++id;
    }
    DWORD period = milliseconds == 0 ? 1 : milliseconds;
    if (Timer* t = FindTimer(window, id)) {
        t->period = period;
        t->proc = proc;
        t->due = state.now + period;
        return id == 0 ? 1 : id;
    }
    if (state.timers.size() >= kMaxTimers) return 0;
    state.timers.push_back(Timer{window, id, period, proc, state.now + period, task});
    return id == 0 ? 1 : id;
}

// KillTimer (USER.12): FALSE when there is no such timer.
BOOL KillTimer(HWND window, UINT id) {
    auto& timers = State().timers;
    auto found = std::find_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.window == window && t.id == id; });
    if (found == timers.end()) return FALSE;
    timers.erase(found);
    return TRUE;
}

// GetTickCount (USER.13): the platform's clock.
DWORD GetTickCount(void) {
    return State().now;
}

} // extern "C"

namespace win16::testing {

std::size_t LiveTimerCount() {
    return win16::user::State().timers.size();
}

} // namespace win16::testing
