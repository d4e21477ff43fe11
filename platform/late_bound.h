// late_bound.h - tables of entry points of a platform library that the suite may or may not
// have installed (the network client, the 3-D controls, the sockets library), bound at run
// time by ordinal instead of being linked.
//
// A table is one global block: a reserved word (and any words of its owner's after it, the
// table's header), then one far procedure pointer per slot.
// Its owner keeps three items in the shared data, the block's handle, its locked address
// and the library's instance handle, and passes them here by address; they are set and
// cleared together, so that "handle and library non-zero" means "loaded".
#ifndef QZW_PLATFORM_LATE_BOUND_H
#define QZW_PLATFORM_LATE_BOUND_H

#include <win16/win16.h>

#include <cstddef>

// The reserved word that starts every table, then the slots. On the 16-bit platform a slot
// is a 4-byte far pointer; here it is a native procedure pointer.
const DWORD kLateBoundReservedSize = sizeof(WORD);
constexpr DWORD LateBoundTableSize(WORD slotCount, DWORD headerSize = kLateBoundReservedSize) {
    return headerSize + (DWORD)slotCount * sizeof(FARPROC);
}

// One entry to fetch: the library's ordinal and the 1-based slot it is stored in.
struct LateBoundEntry {
    WORD ordinal;
    WORD slot;
};

// What a table is made of. The entries are fetched in the order given (the fetch order,
// which need not be the slot order); every slot from 1 to slotCount must be named once.
struct LateBoundLibrary {
    LPCSTR fileName; // found by the OpenFile search order, e.g. "vrcalls.dll"
    UINT blockFlags; // GlobalAlloc flags of the table block
    WORD slotCount;
    const LateBoundEntry* entries; // slotCount entries, in fetch order
    // Bytes before the first slot: the reserved word, and the owner's own words after it
    // (zero from allocation; the loader does not touch them).
    DWORD headerSize = kLateBoundReservedSize;
};

// Where the owner keeps its table in the shared data.
struct LateBoundBinding {
    HGLOBAL* handle;
    LPVOID* table;
    HINSTANCE* library;
};

// OpenFile OF_EXIST on the library's file name: TRUE when it can be found from the calling
// task's context.
BOOL LateBoundFileExists(LPCSTR fileName);

// The whole load of a per-operation table: the file test (made first, at every call, also
// when the table is loaded), then the loaded table reused as it is, else BindLateBoundTable.
// 1 = the table is loaded; 0 = not available, with nothing held that was not held before.
WORD LoadLateBoundTable(const LateBoundLibrary& library, const LateBoundBinding& binding);

// Allocates and locks the block, loads the library (a LoadLibrary result below 32 is a
// failure) and fetches every entry by ordinal in fetch order. At the first failure -
// allocation, lock, load, or an entry the library lacks - everything taken so far is
// released, the three items are left 0 and 0 is returned. 1 = bound.
WORD BindLateBoundTable(const LateBoundLibrary& library, const LateBoundBinding& binding);

// Unlocks and frees the block and frees the library, clearing the three items. Nothing
// when the handle is 0, so releasing twice is harmless.
void ReleaseLateBoundTable(const LateBoundBinding& binding);

// The procedure in a 1-based slot of a locked table whose header has headerSize bytes. The
// slots follow 16-bit words and are not aligned, so they are read and written by copying.
FARPROC LateBoundSlot(LPCVOID table, WORD slot, DWORD headerSize = kLateBoundReservedSize);

#endif
