// center_popup.cpp - centring of a popup window on the screen or over another window.
#include <qzwutil.h>

// CENTERPOPUPQZW (QZWUTIL.9): always 1; the platform calls' results are not examined. All
// arithmetic is on signed 16-bit screen coordinates, the halvings truncating toward zero.
SHORT WINAPI CENTERPOPUPQZW(HWND window, HWND reference, BOOL repaint) {
    SHORT screenWidth = GetSystemMetrics(SM_CXSCREEN);
    SHORT screenHeight = GetSystemMetrics(SM_CYSCREEN);

    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    SHORT width = (SHORT)(rect.right - rect.left);
    SHORT height = (SHORT)(rect.bottom - rect.top);

    SHORT x, y;
    if (reference != 0) {
        RECT over = {0, 0, 0, 0};
        GetWindowRect(reference, &over);
        SHORT overWidth = (SHORT)(over.right - over.left);
        SHORT overHeight = (SHORT)(over.bottom - over.top);
        y = (SHORT)(over.top + (SHORT)(overHeight - height) / 2);
        x = (SHORT)(over.left + (SHORT)(overWidth - width) / 2);
        // Kept on the screen at the right and bottom; the left and top follow below.
        if ((SHORT)(x + width) > screenWidth) x = (SHORT)(screenWidth - width);
        if ((SHORT)(y + height) > screenHeight) y = (SHORT)(screenHeight - height);
    } else {
        x = (SHORT)((SHORT)(screenWidth - width) / 2);
        y = (SHORT)((SHORT)(screenHeight - height) / 2);
    }
    // Last, so that a window larger than the screen ends at 0 on that axis.
    if (x < 0) x = 0;
    if (y < 0) y = 0;

    MoveWindow(window, x, y, width, height, repaint);
    return 1;
}
