// winsock.h - this project's own declarations of the Windows Sockets 1.1 library (WINSOCK)
// as a 16-bit program sees it: the types, constants and the entry points it reaches through
// GetProcAddress by ordinal.
//
// The module is win16's built-in "WINSOCK", loaded through a module file (WINSOCK.DLL) on
// the emulated disk. Far pointers are native pointers; "int" is 16 bits (SHORT). Nothing
// here is a host declaration: do not include it next to the host's socket headers.
#ifndef WIN16_WINSOCK_H
#define WIN16_WINSOCK_H

#include <win16/win16.h>

// ---------------------------------------------------------------------------------------
// Codes
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEINPROGRESS 10036
#define WSAEAFNOSUPPORT 10047
#define WSAENETDOWN 10050
#define WSAEPROCLIM 10067
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004
#define WSANO_ADDRESS WSANO_DATA

#define SOCKET_ERROR (-1)
#define INADDR_NONE ((DWORD)0xFFFFFFFF)
#define INADDR_ANY ((DWORD)0x00000000)
#define AF_INET 2

// ---------------------------------------------------------------------------------------
// WSAStartup's answer. The version words hold the major number in the low byte (1.1 is
// 0x0101). The strings are NUL-terminated within their arrays.
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct tagWSADATA {
    WORD wVersion;     // the version the caller is to use: min(request, wHighVersion)
    WORD wHighVersion; // the highest version this library supports
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    WORD iMaxSockets;
    WORD iMaxUdpDg;
    LPSTR lpVendorInfo;
} WSADATA;
typedef WSADATA* LPWSADATA;

// A host entry. Returned entries live in the calling task's storage inside the library and
// stay valid until that task's next sockets call; callers never change or free them.
// h_addr_list entries point to h_length (4) bytes in network order; both lists end in NULL.
typedef struct tagHOSTENT {
    LPSTR h_name;
    LPSTR* h_aliases;
    SHORT h_addrtype; // AF_INET
    SHORT h_length;   // 4
    LPSTR* h_addr_list;
} HOSTENT;
typedef HOSTENT* LPHOSTENT;

// An IPv4 address as the library passes it by value (inet_ntoa): network order in memory.
typedef struct tagIN_ADDR {
    DWORD s_addr;
} IN_ADDR;

// A blocking hook: an exported BOOL FAR PASCAL procedure without arguments. It returns TRUE
// when it found (and dispatched) a message, FALSE when there was nothing to do.
typedef BOOL (*WSABLOCKINGHOOK)(void);

// ---------------------------------------------------------------------------------------
// Ordinals and the entry points' types (GetProcAddress(lib, MAKEINTRESOURCE(ordinal)))
#define WSORD_inet_addr 10
#define WSORD_inet_ntoa 11
#define WSORD_gethostbyaddr 51
#define WSORD_gethostbyname 52
#define WSORD_gethostname 57
#define WSORD_WSASetBlockingHook 109
#define WSORD_WSAUnhookBlockingHook 110
#define WSORD_WSAGetLastError 111
#define WSORD_WSASetLastError 112
#define WSORD_WSACancelBlockingCall 113
#define WSORD_WSAIsBlocking 114
#define WSORD_WSAStartup 115
#define WSORD_WSACleanup 116

extern "C" {

// "a.b.c.d", "a.b.c" (last part 16 bits), "a.b" (24 bits) or "a"; parts decimal, octal
// (leading 0) or hex (0x). Network order. INADDR_NONE for a malformed string, a part too
// large for its place, an empty or blank string, and "255.255.255.255" itself.
typedef DWORD (*LPFN_INET_ADDR)(LPCSTR cp);
// "a.b.c.d" in the calling task's storage (valid until its next call), or NULL.
typedef LPSTR (*LPFN_INET_NTOA)(IN_ADDR in);
// addr points to len bytes in network order; type AF_INET with len 4. NULL on failure.
typedef HOSTENT* (*LPFN_GETHOSTBYADDR)(LPCSTR addr, SHORT len, SHORT type);
typedef HOSTENT* (*LPFN_GETHOSTBYNAME)(LPCSTR name);
// 0 with a NUL-terminated name; SOCKET_ERROR and WSAEFAULT when it does not fit in len.
typedef SHORT (*LPFN_GETHOSTNAME)(LPSTR name, SHORT len);
// Installs the task's hook (a WSABLOCKINGHOOK) and returns the previous one, the default
// hook's address when none was set; NULL on failure.
typedef FARPROC (*LPFN_WSASETBLOCKINGHOOK)(FARPROC hook);
// Restores the default hook (not an earlier custom one). 0 or SOCKET_ERROR.
typedef SHORT (*LPFN_WSAUNHOOKBLOCKINGHOOK)(void);
typedef SHORT (*LPFN_WSAGETLASTERROR)(void);
typedef void (*LPFN_WSASETLASTERROR)(SHORT error);
// From within a blocking hook: ends the task's blocking call with WSAEINTR. 0 or
// SOCKET_ERROR (WSAEINVAL when nothing blocks).
typedef SHORT (*LPFN_WSACANCELBLOCKINGCALL)(void);
// TRUE while the calling task is inside a blocking call.
typedef BOOL (*LPFN_WSAISBLOCKING)(void);
// Returns the error itself: 0, WSASYSNOTREADY, WSAVERNOTSUPPORTED, WSAEINPROGRESS,
// WSAEPROCLIM (or WSAEFAULT for a NULL data pointer).
typedef SHORT (*LPFN_WSASTARTUP)(WORD version, WSADATA* data);
// One per successful WSAStartup of the task; only the last releases the task's state.
// 0 or SOCKET_ERROR (WSANOTINITIALISED, WSAEINPROGRESS).
typedef SHORT (*LPFN_WSACLEANUP)(void);

} // extern "C"

#endif
