// Device contexts: the screen surface and its capabilities, SaveDC/RestoreDC, the viewport
// origin and the coordinate mapping, and clip rectangles.
#include "win16/gdi/gdi_fixture.h"

#include <functional>

namespace {

using qzwtest::GdiTest;

// Drives the GDI calls through the fixture's screen_ context and checks what comes back: return
// values, pixels read with GetPixel, and whole images from win16::screen::Capture. Tests that
// depend on the display boot a machine from a settings string first and read afterwards, since a
// boot replaces the screen's contents. Tests that change the clip or the origin inside a loop
// bracket each round with SaveDC and RestoreDC, so a round starts from the defaults. The MulDiv
// test at the end is plain arithmetic and uses neither fixture nor screen.
class DcTest : public GdiTest {};

TEST_F(DcTest, CapabilitiesFollowTheWorldsScreen) {
    struct Row {
        const char* machine;
        SHORT width, height, colours, bits;
    };
    // The depth follows from the colour count: 2 colours need 1 bit, 16 need 4, 256 need 8. The
    // 65536 row is the odd one: it reports 24 bits, and -1 for a count that no longer fits in a
    // SHORT.
    const Row rows[] = {
        {"screen=640x480\ncolors=16", 640, 480, 16, 4},
        {"screen=800x600\ncolors=2", 800, 600, 2, 1},
        {"screen=1024x768\ncolors=256", 1024, 768, 256, 8},
        {"screen=640x480\ncolors=65536", 640, 480, -1, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.machine);
        // A failed boot ends the whole test, because the remaining checks would read some other
        // machine's screen.
        ASSERT_TRUE(BootWith(row.machine)) << BootError();
        EXPECT_EQ(GetDeviceCaps(screen_, HORZRES), row.width);
        EXPECT_EQ(GetDeviceCaps(screen_, VERTRES), row.height);
        EXPECT_EQ(GetDeviceCaps(screen_, NUMCOLORS), row.colours);
        EXPECT_EQ(GetDeviceCaps(screen_, BITSPIXEL), row.bits);
        EXPECT_EQ(GetDeviceCaps(screen_, PLANES), 1);
        // A memory context reports the display too.
        HDC memory = CreateCompatibleDC(screen_);
        EXPECT_EQ(GetDeviceCaps(memory, NUMCOLORS), row.colours);
        DeleteDC(memory);
        // The captured image is measured as well, so the reported size and the size of the real
        // surface cannot drift apart.
        win16::screen::Image image = win16::screen::Capture();
        EXPECT_EQ(image.width, row.width);
        EXPECT_EQ(image.height, row.height);
    }
    // Both a null context and an index nobody defines answer 0 rather than fail in another way.
    EXPECT_EQ(GetDeviceCaps(0, NUMCOLORS), 0);
    EXPECT_EQ(GetDeviceCaps(screen_, 999), 0);
}

TEST_F(DcTest, EachBootGivesAWhiteScreen) {
    SetBkColor(screen_, RGB(0, 0, 255));
    TextOut(screen_, 0, 0, "dirty", 5);
    // Taken before the boot and compared after it: the counter has to keep rising across a boot,
    // so a viewer that remembers the last count notices the fresh screen.
    std::uint64_t changes = win16::screen::ChangeCount();
    // Proves that the text's opaque background really reached the pixel; without this the white
    // found after the boot would show nothing.
    EXPECT_EQ(GetPixel(screen_, 1, 1), RGB(0, 0, 255));
    ASSERT_TRUE(BootWith("colors=16")) << BootError();
    EXPECT_EQ(GetPixel(screen_, 1, 1), RGB(255, 255, 255));
    EXPECT_GT(win16::screen::ChangeCount(), changes);
    win16::screen::Image image = win16::screen::Capture();
    // Capture holds the colour channels as separate bytes, so white everywhere means each byte is
    // 255. The assertion stops at the first bad byte instead of reporting thousands.
    for (std::uint8_t byte : image.rgb)
        ASSERT_EQ(byte, 255);
}

// With no machine GDI draws on a screen of the default machine, which is made afresh once a
// machine has gone: nothing drawn before or on a machine is seen after it.
TEST_F(DcTest, WithNoMachineTheScreenIsTheDefaultsMadeAfreshOnceAMachineHasGone) {
    ShutdownWorld();
    SetBkColor(screen_, RGB(0, 0, 255));
    TextOut(screen_, 0, 0, "before", 6);
    EXPECT_EQ(GetPixel(screen_, 1, 1), RGB(0, 0, 255)) << "drawn with no machine";
    // The size differs from the default 640x480 on purpose: the capture after the shutdown then
    // tells a new default screen from a leftover of this machine.
    ASSERT_TRUE(BootWith("screen=800x600")) << BootError();
    EXPECT_EQ(GetPixel(screen_, 1, 1), RGB(255, 255, 255));
    TextOut(screen_, 0, 0, "during", 6);
    ShutdownWorld();
    // Nothing is drawn between the shutdown and this capture, so both "before" and "during" must
    // have gone by themselves.
    win16::screen::Image image = win16::screen::Capture();
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    for (std::uint8_t byte : image.rgb)
        ASSERT_EQ(byte, 255);
}

TEST_F(DcTest, ColoursAreTheNearestTheDisplayHas) {
    // 16 colours: the standard VGA set; 2: black or white by brightness; more: exact.
    struct Row {
        const char* machine;
        COLORREF asked, shown;
    };
    // The grey (100, 100, 100) is 28 away per channel from 128 but 92 from 192 and 100 from black,
    // so 128 wins. With two colours, yellow (200, 200, 0) averages 133 and turns white, while pure
    // blue averages 85 and turns black even though one channel is full.
    const Row rows[] = {
        {"colors=16", RGB(250, 10, 10), RGB(255, 0, 0)},
        {"colors=16", RGB(100, 100, 100), RGB(128, 128, 128)},
        {"colors=16", RGB(192, 192, 192), RGB(192, 192, 192)},
        {"colors=2", RGB(200, 200, 0), RGB(255, 255, 255)},
        {"colors=2", RGB(0, 0, 255), RGB(0, 0, 0)},
        {"colors=65536", RGB(1, 2, 3), RGB(1, 2, 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.machine);
        ASSERT_TRUE(BootWith(row.machine)) << BootError();
        // SetPixel answers with the colour that was really put down, not the one asked for, and
        // GetPixel must agree with it.
        EXPECT_EQ(SetPixel(screen_, 3, 3, row.asked), row.shown);
        EXPECT_EQ(GetPixel(screen_, 3, 3), row.shown);
        HBRUSH brush = CreateSolidBrush(row.asked);
        // Right and bottom are exclusive, so (1, 1), read below, is the last pixel the brush
        // covers. The brush has to match colours the same way SetPixel does.
        RECT r{0, 0, 2, 2};
        EXPECT_NE(FillRect(screen_, &r, brush), 0);
        EXPECT_EQ(GetPixel(screen_, 1, 1), row.shown);
        EXPECT_TRUE(DeleteObject(brush));
    }
}

TEST_F(DcTest, RestoreBringsBackEverySavedSettingAndEmptiesTheStack) {
    HGDIOBJ var_font = GetStockObject(ANSI_VAR_FONT);
    // State 1 holds the untouched defaults. The settings changed next go into state 2, so the two
    // restores have different values to bring back.
    SHORT first = SaveDC(screen_);
    EXPECT_EQ(first, 1);
    SetViewportOrg(screen_, 0, -40);
    SetTextAlign(screen_, TA_CENTER | TA_TOP);
    SetTextColor(screen_, RGB(255, 0, 0));
    SetBkColor(screen_, RGB(0, 0, 255));
    SetBkMode(screen_, TRANSPARENT);
    SelectObject(screen_, var_font);
    EXPECT_EQ(SaveDC(screen_), 2);
    // Spoils two of the saved settings, so the restore has something to undo and cannot pass by
    // doing nothing.
    SetViewportOrg(screen_, 7, 7);
    SetBkMode(screen_, OPAQUE);

    EXPECT_TRUE(RestoreDC(screen_, -1)); // back to state 2
    // The origin comes back packed, x in the low word and y in the high word. The cast to WORD
    // turns -40 into 0xFFD8, giving 0xFFD80000.
    EXPECT_EQ(GetViewportOrg(screen_), MAKELONG(0, static_cast<WORD>(-40)));
    EXPECT_EQ(GetTextAlign(screen_), static_cast<UINT>(TA_CENTER | TA_TOP));
    EXPECT_EQ(GetTextColor(screen_), RGB(255, 0, 0));
    EXPECT_EQ(GetBkColor(screen_), RGB(0, 0, 255));
    EXPECT_EQ(GetBkMode(screen_), TRANSPARENT);
    // SelectObject returns the object it replaces, so selecting the same font again reads the
    // current font without changing it.
    EXPECT_EQ(SelectObject(screen_, var_font), var_font);

    // Id 1 is still valid here because restoring state 2 removed only that state.
    EXPECT_TRUE(RestoreDC(screen_, first)); // state 1: the defaults
    EXPECT_EQ(GetViewportOrg(screen_), 0u);
    EXPECT_EQ(GetTextAlign(screen_), 0u);
    EXPECT_EQ(GetTextColor(screen_), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(screen_), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(screen_), OPAQUE);
    EXPECT_EQ(SelectObject(screen_, GetStockObject(SYSTEM_FONT)), GetStockObject(SYSTEM_FONT));

    // Nothing is left on the stack: every id is refused now.
    for (SHORT id : {-1, 1, 2, 0, -2})
        EXPECT_FALSE(RestoreDC(screen_, id)) << id;
    // A null context cannot be saved; 0 is free to mean failure because ids start at 1.
    EXPECT_EQ(SaveDC(0), 0);
}

TEST_F(DcTest, RestoringAnOlderIdDropsTheNewerOnes) {
    EXPECT_EQ(SaveDC(screen_), 1);
    SetTextAlign(screen_, TA_RIGHT);
    EXPECT_EQ(SaveDC(screen_), 2);
    SetTextAlign(screen_, TA_BOTTOM);
    EXPECT_EQ(SaveDC(screen_), 3);
    // Negative ids count back from the top: with states 1, 2 and 3 stored, -1 is 3 and -2 is 2.
    // Restoring 2 takes both 2 and 3 off the stack.
    EXPECT_TRUE(RestoreDC(screen_, -2)); // the second newest: id 2
    EXPECT_EQ(GetTextAlign(screen_), static_cast<UINT>(TA_RIGHT));
    // A state is used up by its own restore, so the same id is refused the second time.
    EXPECT_FALSE(RestoreDC(screen_, 2));
    EXPECT_EQ(SaveDC(screen_), 2); // ids count on from what is left
    EXPECT_TRUE(RestoreDC(screen_, 1));
    EXPECT_EQ(GetTextAlign(screen_), 0u);
}

TEST_F(DcTest, ViewportOriginMapsLogicalToDevice) {
    EXPECT_EQ(SetViewportOrg(screen_, 10, -20), 0u);
    EXPECT_EQ(SetViewportOrg(screen_, 30, -40), MAKELONG(10, static_cast<WORD>(-20)));
    // With origin (30, -40) the first point becomes (5 + 30, 5 - 40) = (35, -35). The second
    // leaves the 16-bit range: 32767 + 30 = 32797, less 65536 is -32739, and -32768 - 40 = -32808,
    // plus 65536 is 32728.
    POINT points[2] = {{5, 5}, {32767, -32768}};
    ASSERT_TRUE(LPtoDP(screen_, points, 2));
    EXPECT_EQ(points[0].x, 35);
    EXPECT_EQ(points[0].y, -35);
    EXPECT_EQ(points[1].x, -32739); // 16-bit arithmetic wraps
    EXPECT_EQ(points[1].y, 32728);
    // The way back wraps too: 32728 + 40 = 32768, which is -32768 in 16 bits, so a round trip
    // loses nothing even after an overflow.
    ASSERT_TRUE(DPtoLP(screen_, points, 2));
    EXPECT_EQ(points[0].x, 5);
    EXPECT_EQ(points[1].y, -32768);
    EXPECT_FALSE(LPtoDP(0, points, 1));
    EXPECT_FALSE(LPtoDP(screen_, points, -1));
    // A pixel set through the origin lands at logical + origin.
    SetPixel(screen_, 0, 50, RGB(0, 0, 0));
    // With the origin back at zero, GetPixel takes device coordinates. The pixel set at (0, 50)
    // must be at (0 + 30, 50 - 40) = (30, 10).
    SetViewportOrg(screen_, 0, 0);
    EXPECT_EQ(GetPixel(screen_, 30, 10), RGB(0, 0, 0));
}

// Each drawing call covers the whole screen through a context clipped to one rectangle,
// given while the viewport origin was (10, 20); the ink lies exactly in the rectangle's
// device pixels, inspected through a second context.
TEST_F(DcTest, ClipRectanglesLimitEveryDrawingCall) {
    // Clipped to the full screen with its origin at zero, so it can see ink that strays outside
    // the clip under test.
    HDC inspect = win16::gdi::OpenScreenDc(POINT{0, 0}, RECT{0, 0, 640, 480});
    ASSERT_NE(inspect, 0);
    HDC memory = CreateCompatibleDC(screen_);
    HBITMAP black = CreateCompatibleBitmap(screen_, 640, 480);
    ASSERT_NE(black, 0);
    // The old bitmap is kept because a bitmap has to be deselected before it can be deleted.
    HGDIOBJ previous = SelectObject(memory, black);
    RECT all = {0, 0, 640, 480};
    FillRect(memory, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    // Reaches past the screen on all sides even after the shift by the origin (-10, -20), so only
    // the clip can limit the ink.
    const RECT full = {-100, -100, 740, 580};
    struct Row {
        const char* call;
        std::function<void()> draw;
    } rows[] = {
        {"FillRect", [&] { FillRect(screen_, &full, (HBRUSH)GetStockObject(BLACK_BRUSH)); }},
        {"PatBlt", [&] { PatBlt(screen_, -100, -100, 840, 680, BLACKNESS); }},
        {"BitBlt", [&] { BitBlt(screen_, -10, -20, 640, 480, memory, 0, 0, SRCCOPY); }},
        {"SetPixel",
         [&] {
             // With the origin (-10, -20) these loops reach device x -30..69 and y -50..59, which
             // surrounds the clip with a margin on each side.
             for (SHORT y = -30; y < 80; ++y)
                 for (SHORT x = -20; x < 80; ++x)
                     SetPixel(screen_, x, y, RGB(0, 0, 0));
         }},
        {"TextOut",
         [&] {
             // Black background behind black text makes each character cell solid, and the 8-pixel
             // line step lets the lines overlap or touch, so the ink can fill the clip without
             // gaps.
             SetBkMode(screen_, OPAQUE);
             SetBkColor(screen_, RGB(0, 0, 0));
             for (SHORT y = 10; y < 80; y += 8)
                 TextOut(screen_, -15, y, "MMMMMMMMMMMMMMMMMMMM", 20);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Clears the ink of the previous row through the unclipped context; otherwise an old
        // result could pass for the new one.
        FillRect(inspect, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        ASSERT_EQ(SaveDC(screen_), 1);
        SetViewportOrg(screen_, 10, 20);
        EXPECT_EQ(IntersectClipRect(screen_, 0, 0, 50, 40), SIMPLEREGION);    // device 10..60
        // In device terms this is x 30..100 and y -10..50. Cut with the first clip, 10..60 by
        // 20..60, it leaves the 30 by 30 square expected below.
        EXPECT_EQ(IntersectClipRect(screen_, 20, -30, 90, 30), SIMPLEREGION); // 30..60, 20..50
        SetViewportOrg(screen_, -10, -20); // the clip stays where it was given
        row.draw();
        EXPECT_EQ(qzwtest::Str(qzwtest::InkBox(inspect, all, RGB(0, 0, 0))),
                  qzwtest::Str(RECT{30, 20, 60, 50}));
        // The box alone would be satisfied by ink in opposite corners; 900 black pixels show that
        // the square is filled.
        EXPECT_EQ(qzwtest::Count(inspect, all, RGB(0, 0, 0)), 30u * 30u);
        // GetPixel is clipped alike: device (30, 20) and (59, 49) inside, (29, 20) outside.
        EXPECT_EQ(GetPixel(screen_, 40, 40), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(screen_, 69, 69), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(screen_, 39, 40), CLR_INVALID);
        // Logical (40, 70) is device (30, 50), the first row below the clip, because its bottom
        // edge is exclusive.
        EXPECT_EQ(GetPixel(screen_, 40, 70), CLR_INVALID);
        // Takes back the clip, the origin and the text settings together, which is also why SaveDC
        // gives 1 again in the next round.
        ASSERT_TRUE(RestoreDC(screen_, -1));
    }
    SelectObject(memory, previous);
    DeleteObject(black);
    DeleteDC(memory);
    EXPECT_TRUE(win16::gdi::CloseScreenDc(inspect));
}

// The results: nothing left to draw on (a rectangle beside the clip, an empty or inverted
// one, one off the screen), and 0 for a bad context. RestoreDC gives back the clip of its
// state, here none.
TEST_F(DcTest, ClipResultsSayWhetherAnythingIsLeftAndRestoreDropsTheClip) {
    // Edges are exclusive, so a second rectangle starting at x 100 beside one ending there shares
    // nothing. Inverted corners count as empty and are not swapped. The rectangle 600..800 by
    // 400..600 still leaves 40 by 80 pixels on the screen, but one starting at x 640 leaves none.
    struct Row {
        RECT first, second;
        SHORT result;
    } rows[] = {
        {{0, 0, 100, 100}, {50, 50, 200, 200}, SIMPLEREGION},
        {{0, 0, 100, 100}, {100, 0, 200, 100}, NULLREGION},
        {{0, 0, 100, 100}, {60, 60, 60, 80}, NULLREGION},
        {{0, 0, 100, 100}, {80, 80, 20, 20}, NULLREGION},
        {{0, 0, 100, 100}, {-50, -50, 0, 0}, NULLREGION},
        {{600, 400, 800, 600}, {600, 400, 800, 600}, SIMPLEREGION},
        {{640, 0, 800, 100}, {640, 0, 800, 100}, NULLREGION},
    };
    RECT all = {0, 0, 640, 480};
    for (const Row& row : rows) {
        SCOPED_TRACE(qzwtest::Str(row.first) + " then " + qzwtest::Str(row.second));
        ASSERT_EQ(SaveDC(screen_), 1);
        // Only the last row starts at x 640, so it is the one whose first rectangle is already
        // empty.
        EXPECT_EQ(IntersectClipRect(screen_, row.first.left, row.first.top, row.first.right,
                                    row.first.bottom),
                  row.first.left < 640 ? SIMPLEREGION : NULLREGION);
        EXPECT_EQ(IntersectClipRect(screen_, row.second.left, row.second.top, row.second.right,
                                    row.second.bottom),
                  row.result);
        ASSERT_TRUE(RestoreDC(screen_, -1));
        // If any part of the clip survived the restore, the fill would fall short of 640 * 480
        // pixels. The white fill afterwards keeps this black from being counted in the next round.
        FillRect(screen_, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
        EXPECT_EQ(qzwtest::Count(screen_, all, RGB(0, 0, 0)), 640u * 480u);
        FillRect(screen_, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    }
    EXPECT_EQ(IntersectClipRect(0, 0, 0, 10, 10), 0);
}

TEST_F(DcTest, SettersReturnTheOldValueAndRefuseBadInput) {
    EXPECT_EQ(SetBkMode(screen_, TRANSPARENT), OPAQUE);
    // An unknown mode is refused with 0, and the next line checks that the mode set before it
    // stays in force.
    EXPECT_EQ(SetBkMode(screen_, 3), 0);
    EXPECT_EQ(GetBkMode(screen_), TRANSPARENT);
    EXPECT_EQ(SetTextAlign(screen_, TA_CENTER), 0u);
    EXPECT_EQ(SetTextColor(screen_, RGB(1, 2, 3)), RGB(0, 0, 0));
    // Colour setters report failure with CLR_INVALID, since 0 is black and a valid old colour.
    EXPECT_EQ(SetTextColor(0, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(SetBkColor(0, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(SetViewportOrg(0, 1, 1), 0u);
}

// The product needs more than 16 bits: 300 * 300 = 90000, yet dividing by 3 gives a valid 30000.
// 143 * 4 / 8 = 71.5 goes to 72 and -1.5 goes to -2. A zero divisor, or a result such as 65534,
// gives -32768, while -32767 is still an ordinary result. With a negative divisor, -1/3 goes to 0
// and -2/3 to -1.
TEST(MulDivTest, RoundsHalvesAwayFromZeroAndFlagsOverflow) {
    struct Row {
        SHORT number, numerator, denominator, result;
    };
    const Row rows[] = {
        {143, 4, 8, 72},   {-3, 1, 2, -2},        {3, 1, 2, 2},           {142, 8, 16, 71},
        {7, 1, 0, -32768}, {32767, 2, 1, -32768}, {-32767, 1, 1, -32767}, {300, 300, 3, 30000},
        {1, 1, -3, 0},     {2, 1, -3, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MulDiv(row.number, row.numerator, row.denominator), row.result)
            << row.number << " " << row.numerator << " " << row.denominator;
}

} // namespace
