// The About box as the suite's programs see it: ABOUTQZW on a booted world with QZWUTIL
// and its own resources, driven through the world's idle hook and the input of the
// emulated machine while the modal dialog runs. Its painting is checked in screen pixels;
// the credits' arithmetic and state through the shared data.
#include "support/world_fixture.h"

#include "platform/shared_data.h"
#include "ui/about.h"

#include <qzwutil.h>
#include <win16/input.h>
#include <win16/screen.h>
#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Step = std::function<void(HWND box)>;

const COLORREF kBlack = 0x00000000;

class AboutBoxTest : public qzwtest::WorldTest {
protected:
    bool BootDefault() const override { return false; }
    void SetUp() override {
        WorldTest::SetUp();
        Start("");
    }
    void TearDown() override {
        win16::world::SetIdleHook({});
        WorldTest::TearDown();
    }

    // Boots the default world (plus `machine` lines in [machine]) with the files given and
    // loads QZWUTIL.
    void Start(const std::string& machine, const std::vector<qzwtest::WorldFile>& extra = {}) {
        std::string ini = qzwtest::kDefaultWorldIni;
        ini.insert(ini.find("[drives]"), machine);
        std::vector<qzwtest::WorldFile> files = qzwtest::kDefaultWorldFiles;
        files.insert(files.end(), extra.begin(), extra.end());
        ASSERT_TRUE(Boot(ini, files)) << BootError();
        ASSERT_TRUE(LoadQzwutil());
    }

    // Shows the box; each time the dialog waits for input, the next step runs with the box
    // (the active window). When the steps are done the box is closed with Escape.
    SHORT Show(const char* text, HICON icon, std::vector<Step> steps, HWND parent = 0) {
        std::size_t next = 0;
        int spare = 50; // idle calls after the last step, before giving up
        win16::world::SetIdleHook([&]() {
            HWND box = GetActiveWindow();
            if (next < steps.size()) {
                steps[next++](box);
                return true;
            }
            if (spare-- <= 0) return false;
            win16::input::PressKey(VK_ESCAPE);
            return true;
        });
        SHORT result = ABOUTQZW(parent, text, icon);
        win16::world::SetIdleHook({});
        EXPECT_EQ(next, steps.size()) << "steps left when the box closed";
        return result;
    }

    static RECT WindowRect(HWND window) {
        RECT rect = {0, 0, 0, 0};
        GetWindowRect(window, &rect);
        return rect;
    }
    static COLORREF ScreenPixel(SHORT x, SHORT y) {
        HDC dc = GetDC(0);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(0, dc);
        return colour;
    }
    // Whether a pixel of the text colour lies in rows [top, bottom) of control 404.
    static bool BlackInRows(HWND box, SHORT top, SHORT bottom) {
        RECT r = WindowRect(GetDlgItem(box, kAboutPicture));
        for (SHORT y = top; y < bottom; ++y)
            for (SHORT x = r.left; x < r.right; ++x)
                if (ScreenPixel(x, (SHORT)(r.top + y)) == kBlack) return true;
        return false;
    }

    // The colour the library's picture has at (x, y), top-down, from its resource.
    COLORREF PicturePixel(const char* name, SHORT x, SHORT y) {
        HRSRC found = FindResource(g_Shared.ModuleInstance, name, RT_BITMAP);
        HGLOBAL block = LoadResource(g_Shared.ModuleInstance, found);
        const BYTE* dib = (const BYTE*)LockResource(block);
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib, sizeof header);
        const BYTE* palette = dib + header.biSize;
        const BYTE* rows = palette + 16 * 4;
        DWORD rowBytes = (DWORD)((header.biWidth * 4 + 31) / 32 * 4);
        BYTE pair = rows[(header.biHeight - 1 - y) * rowBytes + x / 2];
        BYTE index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
        COLORREF colour = RGB(palette[index * 4 + 2], palette[index * 4 + 1], palette[index * 4]);
        UnlockResource(block);
        FreeResource(block);
        return colour;
    }
    // Compares sample points of control 404 with the picture.
    void ExpectPicture(HWND box, const char* name, SHORT width, SHORT height) {
        RECT r = WindowRect(GetDlgItem(box, kAboutPicture));
        for (SHORT y = 0; y < height; y += 7)
            for (SHORT x = 0; x < width; x += 5) {
                ASSERT_EQ(ScreenPixel((SHORT)(r.left + x), (SHORT)(r.top + y)),
                          PicturePixel(name, x, y))
                    << name << " at " << x << ", " << y;
            }
    }

    static SHORT DefaultFontHeight(HWND box) {
        HWND picture = GetDlgItem(box, kAboutPicture);
        HDC dc = GetDC(picture);
        TEXTMETRIC metrics = {};
        GetTextMetrics(dc, &metrics);
        ReleaseDC(picture, dc);
        return metrics.tmHeight;
    }
    // Control 404 all white, so that a tick shows what it draws.
    static void WipePicture(HWND box) {
        HWND picture = GetDlgItem(box, kAboutPicture);
        HDC dc = GetDC(picture);
        RECT all = {0, 0, 143, 142};
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        ReleaseDC(picture, dc);
    }
    static void Command(HWND box, SHORT id) { ABOUTDP(box, WM_COMMAND, (WPARAM)id, 0); }
    static void StartTheCredits(HWND box) {
        Command(box, kAboutHiddenJ);
        Command(box, kAboutHiddenD);
        Command(box, kAboutHiddenM);
    }
    static void Tick(HWND box, int times = 1) {
        for (int i = 0; i < times; ++i)
            ABOUTDP(box, WM_TIMER, kCreditsTimer, 0);
    }
};

// The box opens centred on the screen with the lines of the text and the picture and icon
// kept as its properties, closes with 0, and leaves nothing behind: no block, no window,
// no timer, the caller's text as it was and the busy flag clear.
TEST_F(AboutBoxTest, ShowsTheLinesAndClosesWithZero) {
    std::size_t windows = win16::testing::LiveWindowCount();
    std::size_t blocks = win16::testing::LiveBlockCount();
    char text[] = "HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\xFF"
                  "All rights\"";
    const std::string original = text;
    HICON icon = LoadIcon(0, IDI_APPLICATION);
    bool seen = false;
    EXPECT_EQ(Show(text, icon, {[&](HWND box) {
                       seen = true;
                       EXPECT_EQ(g_Shared.AboutBoxBusy, 0);
                       RECT r = WindowRect(box);
                       EXPECT_EQ(r.left, (640 - (r.right - r.left)) / 2);
                       EXPECT_EQ(r.top, (480 - (r.bottom - r.top)) / 2);
                       char line[64];
                       GetWindowText(GetDlgItem(box, kAboutProduct), line, sizeof line);
                       EXPECT_STREQ(line, "Demo Suite");
                       GetWindowText(GetDlgItem(box, kAboutVersion), line, sizeof line);
                       EXPECT_STREQ(line, "v5.02");
                       GetWindowText(GetDlgItem(box, kAboutCopyright), line, sizeof line);
                       EXPECT_STREQ(line, "Sample Works") << "403 reaches the first line";
                       GetWindowText(GetDlgItem(box, kAboutOk), line, sizeof line);
                       EXPECT_STREQ(line, "OK");
                       EXPECT_EQ(GetProp(box, "QZW_Bitmap"),
                                 FindResource(g_Shared.ModuleInstance, "QZW40", RT_BITMAP));
                       EXPECT_EQ(GetProp(box, "App_Icon"), icon);
                       // Left of and above the client area.
                       RECT hidden = WindowRect(GetDlgItem(box, kAboutHiddenJ));
                       POINT origin = {0, 0};
                       ClientToScreen(box, &origin);
                       EXPECT_LT(hidden.right, origin.x);
                       EXPECT_LT(hidden.bottom, origin.y);
                   }}),
              0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(std::string(text), original);
    EXPECT_EQ(g_Shared.AboutBoxBusy, 0);
    EXPECT_EQ(win16::testing::LiveWindowCount(), windows);
    EXPECT_EQ(win16::testing::LiveBlockCount(), blocks);
}

// The picture is drawn into control 404 and the caller's icon at control 400, whole
// although that control is 0 x 0.
TEST_F(AboutBoxTest, PaintsThePictureAndTheIcon) {
    HICON icon = LoadIcon(0, IDI_APPLICATION);
    // The icon's opaque pixels: those it draws alike on white and on black.
    HDC screen = GetDC(0);
    RECT white = {0, 0, 32, 32}, black = {40, 0, 72, 32};
    FillRect(screen, &white, (HBRUSH)GetStockObject(WHITE_BRUSH));
    FillRect(screen, &black, (HBRUSH)GetStockObject(BLACK_BRUSH));
    DrawIcon(screen, 0, 0, icon);
    DrawIcon(screen, 40, 0, icon);
    std::vector<std::pair<POINT, COLORREF>> opaque;
    for (SHORT y = 0; y < 32; ++y)
        for (SHORT x = 0; x < 32; ++x) {
            COLORREF a = GetPixel(screen, x, y), b = GetPixel(screen, (SHORT)(40 + x), y);
            if (a == b) opaque.push_back({{x, y}, a});
        }
    ReleaseDC(0, screen);
    ASSERT_FALSE(opaque.empty());

    EXPECT_EQ(Show("Demo Suite v4.1", icon, {[&](HWND box) {
                       ExpectPicture(box, "QZW40", 143, 142);
                       RECT anchor = WindowRect(GetDlgItem(box, kAboutIcon));
                       EXPECT_EQ(anchor.right - anchor.left, 0);
                       int beyond = 0;
                       for (const auto& [at, colour] : opaque) {
                           EXPECT_EQ(
                               ScreenPixel((SHORT)(anchor.left + at.x), (SHORT)(anchor.top + at.y)),
                               colour)
                               << "icon pixel " << at.x << ", " << at.y;
                           beyond += at.x > 0 && at.y > 0;
                       }
                       EXPECT_GT(beyond, 0);
                   }}),
              0);
}

TEST_F(AboutBoxTest, TwoColourDisplayGetsThePictureForIt) {
    Start("colors=2\n");
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       EXPECT_EQ(GetProp(box, "QZW_Bitmap"),
                                 FindResource(g_Shared.ModuleInstance, "QZW40M", RT_BITMAP));
                   }}),
              0);
}

// With DanceAbout = 1 the box jumps each time the pointer touches its OK button; the
// setting is read from the per-user file, which opening the box creates when missing.
TEST_F(AboutBoxTest, DancesAwayFromThePointer) {
    Start("", {{"c/APPS/QZW.INI", "[Halvorine]\nDanceAbout=1\n"}});
    std::vector<POINT> places;
    auto touch = [&](HWND box) {
        RECT ok = WindowRect(GetDlgItem(box, kAboutOk));
        win16::input::MovePointer((SHORT)((ok.left + ok.right) / 2),
                                  (SHORT)((ok.top + ok.bottom) / 2));
        RECT r = WindowRect(box);
        places.push_back({r.left, r.top});
    };
    RECT centred{};
    EXPECT_EQ(
        Show("Demo Suite v4.1", 0,
             {[&](HWND box) { centred = WindowRect(box); }, touch, touch, touch, touch, touch}),
        0);
    ASSERT_EQ(places.size(), 5u);
    const SHORT expected[] = {0, 150, 40, 200, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(places[i].x, expected[i]) << "touch " << i + 1;
        EXPECT_EQ(places[i].y, expected[i]) << "touch " << i + 1;
    }
    EXPECT_EQ(g_Shared.AboutDance, 1);
}

TEST_F(AboutBoxTest, WithoutDanceAboutTheBoxStaysPut) {
    EXPECT_FALSE(HostExists("c/APPS/QZW.INI"));
    RECT centred{}, after{};
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       centred = WindowRect(box);
                       RECT ok = WindowRect(GetDlgItem(box, kAboutOk));
                       win16::input::MovePointer((SHORT)(ok.left + 2), (SHORT)(ok.top + 2));
                       after = WindowRect(box);
                       // Handled, whether or not anything was done.
                       EXPECT_EQ(ABOUTDP(box, WM_SETCURSOR, 0, 0), 1);
                       EXPECT_EQ(ABOUTDP(box, WM_ACTIVATE, WA_ACTIVE, 0), 1);
                   }}),
              0);
    EXPECT_EQ(after.left, centred.left);
    EXPECT_EQ(after.top, centred.top);
    EXPECT_TRUE(HostExists("c/APPS/QZW.INI")) << "the per-user file is made";
}

// The hidden buttons through their mnemonics: only 301, 302, 303 in a row (301 repeated
// before 302 included) start the credits; a 303 while they run only starts over.
TEST_F(AboutBoxTest, OnlyTheHiddenKeysInTheirOrderStartTheCredits) {
    struct Case {
        const char* keys;
        bool starts;
    };
    const Case cases[] = {
        {"alt+J,alt+D,alt+M", true},        {"alt+D,alt+J,alt+M", false},
        {"alt+J,alt+J,alt+D,alt+M", true},  {"alt+J,alt+M", false},
        {"alt+J,alt+D,alt+D,alt+M", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<win16::input::Key> keys;
        std::string error;
        ASSERT_TRUE(win16::input::ParseKeys(c.keys, &keys, &error)) << error;
        bool running = false;
        EXPECT_EQ(Show("Demo Suite v4.1", 0,
                       {[&](HWND) { win16::input::PressKeys(keys); },
                        [&](HWND box) {
                            running = g_Shared.CreditsRunning != 0;
                            if (running) {
                                EXPECT_EQ(g_Shared.AboutHiddenKeys, kAboutHiddenJ);
                                Command(box, kAboutHiddenJ);
                                Command(box, kAboutHiddenD);
                                SHORT offset = g_Shared.CreditsOffset;
                                Tick(box, 3);
                                Command(box, kAboutHiddenM); // while running
                                EXPECT_EQ(g_Shared.CreditsRunning, 1);
                                EXPECT_EQ(g_Shared.CreditsOffset, offset + 6) << "not restarted";
                                EXPECT_EQ(g_Shared.AboutHiddenKeys, kAboutHiddenJ);
                            }
                        }}),
                  0);
        EXPECT_EQ(running, c.starts);
        EXPECT_EQ(g_Shared.CreditsRunning, 0) << "closing stops them";
        g_Shared.AboutHiddenKeys = 0;
    }
}

// With L = 20, H = 142 and N = 35: nothing at o = 2, the empty first entry at o = 20, the
// first name at o = 40 (content y 163, 123 in the control), the tail from o = 722 and the
// end at the 421st tick.
TEST_F(AboutBoxTest, CreditsMoveTwoPixelsATickAndEndWhenTheTextHasPassed) {
    std::size_t timers = win16::testing::LiveTimerCount();
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       StartTheCredits(box);
                       ASSERT_EQ(g_Shared.CreditsRunning, 1);
                       EXPECT_EQ(win16::testing::LiveTimerCount(), timers + 1);
                       EXPECT_EQ(g_Shared.CreditsLineHeight, 20);
                       EXPECT_EQ(g_Shared.CreditsWidth, 143);
                       EXPECT_EQ(g_Shared.CreditsHeight, 142);
                       EXPECT_EQ(g_Shared.CreditsLineCount, 35);
                       EXPECT_EQ(g_Shared.CreditsTotal, 842);

                       // What each tick draws, on a control wiped white before it.
                       WipePicture(box);
                       Tick(box); // o = 2: last = -1
                       EXPECT_FALSE(BlackInRows(box, 0, 142));
                       Tick(box, 8);
                       WipePicture(box);
                       Tick(box); // o = 20: row 0, which is empty
                       EXPECT_EQ(g_Shared.CreditsOffset, 20);
                       EXPECT_FALSE(BlackInRows(box, 0, 142));
                       Tick(box, 8);
                       WipePicture(box);
                       Tick(box); // o = 38: still row 0 only
                       EXPECT_FALSE(BlackInRows(box, 0, 142));
                       WipePicture(box);
                       // The lines are drawn in the control's own font.
                       const SHORT text = DefaultFontHeight(box);
                       Tick(box); // o = 40: row 1 at 163 - 40, wholly inside
                       EXPECT_TRUE(BlackInRows(box, 123, (SHORT)(123 + text)));
                       EXPECT_FALSE(BlackInRows(box, 0, 123));
                       EXPECT_FALSE(BlackInRows(box, (SHORT)(123 + text), 142));
                       WipePicture(box);
                       Tick(box); // o = 42: rows 0 and 1, row 1 at 121
                       EXPECT_TRUE(BlackInRows(box, 121, (SHORT)(121 + text)));
                       EXPECT_FALSE(BlackInRows(box, 0, 121));
                       EXPECT_FALSE(BlackInRows(box, (SHORT)(121 + text), 142));

                       Tick(box, 339); // o = 720
                       EXPECT_EQ(g_Shared.CreditsTailShown, 0);
                       Tick(box); // o = 722: first = 30, last = N
                       EXPECT_EQ(g_Shared.CreditsTailShown, 1);
                       EXPECT_EQ(g_Shared.CreditsTailHeight, 22);
                       Tick(box);
                       EXPECT_EQ(g_Shared.CreditsTailHeight, 24);

                       Tick(box, 58); // the 420th tick: o = 840
                       EXPECT_EQ(g_Shared.CreditsOffset, 840);
                       EXPECT_EQ(g_Shared.CreditsRunning, 1);
                       Tick(box); // the 421st: o reaches 842
                       EXPECT_EQ(g_Shared.CreditsOffset, 0);
                       EXPECT_EQ(g_Shared.CreditsRunning, 0);
                       EXPECT_EQ(win16::testing::LiveTimerCount(), timers);
                   }}),
              0);
}

// The credits draw only inside control 404, whose longest names are wider than it: at
// every tick up to their end, every pixel of the screen beside the control is as it was
// before they started.
TEST_F(AboutBoxTest, CreditsDrawNothingOutsideThePicture) {
    EXPECT_EQ(Show("Demo Suite", 0, {[&](HWND box) {
                       HWND picture = GetDlgItem(box, kAboutPicture);
                       RECT inside = {0, 0, 0, 0};
                       GetClientRect(picture, &inside);
                       ASSERT_GE(inside.right, 143);
                       POINT corner = {0, 0};
                       ClientToScreen(picture, &corner);
                       inside = {corner.x, corner.y, (SHORT)(corner.x + inside.right),
                                 (SHORT)(corner.y + inside.bottom)};
                       const win16::screen::Image before = win16::screen::Capture();
                       StartTheCredits(box);
                       int changed = 0, tick = 0;
                       for (; g_Shared.CreditsRunning && tick < 1000 && changed == 0; ++tick) {
                           Tick(box);
                           const win16::screen::Image now = win16::screen::Capture();
                           ASSERT_EQ(now.rgb.size(), before.rgb.size());
                           for (int y = 0; y < now.height; ++y)
                               for (int x = 0; x < now.width; ++x) {
                                   const bool in = x >= inside.left && x < inside.right &&
                                                   y >= inside.top && y < inside.bottom;
                                   changed += !in && now.At(x, y) != before.At(x, y);
                               }
                       }
                       EXPECT_EQ(changed, 0) << "pixels beside the control at tick " << tick;
                       EXPECT_EQ(tick, 421);
                   }}),
              0);
}

TEST_F(AboutBoxTest, CreditsTickOnTheTimer) {
    EXPECT_EQ(Show("Demo Suite v4.1", 0,
                   {[&](HWND box) {
                        StartTheCredits(box);
                        win16::input::AdvanceClock(80);
                    },
                    [&](HWND) { EXPECT_EQ(g_Shared.CreditsOffset, 2); }}),
              0);
}

// Losing activation stops the credits and shows the picture again at once; activating the
// box again does not restart them.
TEST_F(AboutBoxTest, DeactivationStopsTheCredits) {
    std::size_t timers = win16::testing::LiveTimerCount();
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       StartTheCredits(box);
                       Tick(box, 60);
                       HWND other = CreateWindow("Static", "", WS_POPUP | WS_VISIBLE, 600, 440, 30,
                                                 30, 0, 0, 0, nullptr);
                       ASSERT_NE(other, 0);
                       win16::input::Activate(other);
                       EXPECT_EQ(g_Shared.CreditsRunning, 0);
                       EXPECT_EQ(g_Shared.CreditsOffset, 0);
                       EXPECT_EQ(win16::testing::LiveTimerCount(), timers);
                       ExpectPicture(box, "QZW40", 143, 142);
                       win16::input::Activate(box);
                       EXPECT_EQ(g_Shared.CreditsRunning, 0) << "not started again";
                       DestroyWindow(other);
                       win16::input::Activate(box);
                   }}),
              0);
}

// Closing the box while the credits run leaves no timer, a clear running flag and no
// credits bitmap; a new box starts them again, and it starts with the hidden-key state
// that the earlier box left.
TEST_F(AboutBoxTest, ClosingStopsTheCreditsAndTheNextBoxKeepsTheHiddenKeys) {
    std::size_t timers = win16::testing::LiveTimerCount();
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       StartTheCredits(box);
                       Tick(box, 5);
                       EXPECT_NE(g_Shared.CreditsBitmap, 0);
                       win16::input::PressKey(VK_RETURN);
                   }}),
              0);
    EXPECT_EQ(g_Shared.CreditsRunning, 0);
    EXPECT_EQ(g_Shared.CreditsOffset, 0);
    EXPECT_EQ(g_Shared.CreditsBitmap, 0);
    EXPECT_EQ(win16::testing::LiveTimerCount(), timers);

    // J and D in one box, M in the next.
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       Command(box, kAboutHiddenJ);
                       Command(box, kAboutHiddenD);
                   }}),
              0);
    bool started = false;
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       Command(box, kAboutHiddenM);
                       started = g_Shared.CreditsRunning != 0;
                   }}),
              0);
    EXPECT_TRUE(started);
    EXPECT_EQ(win16::testing::LiveTimerCount(), timers);
}

// Credits stopped and started again in one box use the bitmap they loaded first, rather
// than load another over its handle; the box's close deletes it, so no GDI object or device
// context stays behind.
TEST_F(AboutBoxTest, CreditsBitmapIsLoadedOnceAndDeletedAtClose) {
    std::size_t objects = win16::testing::LiveGdiObjectCount();
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       StartTheCredits(box);
                       HBITMAP first = g_Shared.CreditsBitmap;
                       ASSERT_NE(first, 0);
                       ABOUTDP(box, WM_ACTIVATE, WA_INACTIVE, 0);
                       EXPECT_EQ(g_Shared.CreditsRunning, 0);
                       std::size_t held = win16::testing::LiveGdiObjectCount();
                       StartTheCredits(box);
                       EXPECT_EQ(g_Shared.CreditsRunning, 1);
                       EXPECT_EQ(g_Shared.CreditsBitmap, first);
                       EXPECT_EQ(win16::testing::LiveGdiObjectCount(), held);
                       Tick(box, 400);
                       EXPECT_EQ(win16::testing::LiveGdiObjectCount(), held);
                   }}),
              0);
    EXPECT_EQ(g_Shared.CreditsBitmap, 0);
    EXPECT_EQ(win16::testing::LiveGdiObjectCount(), objects);
}

// A box whose credits run can go without OK or Cancel: its modal loop ends on WM_QUIT, or
// the window is destroyed outright. Either way the credits stop and their bitmap goes with
// the box; none stays loaded once every box is gone.
TEST_F(AboutBoxTest, BoxThatEndsWithoutACloseLetsGoOfTheCredits) {
    struct Ending {
        const char* name;
        void (*end)(HWND box);
    };
    const Ending endings[] = {
        {"WM_QUIT", [](HWND) { PostQuitMessage(3); }},
        {"DestroyWindow", [](HWND box) { DestroyWindow(box); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        std::size_t objects = win16::testing::LiveGdiObjectCount();
        std::size_t timers = win16::testing::LiveTimerCount();
        EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                           StartTheCredits(box);
                           ASSERT_EQ(g_Shared.CreditsRunning, 1);
                           ASSERT_NE(g_Shared.CreditsBitmap, 0);
                           ending.end(box);
                       }}),
                  -1);
        MSG msg; // the WM_QUIT posted again for the caller's own loop
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
        EXPECT_EQ(g_Shared.CreditsRunning, 0);
        EXPECT_EQ(g_Shared.CreditsBitmap, 0);
        EXPECT_EQ(win16::testing::LiveGdiObjectCount(), objects);
        EXPECT_EQ(win16::testing::LiveTimerCount(), timers);
    }
}

// With every timer of the machine taken, the hidden keys cannot start the credits: they
// stay idle (no running flag without a timer to end them), and a start once a timer is free
// runs them.
TEST_F(AboutBoxTest, CreditsNeedAFreeTimer) {
    HWND holder = CreateWindow("Static", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    UINT taken = 0;
    while (SetTimer(holder, 100 + taken, 1000, nullptr) != 0)
        ++taken;
    ASSERT_GT(taken, 0u);
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       StartTheCredits(box);
                       EXPECT_EQ(g_Shared.CreditsRunning, 0);
                       KillTimer(holder, 100);
                       StartTheCredits(box);
                       EXPECT_EQ(g_Shared.CreditsRunning, 1);
                   }}),
              0);
    EXPECT_EQ(g_Shared.CreditsRunning, 0);
    EXPECT_EQ(g_Shared.CreditsBitmap, 0);
    DestroyWindow(holder);
}

// The library's last reference is released while its box runs the credits, and the
// library is loaded afresh (its shared data zeroed): the unload has deleted the credits
// bitmap, which nothing would know of afterwards, and the box runs on and closes.
TEST_F(AboutBoxTest, UnloadingTheLibraryDeletesTheCreditsBitmap) {
    std::size_t objects = win16::testing::LiveGdiObjectCount();
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       StartTheCredits(box);
                       ASSERT_NE(g_Shared.CreditsBitmap, 0);
                       ASSERT_EQ(win16::testing::ModuleUsage("QZWUTIL"), 1);
                       FreeLibrary(g_Shared.ModuleInstance);
                       EXPECT_EQ(win16::testing::LiveGdiObjectCount(), objects);
                       // The fixture's reference again, for its own FreeLibrary.
                       ASSERT_GE(LoadLibrary("QZWUTIL.DLL"), HINSTANCE_ERROR);
                       Tick(box);
                   }}),
              0);
    EXPECT_EQ(win16::testing::LiveGdiObjectCount(), objects);
}

// When QZW40 cannot be loaded as the credits start, the timer runs as the command says,
// and its first tick ends them: nothing is drawn through a missing bitmap.
TEST_F(AboutBoxTest, CreditsWithoutTheirBitmapEndAtTheFirstTick) {
    std::size_t timers = win16::testing::LiveTimerCount();
    EXPECT_EQ(Show("Demo Suite v4.1", 0, {[&](HWND box) {
                       Command(box, kAboutHiddenJ);
                       Command(box, kAboutHiddenD);
                       win16::testing::FailNthAllocation(1); // LoadBitmap's
                       Command(box, kAboutHiddenM);
                       win16::testing::DisarmFaults();
                       EXPECT_EQ(g_Shared.CreditsBitmap, 0);
                       EXPECT_EQ(g_Shared.CreditsRunning, 1);
                       Tick(box);
                       EXPECT_EQ(g_Shared.CreditsRunning, 0);
                       EXPECT_EQ(g_Shared.CreditsOffset, 0);
                       EXPECT_EQ(win16::testing::LiveTimerCount(), timers);
                   }}),
              0);
}

// A picture resource whose rows are not all there draws nothing, rather than read past it.
TEST_F(AboutBoxTest, TruncatedPictureDrawsNothing) {
    HRSRC whole = FindResource(g_Shared.ModuleInstance, "QZW40", RT_BITMAP);
    HGLOBAL block = LoadResource(g_Shared.ModuleInstance, whole);
    std::string dib((const char*)LockResource(block),
                    SizeofResource(g_Shared.ModuleInstance, whole));
    UnlockResource(block);
    FreeResource(block);
    HINSTANCE module = win16::testing::CreateStringModule("SHORTDIB", {});
    ASSERT_TRUE(
        win16::testing::AddModuleResource(module, RT_BITMAP, "CUT", dib.substr(0, dib.size() - 1)));
    HWND window =
        CreateWindow("Static", "", WS_POPUP | WS_VISIBLE, 300, 200, 150, 150, 0, 0, 0, nullptr);
    ASSERT_NE(window, 0);
    UpdateWindow(window);
    RECT r = WindowRect(window);
    COLORREF before = ScreenPixel((SHORT)(r.left + 1), (SHORT)(r.top + 1));
    std::size_t blocks = win16::testing::LiveBlockCount();
    DrawDibResource(module, FindResource(module, "CUT", RT_BITMAP), window);
    EXPECT_EQ(ScreenPixel((SHORT)(r.left + 1), (SHORT)(r.top + 1)), before);
    EXPECT_EQ(win16::testing::LiveBlockCount(), blocks);
    DrawDibResource(g_Shared.ModuleInstance, whole, window);
    EXPECT_EQ(ScreenPixel((SHORT)(r.left + 1), (SHORT)(r.top + 1)), PicturePixel("QZW40", 1, 1));
    DestroyWindow(window);
    win16::testing::DestroyModule(module);
}

// Lines that begin with 0xFF, which a dialog template cannot carry as they are, still show.
TEST_F(AboutBoxTest, LinesBeginningWith0xFFShow) {
    const struct {
        const char* text;
        const char* product;
        const char* copyright;
    } cases[] = {
        {"HCOM=\"\xFF"
         "Demo\" COPY=\"Works\"",
         "Demo", "Works"},
        {"\xFF"
         "Demo Suite v4.1",
         "Demo Suite", nullptr},
        {"HCOM=\"Demo\" COPY=\"\xFF\xFF\"", "Demo", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Show(c.text, 0, {[&](HWND box) {
                           char line[64];
                           GetWindowText(GetDlgItem(box, kAboutProduct), line, sizeof line);
                           EXPECT_STREQ(line, c.product);
                           if (c.copyright == nullptr) return;
                           GetWindowText(GetDlgItem(box, kAboutCopyright), line, sizeof line);
                           EXPECT_STREQ(line, c.copyright);
                       }}),
                  0);
    }
}

// Texts past the 16-bit length: the box shows the whole product line up to 65,000 bytes,
// and the first 65,000 bytes of a longer one, never half a double-byte character.
TEST_F(AboutBoxTest, VeryLongTextsShowTheirProductLine) {
    const struct {
        std::size_t length;
        WORD codepage;
        std::size_t shown;
    } rows[] = {{32767, 1252, 32767}, {32768, 1252, 32768}, {65000, 1252, 65000},
                {65535, 1252, 65000}, {65535, 932, 64999},  {100000, 1252, 65000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " bytes, code page " +
                     std::to_string(row.codepage));
        ASSERT_TRUE(win16::testing::SetCodePage(row.codepage));
        std::size_t blocks = win16::testing::LiveBlockCount();
        // Under code page 932: "A" and then double-byte characters, so that byte 65,000 is
        // a lead byte.
        std::string text(row.length, 'A');
        if (row.codepage == 932)
            for (std::size_t i = 1; i + 1 < text.size(); i += 2) {
                text[i] = '\x82';
                text[i + 1] = '\xA0';
            }
        std::string shown;
        EXPECT_EQ(Show(text.c_str(), 0, {[&](HWND box) {
                           std::vector<char> line(0xFFFF, '#');
                           LRESULT n = SendMessage(GetDlgItem(box, kAboutProduct), WM_GETTEXT,
                                                   0xFFFF, (LPARAM)MapLS(line.data()));
                           shown.assign(line.data(), (std::size_t)n);
                       }}),
                  0);
        EXPECT_EQ(shown.size(), row.shown);
        EXPECT_EQ(shown, text.substr(0, row.shown));
        EXPECT_EQ(win16::testing::LiveBlockCount(), blocks);
        win16::testing::SetCodePage(1252);
    }
}

// Every allocation and lock of a call failing in turn: the box is either not shown (-1) or
// shown and closed (0); the busy flag is clear and nothing stays behind either way.
TEST_F(AboutBoxTest, FaultsGiveMinusOneOrACleanRun) {
    std::size_t windows = win16::testing::LiveWindowCount();
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        win16::world::SetIdleHook([] { return win16::input::PressKey(VK_ESCAPE); });
        SHORT result = ABOUTQZW(0, "HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\xFFX\"",
                                LoadIcon(0, IDI_APPLICATION));
        win16::world::SetIdleHook({});
        EXPECT_TRUE(result == 0 || result == -1) << result;
        if (!win16::testing::FaultFired()) {
            EXPECT_EQ(result, 0);
        }
        EXPECT_EQ(g_Shared.AboutBoxBusy, 0);
        EXPECT_EQ(win16::testing::LiveWindowCount(), windows);
    });
}

TEST_F(AboutBoxTest, NoParentWindowAndNoTemplateMeansMinusOne) {
    // A parent that is no window: the dialog cannot be created.
    EXPECT_EQ(ABOUTQZW(0x7777, "Demo Suite v4.1", 0), -1);
    EXPECT_EQ(g_Shared.AboutBoxBusy, 0);
}

// The owner of a box under way hears of it (its WM_ENABLE) before the box is initialised.
// A call of its own task from there shows its box at once, rather than wait for the box
// that cannot go on until it returns; then the first box opens as well.
SHORT g_nestedResult = 99;
LRESULT CALLBACK AboutFromDisableProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENABLE && wParam == FALSE && g_nestedResult == 99)
        g_nestedResult = ABOUTQZW(0, "Nested v4.1", 0);
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(AboutBoxTest, CallFromTheOwnerOfABoxUnderWayDoesNotWait) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = AboutFromDisableProc;
    wc.lpszClassName = "AboutFromDisable";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND owner = CreateWindow("AboutFromDisable", "Owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300,
                              200, 0, 0, 0, nullptr);
    ASSERT_NE(owner, 0);
    g_nestedResult = 99;
    int boxes = 0; // Escape presses, one a box
    win16::world::SetIdleHook([&] {
        if (GetActiveWindow() == 0 || ++boxes > 2) return false;
        return win16::input::PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(ABOUTQZW(owner, "Outer v4.1", 0), 0);
    win16::world::SetIdleHook({});
    EXPECT_EQ(g_nestedResult, 0);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(g_Shared.AboutBoxBusy, 0);
    DestroyWindow(owner);
}

// While one caller's box is under way (the busy flag set), another task's call waits,
// handling its own messages, and shows its box once the first has been initialised, while
// the first box is still open.
TEST_F(AboutBoxTest, SecondTaskWaitsForTheFirstBoxToBeInitialised) {
    g_Shared.AboutBoxBusy = 1; // a box on its way to WM_INITDIALOG
    SHORT secondResult = 99;
    bool secondReturned = false;
    HTASK second = win16::world::StartTask("C:\\APPS\\OTHER.EXE", "C:\\APPS", [&] {
        secondResult = ABOUTQZW(0, "Second v4.1", 0);
        secondReturned = true;
    });
    ASSERT_NE(second, 0);
    Yield(); // the second task runs into the wait and peeks, which yields back
    EXPECT_TRUE(win16::world::TaskRunning(second));
    EXPECT_FALSE(secondReturned);

    // The first box: its call passes the wait at once and does not yield before its box is
    // initialised; the box stays open until both boxes have been seen.
    g_Shared.AboutBoxBusy = 0;
    std::vector<HWND> boxes;
    int idle = 0;
    auto closeBoxes = [&] {
        HWND active = GetActiveWindow();
        if (active == 0)
            for (HWND box : boxes)
                if (IsWindow(box)) win16::input::Activate(box);
        return win16::input::PressKey(VK_ESCAPE);
    };
    win16::world::SetIdleHook([&] {
        HWND active = GetActiveWindow();
        if (active != 0 && (boxes.empty() || boxes.back() != active)) boxes.push_back(active);
        if (boxes.size() < 2 && ++idle < 20) return true;
        return closeBoxes();
    });
    SHORT firstResult = ABOUTQZW(0, "First v4.1", 0);
    win16::world::SetIdleHook(closeBoxes);
    ASSERT_TRUE(win16::world::JoinTask(second));
    win16::world::SetIdleHook({});
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(secondResult, 0);
    EXPECT_GE(boxes.size(), 2u) << "both boxes were open at the same time";
    EXPECT_EQ(g_Shared.AboutBoxBusy, 0);
}

} // namespace
