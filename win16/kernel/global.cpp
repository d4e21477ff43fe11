// global.cpp - KERNEL global memory: GlobalAlloc and friends, the live-block census and
// fault injection.
//
// Every block owns one slot of a reserved address range and never leaves it, so a block's
// address is fixed for its life, through GlobalReAlloc growth and whether locked or not, as a
// selector keeps a block's far address on the platform. A slot's pages are committed as the
// block grows and stay committed for the slot's next block; freed slots are reused oldest
// first, once kReuseAfter others have been freed after them, so a use after free is unlikely
// to land in the block allocated next. Until then a slot never used is taken: a program that
// allocates and frees a block per call thus cycles through a few warm slots, not through
// every slot's cold page. Under AddressSanitizer the bytes of a slot beyond its block and all
// of a freed slot are poisoned, and every slot is used before a freed one is used again.
//
// Decisions where Windows 3.1 differs or is unknown (see win16.h): every lock is counted,
// whatever the block's kind; GlobalFree frees whatever the lock count; a block is limited to
// one slot (16 MiB). GlobalReAlloc with GMEM_MODIFY changes only discardability, never a
// fixed block into a moveable one, since that would change the handle under its holders.
// The lock count is a full counter; GlobalFlags shows it saturated at 255 and GlobalUnlock
// at 0x7FFF. Not thread-safe, like the rest of the platform.
#include "kernel/host_memory.h"
#include "kernel/selector.h"

#include <win16/testing.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace win16 {
namespace {

constexpr std::size_t kSlotBytes = std::size_t(16) << 20;
constexpr unsigned kSlotsWanted = 4096;
// Committed bytes a freed slot keeps for its next block; the rest goes back to the host.
constexpr std::size_t kKeptCommitted = std::size_t(64) << 10;
// Freed slots waiting before the oldest of them is used again, while slots never used remain.
constexpr unsigned kReuseAfter = 64;

struct Block {
    WORD selector = 0; // 0: the slot is free
    bool moveable = false;
    bool discardable = false;
    UINT flags = 0; // as allocated, GMEM_MODIFY applied
    DWORD size = 0; // 0: discarded
    unsigned locks = 0;
    std::size_t committed = 0;
    std::uint64_t serial = 0;
    bool guarded = false; // the rest of the slot is inaccessible (GuardBlockEnd)
};

struct GlobalHeap {
    BYTE* arena = nullptr;
    unsigned slot_count = 0;
    std::vector<Block> blocks;        // by slot
    std::vector<unsigned> free_slots; // ring of freed slots, oldest first
    unsigned free_head = 0;
    unsigned free_count = 0;
    unsigned fresh = 0;       // slots from here on were never used
    unsigned reuse_after = 0; // kReuseAfter, or every slot under AddressSanitizer
    std::size_t live = 0;
    std::uint64_t next_serial = 1;

    unsigned alloc_countdown = 0; // 0: not armed
    unsigned lock_countdown = 0;
    bool fault_fired = false;
};

// The heap once made, for what may ask from a signal handler and must make nothing there.
std::atomic<GlobalHeap*> g_made_heap{nullptr};

GlobalHeap& Heap() {
    static GlobalHeap* heap = [] {
        auto* h = new GlobalHeap;
        h->arena = host::ReserveArena(kSlotBytes, kSlotsWanted, &h->slot_count);
        h->blocks.resize(h->slot_count);
        h->free_slots.resize(h->slot_count);
        h->reuse_after = host::PoisonsBytes() ? h->slot_count : kReuseAfter;
        g_made_heap.store(h, std::memory_order_release);
        return h;
    }();
    return *heap;
}

BYTE* SlotBase(const GlobalHeap& h, unsigned slot) {
    return h.arena + std::size_t(slot) * kSlotBytes;
}

unsigned SlotOf(const GlobalHeap& h, const Block& b) {
    return unsigned(&b - h.blocks.data());
}

HGLOBAL HandleOf(const Block& b) {
    return b.moveable ? HGLOBAL(b.selector - 1) : b.selector;
}

// A moveable block answers to its handle and to its selector; a fixed block's handle is its
// selector.
Block* BlockOf(HGLOBAL mem) {
    bool handle_form = (mem & 7) == 6;
    const SelectorEntry* e = LookupSelector(handle_form ? WORD(mem + 1) : mem);
    if (e == nullptr || e->kind != SelectorKind::GlobalBlock) return nullptr;
    Block& b = Heap().blocks[e->owner];
    if (handle_form && !b.moveable) return nullptr;
    return &b;
}

// The block whose slot holds the address, and the address's offset in it; nullptr outside
// the arena or in a free slot.
const Block* BlockAt(const GlobalHeap& h, const void* p, std::uintptr_t* at) {
    auto address = reinterpret_cast<std::uintptr_t>(p);
    auto start = reinterpret_cast<std::uintptr_t>(h.arena);
    if (address < start || address - start >= std::uintptr_t(h.slot_count) * kSlotBytes)
        return nullptr;
    const Block& b = h.blocks[(address - start) / kSlotBytes];
    if (b.selector == 0) return nullptr;
    *at = (address - start) % kSlotBytes;
    return &b;
}

bool TakeFault(unsigned& countdown) {
    if (countdown == 0 || --countdown != 0) return false;
    Heap().fault_fired = true;
    return true;
}

// Commits the slot's pages up to `bytes`, growing geometrically so that a block grown a
// little at a time costs few host calls.
bool EnsureCommitted(Block& b, BYTE* base, std::size_t bytes) {
    if (bytes <= b.committed) return true;
    std::size_t page = host::PageSize();
    std::size_t need = (bytes + page - 1) & ~(page - 1);
    std::size_t want = std::min(std::max(need, 2 * b.committed), kSlotBytes);
    if (!host::CommitPages(base + b.committed, want - b.committed)) {
        if (want == need || !host::CommitPages(base + b.committed, need - b.committed))
            return false;
        want = need;
    }
    b.committed = want;
    return true;
}

// Only the block's bytes are addressable; the rest of the committed slot is poisoned.
void MarkSize(const Block& b, BYTE* base) {
    host::PoisonBytes(base, b.committed);
    host::UnpoisonBytes(base, b.size);
}

} // namespace

bool FindGlobalBlockSelector(const void* p, WORD* selector, WORD* offset) {
    std::uintptr_t at;
    const Block* b = BlockAt(Heap(), p, &at);
    if (b == nullptr || at >= b->size || at > 0xFFFF) return false;
    *selector = b->selector;
    *offset = WORD(at);
    return true;
}

namespace testing {

std::size_t LiveBlockCount() {
    return Heap().live;
}

std::vector<BlockInfo> LiveBlocks() {
    GlobalHeap& h = Heap();
    std::vector<const Block*> live;
    for (const Block& b : h.blocks)
        if (b.selector != 0) live.push_back(&b);
    std::sort(live.begin(), live.end(),
              [](const Block* a, const Block* b) { return a->serial < b->serial; });
    std::vector<BlockInfo> out;
    out.reserve(live.size());
    for (const Block* b : live)
        out.push_back(BlockInfo{HandleOf(*b), b->size, b->flags, b->locks});
    return out;
}

// Allocations counted are GlobalAlloc calls and GlobalReAlloc calls that set a size; a
// GMEM_MODIFY or discarding GlobalReAlloc allocates nothing and cannot fail this way.
void FailNthAllocation(unsigned n) {
    Heap().alloc_countdown = n;
    Heap().fault_fired = false;
}

void FailNthLock(unsigned n) {
    Heap().lock_countdown = n;
    Heap().fault_fired = false;
}

DWORD GuardBlockEnd(HGLOBAL mem) {
    Block* b = BlockOf(mem);
    if (b == nullptr || b->size == 0) return 0;
    GlobalHeap& h = Heap();
    BYTE* base = SlotBase(h, SlotOf(h, *b));
    std::size_t page = host::PageSize();
    std::size_t rounded = (std::size_t(b->size) + page - 1) & ~(page - 1);
    // The last page of a slot has the next slot after it.
    if (rounded >= kSlotBytes || !EnsureCommitted(*b, base, rounded)) return 0;
    if (b->committed > rounded) {
        host::DecommitPages(base + rounded, b->committed - rounded);
        // Unpoisoned, so that AddressSanitizer lets a touch through to the page fault.
        host::UnpoisonBytes(base + rounded, b->committed - rounded);
        b->committed = rounded;
    }
    b->size = DWORD(rounded);
    MarkSize(*b, base);
    SetSelectorLimit(b->selector, base, b->size);
    b->guarded = true;
    return b->size;
}

HGLOBAL GuardedBlockAt(const void* address) {
    // Asked from a fault handler: a heap not made yet holds no block, and is not made here.
    GlobalHeap* heap = g_made_heap.load(std::memory_order_acquire);
    if (heap == nullptr) return 0;
    std::uintptr_t at;
    const Block* b = BlockAt(*heap, address, &at);
    return b != nullptr && b->guarded && at >= b->size ? HandleOf(*b) : 0;
}

bool FaultFired() {
    return Heap().fault_fired;
}

void DisarmFaults() {
    GlobalHeap& h = Heap();
    h.alloc_countdown = 0;
    h.lock_countdown = 0;
    h.fault_fired = false;
}

} // namespace testing
} // namespace win16

using win16::Block;
using win16::BlockOf;
using win16::Heap;

extern "C" {

// KERNEL.15 GlobalAlloc: 0 on failure.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    win16::GlobalHeap& h = Heap();
    if (win16::TakeFault(h.alloc_countdown)) return 0;
    if (bytes > win16::kSlotBytes) return 0;
    bool reuse = h.free_count > h.reuse_after || (h.fresh == h.slot_count && h.free_count > 0);
    if (!reuse && h.fresh == h.slot_count) return 0;
    unsigned slot = reuse ? h.free_slots[h.free_head] : h.fresh;
    Block& b = h.blocks[slot];
    BYTE* base = win16::SlotBase(h, slot);
    if (!win16::EnsureCommitted(b, base, bytes)) return 0;
    WORD selector = win16::AllocSelector(win16::SelectorKind::GlobalBlock, base, bytes, slot);
    if (selector == 0) return 0;
    if (reuse) {
        h.free_head = (h.free_head + 1) % h.slot_count;
        --h.free_count;
    } else {
        ++h.fresh;
    }
    ++h.live;

    b.selector = selector;
    b.moveable = (flags & GMEM_MOVEABLE) != 0;
    b.discardable = b.moveable && (flags & GMEM_DISCARDABLE) != 0;
    b.flags = flags;
    b.size = bytes;
    b.locks = 0;
    b.serial = h.next_serial++;
    win16::MarkSize(b, base);
    if (flags & GMEM_ZEROINIT) std::memset(base, 0, bytes);
    return win16::HandleOf(b);
}

// KERNEL.16 GlobalReAlloc: the same handle, or 0 with the block as it was.
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) {
    Block* b = BlockOf(mem);
    if (b == nullptr) return 0;
    win16::GlobalHeap& h = Heap();
    BYTE* base = win16::SlotBase(h, win16::SlotOf(h, *b));

    if (flags & GMEM_MODIFY) {
        if (b->moveable) {
            b->discardable = (flags & GMEM_DISCARDABLE) != 0;
            b->flags = UINT((b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE));
        }
        return win16::HandleOf(*b);
    }

    if (bytes == 0) {
        // Discarding: only an unlocked discardable moveable block, and only when asked with
        // GMEM_MOVEABLE; its contents are gone, the handle stays.
        if (!(flags & GMEM_MOVEABLE) || !b->discardable || b->locks != 0) return 0;
        b->size = 0;
        b->guarded = false;
        win16::MarkSize(*b, base);
        win16::SetSelectorLimit(b->selector, base, 0);
        return win16::HandleOf(*b);
    }

    if (win16::TakeFault(h.alloc_countdown)) return 0;
    if (bytes > win16::kSlotBytes || !win16::EnsureCommitted(*b, base, bytes)) return 0;
    DWORD old = b->size;
    b->size = bytes;
    b->guarded = false;
    win16::MarkSize(*b, base);
    if ((flags & GMEM_ZEROINIT) && bytes > old) std::memset(base + old, 0, bytes - old);
    win16::SetSelectorLimit(b->selector, base, bytes);
    return win16::HandleOf(*b);
}

// KERNEL.18 GlobalLock: the block's address (its selector at offset 0), or nullptr for a
// discarded block or a handle that names none.
LPVOID GlobalLock(HGLOBAL mem) {
    win16::GlobalHeap& h = Heap();
    if (win16::TakeFault(h.lock_countdown)) return nullptr;
    Block* b = BlockOf(mem);
    if (b == nullptr || b->size == 0) return nullptr;
    ++b->locks;
    return win16::SlotBase(h, win16::SlotOf(h, *b));
}

// KERNEL.19 GlobalUnlock: the lock count left.
BOOL GlobalUnlock(HGLOBAL mem) {
    Block* b = BlockOf(mem);
    if (b == nullptr) return 0;
    if (b->locks > 0) --b->locks;
    return BOOL(std::min(b->locks, 0x7FFFu));
}

// KERNEL.17 GlobalFree: 0 when freed, the handle when it names no live block.
HGLOBAL GlobalFree(HGLOBAL mem) {
    Block* b = BlockOf(mem);
    if (b == nullptr) return mem;
    win16::GlobalHeap& h = Heap();
    unsigned slot = win16::SlotOf(h, *b);
    BYTE* base = win16::SlotBase(h, slot);
    win16::host::PoisonBytes(base, b->committed);
    if (b->committed > win16::kKeptCommitted) {
        win16::host::DecommitPages(base + win16::kKeptCommitted,
                                   b->committed - win16::kKeptCommitted);
        b->committed = win16::kKeptCommitted;
    }
    win16::FreeSelector(b->selector);
    std::size_t committed = b->committed;
    *b = Block{};
    b->committed = committed;
    h.free_slots[(h.free_head + h.free_count) % h.slot_count] = slot;
    ++h.free_count;
    --h.live;
    return 0;
}

// KERNEL.21 GlobalHandle: MAKELONG(handle, selector) of the block, or 0.
DWORD GlobalHandle(UINT selector) {
    Block* b = BlockOf(selector);
    return b == nullptr ? 0 : DWORD(MAKELONG(win16::HandleOf(*b), b->selector));
}

// KERNEL.20 GlobalSize: the size asked for; 0 for a discarded block or a bad handle.
DWORD GlobalSize(HGLOBAL mem) {
    Block* b = BlockOf(mem);
    return b == nullptr ? 0 : b->size;
}

// KERNEL.22 GlobalFlags: the lock count in the low byte, GMEM_DISCARDABLE, GMEM_DISCARDED
// and GMEM_DDESHARE; 0 for a bad handle.
UINT GlobalFlags(HGLOBAL mem) {
    Block* b = BlockOf(mem);
    if (b == nullptr) return 0;
    UINT flags = UINT(std::min(b->locks, 0xFFu));
    if (b->discardable) flags |= GMEM_DISCARDABLE;
    if (b->size == 0) flags |= GMEM_DISCARDED;
    if (b->flags & GMEM_DDESHARE) flags |= GMEM_DDESHARE;
    return flags;
}

} // extern "C"
