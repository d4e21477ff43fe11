// about_dialog.cpp - ABOUTDP, the About box's dialog procedure: initialisation, painting of
// the picture and the caller's icon, the jumping box, and the credits that the hidden
// buttons start, scrolled up through the picture a few pixels per timer tick.
//
// The animation state is in the shared data and so belongs to every box open at the same
// time; at most one runs the credits, since a start is refused while they run and the box
// that loses activation stops them.
#include "ui/about.h"

#include "platform/shared_data.h"

#include <qzwutil.h>

#include <cstring>

namespace {

const char kBitmapProperty[] = "QZW_Bitmap";
const char kIconProperty[] = "App_Icon";
const char kCreditsBitmap[] = "QZW40";

const WORD kCreditsStep = 2;    // pixels per tick
const WORD kCreditsPeriod = 80; // milliseconds
const COLORREF kCreditsText = 0x00000000;
const COLORREF kCreditsBack = 0x00FFFFFF;
const WORD kCreditsLeading = 7; // added to the font's line height

// The controls that the box repaints itself, in this order.
const SHORT kRepaintOrder[] = {kAboutOk,      kAboutCopyright, kAboutVersion,
                               kAboutProduct, kAboutPicture,   kAboutIcon};

void Initialise(HWND dialog, LPARAM param) {
    char globalPath[256] = "";
    char localPath[256] = "";
    GETGLOBALPATHQZW(globalPath, sizeof globalPath);
    // Resolving with creation: opening the box can create an empty per-user file.
    GETLOCALPATHQZW(localPath, sizeof localPath);
    g_Shared.AboutDance =
        (WORD)GETPROFILEINTQZW("Halvorine", "DanceAbout", 0, globalPath, localPath);
    CENTERPOPUPQZW(dialog, 0, 1);
    const AboutInitParam* init = (const AboutInitParam*)MapSL((DWORD)param);
    if (init != nullptr) {
        SetProp(dialog, kBitmapProperty, init->picture);
        SetProp(dialog, kIconProperty, init->icon);
    }
    g_Shared.AboutBoxBusy = 0;
}

void RepaintControls(HWND dialog) {
    for (SHORT id : kRepaintOrder) {
        HWND control = GetDlgItem(dialog, id);
        if (control == 0) continue; // no version line
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);
        if (id == kAboutPicture)
            DrawDibResource(g_Shared.ModuleInstance, GetProp(dialog, kBitmapProperty), control);
        else if (id == kAboutIcon)
            DrawIconAt(GetProp(dialog, kIconProperty), control);
    }
}

// 0 -> 150 -> 40 -> 200 -> 0 on each axis; any other place goes to 0.
SHORT NextDancePlace(SHORT place) {
    switch (place) {
    case 0:
        return 150;
    case 40:
        return 200;
    case 150:
        return 40;
    default:
        return 0;
    }
}

void Jump(HWND dialog) {
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(dialog, &rect);
    // Without repainting: the move's WM_MOVE runs the repaint sequence.
    MoveWindow(dialog, NextDancePlace(rect.left), NextDancePlace(rect.top),
               (SHORT)(rect.right - rect.left), (SHORT)(rect.bottom - rect.top), FALSE);
}

void StopCredits(HWND dialog) {
    g_Shared.CreditsOffset = 0;
    KillTimer(dialog, kCreditsTimer);
    g_Shared.CreditsRunning = 0;
}

// The picture where it stood before the credits.
void RestorePicture(HWND dialog) {
    HWND picture = GetDlgItem(dialog, kAboutPicture);
    InvalidateRect(picture, nullptr, TRUE);
    UpdateWindow(picture);
    DrawDibResource(g_Shared.ModuleInstance, GetProp(dialog, kBitmapProperty), picture);
}

void Close(HWND dialog) {
    if (g_Shared.CreditsRunning) StopCredits(dialog);
    RemoveProp(dialog, kBitmapProperty);
    RemoveProp(dialog, kIconProperty);
    EndDialog(dialog, 0);
    DeleteCreditsBitmap();
}

// A box can go without OK or Cancel: its modal loop ends on WM_QUIT or at its task's end, or
// it is destroyed outright. It then lets go of what it holds as a close does, so that the
// credits bitmap does not outlive every box (and the library). Credits that another box
// runs keep their timer, state and bitmap.
void Destroyed(HWND dialog) {
    if (g_Shared.CreditsRunning && KillTimer(dialog, kCreditsTimer)) StopCredits(dialog);
    RemoveProp(dialog, kBitmapProperty);
    RemoveProp(dialog, kIconProperty);
    if (!g_Shared.CreditsRunning) DeleteCreditsBitmap();
}

// The hidden buttons: 301, 302, 303 in a row start the credits; 301 may repeat before 302.
void HiddenKey(HWND dialog, SHORT id) {
    WORD& state = g_Shared.AboutHiddenKeys;
    if (id == kAboutHiddenJ) {
        state = kAboutHiddenD;
    } else if (id == kAboutHiddenD) {
        state = state == kAboutHiddenD ? kAboutHiddenM : kAboutHiddenJ;
    } else {
        // Without a free timer nothing would ever tick them on or end them, and the running
        // flag would refuse every other start: the credits then stay idle.
        if (state == kAboutHiddenM && !g_Shared.CreditsRunning) {
            StartCredits(dialog);
            if (SetTimer(dialog, kCreditsTimer, g_Shared.CreditsPeriod, nullptr) != 0) {
                g_Shared.CreditsRunning = 1;
                g_Shared.CreditsTailShown = 0;
            }
        }
        state = kAboutHiddenJ;
    }
}

void Tick(HWND dialog) {
    // Without the bitmap (QZW40 could not be loaded) there is nothing to end the credits
    // with: they stop at once, and nothing is drawn.
    if (g_Shared.CreditsBitmap == 0 || g_Shared.CreditsLineHeight == 0) {
        StopCredits(dialog);
        return;
    }
    g_Shared.CreditsOffset = (SHORT)(g_Shared.CreditsOffset + g_Shared.CreditsStep);
    if (g_Shared.CreditsOffset >= (SHORT)g_Shared.CreditsTotal) {
        // The last frame shows the tail picture where the picture stood.
        StopCredits(dialog);
        return;
    }
    HWND picture = GetDlgItem(dialog, kAboutPicture);
    ScrollWindow(picture, 0, (SHORT)-g_Shared.CreditsStep, nullptr, nullptr);
    DrawCreditsFrame(dialog);
    UpdateWindow(picture);
}

} // namespace

void DeleteCreditsBitmap() {
    if (g_Shared.CreditsBitmap != 0) {
        DeleteObject(g_Shared.CreditsBitmap);
        g_Shared.CreditsBitmap = 0;
    }
}

WORD DibColourTableSize(WORD bitCount) {
    // Four bytes an entry, 2^bits entries up to 8 bits; none above.
    return bitCount <= 8 ? (WORD)((1u << bitCount) * sizeof(RGBQUAD)) : 0;
}

void DrawDibResource(HINSTANCE instance, HRSRC picture, HWND window) {
    if (picture == 0) return;
    HGLOBAL resource = LoadResource(instance, picture);
    if (resource == 0) return;
    const BYTE* dib = (const BYTE*)LockResource(resource);
    if (dib == nullptr) {
        FreeResource(resource);
        return;
    }
    BITMAPINFOHEADER header = {};
    DWORD available = SizeofResource(instance, picture);
    if (available >= sizeof header) std::memcpy(&header, dib, sizeof header);
    SHORT width = (SHORT)LOWORD(header.biWidth);
    SHORT height = (SHORT)LOWORD(header.biHeight);
    DWORD rows = (DWORD)LOWORD(header.biSize) + DibColourTableSize(header.biBitCount);
    DWORD rowBytes = ((DWORD)(WORD)width * header.biBitCount + 31) / 32 * 4;
    // The rows are read only when the resource holds them all.
    if (available >= sizeof header && rows + rowBytes * (WORD)height <= available) {
        HDC dc = GetDC(window);
        SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, (WORD)height, dib + rows,
                          (const BITMAPINFO*)dib, DIB_RGB_COLORS);
        UnlockResource(resource);
        ReleaseDC(window, dc);
    } else {
        UnlockResource(resource);
    }
    FreeResource(resource);
}

void DrawIconAt(HICON icon, HWND window) {
    if (icon == 0) return;
    // The anchor is 0 x 0; its device context has the dialog's clipping, not its own.
    HDC dc = GetDC(window);
    DrawIcon(dc, 0, 0, icon);
    ReleaseDC(window, dc);
}

void BlitBitmap(HDC dc, SHORT x, SHORT y, SHORT cx, SHORT cy, HBITMAP bitmap) {
    HDC memory = CreateCompatibleDC(dc);
    if (memory == 0) return;
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, cx, cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void StartCredits(HWND dialog) {
    g_Shared.CreditsTextColour = kCreditsText;
    g_Shared.CreditsBackColour = kCreditsBack;
    // Always the colour picture. One that an earlier run left loaded is used again rather
    // than loaded a second time over its handle.
    if (g_Shared.CreditsBitmap == 0)
        g_Shared.CreditsBitmap = LoadBitmap(g_Shared.ModuleInstance, kCreditsBitmap);
    if (g_Shared.CreditsBitmap == 0) return;
    BITMAP bitmap = {};
    GetObject(g_Shared.CreditsBitmap, sizeof bitmap, &bitmap);
    g_Shared.CreditsWidth = (WORD)bitmap.bmWidth;
    g_Shared.CreditsHeight = (WORD)bitmap.bmHeight;
    g_Shared.CreditsOffset = 0;
    WORD count = 0;
    while (CreditsList[count] != nullptr)
        ++count;
    g_Shared.CreditsLineCount = count;
    g_Shared.CreditsStep = kCreditsStep;
    g_Shared.CreditsPeriod = kCreditsPeriod;

    HWND picture = GetDlgItem(dialog, kAboutPicture);
    HDC dc = GetDC(picture);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    TEXTMETRIC metrics = {};
    GetTextMetrics(dc, &metrics);
    g_Shared.CreditsLineHeight =
        (WORD)(metrics.tmHeight + metrics.tmExternalLeading + kCreditsLeading);
    SelectObject(dc, previous);
    ReleaseDC(picture, dc);
    g_Shared.CreditsTotal =
        (WORD)(g_Shared.CreditsLineHeight * g_Shared.CreditsLineCount + g_Shared.CreditsHeight);
}

void DrawCreditsFrame(HWND dialog) {
    const int o = g_Shared.CreditsOffset;
    const int H = g_Shared.CreditsHeight;
    const int L = g_Shared.CreditsLineHeight;
    const int N = g_Shared.CreditsLineCount;
    if (L == 0 || o < 0) return;

    // A row is drawn only once it has risen wholly into the control.
    int first, last;
    if (o <= H) {
        first = 0;
        last = o / L - 1;
    } else {
        first = 1 + (o - H) / L;
        last = first + H / L - 2;
    }
    if (last < 0) return;
    if (last >= N) {
        // Row N is where the tail picture begins: its lower edge stays put while its top
        // rises a step each tick.
        last = N;
        if (!g_Shared.CreditsTailShown)
            g_Shared.CreditsTailHeight = (WORD)((first - N - 1) * L + H);
        else
            g_Shared.CreditsTailHeight = (WORD)(g_Shared.CreditsTailHeight + g_Shared.CreditsStep);
        g_Shared.CreditsTailShown = 1;
    }

    HWND picture = GetDlgItem(dialog, kAboutPicture);
    HDC dc = GetDC(picture);
    if (!GetUpdateRect(picture, nullptr, FALSE)) {
        ReleaseDC(picture, dc);
        return;
    }
    SaveDC(dc);
    // The control draws with the dialog's clipping, and the longest names are wider than
    // the picture: nothing may land beside it, where no scroll or erase would reach.
    RECT control;
    GetClientRect(picture, &control);
    IntersectClipRect(dc, control.left, control.top, control.right, control.bottom);
    SetViewportOrg(dc, 0, (SHORT)-o);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetBkColor(dc, g_Shared.CreditsBackColour);
    SetTextColor(dc, g_Shared.CreditsTextColour);
    SetBkMode(dc, TRANSPARENT);
    const SHORT centre = (SHORT)((SHORT)g_Shared.CreditsWidth / 2);
    for (int i = first; i <= last && i < N; ++i)
        TextOut(dc, centre, (SHORT)(L * i + H + 1), CreditsList[i], lstrlen(CreditsList[i]));
    if (g_Shared.CreditsTailShown)
        BlitBitmap(dc, 0, (SHORT)(L * N + H), (SHORT)g_Shared.CreditsWidth,
                   (SHORT)g_Shared.CreditsTailHeight, g_Shared.CreditsBitmap);
    RestoreDC(dc, -1);
    ReleaseDC(picture, dc);
}

extern "C" {

// ABOUTDP (QZWUTIL.14): the platform's dialog-procedure form; 1 = handled, 0 = the platform's
// default processing follows.
BOOL CALLBACK ABOUTDP(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Initialise(dialog, lParam);
        return 1;
    case WM_PAINT:
    case WM_MOVE:
        // The platform's own painting of the dialog follows.
        RepaintControls(dialog);
        return 0;
    case WM_ACTIVATE:
        if (wParam == WA_INACTIVE && g_Shared.CreditsRunning) {
            StopCredits(dialog);
            RestorePicture(dialog);
        }
        return 1;
    case WM_SETCURSOR:
        if (g_Shared.AboutDance != 0 && wParam == GetDlgItem(dialog, kAboutOk)) Jump(dialog);
        return 1;
    case WM_COMMAND:
        switch ((SHORT)wParam) {
        case IDOK:
        case IDCANCEL:
            Close(dialog);
            return 1;
        case kAboutHiddenJ:
        case kAboutHiddenD:
        case kAboutHiddenM:
            HiddenKey(dialog, (SHORT)wParam);
            return 1;
        default:
            return 0;
        }
    case WM_TIMER:
        Tick(dialog);
        return 1;
    case WM_DESTROY:
        Destroyed(dialog);
        return 0;
    default:
        return 0;
    }
}

} // extern "C"
