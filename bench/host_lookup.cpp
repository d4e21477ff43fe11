// host_lookup.cpp - the cost of a host lookup through QZWUTIL and the sockets library.
//
// Compare within one run (the ratios are printed at the end):
// - BM_WrhostDotted, WRHOST of a dotted address (the sockets table loaded, inet_addr called
//   through it and the table released again; no lookup), with BM_OpenFileExist, the one
//   OpenFile(OF_EXIST) of the WINSOCK.DLL module file that every load of the table makes.
// - BM_WrhostLocalhost, WRHOST of "localhost" with the host backend (a resident worker
//   thread asks the machine's resolver while the blocking hook runs), with
//   BM_GetaddrinfoLocalhost, one direct getaddrinfo("localhost") for IPv4. Without a hook of
//   the caller's the library's default hook runs (it yields to no one here, so the lookup
//   runs on the caller's thread); BM_WrhostLocalhostBusyHook passes a hook that always
//   reports work done, so the lookup runs on a worker while the caller sleeps between hook
//   calls; BM_WrhostentLocalhostBusyHook makes the same lookup through WRHOSTENT. Run the
//   program also under `taskset -c 0`: on one core nothing may spin.
// Only "localhost" and dotted text are ever looked up.
#include "bench/bench_support.h"

#include <qzwutil.h>
#include <win16/win16.h>
#include <win16/winsock.h>
#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <netdb.h>
#include <sys/socket.h>

namespace {

// One world per process, with the host backend. The program holds the sockets library and
// has registered with it, as a caller of the host services does.
struct BenchWorld {
    std::filesystem::path dir;
    HINSTANCE qzwutil = 0;
    HINSTANCE winsock = 0;
    decltype(&WRHOST) wrhost = nullptr;
    decltype(&WINSOCKSTARTUP) startup = nullptr;

    bool Boot() {
        if (!dir.empty()) return wrhost != nullptr;
        dir = qzwbench::MakeTempDirectory("host-lookup");
        if (dir.empty()) return false;
        qzwbench::WriteFile(dir / "world.ini",
                            "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                            "[drives]\nC=c\n[task]\nprogram=C:\\APPS\\APP.EXE\n"
                            "cwd=C:\\APPS\n[winsock]\nbackend=host\n");
        qzwbench::WriteModuleFiles(dir, {"QZWUTIL", "VRCALLS", "WINSOCK"});
        std::filesystem::create_directories(dir / "c/APPS");
        if (!qzwbench::BootWorldAt(dir)) {
            return false;
        }
        qzwutil = LoadLibrary("QZWUTIL.DLL");
        winsock = LoadLibrary("WINSOCK.DLL");
        if (qzwutil < HINSTANCE_ERROR || winsock < HINSTANCE_ERROR) {
            std::fprintf(stderr, "QZWUTIL.DLL (%u) or WINSOCK.DLL (%u) does not load\n",
                         unsigned(qzwutil), unsigned(winsock));
            return false;
        }
        startup =
            reinterpret_cast<decltype(&WINSOCKSTARTUP)>(GetProcAddress(qzwutil, "WINSOCKSTARTUP"));
        if (startup == nullptr || startup() == 0) {
            std::fprintf(stderr, "WINSOCKSTARTUP failed\n");
            return false;
        }
        wrhost = reinterpret_cast<decltype(&WRHOST)>(GetProcAddress(qzwutil, "WRHOST"));
        return wrhost != nullptr;
    }
    ~BenchWorld() {
        if (dir.empty()) return;
        qzwbench::ShutdownAndRemove(dir);
    }
};

BenchWorld& World() {
    static BenchWorld world;
    return world;
}

HGLOBAL NameBlock(const char* text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::strcpy(static_cast<char*>(GlobalLock(block)), text);
    GlobalUnlock(block);
    return block;
}

// A blocking hook that always reports work done, so the sockets library polls the lookup
// without pausing between calls.
BOOL BusyHook() {
    return TRUE;
}

void RunWrhost(benchmark::State& state, const char* text, DWORD expected, FARPROC hook = nullptr) {
    if (!World().Boot()) {
        state.SkipWithError("the world does not boot");
        return;
    }
    HGLOBAL block = NameBlock(text);
    for (auto _ : state) {
        DWORD address = World().wrhost(block, hook);
        benchmark::DoNotOptimize(address);
        if (address != expected) {
            state.SkipWithError("WRHOST gave another address");
            break;
        }
    }
    GlobalFree(block);
}

void BM_WrhostDotted(benchmark::State& state) {
    const unsigned char bytes[4] = {192, 168, 1, 2};
    DWORD expected;
    std::memcpy(&expected, bytes, 4);
    RunWrhost(state, "192.168.1.2", expected);
}
BENCHMARK(BM_WrhostDotted);

void BM_OpenFileExist(benchmark::State& state) {
    if (!World().Boot()) {
        state.SkipWithError("the world does not boot");
        return;
    }
    for (auto _ : state) {
        OFSTRUCT of{};
        HFILE found = OpenFile("winsock.dll", &of, OF_EXIST);
        benchmark::DoNotOptimize(found);
        if (found == HFILE_ERROR) {
            state.SkipWithError("winsock.dll not found");
            break;
        }
    }
}
BENCHMARK(BM_OpenFileExist);

void BM_WrhostLocalhost(benchmark::State& state) {
    DWORD expected;
    const unsigned char bytes[4] = {127, 0, 0, 1};
    std::memcpy(&expected, bytes, 4);
    RunWrhost(state, "localhost", expected);
}
BENCHMARK(BM_WrhostLocalhost)->UseRealTime();

void BM_WrhostLocalhostBusyHook(benchmark::State& state) {
    DWORD expected;
    const unsigned char bytes[4] = {127, 0, 0, 1};
    std::memcpy(&expected, bytes, 4);
    RunWrhost(state, "localhost", expected, reinterpret_cast<FARPROC>(&BusyHook));
}
BENCHMARK(BM_WrhostLocalhostBusyHook)->UseRealTime();

// The same lookup through WRHOSTENT, which hands back the host entry.
void BM_WrhostentLocalhostBusyHook(benchmark::State& state) {
    if (!World().Boot()) {
        state.SkipWithError("the world does not boot");
        return;
    }
    auto wrhostent =
        reinterpret_cast<decltype(&WRHOSTENT)>(GetProcAddress(World().qzwutil, "WRHOSTENT"));
    if (wrhostent == nullptr) {
        state.SkipWithError("QZWUTIL has no WRHOSTENT");
        return;
    }
    HGLOBAL block = NameBlock("localhost");
    for (auto _ : state) {
        LPVOID entry = wrhostent(block, reinterpret_cast<FARPROC>(&BusyHook), nullptr);
        benchmark::DoNotOptimize(entry);
        if (entry == nullptr || entry == reinterpret_cast<LPVOID>(std::uintptr_t(0xFFFFFFFFUL))) {
            state.SkipWithError("WRHOSTENT found no entry");
            break;
        }
    }
    GlobalFree(block);
}
BENCHMARK(BM_WrhostentLocalhostBusyHook)->UseRealTime();

void BM_GetaddrinfoLocalhost(benchmark::State& state) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    for (auto _ : state) {
        addrinfo* found = nullptr;
        int rc = getaddrinfo("localhost", nullptr, &hints, &found);
        benchmark::DoNotOptimize(found);
        if (rc != 0) {
            state.SkipWithError("getaddrinfo(\"localhost\") failed");
            break;
        }
        freeaddrinfo(found);
    }
}
BENCHMARK(BM_GetaddrinfoLocalhost)->UseRealTime();

} // namespace

// Nine repetitions, interleaved at random, compared by their medians.
int main(int argc, char** argv) {
    qzwbench::RatioReporter reporter;
    qzwbench::RunRepeated(argc, argv, reporter);
    reporter.PrintRatio("BM_WrhostDotted", "BM_OpenFileExist", 3.0);
    reporter.PrintRatio("BM_WrhostLocalhost/real_time", "BM_GetaddrinfoLocalhost/real_time", 1.5);
    reporter.PrintRatio("BM_WrhostLocalhostBusyHook/real_time", "BM_GetaddrinfoLocalhost/real_time",
                        3.0);
    reporter.PrintRatio("BM_WrhostentLocalhostBusyHook/real_time",
                        "BM_GetaddrinfoLocalhost/real_time", 3.0);
    benchmark::Shutdown();
    return 0;
}
