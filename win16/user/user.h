// user.h - the window manager's shared state, internal to USER: the window table, classes,
// the queues' entry points for timers, painting and input, and the dialog manager's hooks.
//
// Geometry: a window's rectangle is kept in its parent's client coordinates (screen
// coordinates for a top-level window), so moving a parent moves its children with no work.
// Frames have a fixed thickness: WS_BORDER 1 pixel on every side, WS_DLGFRAME (without
// WS_BORDER) 4, WS_CAPTION (both bits) 1 on every side plus a caption bar of 18 below the
// top edge. Nothing else (menus, scroll bars, thick frames) takes room.
#ifndef WIN16_USER_USER_H
#define WIN16_USER_USER_H

#include <win16/win16.h>

#include <deque>
#include <string>
#include <vector>

namespace win16::user {

constexpr SHORT kBorder = 1;
constexpr SHORT kDialogFrame = 4;
constexpr SHORT kCaption = 18;

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HBRUSH background = 0;
    HINSTANCE instance = 0;
    // A stock brush (WHITE_BRUSH, ...) that erases the background when `background` is 0;
    // -1 for none.
    SHORT stock_background = -1;
    // Draws with its parent's clipping (the platform's own "Static" and "Button").
    bool parent_dc = false;
};

struct Property {
    std::string name;
    HANDLE data;
};

// Edge thicknesses of the frame around the client area.
struct Frame {
    SHORT left, top, right, bottom;
};

struct DialogInfo {
    DLGPROC proc = nullptr;
    bool ended = false;
    SHORT result = 0;
    HWND saved_focus = 0; // the control that had the focus when the dialog lost activation
};

struct Window {
    HWND handle = 0;
    const WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    RECT rect{};                // parent's client coordinates; the screen's for a top-level window
    HWND parent = 0;            // the parent of a child, the owner of a top-level window
    std::vector<HWND> children; // top of the z-order first (creation order)
    std::string text;
    WORD id = 0;
    HINSTANCE instance = 0;
    HTASK task = 0;
    std::vector<Property> props;
    bool destroying = false;
    // The update region, as its bounding rectangle in client coordinates (empty: none).
    RECT update{};
    bool erase = false; // the background is still to be erased when painting
    bool is_dialog = false;
    DialogInfo dialog;
};

// window.cpp ------------------------------------------------------------------------------
Window* Find(HWND handle);
bool IsChildWindow(const Window& w);
Frame FrameForStyle(DWORD style);
Frame FrameOf(const Window& w);
// The window's rectangle and the client area's top left on the screen.
RECT ScreenRect(const Window& w);
POINT ClientOrigin(const Window& w);
RECT ClientRectOf(const Window& w); // (0, 0, width, height)
// WS_VISIBLE on the window and every ancestor.
bool ShownOnScreen(const Window& w);
bool Enabled(const Window& w);
// The top-level window a window belongs to (itself for a top-level window).
HWND TopLevelOf(HWND handle);
// The top-level windows, the top of the z-order first.
const std::vector<HWND>& TopLevelWindows();
// The deepest shown, enabled window under a screen point, or 0.
HWND WindowFromScreenPoint(POINT screen);
// Every live window, parents before their children.
std::vector<HWND> AllWindows();
const WindowClass* FindClass(const char* name);
// The classes of the platform itself, in the class table from its start (window.cpp lists
// them): Static and Button (controls.cpp), the dialog class (dialog.cpp).
void AddControlClasses(std::deque<WindowClass>* classes);
void AddDialogClass(std::deque<WindowClass>* classes);

// What USER keeps for a task, forgotten when it ends; machine.cpp calls these in its one
// order, and at Shutdown ForgetAllWindows before it destroys USER's state (user_state.h).
void ForgetTaskQueue(HTASK task);   // message.cpp
void ForgetTaskTimers(HTASK task);  // timer.cpp
void ForgetTaskWindows(HTASK task); // window.cpp: its top-level windows are destroyed
void ForgetAllWindows();            // every window is destroyed

// message.cpp -----------------------------------------------------------------------------
// Posts into the queue of the task that owns the window.
bool PostToWindowTask(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Input goes into the task's input queue, read after its posted messages.
bool PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DropMessagesFor(HWND window);
// Activation and focus, as the platform changes them (input, dialogs, destruction).
void Deactivate(HWND window);
void DropFocusWithin(HWND window);
// The pointer position on the screen, for MSG.pt.
POINT PointerPosition();
void SetPointerPosition(POINT p);
// Key state kept by input injection (for Shift+Tab and TranslateMessage).
bool ShiftDown();
void SetShiftDown(bool down);
// Activates the window's top-level window with WM_ACTIVATE `how` (WA_ACTIVE or
// WA_CLICKACTIVE); the previous active window.
HWND ActivateWindow(HWND window, WORD how);
// Whether the last GetMessage that gave 0 did so because nothing could ever arrive.
bool LastWaitFailed();

// timer.cpp -------------------------------------------------------------------------------
DWORD Now();
void AdvanceNow(DWORD ms);
// The first due timer of the task that matches the filter, as its WM_TIMER; with `remove`
// the timer is rearmed for its next period after now.
bool TakeTimerMessage(HTASK task, HWND filter, MSG* out, bool remove);
bool TimerDue(HTASK task, HWND filter);
void KillTimersOf(HWND window);
TIMERPROC TimerCallback(HWND window, UINT id);

// paint.cpp -------------------------------------------------------------------------------
// The first window of the task (parents before children) with a non-empty update region.
HWND WindowNeedingPaint(HTASK task, HWND filter);
// The platform's own invalidation when a window is shown or moved: the whole window and
// every shown descendant, the background erased at once.
void InvalidateAfterChange(HWND window);
void ValidateAll(HWND window);
// DefWindowProc's WM_ERASEBKGND: the class background over the client area.
LRESULT EraseBackground(HWND window, HDC dc);
// A shown window left `screen`: the desktop and the windows beneath (all but `except`)
// repaint what it uncovered.
void ExposeScreenArea(const RECT& screen, HWND except);
// A shown window moved or changed size from `old_screen`.
void MovedOnScreen(HWND window, const RECT& old_screen, bool repaint);

// controls.cpp and draw.cpp ----------------------------------------------------------------
// A push button pressed: WM_COMMAND (id, BN_CLICKED) to its parent.
void ClickButton(HWND button);
// The controls' WM_PAINT: BeginPaint, their picture, EndPaint.
void PaintStatic(HWND window);
void PaintButton(HWND window);

// window_dc.cpp ---------------------------------------------------------------------------
extern const COLORREF kDesktopColour;
RECT ClientOnScreen(const Window& w);
// The client area on the screen as far as the window and its ancestors show it.
RECT VisibleClient(const Window& w);
// What a context of the window is clipped to (the parent's for CS_PARENTDC classes).
RECT DrawingClip(const Window& w);
// A context of the client area, further clipped to `limit_client` (client coordinates)
// when given; 0 when none is free.
HDC OpenClientDc(const Window& w, const RECT* limit_client);
void DrawFrame(const Window& w);
// WM_ERASEBKGND at once, through a context limited to `limit_client` when given.
void EraseNow(HWND window, const RECT* limit_client);

// dialog.cpp ------------------------------------------------------------------------------
LRESULT DefDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win16::user

#endif
