// Global memory: handle shapes, lock counting, freeing rules, discarded blocks, growth in
// place, the census and fault injection.
#include "support/fixture.h"

#include <win16/testing.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD kSlotBytes = DWORD(16) << 20;

class Win16Global : public qzwtest::PlatformTest {};

// Frees on scope exit, so a failed assertion leaves the census clean.
struct Owned {
    HGLOBAL h;
    explicit Owned(HGLOBAL handle) : h(handle) {}
    ~Owned() {
        if (h != 0) GlobalFree(h);
    }
};

TEST_F(Win16Global, HandleShapeFollowsFlags) {
    struct Row {
        UINT flags;
        DWORD bytes;
        bool moveable;
    } rows[] = {
        {GMEM_FIXED, 16, false},         {GPTR, 1, false},
        {GMEM_MOVEABLE, 16, true},       {GHND, 70000, true},
        {GHND | GMEM_DDESHARE, 8, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "flags " << row.flags << " bytes " << row.bytes);
        Owned block(GlobalAlloc(row.flags, row.bytes));
        ASSERT_NE(block.h, 0);
        EXPECT_GE(block.h, 32);
        WORD selector = row.moveable ? WORD(block.h + 1) : block.h;
        EXPECT_EQ(selector & 7, 7) << "a selector of the local table at ring 3";
        EXPECT_EQ(GlobalHandle(selector), DWORD(MAKELONG(block.h, selector)));
        EXPECT_EQ(GlobalHandle(block.h), DWORD(MAKELONG(block.h, selector)));
        EXPECT_EQ(GlobalSize(block.h), row.bytes);

        void* p = GlobalLock(block.h);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MapLS(p), DWORD(MAKELONG(0, selector))) << "GlobalLock gives selector:0000";
        EXPECT_EQ(GlobalLock(selector), p) << "a block also answers to its selector";
        EXPECT_EQ(GlobalUnlock(selector), 1);
        EXPECT_EQ(GlobalUnlock(block.h), 0);
    }
}

TEST_F(Win16Global, FixedBlockRefusesHandleForm) {
    Owned block(GlobalAlloc(GMEM_FIXED, 16));
    ASSERT_NE(block.h, 0);
    HGLOBAL wrong = HGLOBAL(block.h - 1);
    EXPECT_EQ(GlobalLock(wrong), nullptr);
    EXPECT_EQ(GlobalSize(wrong), 0u);
    EXPECT_EQ(GlobalHandle(wrong), 0u);
    EXPECT_EQ(GlobalFree(wrong), wrong);
}

TEST_F(Win16Global, EveryLockIsCounted) {
    Owned block(GlobalAlloc(GMEM_MOVEABLE, 32));
    ASSERT_NE(block.h, 0);
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_LOCKCOUNT, 0);
    void* first = GlobalLock(block.h);
    void* second = GlobalLock(block.h);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_LOCKCOUNT, 2);
    EXPECT_EQ(GlobalUnlock(block.h), 1);
    EXPECT_EQ(GlobalUnlock(block.h), 0);
    EXPECT_EQ(GlobalUnlock(block.h), 0) << "unlocking an unlocked block leaves it at 0";
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_LOCKCOUNT, 0);
}

TEST_F(Win16Global, FreeReleasesLockedBlockAndRefusesDeadHandles) {
    std::size_t before = win16::testing::LiveBlockCount();
    HGLOBAL h = GlobalAlloc(GHND, 64);
    ASSERT_NE(h, 0);
    ASSERT_NE(GlobalLock(h), nullptr);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), 0) << "freed whatever its lock count";
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);

    EXPECT_EQ(GlobalFree(h), h) << "a second free names no live block";
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h), 0);
    EXPECT_EQ(GlobalHandle(WORD(h + 1)), 0u);
    EXPECT_EQ(GlobalReAlloc(h, 128, GMEM_MOVEABLE), 0);

    for (HGLOBAL bogus : {HGLOBAL(0), HGLOBAL(1), HGLOBAL(0x1234), HGLOBAL(0xFFFF)}) {
        SCOPED_TRACE(bogus);
        EXPECT_EQ(GlobalFree(bogus), bogus);
        EXPECT_EQ(GlobalLock(bogus), nullptr);
    }
}

TEST_F(Win16Global, ZeroSizeGivesDiscardedBlock) {
    Owned block(GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 0));
    ASSERT_NE(block.h, 0);
    EXPECT_EQ(GlobalLock(block.h), nullptr);
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_DISCARDED, GMEM_DISCARDED);
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_LOCKCOUNT, 0) << "a failed lock counts nothing";
    EXPECT_EQ(GlobalSize(block.h), 0u);

    // Reallocation brings it back with the same handle.
    ASSERT_EQ(GlobalReAlloc(block.h, 40, GMEM_MOVEABLE | GMEM_ZEROINIT), block.h);
    auto* p = static_cast<BYTE*>(GlobalLock(block.h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_DISCARDED, 0);
    EXPECT_EQ(std::vector<BYTE>(p, p + 40), std::vector<BYTE>(40, 0));
    GlobalUnlock(block.h);
}

TEST_F(Win16Global, ReAllocToZeroDiscardsOnlyUnlockedDiscardableMoveable) {
    struct Row {
        UINT alloc_flags;
        bool locked;
        UINT realloc_flags;
        bool discards;
    } rows[] = {
        {GMEM_MOVEABLE | GMEM_DISCARDABLE, false, GMEM_MOVEABLE, true},
        {GMEM_MOVEABLE | GMEM_DISCARDABLE, true, GMEM_MOVEABLE, false},
        {GMEM_MOVEABLE | GMEM_DISCARDABLE, false, 0, false},
        {GMEM_MOVEABLE, false, GMEM_MOVEABLE, false},
        {GMEM_FIXED | GMEM_DISCARDABLE, false, GMEM_MOVEABLE, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "alloc " << row.alloc_flags << " locked " << row.locked
                                          << " realloc " << row.realloc_flags);
        Owned block(GlobalAlloc(row.alloc_flags, 24));
        ASSERT_NE(block.h, 0);
        auto* p = static_cast<char*>(GlobalLock(block.h));
        ASSERT_NE(p, nullptr);
        std::memcpy(p, "kept", 5);
        if (!row.locked) GlobalUnlock(block.h);

        HGLOBAL result = GlobalReAlloc(block.h, 0, row.realloc_flags);
        if (row.discards) {
            EXPECT_EQ(result, block.h);
            EXPECT_EQ(GlobalFlags(block.h) & GMEM_DISCARDED, GMEM_DISCARDED);
            EXPECT_EQ(GlobalLock(block.h), nullptr);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(GlobalSize(block.h), 24u);
            EXPECT_STREQ(static_cast<char*>(GlobalLock(block.h)), "kept");
            GlobalUnlock(block.h);
        }
    }
}

TEST_F(Win16Global, ModifyChangesFlagsOnly) {
    Owned block(GlobalAlloc(GMEM_MOVEABLE, 100));
    ASSERT_NE(block.h, 0);
    EXPECT_EQ(GlobalReAlloc(block.h, 5, GMEM_MODIFY | GMEM_DISCARDABLE), block.h);
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_DISCARDABLE, GMEM_DISCARDABLE);
    EXPECT_EQ(GlobalSize(block.h), 100u) << "GMEM_MODIFY leaves the size";
    EXPECT_EQ(GlobalReAlloc(block.h, 0, GMEM_MODIFY), block.h);
    EXPECT_EQ(GlobalFlags(block.h) & GMEM_DISCARDABLE, 0);
    EXPECT_EQ(GlobalSize(block.h), 100u);

    Owned fixed(GlobalAlloc(GMEM_FIXED, 10));
    ASSERT_NE(fixed.h, 0);
    EXPECT_EQ(GlobalReAlloc(fixed.h, 0, GMEM_MODIFY | GMEM_MOVEABLE), fixed.h)
        << "a fixed block keeps its handle";
}

TEST_F(Win16Global, ZeroInitClearsNewBlocksAndAddedBytes) {
    // Blocks come from reused memory, so fill a few first.
    for (int i = 0; i < 3; ++i) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4096);
        ASSERT_NE(h, 0);
        std::memset(GlobalLock(h), 0xAA, 4096);
        GlobalFree(h);
    }
    Owned block(GlobalAlloc(GHND, 200));
    ASSERT_NE(block.h, 0);
    auto* p = static_cast<BYTE*>(GlobalLock(block.h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<BYTE>(p, p + 200), std::vector<BYTE>(200, 0));

    std::memset(p, 0x5A, 200);
    ASSERT_EQ(GlobalReAlloc(block.h, 50, GMEM_MOVEABLE), block.h);
    ASSERT_EQ(GlobalReAlloc(block.h, 300, GMEM_MOVEABLE | GMEM_ZEROINIT), block.h);
    EXPECT_EQ(std::vector<BYTE>(p, p + 50), std::vector<BYTE>(50, 0x5A)) << "kept bytes";
    EXPECT_EQ(std::vector<BYTE>(p + 50, p + 300), std::vector<BYTE>(250, 0)) << "added bytes";
    GlobalUnlock(block.h);
}

TEST_F(Win16Global, AddressSurvivesGrowthLockedOrNot) {
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        Owned block(GlobalAlloc(GMEM_MOVEABLE, 16));
        ASSERT_NE(block.h, 0);
        auto* p = static_cast<BYTE*>(GlobalLock(block.h));
        ASSERT_NE(p, nullptr);
        if (!locked) GlobalUnlock(block.h);
        DWORD far_address = MapLS(p);
        for (DWORD i = 0; i < 16; ++i)
            p[i] = BYTE(i);

        // Doubling up to 8 MiB, then many small steps.
        DWORD size = 16;
        for (; size < (DWORD(8) << 20); size *= 2) {
            ASSERT_EQ(GlobalReAlloc(block.h, size * 2, GMEM_MOVEABLE), block.h) << size;
            p[size * 2 - 1] = 0xEE; // the whole new size is writable
        }
        for (int step = 0; step < 2000; ++step) {
            size += 1000;
            ASSERT_EQ(GlobalReAlloc(block.h, size, GMEM_MOVEABLE), block.h) << size;
        }
        p[size - 1] = 0xEE;
        EXPECT_EQ(GlobalSize(block.h), size);
        EXPECT_EQ(GlobalLock(block.h), p);
        GlobalUnlock(block.h);
        EXPECT_EQ(MapLS(p), far_address) << "the selector names the same block";
        for (DWORD i = 0; i < 16; ++i)
            ASSERT_EQ(p[i], BYTE(i)) << "content kept at " << i;
    }
}

TEST_F(Win16Global, SizeLimitIsOneSlot) {
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, kSlotBytes + 1), 0);
    Owned whole(GlobalAlloc(GMEM_MOVEABLE, kSlotBytes));
    ASSERT_NE(whole.h, 0);
    EXPECT_EQ(GlobalSize(whole.h), kSlotBytes);
    auto* p = static_cast<BYTE*>(GlobalLock(whole.h));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    p[kSlotBytes - 1] = 2;
    GlobalUnlock(whole.h);
}

TEST_F(Win16Global, FailedReAllocKeepsBlock) {
    Owned block(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 64));
    ASSERT_NE(block.h, 0);
    auto* p = static_cast<char*>(GlobalLock(block.h));
    ASSERT_NE(p, nullptr);
    std::strcpy(p, "contents");
    UINT flags = GlobalFlags(block.h);

    EXPECT_EQ(GlobalReAlloc(block.h, kSlotBytes + 1, GMEM_MOVEABLE), 0) << "too large";
    win16::testing::FailNthAllocation(1);
    EXPECT_EQ(GlobalReAlloc(block.h, 128, GMEM_MOVEABLE), 0) << "injected";
    EXPECT_TRUE(win16::testing::FaultFired());

    EXPECT_EQ(GlobalSize(block.h), 64u);
    EXPECT_EQ(GlobalFlags(block.h), flags);
    EXPECT_STREQ(p, "contents");
    EXPECT_EQ(MapSL(MAKELONG(0, block.h + 1)), p);
    GlobalUnlock(block.h);
}

TEST_F(Win16Global, CensusListsLiveBlocksInAllocationOrder) {
    std::size_t before = win16::testing::LiveBlockCount();
    Owned a(GlobalAlloc(GHND, 10));
    Owned b(GlobalAlloc(GMEM_FIXED | GMEM_DDESHARE, 0));
    ASSERT_NE(a.h, 0);
    ASSERT_NE(b.h, 0);
    GlobalLock(a.h);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 2);

    auto blocks = win16::testing::LiveBlocks();
    ASSERT_EQ(blocks.size(), before + 2);
    const auto& first = blocks[blocks.size() - 2];
    const auto& second = blocks.back();
    EXPECT_EQ(first.handle, a.h);
    EXPECT_EQ(first.size, 10u);
    EXPECT_EQ(first.flags, UINT(GHND));
    EXPECT_EQ(first.locks, 1u);
    EXPECT_EQ(second.handle, b.h);
    EXPECT_EQ(second.size, 0u);
    EXPECT_EQ(second.flags, UINT(GMEM_FIXED | GMEM_DDESHARE));
    EXPECT_EQ(second.locks, 0u);
}

TEST_F(Win16Global, FaultsFailTheNthCallOnce) {
    using namespace win16::testing;
    FailNthAllocation(2);
    Owned first(GlobalAlloc(GHND, 8));
    EXPECT_NE(first.h, 0);
    EXPECT_FALSE(FaultFired());
    EXPECT_EQ(GlobalReAlloc(first.h, 16, GMEM_MOVEABLE), 0) << "a reallocation counts";
    EXPECT_TRUE(FaultFired());
    Owned third(GlobalAlloc(GHND, 8));
    EXPECT_NE(third.h, 0) << "the fault fires once";

    FailNthLock(2);
    EXPECT_FALSE(FaultFired()) << "arming starts afresh";
    EXPECT_NE(GlobalLock(first.h), nullptr);
    EXPECT_EQ(GlobalLock(first.h), nullptr);
    EXPECT_TRUE(FaultFired());
    EXPECT_EQ(GlobalFlags(first.h) & GMEM_LOCKCOUNT, 1) << "a failed lock counts nothing";
    EXPECT_NE(GlobalLock(first.h), nullptr);
    GlobalUnlock(first.h);
    GlobalUnlock(first.h);

    FailNthAllocation(5);
    Owned fourth(GlobalAlloc(GHND, 8));
    DisarmFaults();
    EXPECT_FALSE(FaultFired());
    FailNthAllocation(0);
    Owned fifth(GlobalAlloc(GHND, 8));
    EXPECT_NE(fifth.h, 0);
    EXPECT_FALSE(FaultFired());
}

TEST_F(Win16Global, ManyBlocksHaveDistinctHandlesAndAddresses) {
    std::vector<HGLOBAL> handles;
    std::vector<void*> addresses;
    for (int i = 0; i < 3000; ++i) {
        HGLOBAL h = GlobalAlloc(i % 2 ? GMEM_FIXED : GMEM_MOVEABLE, 32);
        ASSERT_NE(h, 0) << i;
        handles.push_back(h);
        addresses.push_back(GlobalLock(h));
        GlobalUnlock(h);
    }
    auto sorted_handles = handles;
    std::sort(sorted_handles.begin(), sorted_handles.end());
    EXPECT_EQ(std::adjacent_find(sorted_handles.begin(), sorted_handles.end()),
              sorted_handles.end());
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
    for (HGLOBAL h : handles)
        EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(Win16Global, ExhaustionFailsCleanlyAndRecovers) {
    std::vector<HGLOBAL> handles;
    for (int i = 0; i < 10000; ++i) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1);
        if (h == 0) break;
        handles.push_back(h);
    }
    EXPECT_GT(handles.size(), 1000u);
    EXPECT_LT(handles.size(), 8192u) << "bounded by the selector table";
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), 0) << "still full";
    ASSERT_EQ(GlobalFree(handles.back()), 0);
    handles.back() = GlobalAlloc(GMEM_MOVEABLE, 1);
    EXPECT_NE(handles.back(), 0) << "a freed slot serves again";
    for (HGLOBAL h : handles)
        GlobalFree(h);
}

TEST_F(Win16Global, FreedHandleIsNotReusedAtOnce) {
    HGLOBAL h = GlobalAlloc(GHND, 8);
    void* p = GlobalLock(h);
    GlobalFree(h);
    Owned next(GlobalAlloc(GHND, 8));
    EXPECT_NE(next.h, h);
    EXPECT_NE(GlobalLock(next.h), p);
    GlobalUnlock(next.h);
}

// A guarded block is grown to whole pages, and what follows it in its slot faults when
// touched, however far past; it stays so until its size changes.
TEST_F(Win16Global, GuardedBlockEndFaultsPastIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DWORD page = DWORD(sysconf(_SC_PAGESIZE));
    // Grown first, so that the slot has pages committed past the guard's start.
    Owned h(GlobalAlloc(GMEM_MOVEABLE, 100));
    ASSERT_NE(GlobalReAlloc(h.h, 4 * page, GMEM_MOVEABLE), 0);
    ASSERT_NE(GlobalReAlloc(h.h, 100, GMEM_MOVEABLE), 0);
    ASSERT_EQ(win16::testing::GuardBlockEnd(h.h), page);
    EXPECT_EQ(GlobalSize(h.h), page);
    auto* volatile p = static_cast<BYTE*>(GlobalLock(h.h));
    p[page - 1] = 1;
    EXPECT_EQ(win16::testing::GuardedBlockAt(p + page - 1), 0);
    EXPECT_EQ(win16::testing::GuardedBlockAt(p + page), h.h);
    EXPECT_EQ(win16::testing::GuardedBlockAt(p + 3 * page + 7), h.h);
    EXPECT_DEATH(p[page] = 1, "");
    EXPECT_DEATH(p[3 * page + 7] = 1, "");
    EXPECT_EQ(win16::testing::GuardBlockEnd(h.h), page) << "twice: the same";

    ASSERT_NE(GlobalReAlloc(h.h, 2 * page, GMEM_MOVEABLE), 0);
    EXPECT_EQ(win16::testing::GuardedBlockAt(p + 2 * page), 0) << "the guard went with the size";
    p[2 * page - 1] = 1;
    GlobalUnlock(h.h);
    EXPECT_EQ(win16::testing::GuardBlockEnd(0x1234), 0u);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOBAL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(GLOBAL_TEST_ASAN)
#define GLOBAL_TEST_ASAN 1
#endif

#if GLOBAL_TEST_ASAN
using Win16GlobalDeathTest = Win16Global;

TEST_F(Win16GlobalDeathTest, OverrunAndUseAfterFreeAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HGLOBAL h = GlobalAlloc(GHND, 13);
    auto* volatile p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_DEATH(p[13] = 1, "use-after-poison");
    GlobalFree(h);
    EXPECT_DEATH(p[0] = 1, "use-after-poison");
}
#endif

} // namespace
