// qzwutil.h - every exported routine of QZWUTIL, with its ordinal.
//
// C linkage; argument orders are those of each routine and are not uniform (BCOPYQZW takes
// the source first, BSETQZW the destination first). 16-bit quantities are SHORT (signed),
// WORD/UINT (unsigned); far pointers are native pointers.
//
// The ordinal of each export is the trailing "// @N" of its declaration; the module
// definition file platform/qzwutil.def is the one source of the ordinals and a test checks
// that the two agree. The .def also gives the kinds of each export's arguments, and the
// build checks every declaration here against them.
#ifndef QZWUTIL_H
#define QZWUTIL_H

#include <win16/win16.h>

// Callbacks of the sort routines. `data` is the caller's far pointer, handed on unread.
// A negative compare result means the element at i belongs before the element at j; the
// swap exchanges the elements at i and j (and must leave the data as it is when i == j).
typedef SHORT (*SortCompareProc)(LPVOID data, SHORT i, SHORT j);
typedef void (*SortSwapProc)(LPVOID data, SHORT i, SHORT j);

// The failure value of the address results of the host routines: all 32 bits set.
#define QZW_ADDRESS_FAILURE ((DWORD)0xFFFFFFFFUL)

#ifdef __cplusplus
extern "C" {
#endif

// Load entry and exit procedure. The load entry is called by the platform's loader on the
// first load and is not exported by ordinal; it always reports success (1).
SHORT WINAPI LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine);
SHORT WINAPI _WEP(SHORT exitType); // @1

// Global settings file.
SHORT WINAPI GETGLOBALPATHQZW(LPSTR buffer, SHORT size); // @15
SHORT WINAPI GETGLOBALINISTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                   SHORT size);                                  // @87
SHORT WINAPI GETGLOBALINIINTQZW(LPCSTR section, LPCSTR key, SHORT defaultValue); // @86

// Per-user settings path.
SHORT WINAPI GETLOCALPATHQZW(LPSTR buffer, SHORT size); // @44

// Settings reads and writes, with their second names.
SHORT WINAPI GETINISTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                             SHORT size);                                  // @84
SHORT WINAPI GETINIINTQZW(LPCSTR section, LPCSTR key, SHORT defaultValue); // @85
SHORT WINAPI WRITEINISTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR value);  // @83
SHORT WINAPI WRITEINIINTQZW(LPCSTR section, LPCSTR key, SHORT value);      // @82
SHORT WINAPI GETPROFILESTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                 SHORT size, LPCSTR unused1,
                                 LPCSTR unused2); // @34
SHORT WINAPI GETPROFILEINTQZW(LPCSTR section, LPCSTR key, SHORT defaultValue, LPCSTR unused1,
                              LPCSTR unused2);                                          // @28
SHORT WINAPI WRITEPROFILESTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR value);           // @11
SHORT WINAPI WRITEPROFILEINTQZW(LPCSTR section, LPCSTR key, SHORT value);               // @23
SHORT WINAPI LWRITEPROFILEINTQZW(LPCSTR section, LPCSTR key, SHORT value, LONG unused); // @41

// Window rectangles.
SHORT WINAPI GETAPPWINDOWSIZEQZW(LPCSTR section, LPRECT rect);            // @22
SHORT WINAPI LGETWINDOWSIZEQZW(LPCSTR section, LPRECT rect, LONG unused); // @21
SHORT WINAPI WRITEAPPWINDOWSIZEQZW(LPCSTR section, RECT rect);            // @12
SHORT WINAPI LWRITEWINDOWSIZEQZW(LPCSTR section, RECT rect, LONG unused); // @32

// Paths lists.
SHORT WINAPI GETALLPATHSQZW(LPCSTR key, LPSTR buffer, SHORT size);                   // @71
SHORT WINAPI GETKEYSTRINGQZW(LPCSTR key, LPSTR buffer, SHORT size);                  // @35
SHORT WINAPI ADDPATHTOINIQZW(LPCSTR key, LPCSTR entry);                              // @72
SHORT WINAPI REMOVEPATHFROMINIQZW(LPCSTR key, LPCSTR entry);                         // @74
SHORT WINAPI SEARCHFORITEMINBUFFERQZW(LPSTR buffer, LPCSTR item, LPCSTR delimiters); // @73

// File location and opening, writable directories.
SHORT WINAPI GETFILELOCATIONQZW(LPCSTR fileName, LPCSTR key, LPSTR buffer, SHORT size); // @26
HFILE WINAPI OPENPROFILEQZW(LPCSTR fileName, UINT mode);                                // @25
HFILE WINAPI OPENSCRIPTQZW(LPCSTR fileName, UINT mode);                                 // @6
SHORT WINAPI GETFIRSTWRITEABLEPATHQZW(LPCSTR key, LPSTR buffer, SHORT size);            // @46
SHORT WINAPI GET1STWRTNETPATHQZW(LPCSTR key, LPSTR buffer, SHORT size);                 // @75

// Bounded copy and concatenation.
LPSTR WINAPI LSTRNCPYQZW(LPSTR destination, LPCSTR source, UINT count); // @18
LPSTR WINAPI LSTRNCATQZW(LPSTR destination, LPCSTR source, UINT count); // @40

// Character search, comparison and number parsing.
LPSTR WINAPI LSTRCHRQZW(LPCSTR string, WORD character);              // @37
LPSTR WINAPI LSTRRCHRQZW(LPCSTR string, WORD character);             // @7
LPSTR WINAPI LSTRSTRQZW(LPCSTR string, LPCSTR pattern);              // @80
SHORT WINAPI LSTRNCMPQZW(LPCSTR first, LPCSTR second, UINT count);   // @81
SHORT WINAPI LSTRNCMPIQZW(LPCSTR first, LPCSTR second, SHORT count); // @62
SHORT WINAPI STRINGTOINTQZW(LPSTR text, SHORT base);                 // @61

// Blanks, tokens and filter lists.
SHORT WINAPI LISSPACEQZW(SHORT code);                                              // @30
LPSTR WINAPI LFIRSTSPACEQZW(LPCSTR text);                                          // @24
LPSTR WINAPI LSKIPSPACEQZW(LPCSTR text);                                           // @5
LPSTR WINAPI LLASTSPACEQZW(LPCSTR text);                                           // @33
LPSTR WINAPI LSTRTOKQZW(LPSTR* position, LPCSTR delimiters);                       // @38
SHORT WINAPI LOADFILTERQZW(HINSTANCE instance, UINT id, LPSTR buffer, SHORT size); // @47

// Positional-argument formatter: the one variadic export.
SHORT CDECL _LWSPRINTFQZW(LPSTR output, LPCSTR format, ...); // @20

// Byte blocks and global memory.
UINT WINAPI BSETQZW(LPVOID destination, WORD fill, UINT count);       // @19
UINT WINAPI BCOPYQZW(LPCVOID source, LPVOID destination, UINT count); // @4
SHORT WINAPI BCOMPAREQZW(LPCVOID first, LPCVOID second, UINT count);  // @36
UINT WINAPI BZEROQZW(LPVOID destination, UINT count);                 // @52
LPVOID WINAPI GETGLOBALMEMORYQZW(DWORD size);                         // @13
HGLOBAL WINAPI FREEGLOBALMEMORYQZW(LPVOID block);                     // @29

// Buffered line reader and keyed-line search.
HGLOBAL WINAPI FILEOPENQZW(LPCSTR fileName, UINT style);            // @31
HGLOBAL WINAPI FILECLOSEQZW(HGLOBAL record);                        // @16
SHORT WINAPI FILEGETCQZW(HGLOBAL record);                           // @39
LPSTR WINAPI FILEGETSQZW(LPSTR buffer, SHORT size, HGLOBAL record); // @42
SHORT WINAPI SEARCHFORSTRINGBYKEYSQZW(LPCSTR firstKey, LPCSTR secondKey, LPCSTR fileName,
                                      LPCSTR delimiters, LPSTR result, SHORT size); // @43

// Callback sorting.
void WINAPI QSORT1QZW(LPVOID data, SHORT count, SortCompareProc compare,
                      SortSwapProc swap); // @2
void WINAPI QSORT2QZW(LPVOID data, SHORT first, SHORT last, SortCompareProc compare,
                      SortSwapProc swap); // @3
void WINAPI SHELLSORT1QZW(LPVOID data, SHORT count, SortCompareProc compare,
                          SortSwapProc swap); // @8
void WINAPI SHELLSORT2QZW(LPVOID data, SHORT first, SHORT last, SortCompareProc compare,
                          SortSwapProc swap); // @10

// Resource libraries.
HINSTANCE WINAPI GETRESOURCESQZW(LPCSTR fileName, HINSTANCE defaultInstance);         // @17
void WINAPI FREERESOURCESQZW(HINSTANCE defaultInstance, HINSTANCE library);           // @27
void WINAPI FREERESOURCESANDWINSOCKQZW(HINSTANCE defaultInstance, HINSTANCE library); // @63

// Popup centring.
SHORT WINAPI CENTERPOPUPQZW(HWND window, HWND reference, BOOL repaint); // @9

// About box and its dialog procedure. A line of the About text that begins with the byte
// 0xFF (which a dialog template would read as an ordinal) is shown without its leading
// 0xFF bytes; a text longer than 65,000 bytes is cut to them.
SHORT WINAPI ABOUTQZW(HWND parent, LPCSTR aboutText, HICON icon);               // @45
BOOL CALLBACK ABOUTDP(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam); // @14

// 3-D controls binding and forwarders.
SHORT WINAPI LOADCTL3DV2DLL(void);                                                        // @89
void WINAPI UNLOADCTL3DV2DLL(void);                                                       // @88
BOOL WINAPI CTL3D_SUBCLASSDLGEX(HWND dialog, DWORD flags);                                // @90
BOOL WINAPI CTL3D_COLORCHANGE(void);                                                      // @91
BOOL WINAPI CTL3D_SUBCLASSCTL(HWND control);                                              // @92
BOOL WINAPI CTL3D_AUTOSUBCLASS(HINSTANCE instance);                                       // @93
BOOL WINAPI CTL3D_REGISTER(HINSTANCE instance);                                           // @94
BOOL WINAPI CTL3D_UNREGISTER(HINSTANCE instance);                                         // @95
LONG WINAPI CTL3D_DLGFRAMEPAINT(HWND window, UINT message, WPARAM wParam, LPARAM lParam); // @96

// Sockets start-up.
SHORT WINAPI WINSOCKSTARTUP(void); // @51

// Host and address lookups. The host entry is the sockets library's record, valid until its
// next call; a failed WRHOSTENT gives a pointer with all 32 bits set.
LPVOID WINAPI WRHOSTENT(HGLOBAL hostName, FARPROC blockingHook, DWORD* address); // @64
DWORD WINAPI WRHOST(HGLOBAL hostName, FARPROC blockingHook);                     // @49
LPSTR WINAPI WRADDR(DWORD address, FARPROC blockingHook);                        // @48
DWORD WINAPI GETMYIPADDR(void);                                                  // @50

#ifdef __cplusplus
} // extern "C"
#endif

#endif
