// message.cpp - USER's messages: one queue per task, SendMessage and PostMessage, the
// reading of a queue (PeekMessage, GetMessage), TranslateMessage, DispatchMessage,
// DefWindowProc, and activation and focus.
//
// A queue is read in this order: posted messages in the order they came, then input (keys
// and the pointer, kept apart as the platform's system queue keeps them, so that the
// characters TranslateMessage posts come before the next key), WM_QUIT once those are gone,
// WM_PAINT for a window of the task with an update region (parents before children), then WM_TIMER
// for a timer that is due. WM_PAINT and WM_TIMER are made when the queue is read, never stored. A
// queue holds at most 120 posted messages and 120 input messages; PostMessage (and input) fail
// beyond that.
//
// SendMessage calls the window procedure at once, also for a window of another task: the
// call runs in the sender's turn.
#include "kernel/scheduler.h"
#include "user/user.h"
#include "user/user_state.h"

#include <win16/world.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

namespace win16::user {
namespace {

constexpr std::size_t kQueueLimit = 120;

MessageState& State() {
    return TheUserState().messages;
}

Queue& QueueOf(HTASK task) {
    return State().queues[task];
}

bool InRange(UINT message, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

bool Matches(const MSG& msg, HWND filter, UINT first, UINT last) {
    return (filter == 0 || msg.hwnd == filter) && InRange(msg.message, first, last);
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = Now();
    msg.pt = State().pointer;
    return msg;
}

bool Post(HTASK task, const MSG& msg, bool input = false) {
    Queue& queue = QueueOf(task);
    std::deque<MSG>& list = input ? queue.input : queue.posted;
    if (list.size() >= kQueueLimit) return false;
    list.push_back(msg);
    return true;
}

bool TakeFrom(std::deque<MSG>& list, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!Matches(*it, filter, first, last)) continue;
        *out = *it;
        if (remove) {
            list.erase(it);
            // The key state follows the keys as they are read, as the platform's does.
            if (out->wParam == VK_SHIFT &&
                (out->message == WM_KEYDOWN || out->message == WM_SYSKEYDOWN))
                State().shift = true;
            if (out->wParam == VK_SHIFT &&
                (out->message == WM_KEYUP || out->message == WM_SYSKEYUP))
                State().shift = false;
        }
        return true;
    }
    return false;
}

// The next message of the task's queue that passes the filter; `remove` takes it out.
bool Take(HTASK task, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
    Queue& queue = QueueOf(task);
    if (TakeFrom(queue.posted, out, filter, first, last, remove)) return true;
    if (TakeFrom(queue.input, out, filter, first, last, remove)) return true;
    if (queue.quit) {
        *out = MakeMessage(0, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0);
        if (remove) queue.quit = false;
        return true;
    }
    if (InRange(WM_PAINT, first, last)) {
        if (HWND paint = WindowNeedingPaint(task, filter)) {
            *out = MakeMessage(paint, WM_PAINT, 0, 0);
            return true;
        }
    }
    if (InRange(WM_TIMER, first, last)) return TakeTimerMessage(task, filter, out, remove);
    return false;
}

bool Pending(HTASK task, HWND filter, UINT first, UINT last) {
    auto found = State().queues.find(task);
    if (found != State().queues.end()) {
        const Queue& queue = found->second;
        for (const MSG& msg : queue.posted)
            if (Matches(msg, filter, first, last)) return true;
        for (const MSG& msg : queue.input)
            if (Matches(msg, filter, first, last)) return true;
        if (queue.quit) return true;
    }
    if (InRange(WM_PAINT, first, last) && WindowNeedingPaint(task, filter) != 0) return true;
    return InRange(WM_TIMER, first, last) && TimerDue(task, filter);
}

} // namespace

void ForgetTaskQueue(HTASK task) {
    State().queues.erase(task);
}

namespace {

void ChangeFocus(HWND window) {
    MessageState& state = State();
    HWND old = state.focus;
    if (old == window) return;
    state.focus = window;
    if (old != 0 && Find(old) != nullptr) SendMessage(old, WM_KILLFOCUS, window, 0);
    if (window != 0 && Find(window) != nullptr && State().focus == window)
        SendMessage(window, WM_SETFOCUS, old, 0);
}

bool Within(HWND window, HWND ancestor) {
    return window != 0 && (window == ancestor || IsChild(ancestor, window));
}

LRESULT HitTest(const Window& w, LPARAM lParam) {
    POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    RECT r = ScreenRect(w);
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return HTNOWHERE;
    POINT origin = ClientOrigin(w);
    RECT client = ClientRectOf(w);
    SHORT x = SHORT(p.x - origin.x), y = SHORT(p.y - origin.y);
    if (x >= 0 && x < client.right && y >= 0 && y < client.bottom) return HTCLIENT;
    Frame frame = FrameOf(w);
    if (frame.top > frame.left && p.y >= r.top + frame.left && p.y < r.top + frame.top)
        return HTCAPTION;
    return HTBORDER;
}

} // namespace

bool PostToWindowTask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (w == nullptr) return false;
    return Post(w->task, MakeMessage(window, message, wParam, lParam));
}

bool PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (w == nullptr) return false;
    return Post(w->task, MakeMessage(window, message, wParam, lParam), true);
}

void DropMessagesFor(HWND window) {
    auto drop = [window](std::deque<MSG>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const MSG& m) { return m.hwnd == window; }),
                   list.end());
    };
    for (auto& [task, queue] : State().queues) {
        drop(queue.posted);
        drop(queue.input);
    }
}

// The active window is going (hidden or destroyed): its owner, when shown and enabled, or
// else the topmost other shown and enabled top-level window becomes active; with none, no
// window is active.
void Deactivate(HWND window) {
    MessageState& state = State();
    if (state.active != window || window == 0) return;
    HWND successor = 0;
    auto usable = [window](HWND h) {
        const Window* c = Find(h);
        return c != nullptr && h != window && !c->destroying && (c->style & WS_VISIBLE) &&
               Enabled(*c) && !IsChildWindow(*c);
    };
    if (const Window* w = Find(window); w != nullptr && usable(w->parent)) successor = w->parent;
    for (HWND top : TopLevelWindows())
        if (successor == 0 && usable(top)) successor = top;
    if (successor != 0) {
        ActivateWindow(successor, WA_ACTIVE);
        if (state.active != window) return;
    }
    state.active = 0;
    SendMessage(window, WM_ACTIVATE, WA_INACTIVE, 0);
    DropFocusWithin(window);
}

void DropFocusWithin(HWND window) {
    if (Within(State().focus, window)) ChangeFocus(0);
}

bool LastWaitFailed() {
    return State().wait_failed;
}

POINT PointerPosition() {
    return State().pointer;
}

void SetPointerPosition(POINT p) {
    State().pointer = p;
}

bool ShiftDown() {
    return State().shift;
}

void SetShiftDown(bool down) {
    State().shift = down;
}

// Activation as input makes it: WA_CLICKACTIVE for a click, WA_ACTIVE otherwise.
HWND ActivateWindow(HWND window, WORD how) {
    MessageState& state = State();
    HWND top = TopLevelOf(window);
    HWND old = state.active;
    if (top == 0 || top == old) return old;
    state.active = top;
    if (old != 0 && Find(old) != nullptr)
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELONG(top, 0));
    if (State().active != top || Find(top) == nullptr) return old;
    SendMessage(top, WM_ACTIVATE, how, MAKELONG(Find(old) != nullptr ? old : 0, 0));
    // A window that did not take the focus on activation gets it itself, so that keys
    // reach the window that is active.
    if (State().active == top && Find(top) != nullptr && !Within(State().focus, top))
        ChangeFocus(top);
    return old;
}

} // namespace win16::user

using namespace win16::user;

extern "C" {

// SendMessage (USER.111): 0 for a window that is not live.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (w == nullptr || w->proc == nullptr) return 0;
    return w->proc(window, message, wParam, lParam);
}

// PostMessage (USER.110): window 0 posts to the calling task's own queue. FALSE for a window
// that is not live or a full queue.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == 0) return Post(GetCurrentTask(), MakeMessage(0, message, wParam, lParam));
    return PostToWindowTask(window, message, wParam, lParam) ? TRUE : FALSE;
}

// PostQuitMessage (USER.6): WM_QUIT comes once the posted messages before it are read.
void PostQuitMessage(SHORT exitCode) {
    Queue& queue = QueueOf(GetCurrentTask());
    queue.quit = true;
    queue.quit_code = exitCode;
}

// PeekMessage (USER.109): `window` 0 reads every message of the task, another value only
// that window's; first = last = 0 takes every message. An empty queue gives the other tasks
// a turn (unless PM_NOYIELD) and is looked at once more.
BOOL PeekMessage(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    if (msg == nullptr) return FALSE;
    HTASK task = GetCurrentTask();
    bool take = (remove & PM_REMOVE) != 0;
    if (Take(task, msg, window, first, last, take)) return TRUE;
    if (remove & PM_NOYIELD) return FALSE;
    win16::sched::YieldTurn();
    return Take(task, msg, window, first, last, take) ? TRUE : FALSE;
}

// GetMessage (USER.108): waits while the queue holds nothing for the filter. When nothing
// can ever arrive (no task can run and the world's idle hook has nothing more to give), the
// result is as for WM_QUIT with exit code 0: 0, and msg holds WM_QUIT.
BOOL GetMessage(LPMSG msg, HWND window, UINT first, UINT last) {
    if (msg == nullptr) return FALSE;
    HTASK task = GetCurrentTask();
    bool ready = win16::sched::WaitUntil(
        [task, window, first, last] { return Pending(task, window, first, last); });
    State().wait_failed = false;
    if (!ready || !Take(task, msg, window, first, last, true)) {
        *msg = MakeMessage(0, WM_QUIT, 0, 0);
        State().wait_failed = true;
        return FALSE;
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// TranslateMessage (USER.113): WM_KEYDOWN of a key that types a character posts WM_CHAR,
// WM_SYSKEYDOWN posts WM_SYSCHAR, with the key message's lParam. Letters are lower case
// unless Shift is down. TRUE for the key messages, whether a character came or not.
BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP ? TRUE : FALSE;
    }
    WORD vk = msg->wParam;
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z')
        ch = ShiftDown() ? vk : vk - 'A' + 'a';
    else if (vk >= '0' && vk <= '9')
        ch = vk;
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_BACK)
        ch = vk;
    if (ch >= 0) {
        UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        MSG out = MakeMessage(msg->hwnd, message, static_cast<WPARAM>(ch), msg->lParam);
        Window* w = Find(msg->hwnd);
        Post(w != nullptr ? w->task : GetCurrentTask(), out);
    }
    return TRUE;
}

// DispatchMessage (USER.114): a WM_TIMER with a callback calls it; a window whose WM_PAINT
// left its update region in place is validated, so WM_PAINT does not come forever.
LONG DispatchMessage(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        if (TIMERPROC proc = TimerCallback(msg->hwnd, msg->wParam)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, Now());
            return 0;
        }
    }
    if (Find(msg->hwnd) == nullptr) return 0;
    LONG result = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) ValidateAll(msg->hwnd);
    return result;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (w == nullptr) return 0;
    switch (message) {
    case WM_NCHITTEST:
        return HitTest(*w, lParam);
    case WM_SETCURSOR:
        // A child asks its parent first: the parent decides for its controls.
        if (IsChildWindow(*w) && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        return FALSE;
    case WM_MOUSEACTIVATE:
        if (IsChildWindow(*w)) {
            LRESULT parent = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (parent != 0) return parent;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (wParam != WA_INACTIVE && !Within(State().focus, window)) ChangeFocus(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return EraseBackground(window, static_cast<HDC>(wParam));
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_GETTEXT: {
        auto* out = static_cast<char*>(MapSL(static_cast<DWORD>(lParam)));
        if (out == nullptr || wParam == 0) return 0;
        std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1u);
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT: {
        auto* in = static_cast<const char*>(MapSL(static_cast<DWORD>(lParam)));
        w->text = in != nullptr ? in : "";
        return TRUE;
    }
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc == nullptr ? 0 : proc(window, message, wParam, lParam);
}

HWND GetActiveWindow(void) {
    return State().active;
}

// SetActiveWindow (USER.59): the window's top-level window becomes active; the one that was
// gets WM_ACTIVATE with WA_INACTIVE (lParam: the new one), the new one WA_ACTIVE (lParam:
// the old one). The previous active window, or 0.
HWND SetActiveWindow(HWND window) {
    if (Find(window) == nullptr) return 0;
    return ActivateWindow(window, WA_ACTIVE);
}

HWND GetFocus(void) {
    return State().focus;
}

// SetFocus (USER.22): the window's top-level window is activated first; WM_KILLFOCUS goes
// to the window that loses the focus, WM_SETFOCUS to the one that gets it. A disabled
// window is refused. The previous focus, or 0; 0 takes the focus away.
HWND SetFocus(HWND window) {
    HWND old = State().focus;
    if (window == 0) {
        ChangeFocus(0);
        return old;
    }
    Window* w = Find(window);
    if (w == nullptr || !Enabled(*w)) return 0;
    if (TopLevelOf(window) != State().active) ActivateWindow(window, WA_ACTIVE);
    old = State().focus;
    if (Find(window) != nullptr) ChangeFocus(window);
    return old;
}

} // extern "C"
