// global_memory.cpp - platform global memory handed out as a locked far pointer.
//
// The caller never sees the handle: it is found again from the pointer's selector, which
// for a global block is the block's own selector whatever the offset.
#include <qzwutil.h>

namespace {

const UINT kGlobalMemoryFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

} // namespace

extern "C" {

// GETGLOBALMEMORYQZW (QZWUTIL.13): a zero-filled moveable block of size bytes, locked once.
// Returns null when the block cannot be allocated or locked; a block whose lock fails is
// freed again, so nothing is left behind that the caller could never free.
LPVOID WINAPI GETGLOBALMEMORYQZW(DWORD size) {
    HGLOBAL block = GlobalAlloc(kGlobalMemoryFlags, size);
    if (block == 0) return nullptr;
    LPVOID p = GlobalLock(block);
    if (p == nullptr) GlobalFree(block);
    return p;
}

// FREEGLOBALMEMORYQZW (QZWUTIL.29): undoes the one lock and frees the block. Returns 0 when
// the block was freed or the pointer was null, else the handle that GlobalFree refused.
HGLOBAL WINAPI FREEGLOBALMEMORYQZW(LPVOID block) {
    if (block == nullptr) return 0;
    HGLOBAL handle = LOWORD(GlobalHandle(SELECTOROF(block)));
    GlobalUnlock(handle);
    return GlobalFree(handle);
}

} // extern "C"
