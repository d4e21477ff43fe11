// gdi_fixture.h - GDI tests on a booted world (a white 640 x 480 screen of 16 colours
// unless the test boots another): a device context onto the whole screen, and pictures of
// pixels for the assertions. The context is the machine's, as GDI's whole table is: booting
// another machine or shutting this one down opens it afresh on what comes next.
#ifndef QZW_TESTS_WIN16_GDI_GDI_FIXTURE_H
#define QZW_TESTS_WIN16_GDI_GDI_FIXTURE_H

#include "support/world_fixture.h"
#include "win16/gdi/screen_dc.h"

#include <win16/screen.h>

#include <algorithm>
#include <string>

namespace qzwtest {

class GdiTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        OpenScreen();
    }
    void TearDown() override {
        EXPECT_TRUE(win16::gdi::CloseScreenDc(screen_));
        WorldTest::TearDown();
    }

    // Boots the default world with other [machine] lines (e.g. "screen=800x600\ncolors=2"),
    // the context onto its screen opened afresh.
    bool BootWith(const std::string& machine) {
        std::string ini = kDefaultWorldIni;
        ini.replace(ini.find("[drives]"), 0, machine + "\n");
        EXPECT_TRUE(win16::gdi::CloseScreenDc(screen_));
        bool booted = Boot(ini);
        OpenScreen();
        return booted;
    }
    // Shuts the world down; the context is opened afresh onto the screen of no machine.
    void ShutdownWorld() {
        EXPECT_TRUE(win16::gdi::CloseScreenDc(screen_));
        win16::world::Shutdown();
        OpenScreen();
    }

    HDC screen_ = 0;

private:
    void OpenScreen() {
        screen_ = win16::gdi::OpenScreenDc(POINT{0, 0}, RECT{0, 0, 640, 480});
        ASSERT_NE(screen_, 0);
    }
};

// The smallest rectangle holding every pixel of `colour` in `area` of the context
// (logical units); empty (all 0) when there is none.
inline RECT InkBox(HDC dc, RECT area, COLORREF colour) {
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (SHORT y = area.top; y < area.bottom; ++y)
        for (SHORT x = area.left; x < area.right; ++x) {
            if (GetPixel(dc, x, y) != colour) continue;
            if (!any) box = RECT{x, y, static_cast<SHORT>(x + 1), static_cast<SHORT>(y + 1)};
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max<SHORT>(box.right, x + 1);
            box.bottom = std::max<SHORT>(box.bottom, y + 1);
            any = true;
        }
    return box;
}

// Rows of '#' (pixels of `colour`) and '.', for comparing two drawings.
inline std::string Picture(HDC dc, RECT area, COLORREF colour) {
    std::string rows;
    for (SHORT y = area.top; y < area.bottom; ++y) {
        for (SHORT x = area.left; x < area.right; ++x)
            rows += GetPixel(dc, x, y) == colour ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

inline std::size_t Count(HDC dc, RECT area, COLORREF colour) {
    std::size_t n = 0;
    for (SHORT y = area.top; y < area.bottom; ++y)
        for (SHORT x = area.left; x < area.right; ++x)
            n += GetPixel(dc, x, y) == colour;
    return n;
}

// "{left,top,right,bottom}", for comparing rectangles in assertions.
inline std::string Str(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

} // namespace qzwtest

#endif
