// DIBs: decoding of each depth with its colour table, bottom-up rows and their padding,
// bands of rows, clipping, the header checks, and LoadBitmap of a packed DIB resource.
#include "win16/gdi/gdi_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using qzwtest::GdiTest;
using qzwtest::Str;

// Builds device-independent bitmaps byte by byte as strings, draws them with SetDIBitsToDevice or
// loads them with LoadBitmap, and compares the pixels that reach the screen. PackedDib writes
// header, colour table and rows in one string. DibTest::Draw splits that string into separate
// header and row buffers, while the LoadBitmap tests store it whole as a module resource.
// TableBytes finds the split and depends on the field offsets PackedDib writes, so the two must
// change together. The colours here belong to the 16-colour VGA set, so reading them back gives
// the same values on a 16-colour display.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Writes the low byte first regardless of the host's byte order: 40 becomes 28 00 00 00 in hex.
// The cast to char keeps just the lowest 8 bits of each shifted value.
void PutDword(std::string& s, DWORD v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}
void PutWord(std::string& s, WORD v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

// A packed DIB: a 40-byte header, the table (blue, green, red, 0 per entry), then the rows
// as given (bottom row first, already padded).
std::string PackedDib(LONG width, LONG height, WORD bpp, const std::vector<COLORREF>& table,
                      const std::string& rows, DWORD clr_used = 0, DWORD compression = 0,
                      WORD planes = 1, DWORD size = 40) {
    std::string dib;
    PutDword(dib, size);
    // Width and height go through DWORD so that a negative height keeps its two's complement bits;
    // the top-down case of the header test relies on that.
    PutDword(dib, static_cast<DWORD>(width));
    PutDword(dib, static_cast<DWORD>(height));
    PutWord(dib, planes);
    PutWord(dib, bpp);
    PutDword(dib, compression);
    // Fields are written strictly in header order. That puts the bit count at offset 14 and the
    // used-colour count at offset 32, where TableBytes looks for them.
    PutDword(dib, static_cast<DWORD>(rows.size()));
    PutDword(dib, 0);
    PutDword(dib, 0);
    PutDword(dib, clr_used);
    PutDword(dib, 0);
    for (COLORREF c : table) {
        // Table entries are stored blue first, the reverse of the byte order in a COLORREF, with a
        // zero byte to fill four.
        dib.push_back(static_cast<char>(GetBValue(c)));
        dib.push_back(static_cast<char>(GetGValue(c)));
        dib.push_back(static_cast<char>(GetRValue(c)));
        dib.push_back(0);
    }
    return dib + rows;
}

std::size_t TableBytes(const std::string& dib) {
    // Reads just the low two bytes of the count, enough for the small tables used here. The BYTE
    // casts stop a char above 127 from being sign-extended.
    DWORD used = static_cast<BYTE>(dib[32]) | static_cast<BYTE>(dib[33]) << 8;
    WORD bpp = static_cast<BYTE>(dib[14]);
    // A count of 0 means the full table for the depth: 16 entries, or 64 bytes, at 4 bits. At 24
    // bits there is no table, so the result is 0. A count of 4 at 8 bits gives 16 bytes.
    std::size_t entries = used != 0 ? used : bpp <= 8 ? (1u << bpp) : 0;
    return entries * 4;
}

class DibTest : public GdiTest {
protected:
    // Draws a packed DIB whole at (x, y) as the About box does: from heap copies of exactly
    // the header with its table and of exactly the rows, so a read past either is caught
    // by the address sanitizer.
    SHORT Draw(const std::string& dib, SHORT x, SHORT y, UINT start = 0, UINT lines = 0,
               UINT usage = DIB_RGB_COLORS) {
        // Holds for 40-byte headers only; the core-header test builds its own buffers for that
        // reason.
        std::size_t head = 40 + TableBytes(dib);
        std::vector<BYTE> info(dib.begin(), dib.begin() + static_cast<long>(head));
        std::vector<BYTE> bits(dib.begin() + static_cast<long>(head), dib.end());
        LONG width, height;
        // Copied out with memcpy because the string's bytes carry no alignment promise for a LONG.
        std::memcpy(&width, dib.data() + 4, 4);
        std::memcpy(&height, dib.data() + 8, 4);
        SHORT cx = static_cast<SHORT>(width), cy = static_cast<SHORT>(height);
        // A line count of 0 stands for the whole height, which lets most callers leave the last
        // arguments out. The result is passed on unchanged so the tests can check the number of
        // rows reported.
        return SetDIBitsToDevice(screen_, x, y, cx, cy, 0, 0, start, lines ? lines : cy,
                                 bits.empty() ? nullptr : bits.data(),
                                 reinterpret_cast<const BITMAPINFO*>(info.data()), usage);
    }
};

TEST_F(DibTest, FourBitRowsDrawBottomUpThroughTheColourTable) {
    // 5 x 3 at 4 bits: rows of 3 bytes padded to 4. Stored bottom row first.
    std::vector<COLORREF> table(16, kBlack);
    table[1] = kRed;
    table[2] = kBlue;
    table[3] = kGreen;
    table[15] = kYellow;
    // The high half of each byte is the left pixel: 12 31 F0 reads as indexes 1, 2, 3, 1, 15, and
    // the last 0 is padding. Index 0 is black in this table, so padding drawn by mistake would
    // show against the white screen.
    std::string rows = std::string("\x33\x33\x30\x00", 4)    // bottom: green
                       + std::string("\x12\x31\xF0\x00", 4)  // middle
                       + std::string("\x11\x11\x10\x00", 4); // top: red
    EXPECT_EQ(Draw(PackedDib(5, 3, 4, table, rows), 10, 20), 3);
    const COLORREF expect[3][5] = {{kRed, kRed, kRed, kRed, kRed},
                                   {kRed, kBlue, kGreen, kRed, kYellow},
                                   {kGreen, kGreen, kGreen, kGreen, kGreen}};
    for (SHORT j = 0; j < 3; ++j)
        for (SHORT i = 0; i < 5; ++i)
            EXPECT_EQ(GetPixel(screen_, 10 + i, 20 + j), expect[j][i]) << i << "," << j;
    EXPECT_EQ(GetPixel(screen_, 15, 20), kWhite); // the padding draws nothing
    // The box covers the two upper rows only. Its right and bottom edges are exclusive, so 10..15
    // is five pixels and 20..22 is two rows.
    EXPECT_EQ(Str(qzwtest::InkBox(screen_, RECT{0, 0, 100, 100}, kRed)), "{10,20,15,22}");
}

TEST_F(DibTest, OneEightAndTwentyFourBitPicturesDrawTheirColours) {
    // 2 x 2 pictures, rows stored bottom first, each padded to 4 bytes.
    struct Row {
        WORD bpp;
        std::vector<COLORREF> table;
        std::string rows;
        COLORREF top_left, top_right, bottom_left, bottom_right;
    };
    // At 1 bit the leftmost pixel is the top bit: 40 hex starts 01 and gives green, yellow for the
    // bottom row, and 80 hex starts 10 and gives yellow, green. At 24 bits the pixels are blue,
    // green, red, so 00 80 00 is the dark green; two pixels take 6 bytes, padded to 8.
    const Row rows[] = {
        {1,
         {kGreen, kYellow},
         std::string("\x40\0\0\0\x80\0\0\0", 8),
         kYellow,
         kGreen,
         kGreen,
         kYellow},
        {8,
         {kRed, kBlue, kGreen, kYellow},
         std::string("\x02\x03\0\0\x00\x01\0\0", 8),
         kRed,
         kBlue,
         kGreen,
         kYellow},
        {24,
         {},
         std::string("\x00\x80\x00\x00\xFF\xFF\0\0\x00\x00\xFF\xFF\x00\x00\0\0", 16),
         kRed,
         kBlue,
         kGreen,
         kYellow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bpp);
        // The 8-bit table has 4 entries, so biClrUsed says so.
        DWORD used = row.bpp == 8 ? 4 : 0;
        ASSERT_EQ(Draw(PackedDib(2, 2, row.bpp, row.table, row.rows, used), 0, 0), 2);
        EXPECT_EQ(GetPixel(screen_, 0, 0), row.top_left);
        EXPECT_EQ(GetPixel(screen_, 1, 0), row.top_right);
        EXPECT_EQ(GetPixel(screen_, 0, 1), row.bottom_left);
        EXPECT_EQ(GetPixel(screen_, 1, 1), row.bottom_right);
    }
}

TEST_F(DibTest, ColourUsedBoundsTheTable) {
    // biClrUsed 2 at 4 bits: a table of two entries; index 5 lies past it and is black.
    std::string rows = std::string("\x01\x50\0\0", 4);
    std::string dib = PackedDib(3, 1, 4, {kRed, kBlue}, rows, 2);
    ASSERT_EQ(Draw(dib, 0, 0), 1);
    EXPECT_EQ(GetPixel(screen_, 0, 0), kRed);
    EXPECT_EQ(GetPixel(screen_, 1, 0), kBlue);
    EXPECT_EQ(GetPixel(screen_, 2, 0), kBlack);
}

TEST_F(DibTest, ABandOfRowsDrawsWhereTheWholePicturePutsIt) {
    // 1 x 4 at 8 bits, rows bottom-up 0..3 coloured red, blue, green, yellow.
    std::vector<COLORREF> table = {kRed, kBlue, kGreen, kYellow};
    std::string all_rows = std::string("\0\0\0\0\x01\0\0\0\x02\0\0\0\x03\0\0\0", 16);
    std::string dib = PackedDib(1, 4, 8, table, all_rows, 4);
    // 56 bytes are the 40-byte header and four table entries of 4 bytes each.
    std::vector<BYTE> info(dib.begin(), dib.begin() + 56);
    // Only rows 1 and 2 are given: drawn where the whole picture puts them (y 2 and 1).
    std::vector<BYTE> band(all_rows.begin() + 4, all_rows.begin() + 12);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    // Stored row r of a 4-row picture lands at y 3 - r, which puts row 1 (blue) at y 2 and row 2
    // (green) at y 1. The rows above and below stay white because the band does not contain them.
    EXPECT_EQ(SetDIBitsToDevice(screen_, 0, 0, 1, 4, 0, 0, 1, 2, band.data(), bmi, 0), 2);
    EXPECT_EQ(GetPixel(screen_, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(screen_, 0, 1), kGreen);
    EXPECT_EQ(GetPixel(screen_, 0, 2), kBlue);
    EXPECT_EQ(GetPixel(screen_, 0, 3), kWhite);
    // A band reaching past the top counts only the rows there are; one starting past it
    // is an error.
    std::vector<BYTE> top(all_rows.begin() + 12, all_rows.end());
    // Nine rows are announced from row 3 of 4, so just one can be used. The buffer holds only that
    // row, and reading further would leave it.
    EXPECT_EQ(SetDIBitsToDevice(screen_, 5, 0, 1, 4, 0, 0, 3, 9, top.data(), bmi, 0), 1);
    EXPECT_EQ(GetPixel(screen_, 5, 0), kYellow);
    // Row 4 equals the height and is the first row past the picture, hence 0 rather than a clamped
    // count.
    EXPECT_EQ(SetDIBitsToDevice(screen_, 5, 0, 1, 4, 0, 0, 4, 1, top.data(), bmi, 0), 0);
    // A source rectangle of the lower two rows (its lower left at (0, 0)).
    std::vector<BYTE> bits(all_rows.begin(), all_rows.end());
    // Returns 4 although two rows are visible: the result counts the rows taken from the buffer,
    // not those shown. Row 1 (blue) comes out above row 0 (red).
    EXPECT_EQ(SetDIBitsToDevice(screen_, 8, 0, 1, 2, 0, 0, 0, 4, bits.data(), bmi, 0), 4);
    EXPECT_EQ(GetPixel(screen_, 8, 0), kBlue);
    EXPECT_EQ(GetPixel(screen_, 8, 1), kRed);
    EXPECT_EQ(GetPixel(screen_, 8, 2), kWhite);
}

TEST_F(DibTest, ClippedToTheContext) {
    // With all 16 entries red, the zero-filled rows draw solid red, and the ink's box shows
    // directly where the picture reached.
    std::vector<COLORREF> table(16, kRed);
    std::string rows;
    for (int r = 0; r < 8; ++r)
        rows += std::string(4, '\0');
    std::string dib = PackedDib(8, 8, 4, table, rows);
    // The picture covers 100..108 both ways and the clip is 102..105 by 102..120. The ink's left,
    // top and right edges therefore come from the clip, and its bottom edge, 108, from the
    // picture.
    HDC dc = win16::gdi::OpenScreenDc(POINT{100, 100}, RECT{102, 102, 105, 120});
    std::size_t head = 40 + 64;
    std::vector<BYTE> info(dib.begin(), dib.begin() + static_cast<long>(head));
    std::vector<BYTE> bits(dib.begin() + static_cast<long>(head), dib.end());
    // Clipping does not lower the result: all 8 rows were processed, even those that left no ink.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 8, 8, 0, 0, 0, 8, bits.data(),
                                reinterpret_cast<const BITMAPINFO*>(info.data()), 0),
              8);
    EXPECT_EQ(Str(qzwtest::InkBox(screen_, RECT{0, 0, 200, 200}, kRed)), "{102,102,105,108}");
    // Off the screen's edge: nothing outside it is touched (the sanitizer would see it).
    EXPECT_EQ(SetDIBitsToDevice(screen_, 636, 476, 8, 8, 0, 0, 0, 8, bits.data(),
                                reinterpret_cast<const BITMAPINFO*>(info.data()), 0),
              8);
    EXPECT_EQ(GetPixel(screen_, 639, 479), kRed);
    // Starting at -4 leaves the picture's last four columns and rows at 0..3, so (3, 3) is painted
    // and (4, 4) is not.
    EXPECT_EQ(SetDIBitsToDevice(screen_, -4, -4, 8, 8, 0, 0, 0, 8, bits.data(),
                                reinterpret_cast<const BITMAPINFO*>(info.data()), 0),
              8);
    EXPECT_EQ(GetPixel(screen_, 3, 3), kRed);
    EXPECT_EQ(GetPixel(screen_, 4, 4), kWhite);
    win16::gdi::CloseScreenDc(dc);
}

TEST_F(DibTest, BadHeadersAreRefusedAndDrawNothing) {
    std::string row = std::string("\x11\x11\0\0", 4);
    std::vector<COLORREF> table(16, kRed);
    struct Row {
        const char* what;
        std::string dib;
        UINT usage;
    };
    // Apart from the unsupported depths, which also go without a table, each row spoils one thing
    // in a valid 4 x 1 picture. The limits show in the numbers: 17 colours are one more than 4
    // bits can index, and 40000 does not fit in a signed 16-bit width. Compression 2 is 4-bit
    // run-length coding, and usage 1 means that the table holds palette indexes.
    const Row rows[] = {
        {"header size 41", PackedDib(4, 1, 4, table, row, 0, 0, 1, 41), 0},
        {"header size 108", PackedDib(4, 1, 4, table, row, 0, 0, 1, 108), 0},
        {"two planes", PackedDib(4, 1, 4, table, row, 0, 0, 2), 0},
        {"3 bits", PackedDib(4, 1, 3, table, row), 0},
        {"16 bits", PackedDib(4, 1, 16, {}, row), 0},
        {"32 bits", PackedDib(1, 1, 32, {}, row), 0},
        {"run-length", PackedDib(4, 1, 4, table, row, 0, 2), 0},
        {"width 0", PackedDib(0, 1, 4, table, row), 0},
        {"height 0", PackedDib(4, 0, 4, table, row), 0},
        {"top-down", PackedDib(4, -1, 4, table, row), 0},
        {"width 40000", PackedDib(40000, 1, 4, table, row), 0},
        {"17 colours at 4 bits", PackedDib(4, 1, 4, table, row, 17), 0},
        {"palette indexes", PackedDib(4, 1, 4, table, row), 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<BYTE> info(r.dib.begin(), r.dib.end()); // header, table and row
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
        EXPECT_EQ(SetDIBitsToDevice(screen_, 0, 0, 4, 1, 0, 0, 0, 1, row.data(), bmi, r.usage), 0);
    }
    // A valid picture, so each refusal below is owed to the one bad argument: null bits, a null
    // header, a negative width or a null context.
    std::string good = PackedDib(4, 1, 4, table, row);
    // Points into the string's own storage, so the string must outlive the calls and stay
    // unmodified.
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(good.data());
    EXPECT_EQ(SetDIBitsToDevice(screen_, 0, 0, 4, 1, 0, 0, 0, 1, nullptr, bmi, 0), 0);
    EXPECT_EQ(SetDIBitsToDevice(screen_, 0, 0, 4, 1, 0, 0, 0, 1, row.data(), nullptr, 0), 0);
    EXPECT_EQ(SetDIBitsToDevice(screen_, 0, 0, -4, 1, 0, 0, 0, 1, row.data(), bmi, 0), 0);
    EXPECT_EQ(SetDIBitsToDevice(0, 0, 0, 4, 1, 0, 0, 0, 1, row.data(), bmi, 0), 0);
    // Checked once after all the refusals: the colour table is entirely red, so a palette picture
    // that was refused but still drawn would leave ink here.
    EXPECT_EQ(qzwtest::Count(screen_, RECT{0, 0, 8, 2}, kRed), 0u);
}

TEST_F(DibTest, CoreHeadersTakeThreeByteColourEntries) {
    std::string dib;
    // The 12-byte header has 16-bit fields: width 2, height 1, one plane, 1 bit per pixel. Its
    // size field is what tells the decoder to expect this layout.
    PutDword(dib, 12);
    PutWord(dib, 2);
    PutWord(dib, 1);
    PutWord(dib, 1);
    PutWord(dib, 1);
    // Entries are blue, green, red with no fourth byte. Stepping by four would begin the second
    // entry at its middle byte and run off the end of the 18-byte buffer.
    dib += std::string("\xFF\x00\x00"
                       "\x00\x00\xFF",
                       6); // blue, red
    std::vector<BYTE> info(dib.begin(), dib.end());
    // 40 hex starts with the bits 01, so the left pixel takes entry 0 and the right one entry 1.
    std::string row("\x40\0\0\0", 4);
    EXPECT_EQ(SetDIBitsToDevice(screen_, 0, 0, 2, 1, 0, 0, 0, 1, row.data(),
                                reinterpret_cast<const BITMAPINFO*>(info.data()), 0),
              1);
    EXPECT_EQ(GetPixel(screen_, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(screen_, 1, 0), kRed);
}

// Gives each test its own empty module to put bitmap resources in. The module is made after the
// base fixture is set up and destroyed before that is torn down, so it exists only while the base
// fixture does.
class LoadBitmapTest : public GdiTest {
protected:
    void SetUp() override {
        GdiTest::SetUp();
        module_ = win16::testing::CreateStringModule("PICTURES", {});
        // Module handles below HINSTANCE_ERROR are error codes, so a plain test against 0 would
        // not be enough.
        ASSERT_GE(module_, HINSTANCE_ERROR);
    }
    void TearDown() override {
        win16::testing::DestroyModule(module_);
        GdiTest::TearDown();
    }
    HINSTANCE module_ = 0;
};

TEST_F(LoadBitmapTest, APackedDibBecomesADisplayBitmap) {
    std::vector<COLORREF> table(16, kBlack);
    table[1] = kRed;
    table[2] = kBlue;
    // Three pixels at 4 bits fill a byte and a half, padded to 4 bytes. The blue row is stored
    // first and is therefore the bottom one.
    std::string rows = std::string("\x22\x20\0\0", 4) + std::string("\x11\x10\0\0", 4);
    ASSERT_TRUE(win16::testing::AddModuleResource(module_, RT_BITMAP, "QZW40",
                                                  PackedDib(3, 2, 4, table, rows)));
    // Counted after the resource is added and before the load, so the comparison sees only what
    // LoadBitmap itself leaves allocated.
    std::size_t blocks = win16::testing::LiveBlockCount();
    HBITMAP bitmap = LoadBitmap(module_, "QZW40");
    ASSERT_NE(bitmap, 0);
    EXPECT_EQ(win16::testing::LiveBlockCount(), blocks); // the resource went back
    BITMAP bm;
    // 14 is the size of the 16-bit BITMAP: four 2-byte fields, two single bytes and a 4-byte far
    // pointer.
    ASSERT_EQ(GetObject(bitmap, sizeof bm, &bm), 14);
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    // Shown through a memory context as the credits do.
    HDC memory = CreateCompatibleDC(screen_);
    HGDIOBJ old = SelectObject(memory, bitmap);
    ASSERT_TRUE(BitBlt(screen_, 50, 50, 3, 2, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(screen_, 50, 50), kRed); // the top row is stored last
    // Screen (52, 51) is the picture's pixel (2, 1), the right end of the bottom row, so the full
    // width and height are shown to have been copied.
    EXPECT_EQ(GetPixel(screen_, 52, 51), kBlue);
    // The bitmap must leave the memory context before it is deleted, and the context must get its
    // first bitmap back before it goes.
    SelectObject(memory, old);
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(LoadBitmapTest, MissingOrTruncatedResourcesGiveZero) {
    std::vector<COLORREF> table(16, kRed);
    std::string rows = std::string(4 * 2, '\x11');
    std::string dib = PackedDib(3, 2, 4, table, rows);
    // The whole DIB is 40 + 64 + 8 = 112 bytes and this one has 111. The byte cut off is mere row
    // padding, so even that much is required.
    ASSERT_TRUE(win16::testing::AddModuleResource(module_, RT_BITMAP, "SHORT",
                                                  dib.substr(0, dib.size() - 1)));
    // 30 bytes end inside the 40-byte header, before the used-colour count, so the length must be
    // checked before the fields are read.
    ASSERT_TRUE(win16::testing::AddModuleResource(module_, RT_BITMAP, "HEADER", dib.substr(0, 30)));
    ASSERT_TRUE(win16::testing::AddModuleResource(module_, RT_BITMAP, MAKEINTRESOURCE(7), dib));
    std::size_t blocks = win16::testing::LiveBlockCount();
    EXPECT_EQ(LoadBitmap(module_, "SHORT"), 0);
    EXPECT_EQ(LoadBitmap(module_, "HEADER"), 0);
    EXPECT_EQ(LoadBitmap(module_, "NONE"), 0);
    EXPECT_EQ(LoadBitmap(0, "QZW40"), 0);
    // The failed loads must give back what they locked or loaded as well, not just the successful
    // ones.
    EXPECT_EQ(win16::testing::LiveBlockCount(), blocks);
    // The same DIB uncut, found by number instead of name, shows that the refusals above came from
    // the cuts and not from the picture.
    HBITMAP by_number = LoadBitmap(module_, MAKEINTRESOURCE(7));
    EXPECT_NE(by_number, 0);
    DeleteObject(by_number);
}

TEST_F(LoadBitmapTest, FaultsReleaseTheResource) {
    std::vector<COLORREF> table(16, kRed);
    ASSERT_TRUE(win16::testing::AddModuleResource(module_, RT_BITMAP, "QZW40",
                                                  PackedDib(3, 2, 4, table, std::string(8, 0))));
    // The callback runs once for each fault the sweep injects, and kind and n name the fault in a
    // failure message. A result of 0 is accepted; a bitmap that is returned despite the fault must
    // be a real object, and deleting it keeps one round from leaking into the next.
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        HBITMAP bitmap = LoadBitmap(module_, "QZW40");
        if (bitmap != 0) {
            EXPECT_TRUE(DeleteObject(bitmap)) << kind << " " << n;
        }
    });
}

} // namespace
