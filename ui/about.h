// about.h - the About box, internal to ui/: the record its dialog is created with, the
// construction of its in-memory template, and the drawing of its picture, icon and credits.
#ifndef QZW_UI_ABOUT_H
#define QZW_UI_ABOUT_H

#include <win16/win16.h>

// Control ids of the box.
enum : SHORT {
    kAboutOk = 1,
    kAboutHiddenJ = 301,
    kAboutHiddenD = 302,
    kAboutHiddenM = 303,
    kAboutIcon = 400, // the icon's anchor, 0 x 0
    kAboutProduct = 401,
    kAboutCopyright = 403, // both copyright lines
    kAboutPicture = 404,
    kAboutVersion = 405,
};

// The credits timer.
enum : UINT { kCreditsTimer = 1 };

// The dialog's creation parameter, passed by its far address.
struct AboutInitParam {
    HRSRC picture; // QZW40 or QZW40M among the library's bitmaps; 0 = not found
    HICON icon;    // the caller's; 0 = none
};

// --- Construction ----------------------------------------------------------------------

// The lines of an About text, pointers into the text copy that ParseAboutText cut.
struct AboutText {
    LPSTR product;
    LPSTR version;   // null: no version marker
    LPSTR copyright; // marked form only; null: no "COPY=" marker
    BOOL marked;     // the text holds "HCOM="
};

// Cuts the lines of the text copy in place with NULs. The copy must have one spare zero
// byte after its NUL: a marker at the very end starts its line there.
void ParseAboutText(LPSTR text, AboutText* out);

// A size in dialog units.
struct DialogUnits {
    SHORT cx;
    SHORT cy;
};
DialogUnits BitmapSizeInDialogUnits(HINSTANCE instance, HRSRC picture);
DialogUnits IconSizeInDialogUnits();
DialogUnits TextSizeInDialogUnits(HWND parent, LPCSTR text);

// The copyright buffer's size: the first line and its NUL, the second line inside it.
enum : SHORT { kCopyrightBufferSize = 128, kOkTextSize = 8 };

// The bytes of an About text that the box takes; a longer text is cut to them, never inside
// a double-byte character. The template, whose size is a WORD, holds them with every other
// line at its longest.
enum : WORD { kAboutTextLimit = 65000 };

// The box's template for this text copy (cut by the call), or 0 when it cannot be built.
// The handle names a movable block, unlocked; the caller frees it.
HGLOBAL BuildAboutTemplate(HINSTANCE instance, HWND parent, HRSRC picture, LPSTR text);

// Appends one item record to the template of *size bytes, which grows. The template's
// handle after growth (which may differ), or 0 when it could not grow or would be larger
// than 65535 bytes: the template is then freed and *size is 0.
HGLOBAL AppendDialogItem(HGLOBAL dialogTemplate, WORD* size, SHORT x, SHORT y, SHORT cx, SHORT cy,
                         SHORT id, DWORD style, LPCSTR className, LPCSTR text);

// --- The dialog ------------------------------------------------------------------------

// Measures the credits and their line height and loads their bitmap.
void StartCredits(HWND dialog);
// Draws the rows of the current offset into control 404, and the tail picture once it is
// in view.
void DrawCreditsFrame(HWND dialog);
// The packed DIB of the picture resource into the window's device context at (0, 0).
void DrawDibResource(HINSTANCE instance, HRSRC picture, HWND window);
// The whole icon at (0, 0) of the window's device context.
void DrawIconAt(HICON icon, HWND window);
// cx x cy pixels of the bitmap, from its (0, 0), to (x, y) of the device context.
void BlitBitmap(HDC dc, SHORT x, SHORT y, SHORT cx, SHORT cy, HBITMAP bitmap);
// Deletes the credits bitmap, if one is held, and forgets it. A box that still runs the
// credits ends them at its next tick.
void DeleteCreditsBitmap();
// Bytes of the colour table of a packed DIB of this bit count (no biClrUsed).
WORD DibColourTableSize(WORD bitCount);

// The credits: far pointers to the lines, ending with a null pointer.
extern const LPCSTR CreditsList[];

#endif
