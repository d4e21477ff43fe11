// world_lock.cpp - what the machine's turn among processes costs a process of the world:
// the same calls in a world whose processes take turns ([machine] lock=world, the default)
// and in one that runs without ([machine] lock=none), measured in one run.
//
// BM_ProfileWrite_*: a settings write (replace the file, fsync) and then the turn given up
// and taken back, as at a yield while another process waits: the most the turn adds to a
// write. BM_GetIniString_*: GETINISTRINGQZW of a key in a 1,000-key per-user file, read
// from the profile cache. BM_Yield_*: a Yield with no other task or process to run, where
// the turn is offered to a waiting process.
#include "bench/bench_support.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const int kKeys = 1000;
const char kSection[] = "Bench";
const char kKey[] = "Key0500";
const char kValue[] = "value number 500 of the bench";

std::string UserFile() {
    return "[Other]\r\nA=1\r\n[Bench]\r\n" + qzwbench::BenchKeyLines(kKeys, "\r\n");
}

// The two worlds, made once; one is booted at a time, with QZWUTIL loaded.
struct Worlds {
    std::filesystem::path root;
    int booted = -1; // 0: without turns, 1: with
    bool failed = false;

    bool Boot(bool turns) {
        if (failed) return false;
        if (booted == static_cast<int>(turns)) return true;
        if (root.empty()) {
            root = qzwbench::MakeTempDirectory("qzw-bench-lock");
            if (root.empty()) return !(failed = true);
            for (const char* name : {"none", "world"}) {
                std::filesystem::path dir = root / name;
                qzwbench::WriteFile(dir / "world.ini",
                                    std::string("[machine]\nwindows=C:\\WINDOWS\n"
                                                "system=C:\\WINDOWS\\SYSTEM\nlock=") +
                                        name +
                                        "\n[drives]\nC=c\n[task]\n"
                                        "program=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n");
                qzwbench::WriteModuleFiles(dir, {"QZWUTIL"});
                qzwbench::WriteFile(dir / "c/WINDOWS/QZW_GLBL.INI",
                                    "[Paths]\r\nQZW_INI=C:\\APPS\r\n");
                qzwbench::WriteFile(dir / "c/APPS/QZW.INI", UserFile());
            }
        }
        win16::world::Shutdown();
        booted = -1;
        if (!qzwbench::BootWorldAt(root / (turns ? "world" : "none")) ||
            LoadLibrary("QZWUTIL.DLL") < HINSTANCE_ERROR)
            return !(failed = true);
        booted = static_cast<int>(turns);
        return true;
    }
    ~Worlds() {
        if (root.empty()) return;
        win16::world::Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Worlds& TheWorlds() {
    static Worlds worlds;
    return worlds;
}

void ProfileWrite(benchmark::State& state, bool turns) {
    if (!TheWorlds().Boot(turns)) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    const char* values[] = {"one", "two"};
    int i = 0;
    for (auto _ : state) {
        if (!WRITEINISTRINGQZW(kSection, "Written", values[i ^= 1])) {
            state.SkipWithError("the write failed");
            return;
        }
        win16::world::RunOutside([] {});
    }
}

void GetIniString(benchmark::State& state, bool turns) {
    if (!TheWorlds().Boot(turns)) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    char buffer[64];
    if (GETINISTRINGQZW(kSection, kKey, "missing", buffer, sizeof buffer) !=
        static_cast<SHORT>(std::strlen(kValue))) {
        state.SkipWithError("the key was not read");
        return;
    }
    for (auto _ : state) {
        SHORT length = GETINISTRINGQZW(kSection, kKey, "missing", buffer, sizeof buffer);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer);
    }
}

void YieldOnce(benchmark::State& state, bool turns) {
    if (!TheWorlds().Boot(turns)) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    for (auto _ : state)
        Yield();
}

void BM_ProfileWrite_Lock(benchmark::State& state) {
    ProfileWrite(state, true);
}
void BM_ProfileWrite_NoLock(benchmark::State& state) {
    ProfileWrite(state, false);
}
void BM_GetIniString_Lock(benchmark::State& state) {
    GetIniString(state, true);
}
void BM_GetIniString_NoLock(benchmark::State& state) {
    GetIniString(state, false);
}
void BM_Yield_Lock(benchmark::State& state) {
    YieldOnce(state, true);
}
void BM_Yield_NoLock(benchmark::State& state) {
    YieldOnce(state, false);
}

BENCHMARK(BM_ProfileWrite_Lock);
BENCHMARK(BM_ProfileWrite_NoLock);
BENCHMARK(BM_GetIniString_Lock);
BENCHMARK(BM_GetIniString_NoLock);
BENCHMARK(BM_Yield_Lock);
BENCHMARK(BM_Yield_NoLock);

} // namespace

int main(int argc, char** argv) {
    qzwbench::RatioReporter reporter;
    qzwbench::RunRepeated(argc, argv, reporter);
    reporter.PrintRatio("BM_ProfileWrite_Lock", "BM_ProfileWrite_NoLock", 1.1);
    reporter.PrintRatio("BM_GetIniString_Lock", "BM_GetIniString_NoLock", 1.1);
    reporter.PrintRatio("BM_Yield_Lock", "BM_Yield_NoLock");
    benchmark::Shutdown();
    return 0;
}
