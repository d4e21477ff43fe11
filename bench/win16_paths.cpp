// win16_paths.cpp - the cost of mapping a DOS path onto the host and of a cached profile
// read, against one bare stat() of the same file.
//
// Compare within one run: BM_ResolveDosPath_Memo with BM_ResolveDosPath_Full (the memo
// switched off, every component looked up on the host), BM_GetPrivateProfileString_Cache
// with BM_GetPrivateProfileString_NoCache (every call reads and parses the 1,000-key file),
// and both with BM_Stat, the floor of a read that must see any change on disk.
#include "bench/bench_support.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

const int kKeys = 1000;
const char kFile[] = "C:\\WINDOWS\\QZW.INI";
const char kSection[] = "Bench";
const char kKey[] = "Key0500"; // in the middle of the file
const char kValue[] = "value number 500 of the bench";

// One world per process. The host names are in lower case, so a full resolution cannot
// take the first lstat as given for every component.
struct BenchWorld {
    std::filesystem::path dir;
    std::filesystem::path ini; // the host file behind kFile

    bool Boot() {
        if (!dir.empty()) return true;
        dir = qzwbench::MakeTempDirectory("win16-paths");
        if (dir.empty()) return false;
        qzwbench::WriteFile(dir / "world.ini",
                            "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                            "[drives]\nC=c\n[task]\nprogram=C:\\APPS\\APP.EXE\n"
                            "cwd=C:\\APPS\n");
        std::string text = "[Other]\nA=1\n[Bench]\n" + qzwbench::BenchKeyLines(kKeys, "\n");
        ini = dir / "c/windows/qzw.ini";
        qzwbench::WriteFile(ini, text);
        std::filesystem::create_directories(dir / "c/windows/system");
        std::filesystem::create_directories(dir / "c/apps");
        if (!qzwbench::BootWorldAt(dir)) {
            dir.clear();
            return false;
        }
        return true;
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

void Resolve(benchmark::State& state, bool memo) {
    if (!World().Boot()) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    win16::testing::SetDosPathMemoEnabled(memo);
    win16::world::HostPath path;
    if (win16::world::ResolveDosPath(kFile, &path) != 0 || path.host != World().ini.string()) {
        state.SkipWithError("the path was not resolved");
        return;
    }
    for (auto _ : state) {
        WORD error = win16::world::ResolveDosPath(kFile, &path);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(path);
    }
    win16::testing::SetDosPathMemoEnabled(true);
}

void ReadKey(benchmark::State& state, bool cache) {
    if (!World().Boot()) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    win16::testing::SetProfileCacheEnabled(cache);
    char buffer[64];
    if (GetPrivateProfileString(kSection, kKey, "missing", buffer, sizeof buffer, kFile) !=
            static_cast<SHORT>(std::strlen(kValue)) ||
        std::strcmp(buffer, kValue) != 0) {
        state.SkipWithError("the key was not read");
        return;
    }
    for (auto _ : state) {
        SHORT length =
            GetPrivateProfileString(kSection, kKey, "missing", buffer, sizeof buffer, kFile);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer);
    }
    win16::testing::SetProfileCacheEnabled(true);
}

void BM_ResolveDosPath_Memo(benchmark::State& state) {
    Resolve(state, true);
}
void BM_ResolveDosPath_Full(benchmark::State& state) {
    Resolve(state, false);
}
void BM_GetPrivateProfileString_Cache(benchmark::State& state) {
    ReadKey(state, true);
}
void BM_GetPrivateProfileString_NoCache(benchmark::State& state) {
    ReadKey(state, false);
}
void BM_Stat(benchmark::State& state) {
    if (!World().Boot()) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    const std::string path = World().ini.string();
    for (auto _ : state) {
        struct stat st;
        int result = stat(path.c_str(), &st);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(st);
    }
}

BENCHMARK(BM_ResolveDosPath_Memo);
BENCHMARK(BM_ResolveDosPath_Full);
BENCHMARK(BM_GetPrivateProfileString_Cache);
BENCHMARK(BM_GetPrivateProfileString_NoCache);
BENCHMARK(BM_Stat);

} // namespace
