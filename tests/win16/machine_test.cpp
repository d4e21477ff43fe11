// machine_test.cpp - the machine taken apart at Shutdown: its windows are destroyed with
// their procedures told, and nothing of USER's or GDI's state, the last machine's or that
// of no machine, reaches the next machine, which hands out the same handles from the start.
// What a program leaks in GDI's table stays in the census across Shutdown.
#include "win16/user/user_world.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using qzwtest::Journal;
using qzwtest::kDefaultWorldFiles;
using qzwtest::kDefaultWorldIni;
using win16::testing::LiveGdiObjectCount;

class MachineTest : public qzwtest::UserTest {};

TEST_F(MachineTest, ShutdownLeavesNoWindowQueueTimerOrPressedButtonToTheNextMachine) {
    HWND parent = Popup(WS_VISIBLE, 0, 0, 100, 100);
    HWND button = Child(parent, 7, 10, 10, 40, 20, "Button");
    ASSERT_NE(button, 0);
    SendMessage(button, WM_LBUTTONDOWN, 0, MAKELONG(5, 5)); // pressed, never released
    ASSERT_TRUE(PostMessage(parent, WM_USER, 0, 0));
    ASSERT_NE(SetTimer(parent, 1, 10, nullptr), 0u);

    // The fixture's Boot shuts the booted world down first.
    ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
    EXPECT_EQ(Of(WM_DESTROY, parent).size(), 1u);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 0u);
    EXPECT_EQ(win16::testing::LiveTimerCount(), 0u);

    Journal().clear();
    HWND next_parent = Popup(WS_VISIBLE, 0, 0, 100, 100);
    HWND next_button = Child(next_parent, 7, 10, 10, 40, 20, "Button");
    EXPECT_EQ(next_parent, parent);
    EXPECT_EQ(next_button, button);
    SendMessage(next_button, WM_LBUTTONUP, 0, MAKELONG(5, 5));
    EXPECT_TRUE(Of(WM_COMMAND, next_parent).empty())
        << "a press in the last machine clicked a button of this one";
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
    DestroyWindow(next_parent);
}

// What USER is asked with no machine booted is USER's state of no machine: its windows are
// destroyed (their procedures told) and its timers and messages dropped when a machine
// boots, and none of it is the new machine's.
TEST_F(MachineTest, NothingOfUsersStateWithNoMachineReachesTheNextMachine) {
    ShutdownWorld();
    HWND window = Popup(WS_VISIBLE, 0, 0, 100, 100);
    ASSERT_NE(window, 0);
    ASSERT_TRUE(PostMessage(window, WM_USER, 0, 0));
    ASSERT_NE(SetTimer(window, 1, 10, nullptr), 0u);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 1u);

    ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
    EXPECT_EQ(Of(WM_DESTROY, window).size(), 1u);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 0u);
    EXPECT_EQ(win16::testing::LiveTimerCount(), 0u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
}

// Window classes are each machine's: one a program registered is gone on the next machine
// (or with none), where it may be registered again; the platform's own are on every one.
TEST_F(MachineTest, AClassRegisteredOnOneMachineIsNotOnTheNext) {
    struct Row {
        const char* name;
        bool first_booted, then_booted;
    };
    const Row rows[] = {
        {"booted, then the next machine", true, true},
        {"no machine, then Boot", false, true},
        {"booted, then no machine", true, false},
    };
    auto make = [](const char* cls) {
        HWND window = CreateWindow(cls, "", WS_POPUP, 0, 0, 20, 20, 0, 0, 0, nullptr);
        bool made = window != 0;
        if (made) DestroyWindow(window);
        return made;
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = &qzwtest::RecordingProc;
    wc.lpszClassName = "Kept";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.first_booted)
            ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
        else
            ShutdownWorld();
        ASSERT_TRUE(RegisterClass(&wc));
        EXPECT_FALSE(RegisterClass(&wc)) << "registered already";
        EXPECT_TRUE(make("Kept"));
        if (row.then_booted)
            ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
        else
            ShutdownWorld();
        EXPECT_FALSE(make("Kept"));
        EXPECT_TRUE(RegisterClass(&wc));
        EXPECT_TRUE(make("Kept"));
        EXPECT_TRUE(make("Static"));
        EXPECT_TRUE(make("Recorder"));
        WNDCLASS button = wc;
        button.lpszClassName = "Button";
        EXPECT_FALSE(RegisterClass(&button)) << "the platform's own";
    }
}

// The stock objects and icons are made with each machine's table, first, so they have the
// same handles in every machine and with none; the objects made after them start afresh.
TEST_F(MachineTest, GdiHandsOutTheSameStockAndFirstHandlesInEveryMachine) {
    auto handles = [] {
        std::vector<HANDLE> all;
        for (SHORT index = 0; index < 17; ++index)
            all.push_back(GetStockObject(index));
        for (WORD id = 32512; id <= 32516; ++id)
            all.push_back(LoadIcon(0, MAKEINTRESOURCE(id)));
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        all.push_back(brush);
        DeleteObject(brush);
        return all;
    };
    std::vector<HANDLE> first = handles();
    EXPECT_EQ(first.front(), 0x0100) << "WHITE_BRUSH";
    ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
    EXPECT_EQ(handles(), first) << "the next machine";
    win16::world::Shutdown();
    EXPECT_EQ(handles(), first) << "no machine";
}

// At Boot the windows of no machine are destroyed before GDI's table of no machine goes:
// what their procedures delete as they end is deleted there, not left behind.
TEST_F(MachineTest, WindowsOfNoMachineDeleteTheirObjectsBeforeItsTableGoes) {
    ShutdownWorld();
    std::size_t before = LiveGdiObjectCount();
    HBRUSH brush = 0;
    BOOL deleted = FALSE;
    qzwtest::Answer() = [&](HWND, UINT message, WPARAM, LPARAM, bool*) -> LRESULT {
        if (message == WM_CREATE) brush = CreateSolidBrush(RGB(9, 9, 9));
        if (message == WM_DESTROY) deleted = DeleteObject(brush);
        return 0;
    };
    ASSERT_NE(Popup(0, 0, 0, 50, 50), 0);
    ASSERT_NE(brush, 0);
    ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(LiveGdiObjectCount(), before);
}

// The census keeps what a leak left at Shutdown for the rest of the process, so the leaks
// below happen in a child process, which reports what its census says and exits.
class GdiLeakTest : public qzwtest::UserTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        UserTest::SetUp();
    }

    // The child's last step: its world removed (its TearDown does not run), `report` on
    // the standard error, exit status 0.
    [[noreturn]] void EndChild(const std::string& report) {
        win16::world::Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(WorldDir(), ignored);
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(0);
    }
};

// A brush leaked in a booted machine, or with no machine before a Boot, is still counted
// after its table has gone, through the next Shutdown and Boot: the fixture's census check
// fails the test that leaked it.
TEST_F(GdiLeakTest, ABrushLeakedAcrossShutdownOrBootStaysInTheCensus) {
    struct Row {
        const char* name;
        bool booted; // leaked in the booted machine; else with no machine, then Boot
    };
    const Row rows[] = {
        {"leaked in a booted machine", true},
        {"leaked with no machine, then Boot", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto leak = [&] {
            if (!row.booted) win16::world::Shutdown();
            std::size_t before = LiveGdiObjectCount();
            HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
            if (row.booted) win16::world::Shutdown();
            if (!Boot(kDefaultWorldIni, kDefaultWorldFiles)) EndChild("cannot boot\n");
            if (!row.booted) win16::world::Shutdown();
            std::string report = "census " + std::to_string(LiveGdiObjectCount() - before) + ":";
            for (const win16::testing::GdiObjectInfo& info : win16::testing::LiveGdiObjects())
                if (info.left_at_shutdown && info.handle == brush)
                    report += std::string(" ") + info.kind + " left at Shutdown";
            EndChild(report + "\n");
        };
        EXPECT_EXIT(leak(), ::testing::ExitedWithCode(0), "^census 1: brush left at Shutdown\n$");
    }
}

// Handles kept from the last machine, whose objects (a memory context holding a bitmap and a
// brush, a screen context) went with its table: in the next machine they name nothing at
// first, then the objects it gave the same numbers, and act on those only by the calls'
// rules. Nothing reaches the memory of the objects gone (under AddressSanitizer too).
TEST_F(GdiLeakTest, HandlesKeptFromTheLastMachineActOnlyByTheNextMachinesRules) {
    auto keep = [&] {
        std::string failed;
        auto check = [&](bool ok, const char* what) {
            if (!ok) failed += std::string(" ") + what + ";";
        };
        HDC screen = GetDC(0);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        check(SelectObject(memory, bitmap) != 0 && SelectObject(memory, brush) != 0, "select");
        if (!Boot(kDefaultWorldIni, kDefaultWorldFiles)) EndChild("cannot boot\n");

        // Nothing has those numbers yet.
        BYTE bytes[14];
        check(GetObject(bitmap, sizeof bytes, bytes) == 0, "GetObject of the bitmap");
        check(!DeleteObject(brush), "DeleteObject of the brush");
        check(SelectObject(memory, GetStockObject(BLACK_BRUSH)) == 0, "SelectObject into it");
        check(GetPixel(memory, 0, 0) == CLR_INVALID, "GetPixel of the memory context");
        check(!DeleteDC(memory), "DeleteDC of the memory context");
        check(ReleaseDC(0, screen) == 0, "ReleaseDC of the screen context");

        // The next machine gives the same numbers, in the same order.
        HDC next_screen = GetDC(0);
        HDC next_memory = CreateCompatibleDC(next_screen);
        HBITMAP next_bitmap = CreateCompatibleBitmap(next_screen, 4, 4);
        check(next_screen == screen && next_memory == memory && next_bitmap == bitmap,
              "the same handles");
        HGDIOBJ old = SelectObject(next_memory, next_bitmap);
        // Kept numbers now name this machine's objects, and the rules of the calls hold.
        check(!DeleteObject(bitmap), "a bitmap a context holds deleted");
        check(SelectObject(next_screen, bitmap) == 0, "a bitmap selected into a screen context");
        check(!DeleteObject(memory), "a context deleted by DeleteObject");
        check(!DeleteDC(screen), "a screen context deleted by DeleteDC");
        check(GetObject(bitmap, sizeof bytes, bytes) == 14 && bytes[2] == 4, "the new bitmap");
        SelectObject(next_memory, old);
        check(DeleteObject(next_bitmap) && DeleteDC(next_memory) && ReleaseDC(0, next_screen) == 1,
              "this machine's objects deleted");
        win16::world::Shutdown();
        // The four of the last machine are what its census reports, however the numbers
        // were reused since.
        std::size_t left = 0;
        for (const win16::testing::GdiObjectInfo& info : win16::testing::LiveGdiObjects())
            left += info.left_at_shutdown;
        check(left == 4, "four left at Shutdown");
        EndChild(failed.empty() ? "kept handles: as the rules say\n" : "failed:" + failed + "\n");
    };
    EXPECT_EXIT(keep(), ::testing::ExitedWithCode(0), "^kept handles: as the rules say\n$");
}

} // namespace
