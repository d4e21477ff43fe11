// netclient.cpp - the binding of the network operating system's client library,
// vrcalls.dll, which the per-user path resolver asks for the login name and the servers.
//
// The table is held only for one resolution: loaded when a location template names a
// macro and released before the resolver returns. Nothing of it is set up at start-up.
#include "platform/late_bound.h"
#include "platform/shared_data.h"
#include "settings/settings.h"

#include <cstddef>

namespace {

// Fetched in slot order.
const LateBoundEntry kNetClientEntries[] = {
    {377, 1}, // NetClientInit
    {9, 2},   // NetGetDefaultConnection
    {7, 3},   // NetGetServerName
    {6, 4},   // NetGetConnectionInfo
    {5, 5},   // NetGetConnectionList
    {1, 6},   // NetGetMaxConnections
};
const WORD kNetClientSlots = sizeof kNetClientEntries / sizeof kNetClientEntries[0];

const LateBoundLibrary kNetClientLibrary = {
    "vrcalls.dll",
    GMEM_MOVEABLE | GMEM_ZEROINIT,
    kNetClientSlots,
    kNetClientEntries,
};

static_assert(sizeof(NetClientTableLayout) == LateBoundTableSize(kNetClientSlots),
              "the table struct is the loader's block: a reserved word and six slots");
static_assert(offsetof(NetClientTableLayout, NetClientInit) == kLateBoundReservedSize);

const LateBoundBinding kNetClientBinding = {
    &g_Shared.NetClientTableHandle,
    &g_Shared.NetClientTable,
    &g_Shared.NetClientLibrary,
};

} // namespace

WORD LoadNetClientTable() {
    return LoadLateBoundTable(kNetClientLibrary, kNetClientBinding);
}

void FreeNetClientTable() {
    ReleaseLateBoundTable(kNetClientBinding);
}
