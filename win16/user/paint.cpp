// paint.cpp - USER's painting: the update region of each window, InvalidateRect and
// ValidateRect, UpdateWindow, GetUpdateRect, BeginPaint and EndPaint, ScrollWindow, and
// what the platform repaints when windows are shown, hidden and moved.
//
// A window's update region is kept as its bounding rectangle in client coordinates: an
// invalidation adds to the rectangle, a validation takes off only what leaves a rectangle
// (all of it, or a band across its whole width or height). Painting may therefore cover a
// little more than was invalidated, never less. Windows that are not shown have no update
// region: invalidating them does nothing. Invalidating a window leaves its children's
// regions as they are.
//
// What the platform itself invalidates (a window shown, moved with repainting, or
// uncovered) has its frame drawn and its background erased at once, parents before
// children; only WM_PAINT waits for the queue. An application's InvalidateRect with
// `erase` leaves the erasing to BeginPaint (or GetUpdateRect with `erase`).
#include "gdi/screen_dc.h"
#include "user/user.h"

#include <algorithm>

namespace win16::user {
namespace {

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{SHORT(r.left + dx), SHORT(r.top + dy), SHORT(r.right + dx), SHORT(r.bottom + dy)};
}

// What is left of `from` once `cut` is taken off, as a bounding rectangle.
RECT Subtract(const RECT& from, const RECT& cut) {
    RECT overlap = Intersect(from, cut);
    if (Empty(overlap)) return from;
    RECT r = from;
    bool across = cut.left <= r.left && cut.right >= r.right;
    bool down = cut.top <= r.top && cut.bottom >= r.bottom;
    if (across && down) return RECT{0, 0, 0, 0};
    if (across) {
        if (cut.top <= r.top)
            r.top = cut.bottom;
        else if (cut.bottom >= r.bottom)
            r.bottom = cut.top;
    } else if (down) {
        if (cut.left <= r.left)
            r.left = cut.right;
        else if (cut.right >= r.right)
            r.right = cut.left;
    }
    return r;
}

void AddUpdate(Window& w, const RECT& area, bool erase) {
    RECT r = Intersect(area, ClientRectOf(w));
    if (Empty(r)) return;
    w.update = Union(w.update, r);
    if (erase) w.erase = true;
}

bool Overlap(const RECT& a, const RECT& b) {
    return !Empty(Intersect(a, b));
}

// Every window, the bottom top-level window's first, parents before children.
std::vector<HWND> PaintOrder() {
    std::vector<HWND> out;
    const std::vector<HWND>& tops = TopLevelWindows();
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
        std::vector<HWND> stack{*top};
        while (!stack.empty()) {
            HWND handle = stack.back();
            stack.pop_back();
            const Window* w = Find(handle);
            if (w == nullptr) continue;
            out.push_back(handle);
            stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
        }
    }
    return out;
}

// The exact pieces of `from` outside `cut`: up to four rectangles.
std::vector<RECT> Pieces(const RECT& from, const RECT& cut) {
    RECT overlap = Intersect(from, cut);
    if (Empty(overlap)) return {from};
    std::vector<RECT> out;
    if (from.top < overlap.top) out.push_back({from.left, from.top, from.right, overlap.top});
    if (overlap.bottom < from.bottom)
        out.push_back({from.left, overlap.bottom, from.right, from.bottom});
    if (from.left < overlap.left)
        out.push_back({from.left, overlap.top, overlap.left, overlap.bottom});
    if (overlap.right < from.right)
        out.push_back({overlap.right, overlap.top, from.right, overlap.bottom});
    return out;
}

void UpdateTree(HWND window) {
    Window* w = Find(window);
    if (w == nullptr || !ShownOnScreen(*w)) return;
    if (!Empty(w->update)) {
        SendMessage(window, WM_PAINT, 0, 0);
        ValidateAll(window);
    }
    w = Find(window);
    if (w == nullptr) return;
    std::vector<HWND> children = w->children;
    for (HWND child : children)
        UpdateTree(child);
}

} // namespace

HWND WindowNeedingPaint(HTASK task, HWND filter) {
    for (HWND handle : PaintOrder()) {
        const Window* w = Find(handle);
        if (w == nullptr || w->task != task || Empty(w->update)) continue;
        if (filter != 0 && handle != filter) continue;
        if (ShownOnScreen(*w)) return handle;
    }
    return 0;
}

void InvalidateAfterChange(HWND window) {
    Window* w = Find(window);
    if (w == nullptr || !ShownOnScreen(*w)) return;
    DrawFrame(*w);
    AddUpdate(*w, ClientRectOf(*w), false);
    EraseNow(window, nullptr);
    w = Find(window);
    if (w == nullptr) return;
    std::vector<HWND> children = w->children;
    for (HWND child : children) {
        Window* c = Find(child);
        if (c != nullptr && (c->style & WS_VISIBLE)) InvalidateAfterChange(child);
    }
}

void ValidateAll(HWND window) {
    Window* w = Find(window);
    if (w == nullptr) return;
    w->update = RECT{0, 0, 0, 0};
    w->erase = false;
}

void ExposeScreenArea(const RECT& screen, HWND except) {
    Window* leaving = Find(except);
    if (leaving == nullptr || !IsChildWindow(*leaving)) gdi::FillScreen(screen, kDesktopColour);
    for (HWND handle : PaintOrder()) {
        Window* w = Find(handle);
        if (w == nullptr || handle == except || IsChild(except, handle) || !ShownOnScreen(*w))
            continue;
        if (!Overlap(ScreenRect(*w), screen)) continue;
        if (!IsChildWindow(*w)) DrawFrame(*w);
        POINT origin = ClientOrigin(*w);
        RECT part = Intersect(Offset(screen, -origin.x, -origin.y), ClientRectOf(*w));
        if (Empty(part)) continue;
        AddUpdate(*w, part, false);
        EraseNow(handle, &part);
    }
}

void MovedOnScreen(HWND window, const RECT& old_screen, bool repaint) {
    Window* w = Find(window);
    if (w == nullptr) return;
    RECT now = ScreenRect(*w);
    bool sized = (now.right - now.left) != (old_screen.right - old_screen.left) ||
                 (now.bottom - now.top) != (old_screen.bottom - old_screen.top);
    if (IsChildWindow(*w)) {
        ExposeScreenArea(old_screen, window);
        InvalidateAfterChange(window);
        return;
    }
    // A top-level window's pixels go with it, when they were all on the screen; what it
    // uncovered is repainted from beneath.
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT shown = Intersect(old_screen, screen);
    bool whole = shown.left == old_screen.left && shown.top == old_screen.top &&
                 shown.right == old_screen.right && shown.bottom == old_screen.bottom;
    if (!whole) repaint = true;
    if (!repaint && !sized)
        gdi::ScrollScreen(old_screen, SHORT(now.left - old_screen.left),
                          SHORT(now.top - old_screen.top), screen);
    for (const RECT& piece : Pieces(old_screen, now))
        ExposeScreenArea(piece, window);
    if (repaint || sized) InvalidateAfterChange(window);
}

} // namespace win16::user

using namespace win16::user;

extern "C" {

// InvalidateRect (USER.125): a null rectangle means the whole client area; `erase` makes
// BeginPaint erase the background first. Nothing for a window that is not shown (window 0
// included: the desktop is repainted by the platform itself).
void InvalidateRect(HWND window, LPCRECT rect, BOOL erase) {
    Window* w = Find(window);
    if (w == nullptr || !ShownOnScreen(*w)) return;
    AddUpdate(*w, rect != nullptr ? *rect : ClientRectOf(*w), erase != FALSE);
}

// ValidateRect (USER.127): a null rectangle validates everything.
void ValidateRect(HWND window, LPCRECT rect) {
    Window* w = Find(window);
    if (w == nullptr) return;
    if (rect == nullptr) {
        ValidateAll(window);
        return;
    }
    w->update = Subtract(w->update, *rect);
    if (Empty(w->update)) ValidateAll(window);
}

// UpdateWindow (USER.124): WM_PAINT at once to the window, then to its children, each only
// when its update region is not empty; a window that does not validate in WM_PAINT is
// validated after it.
void UpdateWindow(HWND window) {
    UpdateTree(window);
}

// GetUpdateRect (USER.190): the update region's bounding rectangle (all zero when empty);
// with `erase` a pending background erase is done now.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase) {
    Window* w = Find(window);
    RECT update = w == nullptr ? RECT{0, 0, 0, 0} : w->update;
    if (Empty(update)) update = RECT{0, 0, 0, 0};
    if (rect != nullptr) *rect = update;
    if (Empty(update)) return FALSE;
    if (erase && w->erase) {
        w->erase = false;
        EraseNow(window, &update);
    }
    return TRUE;
}

// BeginPaint (USER.39): erases the background when that is pending (fErase: the window's
// WM_ERASEBKGND returned 0), gives the update rectangle in rcPaint, and validates.
// The context is clipped to the update rectangle (an empty one when there is none); 0 when
// no context is free.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Window* w = Find(window);
    if (w == nullptr || paint == nullptr) return 0;
    *paint = PAINTSTRUCT{};
    paint->rcPaint = Empty(w->update) ? RECT{0, 0, 0, 0} : w->update;
    bool erase = w->erase;
    ValidateAll(window);
    paint->hdc = OpenClientDc(*w, &paint->rcPaint);
    if (erase && paint->hdc != 0)
        paint->fErase = SendMessage(window, WM_ERASEBKGND, paint->hdc, 0) == 0;
    return paint->hdc;
}

void EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint != nullptr && paint->hdc != 0) win16::gdi::CloseScreenDc(paint->hdc);
}

// ScrollWindow (USER.61): with a null `scroll` the whole client area scrolls and the
// children move with it (each gets WM_MOVE); otherwise only that part, and no child moves.
// The update region moves with the pixels, and what the scroll uncovered (inside `clip` if
// given) joins it, to be erased.
void ScrollWindow(HWND window, SHORT dx, SHORT dy, LPCRECT scroll, LPCRECT clip) {
    Window* w = Find(window);
    if (w == nullptr) return;
    RECT client = ClientRectOf(*w);
    RECT area = scroll != nullptr ? Intersect(*scroll, client) : client;
    RECT bounds = clip != nullptr ? Intersect(*clip, client) : client;
    if (scroll == nullptr) {
        std::vector<HWND> children = w->children;
        for (HWND child : children) {
            Window* c = Find(child);
            if (c == nullptr) continue;
            c->rect = Offset(c->rect, dx, dy);
            Frame frame = FrameOf(*c);
            SendMessage(child, WM_MOVE, 0,
                        MAKELONG(WORD(c->rect.left + frame.left), WORD(c->rect.top + frame.top)));
        }
    }
    w = Find(window);
    if (w == nullptr || !ShownOnScreen(*w)) return;
    POINT origin = ClientOrigin(*w);
    RECT visible = VisibleClient(*w);
    RECT on_screen = Offset(area, origin.x, origin.y);
    win16::gdi::ScrollScreen(on_screen, dx, dy,
                             Intersect(Offset(bounds, origin.x, origin.y), visible));
    if (!Empty(w->update)) {
        RECT moved = Intersect(Offset(Intersect(w->update, area), dx, dy), bounds);
        RECT kept = Subtract(w->update, area);
        w->update = Union(kept, moved);
        if (Empty(w->update)) w->update = RECT{0, 0, 0, 0};
    }
    // The uncovered strips: the part of the area that no moved pixel reaches.
    RECT scrolled = Offset(area, dx, dy);
    RECT uncovered = Subtract(area, scrolled);
    AddUpdate(*w, Intersect(uncovered, bounds), true);
}

} // extern "C"
