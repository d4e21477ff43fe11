// user_world.h - windows on a booted world: a window class that records what it is sent,
// registered on every machine the test boots (and with none, after ShutdownWorld), and a
// check that a test leaves no window and no timer behind.
#ifndef QZW_TESTS_WIN16_USER_USER_WORLD_H
#define QZW_TESTS_WIN16_USER_USER_WORLD_H

#include "support/world_fixture.h"

#include <win16/input.h>
#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <functional>
#include <vector>

namespace qzwtest {

struct Sent {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Sent>& Journal() {
    static std::vector<Sent> journal;
    return journal;
}

// What the recording class answers, per message; unlisted messages go to DefWindowProc.
inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)>& Answer() {
    static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> answer;
    return answer;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Journal().push_back({hwnd, message, wParam, lParam});
    if (Answer()) {
        bool handled = false;
        LRESULT result = Answer()(hwnd, message, wParam, lParam, &handled);
        if (handled) return result;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class UserTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Journal().clear();
        Answer() = nullptr;
        RegisterRecorder();
    }
    void TearDown() override {
        win16::world::SetIdleHook(nullptr);
        EXPECT_EQ(win16::testing::LiveWindowCount(), 0u) << "windows left behind";
        EXPECT_EQ(win16::testing::LiveTimerCount(), 0u) << "timers left behind";
        Answer() = nullptr;
        WorldTest::TearDown();
    }

    // Boots in place of the world booted (WorldTest::Boot), the recording class registered
    // on the new machine: classes are each machine's.
    bool Boot(const std::string& ini, const std::vector<WorldFile>& files = {}) {
        bool booted = WorldTest::Boot(ini, files);
        RegisterRecorder();
        return booted;
    }
    // Shuts the world down; the recording class is registered with no machine.
    void ShutdownWorld() {
        win16::world::Shutdown();
        RegisterRecorder();
    }

    // The messages of one kind the journal holds for a window (0: any window).
    static std::vector<Sent> Of(UINT message, HWND hwnd = 0) {
        std::vector<Sent> out;
        for (const Sent& s : Journal())
            if (s.message == message && (hwnd == 0 || s.hwnd == hwnd)) out.push_back(s);
        return out;
    }

    static HWND Popup(DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy, HWND owner = 0) {
        return CreateWindow("Recorder", "", WS_POPUP | style, x, y, cx, cy, owner, 0, 0, nullptr);
    }
    static HWND Child(HWND parent, WORD id, SHORT x, SHORT y, SHORT cx, SHORT cy,
                      const char* cls = "Recorder", DWORD style = WS_VISIBLE) {
        return CreateWindow(cls, "", WS_CHILD | style, x, y, cx, cy, parent, id, 0, nullptr);
    }

private:
    static void RegisterRecorder() {
        WNDCLASS wc{};
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = "Recorder";
        ASSERT_TRUE(RegisterClass(&wc));
    }
};

} // namespace qzwtest

#endif
