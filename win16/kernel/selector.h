// selector.h - win16's selector table, internal to the platform.
//
// The table has 8192 entries, as a descriptor table does. Entry i is selector (i << 3) | 7:
// table bit and ring 3 set, so the values look like the LDT selectors a Windows 3.1 program
// sees, and a moveable block's handle (selector - 1) is never mistaken for a selector.
// Entries 0-3 are never handed out, so every selector and handle is >= 32.
//
// Entries below kFirstTileIndex belong to global blocks and module instances and are reused
// first-in-first-out once freed, so a stale handle is unlikely to name a new owner at once.
// Entries from kFirstTileIndex on are 64 KiB tiles that MapLS hands out for other memory;
// when they are all in use the least recently used one is taken over.
//
// Not thread-safe: platform calls run on the task that is running, one at a time.
#ifndef WIN16_KERNEL_SELECTOR_H
#define WIN16_KERNEL_SELECTOR_H

#include <win16/win16.h>

namespace win16 {

// The native address a 16:16 value stands for and the bytes from there to the selector's
// limit; {nullptr, 0} when it names no selector or lies past the limit. Readers of far
// pointers (wvsprintf's %s) stop at the limit, as a segment would.
struct SegmentSpan {
    BYTE* base;
    DWORD bytes;
};
SegmentSpan ResolveSegPtr(DWORD segptr);

enum class SelectorKind : BYTE { Free, GlobalBlock, Tile, Module };

struct SelectorEntry {
    BYTE* base;
    DWORD limit; // bytes addressable from base; offsets at or past it are refused
    SelectorKind kind;
    DWORD owner; // global block: arena slot; module: registry key; tile: 0
};

constexpr unsigned kSelectorCount = 8192;
constexpr unsigned kFirstUsableIndex = 4;
constexpr unsigned kFirstTileIndex = 6144;
constexpr DWORD kTileBytes = 0x10000;
// Tiles start every 32 KiB and reach 64 KiB, so an address lies in the first half of its
// tile and at least 32 KiB can be read through it: a host string that crosses a 64 KiB
// boundary is not cut short by the tile's limit.
constexpr unsigned kTileShift = 15;

constexpr WORD SelectorFromIndex(unsigned index) {
    return WORD((index << 3) | 7);
}

// The entry a selector names, or nullptr for a value with the wrong table/ring bits, one
// outside the table or a free entry.
const SelectorEntry* LookupSelector(WORD selector);

// Takes a free entry below the tile range for a global block or a module; 0 when none is
// left. A moveable block's handle is the result minus 1.
WORD AllocSelector(SelectorKind kind, BYTE* base, DWORD limit, DWORD owner);
// Moves or resizes a selector in place, as a block's growth does.
void SetSelectorLimit(WORD selector, BYTE* base, DWORD limit);
void FreeSelector(WORD selector);

// Number of tile selectors in use (for tests of recycling).
unsigned TileSelectorsInUse();

// Provided by global memory: the selector of the live block whose bytes hold p, and p's
// offset in it, when that offset fits 16 bits; false for any other address, which then
// travels through a tile.
bool FindGlobalBlockSelector(const void* p, WORD* selector, WORD* offset);

} // namespace win16

#endif
