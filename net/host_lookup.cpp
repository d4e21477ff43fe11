// host_lookup.cpp - host names and addresses through the sockets table: a name or dotted
// address to a host entry or an address, an address to the official name, and the first
// address of the local host.
//
// Every call loads the table at its start and releases it on every path out. The entries
// and names handed back live in the sockets library's storage for the calling task; they
// stay valid while the caller holds winsock.dll itself, until its next sockets call.
#include "net/net.h"

#include <qzwutil.h>

#include <cstring>

namespace {

// The end of a failed resolution with the sockets library available: the caller learns
// only "not found" or "interrupted", whatever the library's own code was.
LPHOSTENT FailResolution(SHORT error) {
    Sockets()->WSASetLastError(error);
    FreeSocketsTable();
    return kHostEntryFailure;
}

} // namespace

DWORD FirstHostAddress(const HOSTENT* entry) {
    if (entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) return INADDR_NONE;
    DWORD address;
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    return address;
}

LPHOSTENT ResolveHostEntry(HGLOBAL hostName, FARPROC blockingHook, DWORD* address) {
    if (LoadSocketsTable() == 0) return kHostEntryFailure; // no code can be set

    // The block's text is handed to the sockets library, which reads up to its NUL: a block
    // that cannot be locked, or holds no NUL within its size, names no host.
    LPSTR text = (LPSTR)GlobalLock(hostName);
    if (text == nullptr) return FailResolution(WSAHOST_NOT_FOUND);
    if (std::memchr(text, '\0', GlobalSize(hostName)) == nullptr) {
        GlobalUnlock(hostName);
        return FailResolution(WSAHOST_NOT_FOUND);
    }

    // A dotted address needs no lookup. "255.255.255.255" gives INADDR_NONE and is looked
    // up as a name.
    DWORD dotted = Sockets()->inet_addr(text);
    if (dotted != INADDR_NONE) {
        if (address != nullptr) *address = dotted;
        GlobalUnlock(hostName);
        FreeSocketsTable();
        return nullptr;
    }

    if (blockingHook != nullptr && Sockets()->WSASetBlockingHook(blockingHook) == nullptr) {
        GlobalUnlock(hostName);
        return FailResolution(WSAHOST_NOT_FOUND);
    }

    // Blocks; the hook (the caller's or the library's default) lets other tasks run, and
    // they may enter this library meanwhile.
    LPHOSTENT entry = Sockets()->gethostbyname(text);
    if (entry == nullptr) {
        GlobalUnlock(hostName);
        SHORT error = Sockets()->WSAGetLastError();
        // Also without a hook of the caller's: this puts the library's default hook back.
        Sockets()->WSAUnhookBlockingHook();
        return FailResolution(error == WSAEINTR ? WSAEINTR : WSAHOST_NOT_FOUND);
    }

    // The block takes the official name. The resize keeps the locked address (a selector
    // stays valid across GlobalReAlloc); when it fails the block keeps the caller's text.
    std::size_t length = std::strlen(entry->h_name);
    if (GlobalReAlloc(hostName, (DWORD)length + 1, GMEM_MOVEABLE) != 0)
        std::memcpy(text, entry->h_name, length + 1);
    GlobalUnlock(hostName);

    if (blockingHook != nullptr && Sockets()->WSAUnhookBlockingHook() == SOCKET_ERROR)
        return FailResolution(WSAHOST_NOT_FOUND); // the block keeps the official name

    FreeSocketsTable();
    return entry;
}

extern "C" {

// WRHOSTENT (QZWUTIL.64): the host entry of the name or dotted address in the block
// hostName, looked up with blockingHook (null: the library's own) as the calling task's
// hook. A dotted address gives null and is stored through address. A pointer with all 32
// bits set on failure, with the sockets error code WSAHOST_NOT_FOUND or WSAEINTR set
// (none when the sockets library is not available).
LPVOID WINAPI WRHOSTENT(HGLOBAL hostName, FARPROC blockingHook, DWORD* address) {
    return ResolveHostEntry(hostName, blockingHook, address);
}

// WRHOST (QZWUTIL.49): the address of the name or dotted address in the block hostName,
// resolved as WRHOSTENT does. All 32 bits set on failure, with the same error codes.
DWORD WINAPI WRHOST(HGLOBAL hostName, FARPROC blockingHook) {
    DWORD dotted = QZW_ADDRESS_FAILURE;
    LPHOSTENT entry = ResolveHostEntry(hostName, blockingHook, &dotted);
    if (entry == kHostEntryFailure) return QZW_ADDRESS_FAILURE;
    if (entry == nullptr) return dotted;
    return FirstHostAddress(entry); // read after the table is released
}

// WRADDR (QZWUTIL.48): the official name of the host with the address (network order),
// looked up with blockingHook (null: the library's own). Null on failure; no error code is
// set here, the sockets library's own stands.
LPSTR WINAPI WRADDR(DWORD address, FARPROC blockingHook) {
    if (LoadSocketsTable() == 0) return nullptr;
    if (blockingHook != nullptr && Sockets()->WSASetBlockingHook(blockingHook) == nullptr) {
        FreeSocketsTable();
        return nullptr;
    }
    LPHOSTENT entry =
        Sockets()->gethostbyaddr((LPCSTR)&address, kIPv4AddressLength, (SHORT)AF_INET);
    if (blockingHook != nullptr && Sockets()->WSAUnhookBlockingHook() == SOCKET_ERROR) {
        FreeSocketsTable();
        return nullptr;
    }
    FreeSocketsTable();
    return entry != nullptr ? entry->h_name : nullptr;
}

// GETMYIPADDR (QZWUTIL.50): the first address of the local host, found by its name. All 32
// bits set on failure, also when the name does not fit in 128 bytes. No hook is installed
// and no error code is set here.
DWORD WINAPI GETMYIPADDR(void) {
    if (LoadSocketsTable() == 0) return QZW_ADDRESS_FAILURE;
    char name[kLocalHostNameSize];
    // A library that reports success must have put the NUL within the buffer; the name is
    // not looked up when it did not.
    if (Sockets()->gethostname(name, sizeof name) != 0 ||
        std::memchr(name, '\0', sizeof name) == nullptr) {
        FreeSocketsTable();
        return QZW_ADDRESS_FAILURE;
    }
    LPHOSTENT entry = Sockets()->gethostbyname(name);
    FreeSocketsTable();
    if (entry == nullptr) return QZW_ADDRESS_FAILURE;
    return FirstHostAddress(entry); // read after the table is released
}

} // extern "C"
