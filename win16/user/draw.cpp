// draw.cpp - what USER draws itself: window backgrounds and the standard controls.
#include "user/user.h"

namespace win16::user {

LRESULT EraseBackground(HWND window, HDC dc) {
    return 0;
}

void PaintStatic(HWND window) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

void PaintButton(HWND window) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

} // namespace win16::user
