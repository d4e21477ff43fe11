// The selector table: MapLS/MapSL round trips through global blocks and tiles, refusal of
// values that name nothing, and tile recycling.
#include "support/fixture.h"
#include "win16/kernel/selector.h"

#include <win16/win16.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class Win16Selectors : public qzwtest::PlatformTest {};

const void* Address(std::uintptr_t value) {
    return reinterpret_cast<const void*>(value);
}

TEST_F(Win16Selectors, NullMapsToZeroAndBack) {
    EXPECT_EQ(MapLS(nullptr), 0u);
    EXPECT_EQ(MapSL(0), nullptr);
    EXPECT_EQ(SELECTOROF(nullptr), 0);
    EXPECT_EQ(OFFSETOF(nullptr), 0);
}

TEST_F(Win16Selectors, GlobalBlockAddressUsesItsSelector) {
    HGLOBAL h = GlobalAlloc(GHND, 0x18000);
    ASSERT_NE(h, 0);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    WORD selector = HIWORD(GlobalHandle(h));

    struct Row {
        DWORD offset;
        bool own_selector;
    } rows[] = {{0, true}, {100, true}, {0xFFFF, true}, {0x10000, false}, {0x17FFF, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "offset " << row.offset);
        DWORD far_address = MapLS(p + row.offset);
        EXPECT_EQ(HIWORD(far_address) == selector, row.own_selector);
        if (row.own_selector) {
            EXPECT_EQ(LOWORD(far_address), row.offset);
        }
        EXPECT_EQ(GlobalHandle(HIWORD(far_address)) != 0, row.own_selector)
            << "past 64 KiB the address travels through a tile";
        EXPECT_EQ(MapSL(far_address), p + row.offset);
        EXPECT_EQ(OFFSETOF(p + row.offset), LOWORD(far_address));
        EXPECT_EQ(SELECTOROF(p + row.offset), HIWORD(far_address));
    }
    GlobalFree(h);
}

TEST_F(Win16Selectors, OtherAddressesRoundTripThroughTiles) {
    char on_stack[32] = "stack";
    auto on_heap = std::make_unique<std::string>("heap");
    static const char in_data[] = "data";
    for (const void* p :
         {static_cast<const void*>(on_stack), static_cast<const void*>(on_stack + 31),
          static_cast<const void*>(on_heap->c_str()), static_cast<const void*>(in_data)}) {
        SCOPED_TRACE(p);
        DWORD far_address = MapLS(p);
        EXPECT_EQ(HIWORD(far_address) & 7, 7);
        EXPECT_EQ(LOWORD(far_address), WORD(reinterpret_cast<std::uintptr_t>(p) & 0x7FFF));
        EXPECT_EQ(MapSL(far_address), p);
        EXPECT_EQ(GlobalHandle(HIWORD(far_address)), 0u) << "a tile is no global block";
        EXPECT_EQ(MapLS(p), far_address) << "the same tile again";
    }
    auto base = reinterpret_cast<std::uintptr_t>(on_stack) & ~std::uintptr_t(0x7FFF);
    EXPECT_EQ(SELECTOROF(Address(base)), SELECTOROF(Address(base + 0x7FFF)));
    EXPECT_NE(SELECTOROF(Address(base)), SELECTOROF(Address(base + 0x8000)));
}

// A host string that crosses a 64 KiB boundary is read whole through its far pointer.
TEST_F(Win16Selectors, TileReachesPastA64KiBBoundary) {
    std::vector<char> big(0x30000, 'a');
    auto start = (reinterpret_cast<std::uintptr_t>(big.data()) + 0xFFFF) & ~std::uintptr_t(0xFFFF);
    const char* p = reinterpret_cast<const char*>(start + 0xFFF0);
    win16::SegmentSpan span = win16::ResolveSegPtr(MapLS(p));
    EXPECT_EQ(span.base, reinterpret_cast<const BYTE*>(p));
    EXPECT_GE(span.bytes, 0x8000u);
}

TEST_F(Win16Selectors, ValuesThatNameNothingGiveNull) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(h, 0);
    WORD selector = WORD(h + 1);
    HGLOBAL dead = GlobalAlloc(GMEM_FIXED, 100);
    ASSERT_NE(dead, 0);
    GlobalFree(dead);
    WORD tile = SELECTOROF(Address(0x7123'4560'0000));

    struct Row {
        const char* what;
        DWORD segptr;
        bool maps;
    } rows[] = {
        {"last byte", DWORD(MAKELONG(99, selector)), true},
        {"offset at limit", DWORD(MAKELONG(100, selector)), false},
        {"offset far past limit", DWORD(MAKELONG(0xFFFF, selector)), false},
        {"handle, not selector", DWORD(MAKELONG(0, h)), false},
        {"ring 0", DWORD(MAKELONG(0, selector & ~3)), false},
        {"global table", DWORD(MAKELONG(0, selector & ~4)), false},
        {"freed block", DWORD(MAKELONG(0, dead)), false},
        {"reserved entry", DWORD(MAKELONG(0, 0x0F)), false},
        {"tile, last offset", DWORD(MAKELONG(0xFFFF, tile)), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(MapSL(row.segptr) != nullptr, row.maps);
        win16::SegmentSpan span = win16::ResolveSegPtr(row.segptr);
        EXPECT_EQ(span.base != nullptr, row.maps);
        if (!row.maps) {
            EXPECT_EQ(span.bytes, 0u);
        }
    }
    EXPECT_EQ(win16::ResolveSegPtr(MAKELONG(90, selector)).bytes, 10u) << "up to the limit";
    EXPECT_EQ(win16::ResolveSegPtr(MAKELONG(0xFFF0, tile)).bytes, 0x10u);

    // A discarded block's selector addresses nothing.
    ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
    ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(MapSL(MAKELONG(0, selector)), nullptr);
    GlobalFree(h);
}

TEST_F(Win16Selectors, TilesAreRecycledLeastRecentlyUsedButBlocksNever) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, 0);
    BYTE* block = static_cast<BYTE*>(GlobalLock(h));
    DWORD block_address = MapLS(block + 3);

    // Far more regions than there are tiles; one of them is used throughout.
    const std::uintptr_t first = 0x6000'0000'0000;
    const std::uintptr_t kept = 0x5FFF'0000'0000;
    DWORD kept_address = MapLS(Address(kept + 5));
    DWORD oldest = MapLS(Address(first));
    const unsigned regions = 3 * (win16::kSelectorCount - win16::kFirstTileIndex);
    for (unsigned i = 1; i < regions; ++i) {
        MapLS(Address(first + (std::uintptr_t(i) << 16)));
        if (i % 100 == 0) {
            ASSERT_EQ(MapSL(kept_address), Address(kept + 5)) << i;
        }
    }
    EXPECT_LE(win16::TileSelectorsInUse(), win16::kSelectorCount - win16::kFirstTileIndex);
    EXPECT_EQ(MapSL(kept_address), Address(kept + 5)) << "recently used: kept";
    EXPECT_EQ(MapLS(Address(kept + 5)), kept_address);
    EXPECT_NE(MapSL(oldest), Address(first)) << "least recently used: taken over";
    EXPECT_EQ(MapSL(block_address), block + 3) << "a block's selector is never taken";
    DWORD again = MapLS(Address(first));
    EXPECT_EQ(MapSL(again), Address(first)) << "a recycled region maps again";
    GlobalFree(h);
}

} // namespace
