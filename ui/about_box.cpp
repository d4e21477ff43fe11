// about_box.cpp - ABOUTQZW: the suite's About box, built in memory at every call from the
// caller's About text and run as a modal dialog whose procedure is ABOUTDP.
//
// The About text comes in two forms. Marked: "HCOM=" then a quoted product line (which
// may end in a version that starts "v5."), and anywhere "COPY=" then a quoted copyright
// line, in which a byte 0xFF splits a second line off. Plain: the whole text is the product
// line, a version starting "v4." ends it, and the copyright line is the library's own
// string 101. The layout is computed in dialog units from the picture's size and the
// texts' extents; the template is the platform's Windows 3.x in-memory form.
//
// In that form an item text that begins with the byte 0xFF is read as an ordinal, so a line
// loses its leading 0xFF bytes before it is measured and written. The template's size is a
// WORD: an About text longer than kAboutTextLimit is cut to it, which leaves room for every
// other line at its longest, and an item that would take the template past 64 KiB is
// refused.
#include "ui/about.h"

#include "platform/shared_data.h"

#include <qzwutil.h>

#include <cstring>

namespace {

const char kProductMarker[] = "HCOM=";
const char kCopyrightMarker[] = "COPY=";
const char kMarkedVersion[] = "v5.";
const char kPlainVersion[] = "v4.";
const WORD kMarkerLength = 5; // of "HCOM=" and "COPY="

const UINT kOkString = 100;
const UINT kCopyrightString = 101;

const DWORD kDialogStyle = WS_POPUP | WS_DLGFRAME;
const DWORD kPictureStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
const DWORD kLineStyle = WS_CHILD | WS_VISIBLE | SS_CENTER;
const DWORD kOkStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
const DWORD kHiddenStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const WORD kHeaderSize = 16;
// Five words, the style, the two NULs and the count of extra bytes.
const WORD kItemFixedSize = 17;

// The most the template can hold besides the About text's own lines: the header, ten item
// records with their class names, both copyright lines, the OK text and the three mnemonics.
constexpr DWORD kTemplateOverhead = kHeaderSize + 10 * kItemFixedSize + 6 * sizeof "Static" +
                                    4 * sizeof "Button" + kCopyrightBufferSize + kOkTextSize +
                                    3 * sizeof "&J";
static_assert(kAboutTextLimit + kTemplateOverhead <= 0xFFFF, "the template's size is a WORD");

// Bytes GetTextExtent measures at most: its count is 16-bit.
const std::size_t kMeasuredLimit = 0x7FFF;

// A byte that begins an item text marks an ordinal in the template.
const BYTE kOrdinalMark = 0xFF;

const SHORT kOkWidth = 30;
const SHORT kOkHeight = 15;
const SHORT kIconPixels = 32;

// Little-endian stores, as the 16-bit platform lays out its templates.
BYTE* PutWord(BYTE* p, WORD value) {
    p[0] = LOBYTE(value);
    p[1] = HIBYTE(value);
    return p + 2;
}
BYTE* PutDword(BYTE* p, DWORD value) {
    return PutWord(PutWord(p, LOWORD(value)), HIWORD(value));
}
BYTE* PutString(BYTE* p, LPCSTR text) {
    std::size_t length = std::strlen(text);
    std::memcpy(p, text, length);
    p[length] = 0;
    return p + length + 1;
}

SHORT Larger(SHORT a, SHORT b) {
    return a > b ? a : b;
}

// Copies at most size - 1 bytes of the text and a NUL.
void CopyBounded(LPSTR buffer, LPCSTR text, SHORT size) {
    SHORT length = 0;
    while (length < size - 1 && text[length] != '\0')
        ++length;
    std::memcpy(buffer, text, (std::size_t)length);
    buffer[length] = '\0';
}

// The line as the template can carry it: without its leading 0xFF bytes.
LPSTR ItemText(LPSTR line) {
    while ((BYTE)*line == kOrdinalMark)
        ++line;
    return line;
}

// The length of the text's first characters that fit in limit bytes; a double-byte
// character is never split.
std::size_t BoundedLength(LPCSTR text, std::size_t limit) {
    std::size_t length = std::strlen(text);
    if (length <= limit) return length;
    LPCSTR end = text;
    for (LPCSTR next; (next = AnsiNext(end)) - text <= (std::ptrdiff_t)limit && next != end;)
        end = next;
    return (std::size_t)(end - text);
}

} // namespace

void ParseAboutText(LPSTR text, AboutText* out) {
    out->product = text;
    out->version = nullptr;
    out->copyright = nullptr;
    out->marked = FALSE;

    LPSTR product = LSTRSTRQZW(text, kProductMarker);
    if (product == nullptr) {
        LPSTR version = LSTRSTRQZW(text, kPlainVersion);
        if (version != nullptr) {
            out->version = version;
            // At the text's start the NUL lands on the "v" itself: no product, no version.
            *AnsiPrev(text, version) = '\0';
        }
        return;
    }

    out->marked = TRUE;
    // One past the marker is the opening quote, skipped unseen; a marker at the very end
    // starts the line on the copy's spare zero byte.
    out->product = product + kMarkerLength + 1;
    LPSTR copyright = LSTRSTRQZW(text, kCopyrightMarker); // before anything is cut
    if (LPSTR quote = LSTRCHRQZW(out->product, '"')) *quote = '\0';
    if (copyright != nullptr) {
        out->copyright = copyright + kMarkerLength + 1;
        if (LPSTR quote = LSTRCHRQZW(out->copyright, '"')) *quote = '\0';
    }
    LPSTR version = LSTRSTRQZW(out->product, kMarkedVersion);
    if (version != nullptr) {
        out->version = version;
        *AnsiPrev(text, AnsiPrev(text, version)) = '\0';
    }
}

DialogUnits BitmapSizeInDialogUnits(HINSTANCE instance, HRSRC picture) {
    DialogUnits size = {0, 0};
    if (picture == 0) return size;
    HGLOBAL resource = LoadResource(instance, picture);
    if (resource == 0) return size;
    const BYTE* bytes = (const BYTE*)LockResource(resource);
    // The header's width and height are read only when the resource holds them.
    if (bytes != nullptr && SizeofResource(instance, picture) >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, bytes, sizeof header);
        LONG base = GetDialogBaseUnits();
        size.cx = MulDiv((SHORT)LOWORD(header.biWidth), 4, (SHORT)LOWORD(base));
        size.cy = MulDiv((SHORT)LOWORD(header.biHeight), 8, (SHORT)HIWORD(base));
    }
    if (bytes != nullptr) UnlockResource(resource);
    FreeResource(resource);
    return size;
}

DialogUnits IconSizeInDialogUnits() {
    LONG base = GetDialogBaseUnits();
    return {MulDiv(kIconPixels, 4, (SHORT)LOWORD(base)),
            MulDiv(kIconPixels, 8, (SHORT)HIWORD(base))};
}

DialogUnits TextSizeInDialogUnits(HWND parent, LPCSTR text) {
    HDC dc = GetDC(parent);
    DWORD extent = GetTextExtent(dc, text, (SHORT)BoundedLength(text, kMeasuredLimit));
    POINT point = {(SHORT)LOWORD(extent), (SHORT)HIWORD(extent)};
    LPtoDP(dc, &point, 1);
    ReleaseDC(parent, dc);
    LONG base = GetDialogBaseUnits();
    return {MulDiv(point.x, 4, (SHORT)LOWORD(base)), MulDiv(point.y, 8, (SHORT)HIWORD(base))};
}

HGLOBAL AppendDialogItem(HGLOBAL dialogTemplate, WORD* size, SHORT x, SHORT y, SHORT cx, SHORT cy,
                         SHORT id, DWORD style, LPCSTR className, LPCSTR text) {
    const DWORD itemSize = kItemFixedSize + std::strlen(className) + std::strlen(text);
    if ((DWORD)*size + itemSize > 0xFFFF) { // past what the template's size can count
        GlobalFree(dialogTemplate);
        *size = 0;
        return 0;
    }
    HGLOBAL grown = GlobalReAlloc(dialogTemplate, (DWORD)*size + itemSize, GHND);
    BYTE* block = grown != 0 ? (BYTE*)GlobalLock(grown) : nullptr;
    if (block == nullptr) {
        // A block that did not grow is as it was; either way it goes.
        GlobalFree(grown != 0 ? grown : dialogTemplate);
        *size = 0;
        return 0;
    }
    BYTE* p = block + *size;
    p = PutWord(p, (WORD)x);
    p = PutWord(p, (WORD)y);
    p = PutWord(p, (WORD)cx);
    p = PutWord(p, (WORD)cy);
    p = PutWord(p, (WORD)id);
    p = PutDword(p, style);
    p = PutString(p, className);
    PutString(p, text); // the count of extra bytes after it is already 0
    GlobalUnlock(grown);
    *size = (WORD)(*size + itemSize);
    return grown;
}

HGLOBAL BuildAboutTemplate(HINSTANCE instance, HWND parent, HRSRC picture, LPSTR text) {
    SHORT n = 2;
    AboutText lines;
    ParseAboutText(text, &lines);
    lines.product = ItemText(lines.product);

    char copyright[kCopyrightBufferSize];
    LPSTR secondCopyright = nullptr;
    if (lines.marked && lines.copyright != nullptr) {
        // A longer line is cut to what the buffer holds.
        CopyBounded(copyright, lines.copyright, kCopyrightBufferSize);
        if (LPSTR split = LSTRCHRQZW(copyright, 0xFF)) {
            secondCopyright = ItemText(AnsiNext(split));
            *split = '\0';
        }
    } else {
        // The plain form's line, and the marked form's when it names none.
        copyright[0] = '\0';
        LoadString(instance, kCopyrightString, copyright, kCopyrightBufferSize);
    }
    char okText[kOkTextSize];
    okText[0] = '\0';
    LoadString(instance, kOkString, okText, kOkTextSize);
    LPCSTR firstCopyright = ItemText(copyright);

    LPCSTR version = lines.version != nullptr ? lines.version : "";
    DialogUnits pictureSize = BitmapSizeInDialogUnits(instance, picture);
    DialogUnits versionSize = {0, 0};
    if (version[0] != '\0') {
        versionSize = TextSizeInDialogUnits(parent, version);
        n = 3;
    }
    DialogUnits productSize = TextSizeInDialogUnits(parent, lines.product);
    DialogUnits copyrightSize = TextSizeInDialogUnits(parent, firstCopyright);
    DialogUnits iconSize = IconSizeInDialogUnits();
    SHORT X = (SHORT)(pictureSize.cx + 8);
    SHORT W = Larger(Larger(productSize.cx, copyrightSize.cx), versionSize.cx);
    DialogUnits secondSize = {0, 0};
    if (secondCopyright != nullptr) {
        ++n;
        secondSize = TextSizeInDialogUnits(parent, secondCopyright);
        W = Larger(W, secondSize.cx);
    }
    SHORT L = productSize.cy;
    SHORT h = (SHORT)(productSize.cy / 2);
    SHORT top = (SHORT)(productSize.cy / 2 + 8);

    HGLOBAL dialogTemplate = GlobalAlloc(GHND, kHeaderSize);
    if (dialogTemplate == 0) return 0;
    BYTE* header = (BYTE*)GlobalLock(dialogTemplate);
    if (header == nullptr) {
        GlobalFree(dialogTemplate);
        return 0;
    }
    SHORT textHeight = (SHORT)(n * L + (n + 1) * h + iconSize.cy + 15);
    BYTE* p = PutDword(header, kDialogStyle);
    *p++ = (BYTE)(n + 6);
    p = PutWord(p, 10);
    p = PutWord(p, 10);
    p = PutWord(p, (WORD)(pictureSize.cx + W + 12));
    p = PutWord(p, (WORD)(Larger(textHeight, pictureSize.cy) + 16));
    // The menu, class and caption strings are empty: three zero bytes, already there.
    GlobalUnlock(dialogTemplate);
    WORD size = kHeaderSize;

    HGLOBAL t = dialogTemplate;
    t = AppendDialogItem(t, &size, 4, 8, pictureSize.cx, pictureSize.cy, kAboutPicture,
                         kPictureStyle, "Static", "");
    if (t == 0) return 0;
    t = AppendDialogItem(t, &size, (SHORT)(X + (SHORT)(W - iconSize.cx) / 2), top, 0, 0, kAboutIcon,
                         kPictureStyle, "Static", "");
    if (t == 0) return 0;
    SHORT y = (SHORT)(top + iconSize.cy + h);
    t = AppendDialogItem(t, &size, X, y, W, productSize.cy, kAboutProduct, kLineStyle, "Static",
                         lines.product);
    if (t == 0) return 0;
    if (version[0] != '\0') {
        y = (SHORT)(y + h + L);
        t = AppendDialogItem(t, &size, X, y, W, versionSize.cy, kAboutVersion, kLineStyle, "Static",
                             version);
        if (t == 0) return 0;
    }
    y = (SHORT)(y + h + L);
    t = AppendDialogItem(t, &size, X, y, W, copyrightSize.cy, kAboutCopyright, kLineStyle, "Static",
                         firstCopyright);
    if (t == 0) return 0;
    if (secondCopyright != nullptr) {
        y = (SHORT)(y + h + L);
        t = AppendDialogItem(t, &size, X, y, W, secondSize.cy, kAboutCopyright, kLineStyle,
                             "Static", secondCopyright);
        if (t == 0) return 0;
    }
    y = (SHORT)(y + h + L);
    t = AppendDialogItem(t, &size, (SHORT)(X + (SHORT)(W - kOkWidth) / 2), y, kOkWidth, kOkHeight,
                         kAboutOk, kOkStyle, "Button", okText);
    if (t == 0) return 0;
    // Outside the visible area: reached only by their mnemonics.
    t = AppendDialogItem(t, &size, -56, -58, 4, 6, kAboutHiddenJ, kHiddenStyle, "Button", "&J");
    if (t == 0) return 0;
    t = AppendDialogItem(t, &size, -76, -58, 4, 6, kAboutHiddenD, kHiddenStyle, "Button", "&D");
    if (t == 0) return 0;
    t = AppendDialogItem(t, &size, -68, -58, 4, 6, kAboutHiddenM, kHiddenStyle, "Button", "&M");
    return t;
}

extern "C" {

// ABOUTQZW (QZWUTIL.45): 0 after the box was shown and closed, -1 when it was not shown.
SHORT WINAPI ABOUTQZW(HWND parent, LPCSTR aboutText, HICON icon) {
    // One caller at a time goes from here to its box's WM_INITDIALOG. The wait handles the
    // caller's own messages; an empty peek lets the other tasks run, so the box under way
    // gets there. A call made by the task whose box is under way (from a message that the
    // box's creation sends its owner) does not wait: that box cannot go on until this call
    // has returned.
    const HTASK caller = GetCurrentTask();
    while (g_Shared.AboutBoxBusy && g_Shared.AboutBoxBusyTask != caller) {
        MSG msg;
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    g_Shared.AboutBoxBusy = 1;
    g_Shared.AboutBoxBusyTask = caller;

    // The lines are cut in a copy; the caller's text stays as it is.
    const std::size_t length = aboutText != nullptr ? BoundedLength(aboutText, kAboutTextLimit) : 0;
    HGLOBAL copyHandle = GlobalAlloc(GHND, (DWORD)length + 2);
    LPSTR copy = copyHandle != 0 ? (LPSTR)GlobalLock(copyHandle) : nullptr;
    if (copy == nullptr) {
        if (copyHandle != 0) GlobalFree(copyHandle);
        g_Shared.AboutBoxBusy = 0;
        return -1;
    }
    if (length > 0) std::memcpy(copy, aboutText, length);

    HDC dc = GetDC(parent);
    SHORT colours = GetDeviceCaps(dc, NUMCOLORS);
    ReleaseDC(parent, dc);
    AboutInitParam init;
    init.picture =
        FindResource(g_Shared.ModuleInstance, colours == 2 ? "QZW40M" : "QZW40", RT_BITMAP);
    init.icon = icon;

    FARPROC proc = MakeProcInstance((FARPROC)ABOUTDP, g_Shared.ModuleInstance);
    SHORT result = -1;
    HGLOBAL dialogTemplate =
        BuildAboutTemplate(g_Shared.ModuleInstance, parent, init.picture, copy);
    if (dialogTemplate != 0) {
        result = DialogBoxIndirectParam(g_Shared.ModuleInstance, dialogTemplate, parent,
                                        (DLGPROC)proc, (LPARAM)MapLS(&init));
        GlobalFree(dialogTemplate);
    }
    // The box never reached WM_INITDIALOG, which would have released the others.
    if (result == -1) g_Shared.AboutBoxBusy = 0;

    GlobalUnlock(copyHandle);
    GlobalFree(copyHandle);
    FreeProcInstance(proc);
    return result;
}

} // extern "C"
