// winsock.dll: a lookup that blocks, its blocking hook (the task's own or the default one,
// which takes the task's messages and gives the other tasks their turn), the cancel, and a
// task or world that ends while a lookup blocks.
#include "support/localhost.h"
#include "win16/modules/winsock_fixture.h"

#include <win16/winsock.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qzwtest::CountingHook;
using qzwtest::g_hook;
using qzwtest::kTable;
using qzwtest::Sockets;
using qzwtest::Win16Winsock;

// Tries what a blocked task may not do, then cancels.
BOOL ProbingHook(void) {
    ++g_hook.calls;
    const Sockets& ws = *g_hook.ws;
    g_hook.is_blocking = ws.is_blocking();
    g_hook.nested_lookup = ws.gethostbyname("alpha");
    g_hook.nested_error = ws.last_error();
    char name[64];
    g_hook.nested_name = ws.gethostname(name, sizeof name);
    g_hook.nested_cleanup = ws.cleanup();
    g_hook.nested_set_hook = ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    g_hook.cancel_result = ws.cancel();
    return TRUE;
}

// Ends the blocked task itself.
BOOL EndingHook(void) {
    ++g_hook.calls;
    win16::world::EndTask(GetCurrentTask());
    return FALSE;
}

// Shuts the world down from inside the hook.
BOOL ShuttingDownHook(void) {
    ++g_hook.calls;
    win16::world::Shutdown();
    return FALSE;
}

BOOL OtherHook(void) {
    return FALSE;
}

TEST_F(Win16Winsock, LookupBlocksForItsHookCalls) {
    BootSockets(kTable);
    Register();
    ASSERT_NE(ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook)), nullptr);
    struct Row {
        const char* name; // or an address a.b.c.d for gethostbyaddr
        bool by_address;
        int calls;
    };
    const Row rows[] = {
        {"slow", false, 3},    {"SLOW", false, 3},    {"alpha", false, 0},
        {"10.0.0.6", true, 2}, {"10.0.0.1", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_hook.calls = 0;
        HOSTENT* entry = nullptr;
        if (row.by_address) {
            DWORD address = ws.inet_addr(row.name);
            entry = ws.gethostbyaddr(reinterpret_cast<LPCSTR>(&address), 4, AF_INET);
        } else {
            entry = ws.gethostbyname(row.name);
        }
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(g_hook.calls, row.calls);
        EXPECT_FALSE(ws.is_blocking());
    }
    // The default hook also lets the lookup finish.
    ASSERT_EQ(ws.unhook(), 0);
    g_hook.calls = 0;
    EXPECT_NE(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 0);
}

TEST_F(Win16Winsock, CancelFromTheHookEndsTheLookupWithEintr) {
    BootSockets(kTable);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    for (int cancel_at : {1, 2, 3}) {
        SCOPED_TRACE(cancel_at);
        g_hook.calls = 0;
        g_hook.cancel_at = cancel_at;
        g_hook.cancel_result = 1;
        EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
        EXPECT_EQ(ws.last_error(), WSAEINTR);
        EXPECT_EQ(g_hook.cancel_result, 0);
        EXPECT_EQ(g_hook.calls, cancel_at) << "no hook call after the cancel";
        EXPECT_FALSE(ws.is_blocking());
    }
    // The cancel was for that call only.
    g_hook.cancel_at = 0;
    EXPECT_NE(ws.gethostbyname("slow"), nullptr);
    // Nothing blocks now, so there is nothing to cancel.
    EXPECT_EQ(ws.cancel(), SOCKET_ERROR);
    EXPECT_EQ(ws.last_error(), WSAEINVAL);
}

TEST_F(Win16Winsock, ABlockedTaskMayOnlyAskAndCancel) {
    BootSockets(kTable);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&ProbingHook));
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(ws.last_error(), WSAEINTR);
    EXPECT_EQ(g_hook.calls, 1);
    EXPECT_TRUE(g_hook.is_blocking);
    EXPECT_EQ(g_hook.nested_lookup, nullptr);
    EXPECT_EQ(g_hook.nested_error, WSAEINPROGRESS);
    EXPECT_EQ(g_hook.nested_name, SOCKET_ERROR);
    EXPECT_EQ(g_hook.nested_cleanup, SOCKET_ERROR);
    EXPECT_EQ(g_hook.nested_set_hook, nullptr);
    EXPECT_EQ(g_hook.cancel_result, 0);
    // The refused cleanup left the registration, the refused hook change the hook.
    g_hook.calls = 0;
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 1) << "still the probing hook";
    EXPECT_EQ(ws.cleanup(), 0);
}

TEST_F(Win16Winsock, ATaskEndingInItsHookEndsTheLookup) {
    BootSockets(kTable);
    HTASK first = GetCurrentTask();
    HTASK doomed = win16::world::CreateTask("C:\\APPS\\TWO.EXE", "C:\\APPS");
    win16::world::SetCurrentTask(doomed);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&EndingHook));
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 1);
    win16::world::SetCurrentTask(first);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr) << "the first task never registered";
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
}

// A Shutdown from the hook of a blocked call ends the call as cancelled: the call's own
// state outlives the machine's tables, and nothing of it reaches the next machine.
TEST_F(Win16Winsock, AShutdownInTheHookEndsTheLookup) {
    BootSockets(kTable);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&ShuttingDownHook));
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 1) << "no hook call after the cancel";
    EXPECT_FALSE(win16::world::Booted());
    BootSockets(kTable);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr) << "the next machine's task never registered";
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
}

TEST_F(Win16Winsock, SetBlockingHookReturnsThePreviousOne) {
    BootSockets(kTable);
    Register();
    FARPROC counting = reinterpret_cast<FARPROC>(&CountingHook);
    FARPROC other = reinterpret_cast<FARPROC>(&OtherHook);
    FARPROC default_hook = ws.set_hook(counting);
    ASSERT_NE(default_hook, nullptr);
    EXPECT_NE(default_hook, counting);
    EXPECT_EQ(ws.set_hook(other), counting);
    EXPECT_EQ(ws.set_hook(counting), other);
    // Unhooking restores the default, not the earlier custom hook.
    EXPECT_EQ(ws.unhook(), 0);
    EXPECT_EQ(ws.set_hook(other), default_hook);
    EXPECT_EQ(ws.unhook(), 0);
    EXPECT_EQ(ws.unhook(), 0);
    // Setting the default hook's own address is the same as unhooking.
    EXPECT_EQ(ws.set_hook(default_hook), default_hook);
    EXPECT_EQ(ws.set_hook(counting), default_hook);
    ws.set_last_error(0);
    EXPECT_EQ(ws.set_hook(nullptr), nullptr);
    EXPECT_EQ(ws.last_error(), WSAEFAULT);
    // The last cleanup drops the hook with the registration.
    EXPECT_EQ(ws.cleanup(), 0);
    Register();
    EXPECT_EQ(ws.set_hook(other), default_hook);
}

// The default hook gives the other tasks their turn while a lookup blocks, on both
// backends; a task asked to end while it blocks gets its lookup ended as interrupted.
TEST_F(Win16Winsock, OtherTasksRunWhileALookupBlocks) {
    for (const char* backend :
         {"backend=table\nblock.slow=2\nhost.1=slow,10.0.0.6\n", "backend=host\n"}) {
        SCOPED_TRACE(backend);
        const char* name = std::strstr(backend, "host\n") != nullptr ? "localhost" : "slow";
        if (std::strcmp(name, "localhost") == 0) QZW_SKIP_WITHOUT_LOCALHOST(); // the table's ran
        BootSockets(backend);
        std::vector<std::string> log;
        HTASK a = win16::world::StartTask("C:\\APPS\\A.EXE", "C:\\APPS", [&] {
            Register();
            log.push_back("A asks");
            HOSTENT* entry = ws.gethostbyname(name);
            log.push_back(entry != nullptr ? "A answered" : "A failed");
        });
        HTASK b = win16::world::StartTask("C:\\APPS\\B.EXE", "C:\\APPS", [&] {
            log.push_back("B runs");
            EXPECT_EQ(ws.gethostbyname("alpha"), nullptr);
            EXPECT_EQ(ws.last_error(), WSANOTINITIALISED) << "B's state is its own";
        });
        EXPECT_TRUE(win16::world::JoinTask(a));
        EXPECT_TRUE(win16::world::JoinTask(b));
        EXPECT_EQ(log, (std::vector<std::string>{"A asks", "B runs", "A answered"}));

        HTASK ended = win16::world::StartTask("C:\\APPS\\C.EXE", "C:\\APPS", [&] {
            Register();
            EXPECT_EQ(ws.gethostbyname(name), nullptr);
            EXPECT_EQ(ws.last_error(), WSAEINTR);
            EXPECT_FALSE(ws.is_blocking());
            log.push_back("C interrupted");
        });
        Yield();
        win16::world::EndTask(ended);
        EXPECT_EQ(log.back(), "C interrupted");
    }
}

// The default hook takes the task's messages one a call while a lookup blocks; a task
// with messages waiting has its host lookup made by a worker while the hook takes them.
std::vector<UINT> g_dispatched;
LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_CHAR || message >= WM_USER)
        g_dispatched.push_back(message);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Win16Winsock, DefaultHookTakesTheTasksMessages) {
    for (const char* backend : {"block.slow=3\nhost.1=slow,10.0.0.6\n", "backend=host\n"}) {
        SCOPED_TRACE(backend);
        const char* name = std::strstr(backend, "host\n") != nullptr ? "localhost" : "slow";
        if (std::strcmp(name, "localhost") == 0) QZW_SKIP_WITHOUT_LOCALHOST(); // the table's ran
        BootSockets(backend);
        Register();
        WNDCLASS wc{}; // on each machine: classes are the machine's
        wc.lpfnWndProc = &ProbeProc;
        wc.lpszClassName = "HookProbe";
        ASSERT_TRUE(RegisterClass(&wc));
        HWND window = CreateWindow("HookProbe", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0);
        g_dispatched.clear();
        // A key, translated into a character that the next call then dispatches.
        ASSERT_TRUE(PostMessage(window, WM_KEYDOWN, 'A', 1));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(PostMessage(window, WM_USER + i, 0, 0));
        ASSERT_NE(ws.gethostbyname(name), nullptr) << ws.last_error();
        MSG msg;
        int left = 0;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
            ++left;
        if (std::strcmp(name, "slow") == 0) {
            // Three hook calls, three messages dispatched, the key first; its translation
            // made a sixth message.
            ASSERT_EQ(g_dispatched.size(), 3u);
            EXPECT_EQ(g_dispatched.front(), UINT(WM_KEYDOWN));
            EXPECT_EQ(left, 3);
        } else {
            ASSERT_FALSE(g_dispatched.empty()) << "at least one call before the answer";
            EXPECT_EQ(g_dispatched.front(), UINT(WM_KEYDOWN));
        }
        DestroyWindow(window);
    }
}

} // namespace
