// draw.cpp - what USER draws itself, with GDI calls only: window backgrounds and the
// standard controls.
//
// Background: the class brush (or the class's stock brush: white for the dialog class and
// "Static") over the client area. Static text: black on white in the system font, SS_LEFT,
// SS_CENTER or SS_RIGHT, broken between words to the control's width. Push button: a black
// outline (two pixels for BS_DEFPUSHBUTTON), a light grey face with a white line along its
// top and left and a grey one along its bottom and right, and its text centred in black,
// "&" underlining the mnemonic.
#include "user/user.h"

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
    }
    EndPaint(window, &ps);
}

} // namespace win16::user
