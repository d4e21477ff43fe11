// controls.cpp - the platform's own control classes, "Static" and "Button". Both draw with
// their parent's clipping (CS_PARENTDC), as the platform's standard controls do.
//
// Static: text controls SS_LEFT, SS_CENTER and SS_RIGHT; WM_GETDLGCODE gives DLGC_STATIC.
// Button: push buttons (BS_PUSHBUTTON, BS_DEFPUSHBUTTON). A left-button press and release
// inside the button sends its parent WM_COMMAND (wParam: the id; lParam: the button, low,
// and BN_CLICKED, high). WM_GETDLGCODE gives DLGC_BUTTON with DLGC_DEFPUSHBUTTON or
// DLGC_UNDEFPUSHBUTTON.
#include "user/user.h"
#include "user/user_state.h"

namespace win16::user {
namespace {

ButtonState& Buttons() {
    return TheUserState().buttons;
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SETTEXT: {
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    case WM_PAINT:
        PaintStatic(window);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

bool PointInside(HWND window, LPARAM lParam) {
    RECT client;
    GetClientRect(window, &client);
    auto x = static_cast<SHORT>(LOWORD(lParam));
    auto y = static_cast<SHORT>(HIWORD(lParam));
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: {
        Window* w = Find(window);
        bool def = w != nullptr && (w->style & 0x0F) == BS_DEFPUSHBUTTON;
        return DLGC_BUTTON | (def ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case WM_LBUTTONDOWN:
        Buttons().pressed = window;
        SetFocus(window);
        return 0;
    case WM_LBUTTONUP: {
        bool was = Buttons().pressed == window;
        Buttons().pressed = 0;
        if (was && PointInside(window, lParam)) ClickButton(window);
        return 0;
    }
    case WM_SETTEXT: {
        LRESULT result = DefWindowProc(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: // the focus frame comes or goes
        InvalidateRect(window, nullptr, TRUE);
        return DefWindowProc(window, message, wParam, lParam);
    case WM_PAINT:
        PaintButton(window);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

} // namespace

void AddControlClasses(std::deque<WindowClass>* classes) {
    WindowClass cls;
    cls.style = CS_PARENTDC;
    cls.parent_dc = true;
    cls.name = "Static";
    cls.proc = &StaticProc;
    cls.stock_background = WHITE_BRUSH;
    classes->push_back(cls);
    cls.stock_background = -1; // a push button paints all of itself
    cls.name = "Button";
    cls.proc = &ButtonProc;
    classes->push_back(cls);
}

void ClickButton(HWND button) {
    Window* w = Find(button);
    if (w == nullptr || !IsChildWindow(*w)) return;
    SendMessage(w->parent, WM_COMMAND, w->id, MAKELONG(button, BN_CLICKED));
}

} // namespace win16::user
