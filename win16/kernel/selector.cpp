// selector.cpp - the selector table: MapLS/MapSL and the selectors of global blocks, module
// instances and address tiles.
//
// A far pointer here is only a name for a native address. Memory of a global block travels
// as the block's own selector, so GlobalHandle(SELECTOROF(p)) finds the block as it would
// on the platform; any other address (stack, host heap, static data) travels through a
// tile selector: tiles start at every 32 KiB boundary and reach 64 KiB, and an address takes
// the tile that starts at the boundary just below it (offset below 0x8000). Tile selectors are
// found by region in a hash map and recycled least recently used: a far pointer kept across more
// than 2048 other regions' mappings may come back naming different memory, which no caller of the
// platform does.
#include "kernel/selector.h"

#include <cstdint>
#include <unordered_map>

namespace win16 {
namespace {

constexpr unsigned kGeneralCount = kFirstTileIndex - kFirstUsableIndex;
constexpr unsigned kLruSentinel = 0; // entry 0 is never a selector

struct SelectorTable {
    SelectorEntry entries[kSelectorCount] = {};

    // Free entries below the tile range, oldest first.
    WORD free_ring[kGeneralCount] = {};
    unsigned free_head = 0;
    unsigned free_count = 0;

    // Tiles in use form a circular list through the sentinel: next of the sentinel is the
    // most recently used, prev the least.
    WORD lru_prev[kSelectorCount] = {};
    WORD lru_next[kSelectorCount] = {};
    unsigned fresh_tile = kFirstTileIndex; // tiles never used yet start here
    unsigned tiles_in_use = 0;
    std::unordered_map<uintptr_t, WORD>* tile_of_region = nullptr;
    uintptr_t last_region = 0; // one-entry cache in front of the map
    WORD last_tile = 0;
};

// In static storage, which starts zero: a process touches only the pages of the entries it
// uses (the table is a quarter of a megabyte, mostly tiles a short run never maps).
constinit SelectorTable g_table{};

SelectorTable& Table() {
    static SelectorTable* table = [] {
        SelectorTable* t = &g_table;
        for (unsigned i = 0; i < kGeneralCount; ++i)
            t->free_ring[i] = WORD(kFirstUsableIndex + i);
        t->free_count = kGeneralCount;
        t->lru_prev[kLruSentinel] = t->lru_next[kLruSentinel] = kLruSentinel;
        t->tile_of_region = new std::unordered_map<uintptr_t, WORD>;
        t->tile_of_region->reserve(2 * (kSelectorCount - kFirstTileIndex));
        return t;
    }();
    return *table;
}

bool IndexOf(WORD selector, unsigned* index) {
    if ((selector & 7) != 7) return false;
    *index = selector >> 3;
    return *index >= kFirstUsableIndex; // 13 bits: always inside the table
}

void LruUnlink(SelectorTable& t, unsigned i) {
    t.lru_next[t.lru_prev[i]] = t.lru_next[i];
    t.lru_prev[t.lru_next[i]] = t.lru_prev[i];
}

void LruPushFront(SelectorTable& t, unsigned i) {
    unsigned first = t.lru_next[kLruSentinel];
    t.lru_prev[i] = kLruSentinel;
    t.lru_next[i] = WORD(first);
    t.lru_prev[first] = WORD(i);
    t.lru_next[kLruSentinel] = WORD(i);
}

void TouchTile(SelectorTable& t, unsigned i) {
    if (t.lru_next[kLruSentinel] == i) return;
    LruUnlink(t, i);
    LruPushFront(t, i);
}

WORD TileFor(uintptr_t region) {
    SelectorTable& t = Table();
    if (t.last_tile != 0 && t.last_region == region) {
        TouchTile(t, t.last_tile);
        return t.last_tile;
    }
    unsigned index;
    auto found = t.tile_of_region->find(region);
    if (found != t.tile_of_region->end()) {
        index = found->second;
        TouchTile(t, index);
    } else {
        if (t.fresh_tile < kSelectorCount) {
            index = t.fresh_tile++;
            ++t.tiles_in_use;
        } else {
            index = t.lru_prev[kLruSentinel];
            LruUnlink(t, index);
            t.tile_of_region->erase(
                uintptr_t(reinterpret_cast<uintptr_t>(t.entries[index].base) >> kTileShift));
        }
        SelectorEntry& e = t.entries[index];
        e.base = reinterpret_cast<BYTE*>(region << kTileShift);
        e.limit = kTileBytes;
        e.kind = SelectorKind::Tile;
        e.owner = 0;
        t.tile_of_region->emplace(region, WORD(index));
        LruPushFront(t, index);
    }
    t.last_region = region;
    t.last_tile = WORD(index);
    return WORD(index);
}

} // namespace

const SelectorEntry* LookupSelector(WORD selector) {
    unsigned index;
    if (!IndexOf(selector, &index)) return nullptr;
    const SelectorEntry& e = Table().entries[index];
    return e.kind == SelectorKind::Free ? nullptr : &e;
}

WORD AllocSelector(SelectorKind kind, BYTE* base, DWORD limit, DWORD owner) {
    SelectorTable& t = Table();
    if (t.free_count == 0 || kind == SelectorKind::Free || kind == SelectorKind::Tile) return 0;
    unsigned index = t.free_ring[t.free_head];
    t.free_head = (t.free_head + 1) % kGeneralCount;
    --t.free_count;
    t.entries[index] = SelectorEntry{base, limit, kind, owner};
    return SelectorFromIndex(index);
}

void SetSelectorLimit(WORD selector, BYTE* base, DWORD limit) {
    unsigned index;
    if (!IndexOf(selector, &index) || index >= kFirstTileIndex) return;
    SelectorEntry& e = Table().entries[index];
    if (e.kind == SelectorKind::Free) return;
    e.base = base;
    e.limit = limit;
}

void FreeSelector(WORD selector) {
    unsigned index;
    if (!IndexOf(selector, &index) || index >= kFirstTileIndex) return;
    SelectorTable& t = Table();
    SelectorEntry& e = t.entries[index];
    if (e.kind == SelectorKind::Free) return;
    e = SelectorEntry{nullptr, 0, SelectorKind::Free, 0};
    t.free_ring[(t.free_head + t.free_count) % kGeneralCount] = WORD(index);
    ++t.free_count;
}

unsigned TileSelectorsInUse() {
    return Table().tiles_in_use;
}

SegmentSpan ResolveSegPtr(DWORD segptr) {
    unsigned index;
    if (!IndexOf(HIWORD(segptr), &index)) return {nullptr, 0};
    SelectorTable& t = Table();
    const SelectorEntry& e = t.entries[index];
    WORD offset = LOWORD(segptr);
    if (e.kind == SelectorKind::Free || offset >= e.limit) return {nullptr, 0};
    if (e.kind == SelectorKind::Tile) TouchTile(t, index); // a tile being read is in use
    // Integer arithmetic: a tile of the lowest region has base 0.
    auto* p = reinterpret_cast<BYTE*>(reinterpret_cast<uintptr_t>(e.base) + offset);
    return {p, e.limit - offset};
}

} // namespace win16

extern "C" {

DWORD MapLS(LPCVOID p) {
    if (p == nullptr) return 0;
    WORD selector, offset;
    if (win16::FindGlobalBlockSelector(p, &selector, &offset))
        return DWORD(MAKELONG(offset, selector));
    auto address = reinterpret_cast<uintptr_t>(p);
    WORD index = win16::TileFor(address >> win16::kTileShift);
    offset = WORD(address & ((uintptr_t(1) << win16::kTileShift) - 1));
    return DWORD(MAKELONG(offset, win16::SelectorFromIndex(index)));
}

LPVOID MapSL(DWORD segptr) {
    return win16::ResolveSegPtr(segptr).base;
}

WORD SELECTOROF(LPCVOID p) {
    return HIWORD(MapLS(p));
}

WORD OFFSETOF(LPCVOID p) {
    return LOWORD(MapLS(p));
}

} // extern "C"
