// winsock.dll on the host backend: the machine's own resolver, asked by workers that
// sleep while a lookup runs and join the caller's processor, and the machine's name.
#include "support/localhost.h"
#include "win16/modules/winsock_fixture.h"

#include <win16/winsock.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

using qzwtest::Addresses;
using qzwtest::CountingHook;
using qzwtest::Dotted;
using qzwtest::g_hook;
using qzwtest::Win16Winsock;

// The host backend: only the machine's own names, never the network.
TEST_F(Win16Winsock, HostBackendResolvesLocalhost) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    BootSockets("backend=host\nhostname=IGNORED\nhost.1=localhost,10.9.9.9\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    HOSTENT* entry = ws.gethostbyname("localhost");
    ASSERT_NE(entry, nullptr) << ws.last_error();
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    std::vector<std::string> addresses = Addresses(entry);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), "10.9.9.9"), addresses.end())
        << "the table is not the host backend's";
    EXPECT_GT(std::strlen(entry->h_name), 0u);
    EXPECT_FALSE(ws.is_blocking());

    // Alone, with the default hook: answered on the task's own thread, the same answer.
    int calls = g_hook.calls;
    ASSERT_EQ(ws.unhook(), 0);
    entry = ws.gethostbyname("localhost");
    ASSERT_NE(entry, nullptr) << ws.last_error();
    addresses = Addresses(entry);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_EQ(g_hook.calls, calls);
    EXPECT_FALSE(ws.is_blocking());

    // Dotted text needs no resolver.
    entry = ws.gethostbyname("127.0.0.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "127.0.0.1");
}

TEST_F(Win16Winsock, HostBackendCallsTheHookAndCanBeCancelled) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    BootSockets("backend=host\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The worker's answer comes after the cancel and is dropped.
        g_hook.calls = 0;
        g_hook.cancel_at = 1;
        EXPECT_EQ(ws.gethostbyname("localhost"), nullptr);
        EXPECT_EQ(ws.last_error(), WSAEINTR);
        EXPECT_EQ(g_hook.calls, 1);
        EXPECT_FALSE(ws.is_blocking());
        g_hook.calls = 0;
        g_hook.cancel_at = 0;
        HOSTENT* entry = ws.gethostbyname("localhost");
        ASSERT_NE(entry, nullptr) << ws.last_error();
        EXPECT_GE(g_hook.calls, 1) << "the hook runs while the worker resolves";
    }
}

BOOL BusyHook(void) {
    ++g_hook.calls;
    return TRUE;
}

// The processor time of the host lookups' workers so far, which the sockets library names
// "host-lookup"; *workers counts them.
std::chrono::nanoseconds WorkersTime(int* workers) {
    std::chrono::nanoseconds total{0};
    *workers = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "host-lookup") continue;
        // The kernel's clock of one thread's time on a processor, as pthread_getcpuclockid
        // makes it from the thread's id.
        long tid = std::stol(task.path().filename().string());
        clockid_t clock = clockid_t((~tid << 3) | 6);
        timespec t{};
        if (clock_gettime(clock, &t) != 0) continue; // it has ended
        total += std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
        ++*workers;
    }
    return total;
}

// Nothing polls while a host lookup runs: between two calls of a hook that always reports
// work the caller sleeps until the answer comes (50 us at first, doubling up to 2 ms), and
// a worker with nothing to do sleeps too.
TEST_F(Win16Winsock, HostBackendSleepsWhileALookupRuns) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    BootSockets("backend=host\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&BusyHook));
    constexpr int kLookups = 20;
    g_hook.calls = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLookups; ++i)
        ASSERT_NE(ws.gethostbyname("localhost"), nullptr) << ws.last_error();
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The pauses of one lookup add up to 3.15 ms by its seventh hook call, then one call per
    // 2 ms at most: a caller that polled would call the hook thousands of times.
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    EXPECT_LE(g_hook.calls, 8 * kLookups + ms) << "in " << ms << " ms";

    // The workers' time, not the process's: a sanitizer's own threads may run meanwhile.
    int workers = 0;
    auto before = WorkersTime(&workers);
    ASSERT_GE(workers, 1) << "no thread named host-lookup";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto used =
        std::chrono::duration_cast<std::chrono::microseconds>(WorkersTime(&workers) - before)
            .count();
    EXPECT_LT(used, 200) << "microseconds of processor time while every worker should sleep";
}

// The threads of this process, but the calling one, whose processors are exactly {cpu}.
int ThreadsHeldTo(int cpu) {
    int held = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        pid_t tid = pid_t(std::stol(entry.path().filename().string()));
        cpu_set_t set;
        if (tid == gettid() || sched_getaffinity(tid, sizeof set, &set) != 0) continue;
        if (CPU_COUNT(&set) == 1 && CPU_ISSET(cpu, &set)) ++held;
    }
    return held;
}

// A worker that runs a lookup is put on the processor of the task that waits for it, also
// when that task has moved since the worker's last lookup.
TEST_F(Win16Winsock, HostLookupWorkerJoinsTheCallersProcessor) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    if (cpus.size() < 2) GTEST_SKIP() << "one processor";
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{allowed};
    BootSockets("backend=host\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&BusyHook));
    for (int cpu : {cpus[0], cpus[1], cpus[0]}) {
        SCOPED_TRACE(cpu);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        ASSERT_NE(ws.gethostbyname("localhost"), nullptr) << ws.last_error();
        EXPECT_GE(ThreadsHeldTo(cpu), 1) << "no worker on the caller's processor";
    }
}

TEST_F(Win16Winsock, HostBackendGivesTheMachinesName) {
    BootSockets("backend=host\nhostname=IGNORED\n");
    Register();
    char name[256];
    ASSERT_EQ(ws.gethostname(name, sizeof name), 0) << ws.last_error();
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_STRNE(name, "IGNORED");
    // One byte short of the name and its NUL: refused, nothing written.
    std::string full = name;
    std::vector<char> tight(full.size(), '@');
    EXPECT_EQ(ws.gethostname(tight.data(), SHORT(tight.size())), SOCKET_ERROR);
    EXPECT_EQ(ws.last_error(), WSAEFAULT);
    EXPECT_EQ(std::string(tight.begin(), tight.end()), std::string(full.size(), '@'));
    std::vector<char> exact(full.size() + 1, '@');
    EXPECT_EQ(ws.gethostname(exact.data(), SHORT(exact.size())), 0);
    EXPECT_STREQ(exact.data(), full.c_str());
}

} // namespace
