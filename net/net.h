// net.h - internal interface of the host-name services: the sockets table over winsock.dll
// and the resolver shared by WRHOSTENT and WRHOST. The shared state is in
// platform/shared_data.h.
#ifndef QZW_NET_NET_H
#define QZW_NET_NET_H

#include "platform/shared_data.h"

#include <win16/win16.h>
#include <win16/winsock.h>

#include <cstdint>

// --- Sockets library binding (winsock.dll) ------------------------------------------------
//
// The table block: a reserved word, then the ten entries in slot order. On the 16-bit
// platform that is 42 bytes; here the slots are native pointers, so the block is sized by
// this struct, packed so that the slots follow the reserved word directly.
#pragma pack(push, 1)
struct SocketsTableLayout {
    WORD reserved;                                    // zero from allocation; never used
    LPFN_WSASTARTUP WSAStartup;                       // slot 1, ordinal 115
    LPFN_WSACLEANUP WSACleanup;                       // slot 2, ordinal 116
    LPFN_WSASETBLOCKINGHOOK WSASetBlockingHook;       // slot 3, ordinal 109
    LPFN_WSAUNHOOKBLOCKINGHOOK WSAUnhookBlockingHook; // slot 4, ordinal 110
    LPFN_WSAGETLASTERROR WSAGetLastError;             // slot 5, ordinal 111
    LPFN_WSASETLASTERROR WSASetLastError;             // slot 6, ordinal 112
    LPFN_GETHOSTBYADDR gethostbyaddr;                 // slot 7, ordinal 51
    LPFN_GETHOSTBYNAME gethostbyname;                 // slot 8, ordinal 52
    LPFN_GETHOSTNAME gethostname;                     // slot 9, ordinal 57
    LPFN_INET_ADDR inet_addr;                         // slot 10, ordinal 10
};
#pragma pack(pop)

// Makes g_Shared.SocketsTable usable for one operation. 1 = usable: the caller makes its
// calls through Sockets() and must call FreeSocketsTable on every path out. 0 = the
// sockets library is not available (winsock.dll not found, no memory for the block, the
// library does not load or lacks one of the ten ordinals); nothing more is held than
// before, and FreeSocketsTable must not be called.
//
// "winsock.dll" is looked for at every call. A table that is already loaded (an operation
// of another task that is blocked in a lookup holds it) is reused as it is, and the
// operation is counted in g_Shared.SocketsTableUsers.
WORD LoadSocketsTable();
// Ends one operation's use of the table; the last operation in progress releases the block
// and winsock.dll. Nothing when nothing is loaded.
void FreeSocketsTable();

// The loaded table; only between a LoadSocketsTable that returned 1 and its FreeSocketsTable.
inline const SocketsTableLayout* Sockets() {
    return (const SocketsTableLayout*)g_Shared.SocketsTable;
}

// --- Host and address lookups -------------------------------------------------------------

// ResolveHostEntry's failure value: a far pointer with all 32 bits set, the value the
// suite's programs test a failed WRHOSTENT for.
inline LPHOSTENT const kHostEntryFailure = (LPHOSTENT)(std::uintptr_t)0xFFFFFFFFUL;

// Sizes of the local host name buffer of GETMYIPADDR and of an IPv4 address.
enum : SHORT {
    kLocalHostNameSize = 128,
    kIPv4AddressLength = 4,
};

// The host entry of the name or dotted address in the caller's block (a movable global
// block holding a NUL-terminated text). A dotted address is stored through address and
// gives nullptr, with no lookup. A name that is found gives its host entry, and the block
// is resized to hold the official name, which is copied into it. kHostEntryFailure on
// failure, with the calling task's sockets error code set to WSAHOST_NOT_FOUND or
// WSAEINTR - unless the sockets library is not available, when no code is set. The hook,
// when given, is the calling task's blocking hook for the length of the lookup.
LPHOSTENT ResolveHostEntry(HGLOBAL hostName, FARPROC blockingHook, DWORD* address);

// The first address of a host entry (4 bytes in network order, as they are in memory), or
// INADDR_NONE for an entry without addresses.
DWORD FirstHostAddress(const HOSTENT* entry);

#endif
