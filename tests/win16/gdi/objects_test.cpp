// GDI objects: stock objects, selection, the deletion rules, GetObject and the census.
#include "win16/gdi/gdi_fixture.h"

#include <cstring>

namespace {

using qzwtest::GdiTest;
using win16::testing::LiveGdiObjectCount;

// Checks the handle rules of GDI objects against the fixture's screen context, which a new test
// gets with its default font, brush and pen selected. SelectObject hands back what was held
// before, and the tests use that value to release an object, because deletion is refused while a
// context or a saved state still holds it. Handles are compared by value throughout, so a refusal
// shows as 0 or FALSE. Tests that create contexts or objects delete them again before they end,
// and the census test measures that against its own starting count.
class ObjectsTest : public GdiTest {};

TEST_F(ObjectsTest, StockObjectsAreDistinctAndStable) {
    const SHORT indexes[] = {WHITE_BRUSH, LTGRAY_BRUSH,        GRAY_BRUSH,       DKGRAY_BRUSH,
                             BLACK_BRUSH, NULL_BRUSH,          WHITE_PEN,        BLACK_PEN,
                             NULL_PEN,    OEM_FIXED_FONT,      ANSI_FIXED_FONT,  ANSI_VAR_FONT,
                             SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT};
    std::vector<HGDIOBJ> seen;
    for (SHORT index : indexes) {
        HGDIOBJ object = GetStockObject(index);
        EXPECT_NE(object, 0) << index;
        EXPECT_EQ(GetStockObject(index), object);
        // Counted before the push, so a handle is compared only with those of earlier indexes.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), object), 0) << index;
        seen.push_back(object);
    }
    // The list covers 0 to 8, 10 to 14 and 16. 9 is the gap between NULL_PEN and OEM_FIXED_FONT,
    // and 17 is one past SYSTEM_FIXED_FONT.
    EXPECT_EQ(GetStockObject(9), 0);
    EXPECT_EQ(GetStockObject(-1), 0);
    EXPECT_EQ(GetStockObject(17), 0);
}

TEST_F(ObjectsTest, SelectObjectReturnsThePreviousObject) {
    HGDIOBJ system = GetStockObject(SYSTEM_FONT);
    HGDIOBJ var = GetStockObject(ANSI_VAR_FONT);
    EXPECT_EQ(SelectObject(screen_, var), system);
    EXPECT_EQ(SelectObject(screen_, system), var);
    // The kind of object picks the slot: a brush replaces the brush and a pen the pen, whatever
    // font is selected. The returned handles also show that a new context starts with WHITE_BRUSH
    // and BLACK_PEN.
    EXPECT_EQ(SelectObject(screen_, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(screen_, GetStockObject(NULL_PEN)), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(screen_, 0), 0);
    EXPECT_EQ(SelectObject(0, var), 0);
    EXPECT_EQ(SelectObject(screen_, screen_), 0); // a context is no object to select
}

TEST_F(ObjectsTest, DeleteObjectRefusesStockAndHeldObjects) {
    EXPECT_FALSE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_FALSE(DeleteObject(GetStockObject(ANSI_VAR_FONT)));
    EXPECT_FALSE(DeleteObject(screen_));
    EXPECT_FALSE(DeleteObject(0));

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(screen_, brush);
    EXPECT_FALSE(DeleteObject(brush)); // selected
    // Saved while the brush is selected, so the saved state stays a second holder after the old
    // brush is put back. Only when the restore has used up that state and the brush is deselected
    // once more does the deletion succeed.
    SHORT saved = SaveDC(screen_);
    SelectObject(screen_, old);
    EXPECT_FALSE(DeleteObject(brush)); // held by the saved state
    RestoreDC(screen_, saved);         // selected again
    EXPECT_FALSE(DeleteObject(brush));
    SelectObject(screen_, old);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush)); // gone
    EXPECT_EQ(SelectObject(screen_, brush), 0);
}

TEST_F(ObjectsTest, ABitmapLivesInOneMemoryContextAtATime) {
    HBITMAP bitmap = CreateCompatibleBitmap(screen_, 16, 8);
    ASSERT_NE(bitmap, 0);
    HDC a = CreateCompatibleDC(screen_);
    HDC b = CreateCompatibleDC(0);
    EXPECT_EQ(SelectObject(screen_, bitmap), 0); // not into a screen context
    HGDIOBJ default_a = SelectObject(a, bitmap);
    EXPECT_NE(default_a, 0);
    EXPECT_EQ(SelectObject(b, bitmap), 0);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(default_a)); // the default bitmap is the platform's
    // The bitmap is still selected here; deleting the context is enough to free it for the other
    // one, with no need to select the default back first.
    EXPECT_TRUE(DeleteDC(a));              // gives the bitmap back
    EXPECT_NE(SelectObject(b, bitmap), 0);
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_FALSE(DeleteDC(b));
    EXPECT_FALSE(DeleteDC(screen_)); // screen contexts go back with ReleaseDC
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(ObjectsTest, GetObjectOfABitmapIsThe14ByteForm) {
    HBITMAP colour = CreateCompatibleBitmap(screen_, 143, 142);
    HDC memory = CreateCompatibleDC(screen_);
    HBITMAP mono = CreateCompatibleBitmap(memory, 17, 3); // like the 1 x 1 default
    BYTE bytes[20];
    // The filler shows how far GetObject writes: byte 14, the first after the structure, must
    // still be 0xEE.
    std::memset(bytes, 0xEE, sizeof bytes);
    ASSERT_EQ(GetObject(colour, sizeof(BITMAP), bytes), 14);
    BITMAP bm;
    std::memcpy(&bm, bytes, sizeof bm);
    EXPECT_EQ(sizeof(BITMAP), 14u);
    EXPECT_EQ(bm.bmType, 0);
    EXPECT_EQ(bm.bmWidth, 143);
    EXPECT_EQ(bm.bmHeight, 142);
    // 143 pixels at 4 bits are 71.5 bytes, so 72, which is already even.
    EXPECT_EQ(bm.bmWidthBytes, 72); // 4 bits a pixel on 16 colours, rows of whole words
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 4);
    DWORD bits = bm.bmBits; // a packed field: copied, not bound to a reference
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(bytes[14], 0xEE);

    ASSERT_EQ(GetObject(mono, sizeof(BITMAP), &bm), 14);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // 17 pixels at 1 bit need 3 bytes, rounded up to 4 for whole words.
    EXPECT_EQ(bm.bmWidthBytes, 4);
    EXPECT_EQ(GetObject(mono, 4, bytes), 4); // at most the size asked
    EXPECT_EQ(GetObject(0, 14, &bm), 0);
    EXPECT_EQ(GetObject(memory, 14, &bm), 0);

    BYTE logfont[50] = {};
    EXPECT_EQ(GetObject(GetStockObject(ANSI_VAR_FONT), 50, logfont), 50);
    EXPECT_EQ(logfont[0], 13); // lfHeight
    EXPECT_EQ(GetObject(GetStockObject(GRAY_BRUSH), 8, bytes), 8);
    // The 16-bit style comes first, so the colour starts at byte 2, and red is the lowest byte of
    // a COLORREF.
    EXPECT_EQ(bytes[2], 128); // lbColor's red
    DeleteDC(memory);
    DeleteObject(colour);
    DeleteObject(mono);
}

TEST_F(ObjectsTest, CensusCountsContextsAndObjectsUntilDeleted) {
    std::size_t before = LiveGdiObjectCount();
    HDC memory = CreateCompatibleDC(screen_);
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    HBITMAP bitmap = CreateCompatibleBitmap(screen_, 4, 4);
    HDC window = win16::gdi::OpenScreenDc(POINT{0, 0}, RECT{0, 0, 10, 10});
    EXPECT_EQ(LiveGdiObjectCount(), before + 4);
    std::vector<win16::testing::GdiObjectInfo> live = win16::testing::LiveGdiObjects();
    std::vector<std::string> kinds;
    for (const auto& info : live)
        kinds.push_back(info.kind);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "dc"), 3); // the fixture's, two new
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "brush"), 1);
    // Only the bitmap created above; the default bitmap inside the memory context does not appear
    // in the census.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "bitmap"), 1);
    GetStockObject(BLACK_PEN); // stock objects are not counted
    EXPECT_EQ(LiveGdiObjectCount(), before + 4);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(win16::gdi::CloseScreenDc(window));
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

TEST_F(ObjectsTest, CompatibleBitmapsRefuseSizesThatAreNotPositive) {
    EXPECT_EQ(CreateCompatibleBitmap(screen_, 0, 5), 0);
    EXPECT_EQ(CreateCompatibleBitmap(screen_, 5, -1), 0);
    // A null context is refused here, while CreateCompatibleDC accepts one, as the bitmap test
    // above relies on.
    EXPECT_EQ(CreateCompatibleBitmap(0, 5, 5), 0);
    EXPECT_EQ(CreateCompatibleDC(0x7777), 0);
}

} // namespace
