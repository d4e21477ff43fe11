// input.h - input and the clock of the emulated machine, for tests, the tool and live
// windows: what a user at the keyboard and the pointer would do. Not a platform call: the
// library never includes this.
//
// Keys go to the window with the focus, or to the active window when no window has it;
// pointer input goes to the deepest shown window under the pointer. Either way the message
// is posted into the queue of the task that owns the window, to be read there as the
// platform's own input is. The calls run from the world's idle hook when a task waits for
// input (win16::world::SetIdleHook), or between platform calls of a single task.
#ifndef WIN16_INPUT_H
#define WIN16_INPUT_H

#include <win16/win16.h>

#include <string>
#include <vector>

namespace win16::input {

// WM_KEYDOWN / WM_KEYUP, or with `alt` WM_SYSKEYDOWN / WM_SYSKEYUP (context bit 29 set in
// lParam). False when no window takes keys or its queue is full.
bool KeyDown(WORD vk, bool alt = false);
bool KeyUp(WORD vk, bool alt = false);
// Down, then up.
bool PressKey(WORD vk, bool alt = false);
// Shift held or released at once (a VK_SHIFT key message read from a queue sets it too):
// TranslateMessage then types capitals, and Tab goes backwards in dialogs.
void SetShift(bool down);

// Moves the pointer to a screen point. The window under it gets WM_NCHITTEST and then
// WM_SETCURSOR (wParam: itself; lParam: the hit-test code, WM_MOUSEMOVE), which a child's
// DefWindowProc passes to its parent first; over its client area WM_MOUSEMOVE is posted
// (lParam: client coordinates). A disabled window gets WM_SETCURSOR with HTERROR only. The
// window under the pointer, or 0.
HWND MovePointer(SHORT x, SHORT y);
// Moves the pointer there and presses and releases the left button: a window whose
// top-level window is not active is activated first (WM_MOUSEACTIVATE, then WM_ACTIVATE
// with WA_CLICKACTIVE), then WM_LBUTTONDOWN and WM_LBUTTONUP are posted. False when no
// enabled window lies there.
bool Click(SHORT x, SHORT y);
// Activates the window's top-level window as a user switching to it would.
bool Activate(HWND window);

// The platform's clock (GetTickCount, timers) moves only here.
void AdvanceClock(DWORD ms);

// One key of a script: a virtual key with Alt and Shift.
struct Key {
    WORD vk;
    bool alt;
    bool shift;
};
// A key script as the tool takes it: keys separated by commas, each an optional "alt+"
// and/or "shift+" and then a letter, a digit, or one of enter, return, escape, esc, tab,
// space, backspace (without regard to case): "alt+J,alt+D,alt+M,enter". False with one line
// in *error for anything else; *keys is then left empty.
bool ParseKeys(const std::string& text, std::vector<Key>* keys, std::string* error);
// Presses each key in turn; a key with Shift comes between VK_SHIFT down and up. False
// when a key found no window.
bool PressKeys(const std::vector<Key>& keys);

} // namespace win16::input

#endif
