// user_state.h - USER's state of the machine in one object: the window classes, the
// windows, the message queues with the focus and the input state, the timers and the
// pressed button. The machine builds it at Boot and destroys it at Shutdown (machine.cpp),
// once its windows are destroyed and every task has ended, so nothing of one machine is
// seen by the next: a class a program registered is registered again on the next machine,
// as after a reboot.
#ifndef WIN16_USER_USER_STATE_H
#define WIN16_USER_USER_STATE_H

#include "user/user.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace win16::user {

// window.cpp: handles are multiples of 4 from 0x0C04.
constexpr HWND kFirstWindow = 0x0C04;

struct WindowTable {
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> top_level; // the top of the z-order first
    HWND next = kFirstWindow;
};

// message.cpp: one queue per task.
struct Queue {
    std::deque<MSG> posted;
    std::deque<MSG> input; // keys and the pointer: read after the posted messages
    bool quit = false;
    SHORT quit_code = 0;
};

struct MessageState {
    std::map<HTASK, Queue> queues;
    HWND active = 0;
    HWND focus = 0;
    POINT pointer{0, 0};
    bool shift = false;
    bool wait_failed = false;
};

// timer.cpp
struct Timer {
    HWND window;
    UINT id;
    DWORD period;
    TIMERPROC proc;
    DWORD due;
    HTASK task;
};

struct TimerState {
    DWORD now = 0;
    std::vector<Timer> timers; // in the order they were set
};

// controls.cpp
struct ButtonState {
    HWND pressed = 0;
};

struct UserState {
    // The platform's own classes first ("Static", "Button", the dialog class), there before
    // any program registers one.
    UserState();

    // window.cpp: stable addresses, for windows point at their class; declared first, so
    // that it goes after the windows.
    std::deque<WindowClass> classes;
    WindowTable windows;
    MessageState messages;
    TimerState timers;
    ButtonState buttons;
};

// The booted machine's; with none, USER's state of no machine, made afresh whenever a
// machine comes or goes.
UserState& TheUserState();
// machine.cpp: the booted machine's from now on; nullptr with none (from Shutdown on).
void InstallUserState(UserState* state);

} // namespace win16::user

#endif
