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

#include <cstdarg>
#include <cstddef>
#include <cstdint>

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
typedef SHORT HFILE;

// The platform's rectangle: four signed 16-bit fields, left, top, right, bottom.
typedef struct tagRECT {
    SHORT left;
    SHORT top;
    SHORT right;
    SHORT bottom;
} RECT;
typedef RECT* LPRECT;

// A far procedure address; callers cast it to the procedure's real type.
typedef void (*FARPROC)(void);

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

extern "C" {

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

// ---------------------------------------------------------------------------------------
// System metrics (USER)
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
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

} // extern "C"

#endif
