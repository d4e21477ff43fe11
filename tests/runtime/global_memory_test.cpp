// Global memory handed out as a locked pointer: zero-filled, locked once, freed from the
// pointer alone, and nothing left behind by any failing allocation or lock.
#include <qzwutil.h>

#include "support/fixture.h"

#include <win16/testing.h>

#include <gtest/gtest.h>

namespace {

// Takes a block from GETGLOBALMEMORYQZW, gets its handle back from the pointer and looks that
// handle up in the platform's list of live blocks before and after FREEGLOBALMEMORYQZW. FindBlock
// does the lookup. The last test repeats one allocation and release under injected failures.
class GlobalMemory : public qzwtest::PlatformTest {};

const win16::testing::BlockInfo* FindBlock(const std::vector<win16::testing::BlockInfo>& blocks,
                                           HGLOBAL handle) {
    for (const auto& b : blocks)
        if (b.handle == handle) return &b;
    return nullptr;
}

TEST_F(GlobalMemory, BlockIsZeroFilledMoveableAndLockedOnce) {
    auto p = static_cast<unsigned char*>(GETGLOBALMEMORYQZW(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0) << "byte " << i;
    // GlobalHandle gives the handle in its low word. It is taken while p is still valid, because
    // after the free only the handle can be looked up.
    HGLOBAL handle = LOWORD(GlobalHandle(SELECTOROF(p)));
    // info points into this vector, so the vector has to outlive the checks on it.
    auto blocks = win16::testing::LiveBlocks();
    const auto* info = FindBlock(blocks, handle);
    ASSERT_NE(info, nullptr);
    // A lower bound, since GlobalAlloc may round the size up.
    EXPECT_GE(info->size, 100u);
    EXPECT_EQ(info->locks, 1u);
    EXPECT_EQ(info->flags & GMEM_DDESHARE, 0);
    p[99] = 0xEE; // the whole size is usable
    EXPECT_EQ(FREEGLOBALMEMORYQZW(p), 0);
    EXPECT_EQ(FindBlock(win16::testing::LiveBlocks(), handle), nullptr);
}

TEST_F(GlobalMemory, FreeOfNullDoesNothing) {
    std::size_t before = win16::testing::LiveBlockCount();
    EXPECT_EQ(FREEGLOBALMEMORYQZW(nullptr), 0);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

TEST_F(GlobalMemory, EveryFailureGivesNullAndLeavesNothing) {
    qzwtest::SweepFaults([](const char* kind, unsigned n) {
        LPVOID p = GETGLOBALMEMORYQZW(256);
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(p, nullptr) << kind << " fault " << n << " reported as success";
            if (p != nullptr) FREEGLOBALMEMORYQZW(p);
        } else {
            ASSERT_NE(p, nullptr) << kind << " " << n;
            EXPECT_EQ(FREEGLOBALMEMORYQZW(p), 0);
        }
    });
}

} // namespace
