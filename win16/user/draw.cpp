// draw.cpp - what USER draws itself, with GDI calls only: window backgrounds and the
// standard controls.
//
// Background: the class brush (or the class's stock brush: white for the dialog class and
// "Static") over the client area. Static text: black on white in the system font, SS_LEFT,
// SS_CENTER or SS_RIGHT, broken between words to the control's width. Push button: a black
// outline (two pixels for BS_DEFPUSHBUTTON), a light grey face with a white line along its
// top and left and a grey one along its bottom and right, and its text centred in black,
// "&" underlining the mnemonic; the button with the focus has a dotted frame (DrawFocusRect)
// one pixel outside its text, kept inside the face.
#include "user/user.h"

#include <algorithm>

namespace win16::user {
namespace {

HBRUSH BackgroundBrush(const Window& w) {
    if (w.cls == nullptr) return 0;
    if (w.cls->background != 0) return w.cls->background;
    if (w.cls->stock_background >= 0) return GetStockObject(w.cls->stock_background);
    return 0;
}

void Fill(HDC dc, SHORT left, SHORT top, SHORT right, SHORT bottom, SHORT stock) {
    RECT r{left, top, right, bottom};
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetStockObject(stock));
}

} // namespace

LRESULT EraseBackground(HWND window, HDC dc) {
    Window* w = Find(window);
    if (w == nullptr || dc == 0) return 0;
    HBRUSH brush = BackgroundBrush(*w);
    if (brush == 0) return 0;
    RECT client = ClientRectOf(*w);
    FillRect(dc, &client, brush);
    return 1;
}

void PaintStatic(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    Window* w = Find(window);
    if (dc != 0 && w != nullptr) {
        RECT client = ClientRectOf(*w);
        FillRect(dc, &client, GetStockObject(WHITE_BRUSH));
        UINT align = DT_LEFT;
        if ((w->style & 0x0F) == SS_CENTER) align = DT_CENTER;
        if ((w->style & 0x0F) == SS_RIGHT) align = DT_RIGHT;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawText(dc, w->text.c_str(), -1, &client, align | DT_WORDBREAK);
    }
    EndPaint(window, &ps);
}

void PaintButton(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    Window* w = Find(window);
    if (dc != 0 && w != nullptr) {
        RECT r = ClientRectOf(*w);
        SHORT line = (w->style & 0x0F) == BS_DEFPUSHBUTTON ? 2 : 1;
        FillRect(dc, &r, GetStockObject(BLACK_BRUSH));
        SHORT l = line, t = line, rr = SHORT(r.right - line), b = SHORT(r.bottom - line);
        Fill(dc, l, t, rr, b, LTGRAY_BRUSH);
        Fill(dc, l, t, rr, SHORT(t + 1), WHITE_BRUSH);
        Fill(dc, l, t, SHORT(l + 1), b, WHITE_BRUSH);
        Fill(dc, l, SHORT(b - 1), rr, b, GRAY_BRUSH);
        Fill(dc, SHORT(rr - 1), t, rr, b, GRAY_BRUSH);
        RECT text{l, t, rr, b};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawText(dc, w->text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (GetFocus() == window) {
            RECT size{0, 0, 0, 0};
            DrawText(dc, w->text.c_str(), -1, &size, DT_SINGLELINE | DT_CALCRECT);
            SHORT width = size.right, height = size.bottom;
            SHORT x = SHORT(l + (rr - l - width) / 2), y = SHORT(t + (b - t - height) / 2);
            RECT focus{std::max<SHORT>(SHORT(x - 1), SHORT(l + 1)),
                       std::max<SHORT>(SHORT(y - 1), SHORT(t + 1)),
                       std::min<SHORT>(SHORT(x + width + 1), SHORT(rr - 1)),
                       std::min<SHORT>(SHORT(y + height + 1), SHORT(b - 1))};
            if (width > 0) DrawFocusRect(dc, &focus);
        }
    }
    EndPaint(window, &ps);
}

} // namespace win16::user

extern "C" {

// DrawFocusRect (USER.466).
void DrawFocusRect(HDC dc, LPCRECT rect) {
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) return;
    auto invert = [dc](SHORT x, SHORT y) {
        COLORREF c = GetPixel(dc, x, y);
        if (c == CLR_INVALID) return;
        SetPixel(dc, x, y, RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)));
    };
    // Walk the frame once, clockwise from the top left, inverting every other pixel.
    const SHORT l = rect->left, t = rect->top, r = SHORT(rect->right - 1),
                b = SHORT(rect->bottom - 1);
    int step = 0;
    auto dot = [&](SHORT x, SHORT y) {
        if (step++ % 2 == 0) invert(x, y);
    };
    for (SHORT x = l; x <= r; ++x)
        dot(x, t);
    for (SHORT y = SHORT(t + 1); y <= b; ++y)
        dot(r, y);
    if (b > t)
        for (SHORT x = SHORT(r - 1); x >= l; --x)
            dot(x, b);
    if (r > l)
        for (SHORT y = SHORT(b - 1); y > t; --y)
            dot(l, y);
}

} // extern "C"
