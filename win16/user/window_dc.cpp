// window_dc.cpp - device contexts of windows (GetDC, ReleaseDC, the contexts of BeginPaint
// and of erasing) and the window frames, onto the screen surface through GDI.
//
// A context's origin is the client area's top left. It is clipped to the client area and
// to the client area of every ancestor, or, for a class with parent clipping (CS_PARENTDC:
// "Static", "Button"), to its parent's: a 0 x 0 static control still shows a 32 x 32 icon
// drawn through its context. A window that is not shown gets an empty clip. Contexts are
// not clipped to the windows that lie above them: painting goes bottom window first, so
// the upper windows are painted last.
//
// Frames, drawn whole whenever a shown window is shown, moved or uncovered: WS_BORDER and
// the border of WS_CAPTION black; WS_DLGFRAME a black outer line and three lines of
// navy (0, 0, 128); the caption bar navy with its text centred in white. The desktop is
// white, as the screen is at boot.
#include "gdi/screen_dc.h"
#include "user/user.h"

#include <algorithm>

namespace win16::user {
namespace {

constexpr COLORREF kFrameColour = RGB(0, 0, 0);
constexpr COLORREF kDialogFrameColour = RGB(0, 0, 128);
constexpr COLORREF kCaptionTextColour = RGB(255, 255, 255);

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
    return r;
}

RECT ScreenBounds() {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

} // namespace

const COLORREF kDesktopColour = RGB(255, 255, 255);

RECT ClientOnScreen(const Window& w) {
    POINT origin = ClientOrigin(w);
    RECT client = ClientRectOf(w);
    return RECT{origin.x, origin.y, SHORT(origin.x + client.right),
                SHORT(origin.y + client.bottom)};
}

RECT VisibleClient(const Window& w) {
    if (!ShownOnScreen(w)) return RECT{0, 0, 0, 0};
    RECT clip = Intersect(ClientOnScreen(w), ScreenBounds());
    for (const Window* at = &w; IsChildWindow(*at);) {
        at = Find(at->parent);
        if (at == nullptr) break;
        clip = Intersect(clip, ClientOnScreen(*at));
    }
    return clip;
}

RECT DrawingClip(const Window& w) {
    if (!ShownOnScreen(w)) return RECT{0, 0, 0, 0};
    if (w.cls != nullptr && w.cls->parent_dc && IsChildWindow(w))
        if (const Window* parent = Find(w.parent)) return VisibleClient(*parent);
    return VisibleClient(w);
}

HDC OpenClientDc(const Window& w, const RECT* limit_client) {
    POINT origin = ClientOrigin(w);
    RECT clip = DrawingClip(w);
    if (limit_client != nullptr) {
        RECT limit{SHORT(limit_client->left + origin.x), SHORT(limit_client->top + origin.y),
                   SHORT(limit_client->right + origin.x), SHORT(limit_client->bottom + origin.y)};
        clip = Intersect(clip, limit);
    }
    return gdi::OpenScreenDc(origin, clip);
}

void DrawFrame(const Window& w) {
    Frame frame = FrameOf(w);
    if (!ShownOnScreen(w) || (frame.left == 0 && frame.top == 0)) return;
    RECT r = ScreenRect(w);
    auto edges = [](const RECT& box, SHORT width, COLORREF colour) {
        gdi::FillScreen(RECT{box.left, box.top, box.right, SHORT(box.top + width)}, colour);
        gdi::FillScreen(RECT{box.left, SHORT(box.bottom - width), box.right, box.bottom}, colour);
        gdi::FillScreen(RECT{box.left, box.top, SHORT(box.left + width), box.bottom}, colour);
        gdi::FillScreen(RECT{SHORT(box.right - width), box.top, box.right, box.bottom}, colour);
    };
    edges(r, kBorder, kFrameColour);
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        RECT bar{SHORT(r.left + kBorder), SHORT(r.top + kBorder), SHORT(r.right - kBorder),
                 SHORT(r.top + kBorder + kCaption)};
        gdi::FillScreen(bar, kDialogFrameColour);
        HDC dc = gdi::OpenScreenDc(POINT{bar.left, bar.top}, Intersect(bar, ScreenBounds()));
        if (dc != 0) {
            RECT text{0, 0, SHORT(bar.right - bar.left), kCaption};
            SetTextColor(dc, kCaptionTextColour);
            SetBkMode(dc, TRANSPARENT);
            DrawText(dc, w.text.c_str(), -1, &text,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            gdi::CloseScreenDc(dc);
        }
    } else if (w.style & WS_DLGFRAME) {
        RECT inner{SHORT(r.left + kBorder), SHORT(r.top + kBorder), SHORT(r.right - kBorder),
                   SHORT(r.bottom - kBorder)};
        edges(inner, kDialogFrame - kBorder, kDialogFrameColour);
    }
}

void EraseNow(HWND window, const RECT* limit_client) {
    Window* w = Find(window);
    if (w == nullptr) return;
    HDC dc = OpenClientDc(*w, limit_client);
    if (dc == 0) return;
    SendMessage(window, WM_ERASEBKGND, dc, 0);
    gdi::CloseScreenDc(dc);
}

} // namespace win16::user

using namespace win16::user;

extern "C" {

// GetDC (USER.66): window 0 is the whole screen. 0 for a window that is not live, or when
// every context is in use.
HDC GetDC(HWND window) {
    if (window == 0) return win16::gdi::OpenScreenDc(POINT{0, 0}, ScreenBounds());
    Window* w = Find(window);
    if (w == nullptr) return 0;
    return OpenClientDc(*w, nullptr);
}

// ReleaseDC (USER.68): 1 when the context went back, 0 for one GetDC did not give.
SHORT ReleaseDC(HWND window, HDC dc) {
    return win16::gdi::CloseScreenDc(dc) ? 1 : 0;
}

} // extern "C"
