// win16.h - this project's own declarations of the Windows 3.x platform: the types,
// constants and calls that QZWUTIL makes, implemented by win16 on a POSIX host.
//
// Sizes follow the 16-bit platform: int, UINT, BOOL and handles are 16 bits, LONG and
// DWORD 32. Far pointers are native pointers; where the platform hands a far pointer
// around as a 32-bit selector:offset value (argument words of wvsprintf, GlobalHandle),
// MapLS and MapSL convert between the two forms.
//
// Where Windows 3.1 behaviour is unknown, the choice made here is stated beside the call.
#ifndef WIN16_WIN16_H
#define WIN16_WIN16_H

#ifdef __cplusplus
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#else
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#endif

#define FAR
#define NEAR
#define PASCAL
#define WINAPI
#define CALLBACK
#define CDECL

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int16_t SHORT; // the platform's "int"
typedef uint16_t UINT;
typedef int16_t BOOL;
typedef int32_t LONG;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef WORD WPARAM;
typedef LONG LPARAM;
typedef LONG LRESULT;

typedef WORD HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HTASK;
typedef HANDLE HWND;
typedef HANDLE HDC;
typedef HANDLE HBITMAP;
typedef HANDLE HICON;
typedef HANDLE HRSRC;
typedef HANDLE HFONT;
typedef HANDLE HBRUSH;
typedef HANDLE HPEN;
typedef HANDLE HGDIOBJ;
typedef HANDLE HMENU;
typedef SHORT HFILE;
typedef DWORD COLORREF; // 0x00BBGGRR

// The platform's rectangle: four signed 16-bit fields, left, top, right, bottom.
typedef struct tagRECT {
    SHORT left;
    SHORT top;
    SHORT right;
    SHORT bottom;
} RECT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    SHORT x;
    SHORT y;
} POINT;
typedef POINT* LPPOINT;

// A far procedure address; callers cast it to the procedure's real type.
typedef void (*FARPROC)(void);
// Window and dialog procedures. A dialog procedure's result is a 16-bit BOOL: nonzero =
// handled (on WM_INITDIALOG: set the focus to wParam).
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef BOOL (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND window, UINT message, UINT id, DWORD time);

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define LOBYTE(w) ((BYTE)((WORD)(w)&0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | ((WORD)((BYTE)(hi))) << 8))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | ((DWORD)((WORD)(hi))) << 16))

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------------------
// Segmented addresses (host compatibility)
//
// The 16-bit platform addresses memory as selector:offset. Here memory is native, and
// win16 keeps a selector table so that a native address can travel as a 32-bit far
// pointer (selector high, offset low) and come back. A global block's address maps to
// the block's own selector at its offset; any other address maps to a selector that
// win16 hands out for its 64 KiB tile. MapSL of a value that names no selector, or an
// offset past the selector's limit, gives nullptr.
DWORD MapLS(LPCVOID p);
LPVOID MapSL(DWORD segptr);
WORD SELECTOROF(LPCVOID p);
WORD OFFSETOF(LPCVOID p);

// ---------------------------------------------------------------------------------------
// Global memory (KERNEL)
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

// A fixed block's handle is its selector, a moveable block's handle the selector minus 1.
// Size 0 gives a discarded block (a handle without memory). Returns 0 on failure.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Keeps the block's address, locked or not, as a selector would; GMEM_ZEROINIT zeroes the
// added bytes; GMEM_MODIFY changes flags only. A failure leaves the block as it was.
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
// Every lock of every block is counted. nullptr for a discarded block or a bad handle.
LPVOID GlobalLock(HGLOBAL mem);
// Returns the lock count left (0 also for a block that was not locked).
BOOL GlobalUnlock(HGLOBAL mem);
// Frees a live block whatever its lock count and returns 0; returns the handle only when it
// names no live block.
HGLOBAL GlobalFree(HGLOBAL mem);
// The handle (low word) and selector (high word) of the block a selector belongs to, or 0.
DWORD GlobalHandle(UINT selector);
DWORD GlobalSize(HGLOBAL mem);
UINT GlobalFlags(HGLOBAL mem);

// ---------------------------------------------------------------------------------------
// Character set (USER, KERNEL)
//
// The code page is the machine's: 1252 (no lead bytes) or 932 (lead bytes 0x81-0x9F and
// 0xE0-0xFC).

// At a NUL returns p; after a lead byte followed by a non-NUL byte p+2; else p+1.
LPSTR AnsiNext(LPCSTR p);
// p == start gives start; otherwise p-1 or p-2 by the parity of the lead-byte values just
// before p.
LPSTR AnsiPrev(LPCSTR start, LPCSTR p);
// With a "pointer" whose value is below 0x10000 (high word 0) one character in the low byte
// is converted and returned the same way; otherwise the string is converted in place and
// the same pointer returned. Double-byte characters are left as they are.
// Choices where 3.1 is unconfirmed: in 1252, 0x8A/0x8C/0x9F pair with 0x9A/0x9C/0xFF as
// the code page pairs them (0x8E/0x9E stay non-letters); in 932 only A-Z/a-z fold.
LPSTR AnsiLower(LPSTR s);
LPSTR AnsiUpper(LPSTR s);
// Letters are the bytes that have a case (above) plus 0xDF in 1252, which is lower case;
// in 932 only ASCII letters (single-byte katakana are not).
BOOL IsCharAlpha(char c);
BOOL IsCharAlphaNumeric(char c);
BOOL IsCharUpper(char c);
BOOL IsCharLower(char c);
BOOL IsDBCSLeadByte(BYTE b);

// lstrlen counts bytes; lstrcpy and lstrcat are unbounded and return the destination.
// NULL (unconfirmed for 3.1): lstrlen gives 0; lstrcpy/lstrcat write nothing and give NULL.
SHORT lstrlen(LPCSTR s);
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
LPSTR lstrcat(LPSTR dst, LPCSTR src);
// Not ordinal: punctuation (in byte order) sorts before digits, digits before letters;
// letters compare without case first and case breaks ties, upper first. Only the sign
// matters. lstrcmp is 0 exactly for byte-equal strings, lstrcmpi exactly for strings equal
// after AnsiLower folding. Results are -1, 0 or 1. Choices: accented letters (1252) sort
// among themselves by their lower-case byte, after all punctuation and before the digits,
// case breaking ties as for letters; in 932 a double-byte character sorts after every
// single byte, by its two byte values, and has no case. NULL sorts before every string.
SHORT lstrcmp(LPCSTR a, LPCSTR b);
SHORT lstrcmpi(LPCSTR a, LPCSTR b);

// ---------------------------------------------------------------------------------------
// Formatting (USER)
//
// wvsprintf reads its arguments as 16-bit words: c and n one word; d i o u x X one word,
// two with l (low word first); p s S two words (a far pointer: offset, then selector); e E
// f g G four words (a double, lowest word first). o prints octal, e E f g G as C prints a
// double, p as SSSS:OOOO, S like s, n prints and stores nothing. Any other letter prints as
// itself and uses no word; a lone final "%" prints "%". A %s whose far pointer maps to
// nothing prints "(null)". Output stops at 1023 bytes and a NUL; the result is the count
// stored without the NUL.
// Choices: flags may come in any order, and a run of l/h prefixes is long when its last
// byte is "l" (the positional formatter looks only at the byte before the letter); widths
// and precisions are clamped to 1023; an integer always shows at least one digit; "#"
// with o gives a leading 0; %c of 0 prints nothing, not even padding; a field cut off by
// the end of the format prints nothing; %s reads no further than its segment's limit.
// Where implementations of the platform differ, the documented meanings are followed: the
// width is the least number of characters the field copies, the "0x" that "#" adds
// included ([%#5x] of 10 is [  0xa], [%#05x] is [0x00a]); an integer's precision is the
// least number of digits, the sign not counted ([%.3d] of -7 is [-007]); a string's
// precision is the most characters it copies, so %.0s prints nothing. Choice: %.s, whose
// bare period the documentation explains only for numbers (as a precision of 0), prints
// nothing as %.0s does. The library's positional formatter hands "#", widths and
// precisions of translated messages to this routine unchanged.
SHORT wvsprintf(LPSTR out, LPCSTR format, LPCVOID args);
// The C-callable form: the arguments are gathered into words as the format says (see
// PackArgumentWords), then formatted by wvsprintf. A format needing more than 32767 words
// prints an empty string.
SHORT CDECL wsprintf(LPSTR out, LPCSTR format, ...);

// Host compatibility: on the 16-bit platform a variadic call leaves its arguments on the
// stack as words. Here a va_list is turned into that form: the arguments that wvsprintf
// would read for the plain (wvsprintf) `format` are read in its order with the C type their
// words imply (1 word: int; 2 words with "l": a 32-bit integer, LONG or DWORD; 2 words of
// p s S: a pointer, stored through MapLS, offset first; 4 words: a double) and stored as
// words. Returns the number of words stored, or -1 (storing nothing further) if they would
// not fit in `capacity`.
SHORT PackArgumentWords(LPCSTR format, va_list* args, WORD* words, SHORT capacity);
// The C types of the arguments that PackArgumentWords reads for `format`, in order, one
// letter each: 'i' an int (1 word), 'l' a 32-bit integer (2 words), 'p' a pointer (2 words)
// or 'd' a double (4 words). Returns how many, or -1 (storing nothing further) if they
// would not fit in `capacity`.
SHORT FormatArgumentTypes(LPCSTR format, char* types, SHORT capacity);
// Host compatibility: whether wvsprintf of `format` and `args` would leave out anything at its
// 1023-byte limit (what the platform's count cannot tell from an output of exactly 1023).
BOOL FormattedOutputIsCut(LPCSTR format, LPCVOID args);

// ---------------------------------------------------------------------------------------
// System metrics (USER)
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4 // the caption bar and the border line above it: 19
#define SM_CXBORDER 5  // 1
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7 // 4
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_DBCSENABLED 42
SHORT GetSystemMetrics(SHORT index);

// ---------------------------------------------------------------------------------------
// Modules and string resources (KERNEL, USER)
#define HINSTANCE_ERROR 32
// Copies min(length, n-1) bytes of string `id` of the module plus a NUL and returns the
// count; a missing or empty string gives 0 (and an empty buffer when n > 0).
SHORT LoadString(HINSTANCE instance, UINT id, LPSTR buffer, SHORT n);

// An ordinal in place of a name: a "pointer" whose value is below 0x10000 (high word 0).
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)

// Finds the module file by the OpenFile search order (".DLL" is added to a name without
// extension) and loads the module it names, or raises the use count of a loaded one.
// Returns the instance (>= 32) or an error below 32: 2 file not found, 3 path not found,
// 11 not a module file, 20 the module refused to load (its load entry returned 0).
HINSTANCE LoadLibrary(LPCSTR name);
// Lowers the use count; at 0 runs the module's WEP (WEP_FREE_DLL) and unloads it.
void FreeLibrary(HINSTANCE instance);
// By ordinal (MAKEINTRESOURCE) or by name; nullptr when the module lacks it.
FARPROC GetProcAddress(HINSTANCE instance, LPCSTR name);
// By module name: a directory and an extension are dropped first, the directory found as
// the file calls find it (in 932 a trail byte 0x5C is no separator).
HMODULE GetModuleHandle(LPCSTR name);
SHORT GetModuleUsage(HINSTANCE instance);
SHORT GetModuleFileName(HINSTANCE instance, LPSTR buffer, SHORT size);
// For a DLL's instance the procedure itself; FreeProcInstance then has nothing to free.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
#define WEP_FREE_DLL 0
#define WEP_SYSTEM_EXIT 1

// ---------------------------------------------------------------------------------------
// Files (KERNEL)
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_SEARCH 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000
#define OFS_MAXPATHNAME 128

// The 3.1 layout: 136 bytes. szPathName is the fully qualified path in upper case with
// backslashes (C:\APPS\QZW.INI, \\HOST\VOL\DIR\FILE), at most 127 characters.
typedef struct tagOFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    UINT nErrCode; // a DOS error, set when OpenFile returns HFILE_ERROR
    BYTE reserved[4];
    char szPathName[OFS_MAXPATHNAME];
} OFSTRUCT;
typedef OFSTRUCT* LPOFSTRUCT;

// Search order for a bare name: current directory, Windows directory, system directory,
// the current task's program directory, PATH, network-mapped directories. OF_EXIST and
// OF_DELETE return a non-negative value; OF_CREATE with a bare name creates in the current
// directory and empties an existing file; a path longer than 127 characters fails.
// OF_PARSE returns 0 once the name is qualified, whether or not its directories exist; it
// fails only for a name that cannot be qualified (an unmapped drive or share, a refused
// byte, more than 127 characters).
HFILE OpenFile(LPCSTR name, LPOFSTRUCT of, UINT style);
HFILE _lclose(HFILE file);
UINT _lread(HFILE file, LPVOID buffer, UINT count);   // HFILE_ERROR (0xFFFF) on error
UINT _lwrite(HFILE file, LPCVOID buffer, UINT count); // a count of 0 truncates
HFILE _lcreat(LPCSTR path, SHORT attribute);
LONG _llseek(HFILE file, LONG offset, SHORT origin);

// The DOS services (INT 21h through DOS3Call), register-level. Host compatibility: the
// registers travel in a struct; ds:dx is a native pointer. Carry set = failure, with the
// DOS error in ax. Function 3Fh (read): bx handle, cx count, ds:dx buffer -> ax bytes read.
typedef struct tagDOSREGS {
    WORD ax, bx, cx, dx, si, di;
    LPVOID ds_dx;
    BOOL carry;
} DOSREGS;
void DOS3Call(DOSREGS* regs);

#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
// drive 0 = A:. 0 for numbers outside 0-25 and for unmapped drives.
UINT GetDriveType(SHORT drive);

// ---------------------------------------------------------------------------------------
// Profile files (KERNEL)
//
// A file name without a path part means the Windows directory. Reads come from a cache
// that any change of the file on disk invalidates; writes replace the file atomically.
// A line whose first byte after blanks is ";" is a comment, whatever follows: ";key=yes"
// holds no key ";key" (the platform's description of the file format: a comment line
// begins with a semicolon). A value enclosed in a matching pair of single or double quotes
// is read without that pair, as documented for the value in the file; the default is not
// a value of the file and is copied as given, quotes and all, less its trailing blanks
// (a choice: the documentation says nothing of quotes in a default).
SHORT GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                              SHORT size, LPCSTR file);
// Blanks, one optional sign, decimal digits up to another byte, modulo 65536; no digits
// or "key=" give 0; a missing key, section or file gives the default.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, SHORT defaultValue, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
SHORT GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                       SHORT size); // WIN.INI
UINT GetProfileInt(LPCSTR section, LPCSTR key, SHORT defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// ---------------------------------------------------------------------------------------
// Tasks (KERNEL)
HTASK GetCurrentTask(void);
// Gives every other ready task a turn, in a fixed order, and returns when this task's turn
// comes again; returns at once when no other task is ready.
void Yield(void);

// ---------------------------------------------------------------------------------------
// Resources (KERNEL)
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_STRING MAKEINTRESOURCE(6)
// Names and types are ordinals (MAKEINTRESOURCE) or strings compared without case ("#12"
// is ordinal 12). 0 when the module has no such resource; instance 0 finds nothing (there
// is no task module to fall back on). RT_STRING block n holds strings (n-1)*16 to
// (n-1)*16+15, each a length byte and its bytes. A bitmap is a packed DIB.
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
// A global block holding the resource's bytes (one zero byte for an empty resource); a
// repeated load of the same resource gives the same handle with its use count raised. 0 on
// failure. The block belongs to the module: it goes at the last FreeResource or when the
// module is unloaded.
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
// GlobalLock of the block: its address, or nullptr.
LPVOID LockResource(HGLOBAL resource);
#define UnlockResource(h) GlobalUnlock(h)
// 0 once the last use is released, nonzero while uses remain and for a handle that no
// loaded resource holds.
BOOL FreeResource(HGLOBAL resource);
// The exact size in bytes; 0 for a bad handle.
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);

// ---------------------------------------------------------------------------------------
// Windows, messages and dialogs (USER)
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003 // lParam: client origin, x low, y high
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006 // wParam: WA_*; lParam: other window (low), minimized (high)
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020 // wParam: window under the pointer; lParam: hit test, message
#define WM_MOUSEACTIVATE 0x0021
#define WM_NCHITTEST 0x0084
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110 // wParam: control to focus; lParam: init parameter
#define WM_COMMAND 0x0111    // wParam: id; lParam: control (low), notification (high)
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113 // wParam: timer id; lParam: callback or 0
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTBORDER 18
#define MA_ACTIVATE 1
#define MA_NOACTIVATE 3
#define BN_CLICKED 0
#define SIZE_RESTORED 0
#define MK_LBUTTON 0x0001
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWNA 8
#define CS_PARENTDC 0x0080
#define IDOK 1
#define IDCANCEL 2

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define DS_SETFONT 0x00000040L
#define DS_MODALFRAME 0x00000080L

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_MENU 0x12 // Alt
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;
typedef MSG* LPMSG;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT;
typedef PAINTSTRUCT* LPPAINTSTRUCT;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    SHORT cbClsExtra;
    SHORT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HANDLE hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS;

// What WM_CREATE's lParam points to (as a far pointer: MapSL gives it back).
typedef struct tagCREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    SHORT cy;
    SHORT cx;
    SHORT y;
    SHORT x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT;
typedef CREATESTRUCT* LPCREATESTRUCT;

// Window classes: "Static" and "Button" are the platform's own (both draw with their
// parent's clipping, CS_PARENTDC), and so is the dialog class; RegisterClass adds others
// (FALSE for a name already registered). Names compare without case. A class is the
// machine's: the next machine starts with the platform's own only.
BOOL RegisterClass(const WNDCLASS* wc);
// Window handles are 16-bit values of the window table, never 0. A child's x and y are in
// its parent's client coordinates, a top-level window's on the screen; `parent` of a
// top-level window is its owner (which GetParent gives back). WM_CREATE (-1 refuses the
// window: 0 is returned), then WM_SIZE and WM_MOVE, are sent before CreateWindow returns;
// WS_VISIBLE shows the window, and a shown top-level window is activated.
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY to the window, then destroys its children and the windows it owns; its
// timers, posted messages and properties go with it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
BOOL IsChild(HWND parent, HWND window);
// The previous visibility. Showing a top-level window activates it unless SW_SHOWNA or
// SW_SHOWNOACTIVATE is given.
BOOL ShowWindow(HWND window, SHORT show);
// WS_VISIBLE on the window and all its ancestors.
BOOL IsWindowVisible(HWND window);
// Nonzero when the window was disabled before. A window that is disabled gets no pointer
// input and loses the focus.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Through WM_GETTEXT and WM_SETTEXT; the count copied without the NUL.
SHORT GetWindowText(HWND window, LPSTR buffer, SHORT size);
void SetWindowText(HWND window, LPCSTR text);
// The deepest shown window under a screen point, or 0.
HWND WindowFromPoint(POINT point);

// Screen coordinates. MoveWindow sends WM_MOVE (lParam: the client area's origin in the
// parent's client coordinates, the screen's for a top-level window) when the position
// changes and then WM_SIZE (the client size) when the size changes; nothing when neither
// does.
void GetWindowRect(HWND window, LPRECT rect);
void GetClientRect(HWND window, LPRECT rect);
BOOL MoveWindow(HWND window, SHORT x, SHORT y, SHORT cx, SHORT cy, BOOL repaint);
void ClientToScreen(HWND window, LPPOINT point);
void ScreenToClient(HWND window, LPPOINT point);

BOOL SetProp(HWND window, LPCSTR name, HANDLE data);
HANDLE GetProp(HWND window, LPCSTR name);
HANDLE RemoveProp(HWND window, LPCSTR name);

HWND GetDlgItem(HWND dialog, SHORT id);
SHORT GetDlgCtrlID(HWND window);
// The class name as registered ("Static", "Button", "#32770" for the dialog class).
SHORT GetClassName(HWND window, LPSTR buffer, SHORT size);

// Painting: the update region, WM_PAINT from UpdateWindow when it is not empty.
void InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
void ValidateRect(HWND window, LPCRECT rect);
void UpdateWindow(HWND window);
// Nonzero when the update region is not empty; rect may be null.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
// With a null rectangle the whole client area scrolls and child windows move with it;
// the uncovered area joins the update region.
void ScrollWindow(HWND window, SHORT dx, SHORT dy, LPCRECT scroll, LPCRECT clip);

// Device contexts of windows: origin at the client area's top left. A child control of
// a class with parent clipping ("Static", "Button") draws clipped to its parent's client
// area, not to itself. Always ReleaseDC.
HDC GetDC(HWND window); // 0 = the screen
SHORT ReleaseDC(HWND window, HDC dc);

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(SHORT exitCode);
// The calling task's queue. An empty PeekMessage yields unless PM_NOYIELD is given; an empty
// GetMessage waits, letting other tasks run. GetMessage returns 0 for WM_QUIT.
BOOL PeekMessage(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL GetMessage(LPMSG msg, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* msg);
LONG DispatchMessage(const MSG* msg);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
// The dialog class's window procedure: the dialog procedure first, the default dialog
// processing when it returns 0. For a template that names a class of its own, whose
// procedure passes what it does not handle here.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND window);
HWND GetFocus(void);
HWND SetFocus(HWND window);

// Timers run on the platform's clock (milliseconds since boot), which tests step. One
// WM_TIMER is pending per timer at most. SetTimer gives the id, or 0 when none is free.
UINT SetTimer(HWND window, UINT id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT id);
DWORD GetTickCount(void);

// Modal dialogs from a Windows 3.x in-memory template (a global block, locked while the
// dialog runs). The result is EndDialog's value, or -1 when the template is bad or the
// dialog cannot be created.
SHORT DialogBoxIndirectParam(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc,
                             LPARAM param);
void EndDialog(HWND dialog, SHORT result);
// The system font's average width (low word) and height (high word): 8 x 16.
LONG GetDialogBaseUnits(void);

// Icons and bitmaps from resources. LoadIcon(0, IDI_*) gives the platform's own icons.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
BOOL DrawIcon(HDC dc, SHORT x, SHORT y, HICON icon); // the whole 32 x 32 icon, masked
// A display-format bitmap from a bitmap resource (a packed DIB), or 0.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);

// The rectangle (logical units, right and bottom excluded) in the brush's colour, clipped
// to the context; nonzero on success, 0 for a bad context or brush (NULL_BRUSH draws
// nothing and succeeds).
SHORT FillRect(HDC dc, LPCRECT rect, HBRUSH brush);
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
// count -1: up to the NUL. Lines end at CR LF, LF or CR unless DT_SINGLELINE (which alone
// honours DT_VCENTER and DT_BOTTOM); "&x" underlines x and "&&" gives "&" unless
// DT_NOPREFIX; clipped to the rectangle unless DT_NOCLIP; DT_CALCRECT only measures,
// setting the rectangle's right (without DT_WORDBREAK) and bottom. Returns the height of
// the text, 0 on failure. Drawn with the context's font, colours and background mode.
SHORT DrawText(HDC dc, LPCSTR text, SHORT count, LPRECT rect, UINT format);
// The frame of the rectangle (right and bottom excluded) as a dotted line, every other
// pixel inverted, starting at its top left; drawn a second time it is gone. Clipped to the
// context; nothing for an empty rectangle.
void DrawFocusRect(HDC dc, LPCRECT rect);

// ---------------------------------------------------------------------------------------
// Graphics (GDI)
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// Halves rounded away from zero; a divisor of 0 or a result outside -32767..32767 gives
// -32768.
SHORT MulDiv(SHORT number, SHORT numerator, SHORT denominator);

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90
// Every context reports the display (a memory context too): HORZRES and VERTRES are the
// world's screen size; NUMCOLORS its colours up to 256, -1 above; BITSPIXEL 1, 4, 8 or 24
// by the colours; PLANES 1; LOGPIXELSX/Y 96. 0 for other indexes and bad contexts.
SHORT GetDeviceCaps(HDC dc, SHORT index);

// SaveDC saves the viewport origin, text alignment, colours, background mode, the clip
// rectangle and the selected objects; ids count up from 1. RestoreDC takes an id (that
// state, dropping the newer ones) or -n (the n-th newest); FALSE for an id not on the stack.
SHORT SaveDC(HDC dc);                // a positive id, or 0
BOOL RestoreDC(HDC dc, SHORT saved); // -1: the newest
// Clips the context's drawing to the rectangle (logical coordinates, right and bottom
// excluded) as well: NULLREGION when nothing is left to draw on, SIMPLEREGION otherwise, 0
// for a bad context. Only rectangles: the clip is the intersection of all those given.
#define NULLREGION 1
#define SIMPLEREGION 2
SHORT IntersectClipRect(HDC dc, SHORT left, SHORT top, SHORT right, SHORT bottom);
// MM_TEXT only: device = logical + viewport origin, in 16-bit arithmetic.
DWORD SetViewportOrg(HDC dc, SHORT x, SHORT y); // the old origin, x low, y high
DWORD GetViewportOrg(HDC dc);
BOOL LPtoDP(HDC dc, LPPOINT points, SHORT count);
BOOL DPtoLP(HDC dc, LPPOINT points, SHORT count);

#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TRANSPARENT 1
#define OPAQUE 2
#define CLR_INVALID 0xFFFFFFFFL
// Each setter returns the old value; a bad context gives 0 (CLR_INVALID for colours), and
// SetBkMode refuses a mode other than TRANSPARENT and OPAQUE with 0.
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
SHORT SetBkMode(HDC dc, SHORT mode);
SHORT GetBkMode(HDC dc);

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
HGDIOBJ GetStockObject(SHORT index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object); // stock objects and selected objects are refused
// Copies at most `size` bytes of the object's description (a BITMAP for a bitmap) and
// returns the count, 0 for a bad handle.
SHORT GetObject(HGDIOBJ object, SHORT size, LPVOID out);
HBRUSH CreateSolidBrush(COLORREF colour);

// The 3.1 TEXTMETRIC, 31 bytes unpadded on the platform (natural alignment here).
typedef struct tagTEXTMETRIC {
    SHORT tmHeight;
    SHORT tmAscent;
    SHORT tmDescent;
    SHORT tmInternalLeading;
    SHORT tmExternalLeading;
    SHORT tmAveCharWidth;
    SHORT tmMaxCharWidth;
    SHORT tmWeight;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    SHORT tmOverhang;
    SHORT tmDigitizedAspectX;
    SHORT tmDigitizedAspectY;
} TEXTMETRIC;
typedef TEXTMETRIC* LPTEXTMETRIC;
// Fonts, none with internal or external leading:
//   SYSTEM_FONT      bold (tmWeight 700) and proportional (tmPitchAndFamily 0x21): tmHeight
//                    16, tmAscent 13, tmDescent 3, tmAveCharWidth 8 (the mean advance of the
//                    printable ASCII characters), tmMaxCharWidth 15 (16 in code page 932:
//                    a double-byte character is two default glyphs wide); the dialog base
//                    units follow from it (8 x 16)
//   SYSTEM_FIXED_FONT, OEM_FIXED_FONT  fixed: 8 x 16, tmAscent 14
//   ANSI_VAR_FONT    proportional: tmHeight 13, tmAscent 11, tmAveCharWidth 6
//   ANSI_FIXED_FONT  fixed: 8 x 13, tmAscent 11
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics);
// Width (low word) and height (high word) in logical units of the selected font.
DWORD GetTextExtent(HDC dc, LPCSTR text, SHORT count);
BOOL TextOut(HDC dc, SHORT x, SHORT y, LPCSTR text, SHORT count);

#pragma pack(push, 2)
// The 14-byte Win16 BITMAP; bmBits is a 16:16 far pointer (0 for a display bitmap).
typedef struct tagBITMAP {
    SHORT bmType;
    SHORT bmWidth;
    SHORT bmHeight;
    SHORT bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    DWORD bmBits;
} BITMAP;
#pragma pack(pop)
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;
#define BI_RGB 0
#define DIB_RGB_COLORS 0

#define SRCCOPY 0x00CC0020L
#define PATCOPY 0x00F00021L
#define BLACKNESS 0x00000042L
#define WHITENESS 0x00FF0062L
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, SHORT cx, SHORT cy);
BOOL BitBlt(HDC dst, SHORT x, SHORT y, SHORT cx, SHORT cy, HDC src, SHORT xSrc, SHORT ySrc,
            DWORD rop);
BOOL PatBlt(HDC dc, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD rop);
// The lines set, 0 on error.
SHORT SetDIBitsToDevice(HDC dc, SHORT x, SHORT y, SHORT cx, SHORT cy, SHORT xSrc, SHORT ySrc,
                        UINT startScan, UINT lines, LPCVOID bits, const BITMAPINFO* info,
                        UINT usage);
// CLR_INVALID outside the context's clip.
COLORREF GetPixel(HDC dc, SHORT x, SHORT y);
// The colour set (the nearest the display shows), CLR_INVALID outside the clip.
COLORREF SetPixel(HDC dc, SHORT x, SHORT y, COLORREF colour);

#ifdef __cplusplus
} // extern "C"
#endif

#endif
