// sockets_table.cpp - the binding of the Windows Sockets library, winsock.dll, through which
// the host-name services make every sockets call.
//
// The table belongs to the operations in progress: the first one loads it, the last one to
// end releases it. An operation that runs alone therefore loads winsock.dll at its start and
// lets it go on every path out. A lookup blocks inside the sockets library, whose blocking
// hook lets other tasks run; an operation that one of them starts meanwhile finds the table
// loaded and uses it, and the count keeps its end from pulling the table and the library
// from under the blocked lookup.
#include "net/net.h"
#include "platform/late_bound.h"
#include "platform/shared_data.h"

#include <cstddef>

namespace {

// The fetch order; each entry names the slot it fills.
const LateBoundEntry kSocketsEntries[] = {
    {WSORD_WSAStartup, 1},         {WSORD_inet_addr, 10},
    {WSORD_WSASetLastError, 6},    {WSORD_gethostbyaddr, 7},
    {WSORD_gethostbyname, 8},      {WSORD_gethostname, 9},
    {WSORD_WSASetBlockingHook, 3}, {WSORD_WSAUnhookBlockingHook, 4},
    {WSORD_WSAGetLastError, 5},    {WSORD_WSACleanup, 2},
};
const WORD kSocketsSlots = sizeof kSocketsEntries / sizeof kSocketsEntries[0];

const LateBoundLibrary kSocketsLibrary = {
    "winsock.dll",
    GMEM_MOVEABLE | GMEM_ZEROINIT,
    kSocketsSlots,
    kSocketsEntries,
};

static_assert(sizeof(SocketsTableLayout) == LateBoundTableSize(kSocketsSlots),
              "the table struct is the loader's block: a reserved word and ten slots");
static_assert(offsetof(SocketsTableLayout, WSAStartup) == kLateBoundReservedSize);
static_assert(offsetof(SocketsTableLayout, inet_addr) ==
              kLateBoundReservedSize + 9 * sizeof(FARPROC));

const LateBoundBinding kSocketsBinding = {
    &g_Shared.SocketsTableHandle,
    &g_Shared.SocketsTable,
    &g_Shared.SocketsLibrary,
};

} // namespace

WORD LoadSocketsTable() {
    // The file is looked for also when the table is loaded: an operation that cannot find
    // winsock.dll from its own task's context does not use it.
    if (!LateBoundFileExists(kSocketsLibrary.fileName)) return 0;
    if (g_Shared.SocketsTableHandle != 0 && g_Shared.SocketsLibrary != 0) {
        // Nothing is fetched again and no further library reference is taken.
        ++g_Shared.SocketsTableUsers;
        return 1;
    }
    if (BindLateBoundTable(kSocketsLibrary, kSocketsBinding) == 0) return 0;
    g_Shared.SocketsTableUsers = 1;
    return 1;
}

void FreeSocketsTable() {
    if (g_Shared.SocketsTableHandle == 0) return;
    if (g_Shared.SocketsTableUsers > 1) {
        --g_Shared.SocketsTableUsers;
        return;
    }
    g_Shared.SocketsTableUsers = 0;
    ReleaseLateBoundTable(kSocketsBinding);
}
