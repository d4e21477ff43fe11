// window.cpp - USER's windows: the window table and classes, CreateWindow and
// DestroyWindow, parents and z-order, rectangles, showing, enabling, text and properties.
//
// Handles are 16-bit values of their own table, multiples of 4 from 0x0C04 and never 0; a
// freed handle is not handed out again until the table wraps, so a stale HWND does not name
// a new window at once.
#include "user/user.h"
#include "user/user_state.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace win16::user {
namespace {

constexpr HWND kWindowStep = 4;
// The table's limit: CreateWindow fails beyond it.
constexpr std::size_t kMaxWindows = 4096;

WindowTable& Table() {
    return TheUserState().windows;
}

// The machine's, with the platform's own classes first (user_state.h).
std::deque<WindowClass>& Classes() {
    return TheUserState().classes;
}

HWND NewHandle(WindowTable& table) {
    HWND handle = table.next;
    while (handle == 0 || table.windows.count(handle) != 0) {
        handle = static_cast<HWND>(handle + kWindowStep);
        if (handle < kFirstWindow) handle = kFirstWindow;
    }
    table.next = static_cast<HWND>(handle + kWindowStep);
    if (table.next < kFirstWindow) table.next = kFirstWindow;
    return handle;
}

bool SameName(const char* a, const char* b) {
    return lstrcmpi(a, b) == 0;
}

// Property names are strings compared without case, or atoms (MAKEINTRESOURCE values),
// which stand for "#n" as the atom table writes them.
std::string PropertyName(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
    return name;
}

Property* FindProperty(Window& w, LPCSTR name) {
    std::string key = PropertyName(name);
    for (Property& p : w.props)
        if (SameName(p.name.c_str(), key.c_str())) return &p;
    return nullptr;
}

void Unlink(WindowTable& table, Window& w) {
    std::vector<HWND>* list = &table.top_level;
    if (IsChildWindow(w)) {
        Window* parent = Find(w.parent);
        if (parent == nullptr) return;
        list = &parent->children;
    }
    list->erase(std::remove(list->begin(), list->end(), w.handle), list->end());
}

LPARAM PackPoint(SHORT x, SHORT y) {
    return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
}

} // namespace

void ForgetAllWindows() {
    WindowTable& table = Table();
    // Destroy top-level windows (their children go with them) while any are left.
    while (!table.top_level.empty())
        DestroyWindow(table.top_level.front());
}

void ForgetTaskWindows(HTASK task) {
    for (HWND handle : AllWindows()) {
        Window* w = Find(handle);
        if (w != nullptr && w->task == task && !IsChildWindow(*w)) DestroyWindow(handle);
    }
}

Window* Find(HWND handle) {
    if (handle == 0) return nullptr;
    WindowTable& table = Table();
    auto found = table.windows.find(handle);
    return found == table.windows.end() ? nullptr : found->second.get();
}

bool IsChildWindow(const Window& w) {
    return (w.style & WS_CHILD) != 0;
}

Frame FrameForStyle(DWORD style) {
    if ((style & WS_CAPTION) == WS_CAPTION)
        return {kBorder, SHORT(kBorder + kCaption), kBorder, kBorder};
    if (style & WS_DLGFRAME) return {kDialogFrame, kDialogFrame, kDialogFrame, kDialogFrame};
    if (style & WS_BORDER) return {kBorder, kBorder, kBorder, kBorder};
    return {0, 0, 0, 0};
}

Frame FrameOf(const Window& w) {
    return FrameForStyle(w.style);
}

POINT ClientOrigin(const Window& w) {
    Frame frame = FrameOf(w);
    POINT origin{SHORT(w.rect.left + frame.left), SHORT(w.rect.top + frame.top)};
    if (IsChildWindow(w)) {
        if (const Window* parent = Find(w.parent)) {
            POINT base = ClientOrigin(*parent);
            origin.x = SHORT(origin.x + base.x);
            origin.y = SHORT(origin.y + base.y);
        }
    }
    return origin;
}

RECT ScreenRect(const Window& w) {
    RECT r = w.rect;
    if (IsChildWindow(w)) {
        if (const Window* parent = Find(w.parent)) {
            POINT base = ClientOrigin(*parent);
            r.left = SHORT(r.left + base.x);
            r.right = SHORT(r.right + base.x);
            r.top = SHORT(r.top + base.y);
            r.bottom = SHORT(r.bottom + base.y);
        }
    }
    return r;
}

RECT ClientRectOf(const Window& w) {
    Frame frame = FrameOf(w);
    int cx = w.rect.right - w.rect.left - frame.left - frame.right;
    int cy = w.rect.bottom - w.rect.top - frame.top - frame.bottom;
    return RECT{0, 0, SHORT(std::max(cx, 0)), SHORT(std::max(cy, 0))};
}

bool ShownOnScreen(const Window& w) {
    const Window* at = &w;
    for (;;) {
        if (!(at->style & WS_VISIBLE)) return false;
        if (!IsChildWindow(*at)) return true;
        at = Find(at->parent);
        if (at == nullptr) return false;
    }
}

bool Enabled(const Window& w) {
    return (w.style & WS_DISABLED) == 0;
}

HWND TopLevelOf(HWND handle) {
    Window* w = Find(handle);
    while (w != nullptr && IsChildWindow(*w)) {
        Window* parent = Find(w->parent);
        if (parent == nullptr) break;
        w = parent;
    }
    return w == nullptr ? 0 : w->handle;
}

const std::vector<HWND>& TopLevelWindows() {
    return Table().top_level;
}

namespace {

bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

HWND ChildUnder(const Window& parent, POINT screen) {
    for (HWND child : parent.children) {
        const Window* c = Find(child);
        if (c == nullptr || !(c->style & WS_VISIBLE)) continue;
        if (!Contains(ScreenRect(*c), screen)) continue;
        HWND deeper = ChildUnder(*c, screen);
        return deeper != 0 ? deeper : child;
    }
    return 0;
}

} // namespace

HWND WindowFromScreenPoint(POINT screen) {
    for (HWND top : Table().top_level) {
        const Window* w = Find(top);
        if (w == nullptr || !(w->style & WS_VISIBLE)) continue;
        if (!Contains(ScreenRect(*w), screen)) continue;
        // A child outside its parent's client area is not reached through it: the part of
        // the child that is shown lies inside.
        POINT origin = ClientOrigin(*w);
        RECT client = ClientRectOf(*w);
        POINT local{SHORT(screen.x - origin.x), SHORT(screen.y - origin.y)};
        HWND child = Contains(client, local) ? ChildUnder(*w, screen) : 0;
        return child != 0 ? child : top;
    }
    return 0;
}

std::vector<HWND> AllWindows() {
    std::vector<HWND> out;
    std::vector<HWND> stack(Table().top_level.rbegin(), Table().top_level.rend());
    while (!stack.empty()) {
        HWND handle = stack.back();
        stack.pop_back();
        const Window* w = Find(handle);
        if (w == nullptr) continue;
        out.push_back(handle);
        stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
    }
    return out;
}

const WindowClass* FindClass(const char* name) {
    if (name == nullptr) return nullptr;
    for (const WindowClass& cls : Classes())
        if (SameName(cls.name.c_str(), name)) return &cls;
    return nullptr;
}

} // namespace win16::user

using namespace win16::user;

extern "C" {

// RegisterClass (USER.57): FALSE for a missing name or procedure, or a name registered
// already on this machine (the platform's own classes included).
BOOL RegisterClass(const WNDCLASS* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
        wc->lpfnWndProc == nullptr || *wc->lpszClassName == '\0')
        return FALSE;
    if (FindClass(wc->lpszClassName) != nullptr) return FALSE;
    WindowClass cls;
    cls.name = wc->lpszClassName;
    cls.style = wc->style;
    cls.proc = wc->lpfnWndProc;
    cls.background = wc->hbrBackground;
    cls.instance = wc->hInstance;
    cls.parent_dc = (wc->style & CS_PARENTDC) != 0;
    Classes().push_back(cls);
    return TRUE;
}

// CreateWindow (USER.41): 0 for an unknown class, a child without a live parent, a full
// window table, or a window that WM_CREATE refused.
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    const WindowClass* cls = IS_INTRESOURCE(className) ? nullptr : FindClass(className);
    if (cls == nullptr) return 0;
    if (((style & WS_CHILD) || parent != 0) && Find(parent) == nullptr) return 0;
    WindowTable& table = Table();
    if (table.windows.size() >= kMaxWindows) return 0;

    auto owned = std::make_unique<Window>();
    Window& w = *owned;
    w.handle = NewHandle(table);
    w.cls = cls;
    w.proc = cls->proc;
    w.style = style & ~DWORD(WS_VISIBLE);
    w.rect = RECT{x, y, SHORT(x + std::max<SHORT>(cx, 0)), SHORT(y + std::max<SHORT>(cy, 0))};
    w.parent = parent;
    w.text = (title != nullptr && !IS_INTRESOURCE(title)) ? title : "";
    w.id = (style & WS_CHILD) ? menuOrId : 0;
    w.instance = instance;
    w.task = GetCurrentTask();
    HWND handle = w.handle;
    table.windows.emplace(handle, std::move(owned));
    if (style & WS_CHILD)
        Find(parent)->children.push_back(handle);
    else
        table.top_level.insert(table.top_level.begin(), handle);

    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.cx = cx;
    cs.cy = cy;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = className;
    if (SendMessage(handle, WM_CREATE, 0, static_cast<LPARAM>(MapLS(&cs))) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    Window* created = Find(handle);
    if (created == nullptr) return 0; // destroyed by its own WM_CREATE
    RECT client = ClientRectOf(*created);
    SendMessage(handle, WM_SIZE, SIZE_RESTORED, PackPoint(client.right, client.bottom));
    created = Find(handle);
    if (created == nullptr) return 0;
    Frame frame = FrameOf(*created);
    SendMessage(
        handle, WM_MOVE, 0,
        PackPoint(SHORT(created->rect.left + frame.left), SHORT(created->rect.top + frame.top)));
    if ((style & WS_VISIBLE) && IsWindow(handle)) ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : 0;
}

// DestroyWindow (USER.53): FALSE for a window that is not live or is being destroyed.
BOOL DestroyWindow(HWND window) {
    Window* w = Find(window);
    if (w == nullptr || w->destroying) return FALSE;
    w->destroying = true;
    if (w->style & WS_VISIBLE) ShowWindow(window, SW_HIDE);
    DropFocusWithin(window);
    Deactivate(window);
    SendMessage(window, WM_DESTROY, 0, 0);
    w = Find(window);
    if (w == nullptr) return TRUE;
    std::vector<HWND> children = w->children;
    for (HWND child : children)
        DestroyWindow(child);
    // Owned top-level windows go with their owner.
    std::vector<HWND> owned;
    for (HWND top : Table().top_level) {
        const Window* t = Find(top);
        if (t != nullptr && t->parent == window) owned.push_back(top);
    }
    for (HWND top : owned)
        DestroyWindow(top);
    KillTimersOf(window);
    DropMessagesFor(window);
    w = Find(window);
    if (w == nullptr) return TRUE;
    WindowTable& table = Table();
    Unlink(table, *w);
    table.windows.erase(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return Find(window) != nullptr ? TRUE : FALSE;
}

// GetParent (USER.46): the parent of a child, the owner of a top-level window.
HWND GetParent(HWND window) {
    Window* w = Find(window);
    return w == nullptr ? 0 : w->parent;
}

BOOL IsChild(HWND parent, HWND window) {
    Window* w = Find(window);
    while (w != nullptr && IsChildWindow(*w)) {
        if (w->parent == parent) return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

BOOL ShowWindow(HWND window, SHORT show) {
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (show == SW_HIDE) {
        if (!was) return was;
        SendMessage(window, WM_SHOWWINDOW, FALSE, 0);
        w = Find(window);
        if (w == nullptr) return was;
        RECT area = ScreenRect(*w);
        w->style &= ~DWORD(WS_VISIBLE);
        ValidateAll(window);
        ExposeScreenArea(area, window);
        DropFocusWithin(window);
        if (!IsChildWindow(*w)) Deactivate(window);
        return was;
    }
    if (!was) {
        SendMessage(window, WM_SHOWWINDOW, TRUE, 0);
        w = Find(window);
        if (w == nullptr) return was;
        w->style |= WS_VISIBLE;
        InvalidateAfterChange(window);
    }
    w = Find(window);
    if (w != nullptr && !IsChildWindow(*w) && show != SW_SHOWNA && show != SW_SHOWNOACTIVATE)
        SetActiveWindow(window);
    return was;
}

BOOL IsWindowVisible(HWND window) {
    Window* w = Find(window);
    return w != nullptr && ShownOnScreen(*w) ? TRUE : FALSE;
}

// EnableWindow (USER.34): WM_ENABLE goes to the window when the state changes.
BOOL EnableWindow(HWND window, BOOL enable) {
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    BOOL was_disabled = Enabled(*w) ? FALSE : TRUE;
    if (bool(enable) == !was_disabled) return was_disabled;
    if (enable) {
        w->style &= ~DWORD(WS_DISABLED);
    } else {
        w->style |= WS_DISABLED;
        DropFocusWithin(window);
    }
    SendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND window) {
    Window* w = Find(window);
    return w != nullptr && Enabled(*w) ? TRUE : FALSE;
}

// GetWindowText (USER.36): 0 and an empty buffer (size > 0) for a bad window.
SHORT GetWindowText(HWND window, LPSTR buffer, SHORT size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    if (Find(window) == nullptr) return 0;
    return static_cast<SHORT>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                          static_cast<LPARAM>(MapLS(buffer))));
}

void SetWindowText(HWND window, LPCSTR text) {
    if (Find(window) == nullptr) return;
    SendMessage(window, WM_SETTEXT, 0, static_cast<LPARAM>(MapLS(text)));
}

HWND WindowFromPoint(POINT point) {
    return WindowFromScreenPoint(point);
}

// GetWindowRect (USER.32): screen coordinates; all zero for a bad window.
void GetWindowRect(HWND window, LPRECT rect) {
    if (rect == nullptr) return;
    Window* w = Find(window);
    *rect = w == nullptr ? RECT{0, 0, 0, 0} : ScreenRect(*w);
}

void GetClientRect(HWND window, LPRECT rect) {
    if (rect == nullptr) return;
    Window* w = Find(window);
    *rect = w == nullptr ? RECT{0, 0, 0, 0} : ClientRectOf(*w);
}

// MoveWindow (USER.56): a shown window's old place is repainted by what lay beneath; with
// `repaint` the window itself is repainted whole, without it a top-level window's pixels
// go with it and a child's are left to WM_MOVE and WM_SIZE.
BOOL MoveWindow(HWND window, SHORT x, SHORT y, SHORT cx, SHORT cy, BOOL repaint) {
    Window* w = Find(window);
    if (w == nullptr) return FALSE;
    RECT old = w->rect;
    RECT now{x, y, SHORT(x + std::max<SHORT>(cx, 0)), SHORT(y + std::max<SHORT>(cy, 0))};
    bool moved = now.left != old.left || now.top != old.top;
    bool sized = (now.right - now.left) != (old.right - old.left) ||
                 (now.bottom - now.top) != (old.bottom - old.top);
    if (!moved && !sized) return TRUE;
    bool shown = ShownOnScreen(*w);
    RECT old_screen = ScreenRect(*w);
    w->rect = now;
    if (shown) MovedOnScreen(window, old_screen, repaint != FALSE);
    Frame frame = FrameOf(*w);
    if (moved)
        SendMessage(window, WM_MOVE, 0,
                    PackPoint(SHORT(now.left + frame.left), SHORT(now.top + frame.top)));
    w = Find(window);
    if (sized && w != nullptr) {
        RECT client = ClientRectOf(*w);
        SendMessage(window, WM_SIZE, SIZE_RESTORED, PackPoint(client.right, client.bottom));
    }
    return TRUE;
}

void ClientToScreen(HWND window, LPPOINT point) {
    Window* w = Find(window);
    if (w == nullptr || point == nullptr) return;
    POINT origin = ClientOrigin(*w);
    point->x = SHORT(point->x + origin.x);
    point->y = SHORT(point->y + origin.y);
}

void ScreenToClient(HWND window, LPPOINT point) {
    Window* w = Find(window);
    if (w == nullptr || point == nullptr) return;
    POINT origin = ClientOrigin(*w);
    point->x = SHORT(point->x - origin.x);
    point->y = SHORT(point->y - origin.y);
}

// SetProp (USER.26): replaces the data of a name the window has already.
BOOL SetProp(HWND window, LPCSTR name, HANDLE data) {
    Window* w = Find(window);
    if (w == nullptr || name == nullptr) return FALSE;
    if (Property* p = FindProperty(*w, name)) {
        p->data = data;
        return TRUE;
    }
    w->props.push_back(Property{PropertyName(name), data});
    return TRUE;
}

// GetProp (USER.25): 0 when the window has no such property.
HANDLE GetProp(HWND window, LPCSTR name) {
    Window* w = Find(window);
    if (w == nullptr || name == nullptr) return 0;
    Property* p = FindProperty(*w, name);
    return p == nullptr ? 0 : p->data;
}

// RemoveProp (USER.24): the data it held, 0 when there was none.
HANDLE RemoveProp(HWND window, LPCSTR name) {
    Window* w = Find(window);
    if (w == nullptr || name == nullptr) return 0;
    Property* p = FindProperty(*w, name);
    if (p == nullptr) return 0;
    HANDLE data = p->data;
    w->props.erase(w->props.begin() + (p - w->props.data()));
    return data;
}

// GetDlgItem (USER.91): the first child with the id, in z-order; 0 when none.
HWND GetDlgItem(HWND dialog, SHORT id) {
    Window* w = Find(dialog);
    if (w == nullptr) return 0;
    for (HWND child : w->children) {
        Window* c = Find(child);
        if (c != nullptr && c->id == static_cast<WORD>(id)) return child;
    }
    return 0;
}

// GetClassName (USER.58): the count copied without the NUL; 0 for a bad window.
SHORT GetClassName(HWND window, LPSTR buffer, SHORT size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    Window* w = Find(window);
    if (w == nullptr) return 0;
    std::size_t n = std::min<std::size_t>(w->cls->name.size(), std::size_t(size - 1));
    w->cls->name.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<SHORT>(n);
}

SHORT GetDlgCtrlID(HWND window) {
    Window* w = Find(window);
    return w == nullptr ? 0 : static_cast<SHORT>(w->id);
}

} // extern "C"

namespace win16::testing {

std::size_t LiveWindowCount() {
    return win16::user::Table().windows.size();
}

} // namespace win16::testing
