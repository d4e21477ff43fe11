// settings_cache.cpp - GETINISTRINGQZW of a key in a 1,000-key per-user file, with the
// platform's profile cache and with it switched off (every call reads and parses the file).
//
// The global file's template names the per-user directory without macros, so the per-user
// path is resolved once and then copied from the cache: the figures measure the settings
// read, not a file search per call. BM_GetIniString_Search shows the cost without a
// template, where each call also searches for QZW.INI by the platform's order.
//
// Compare BM_GetIniString_ProfileCache with BM_GetIniString_NoProfileCache of the same run,
// and with BM_StatUserFile, one stat of the per-user file: what a read costs at the least
// when it checks the file on disk. A file read again is watched, so a cached read sees any
// change on disk at its next call without a stat (one read of the watches' events instead);
// the ratio printed shows it costs less than that one stat.
#include "bench/bench_support.h"

#include <qzwutil.h>
#include <win16/testing.h>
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
const char kSection[] = "Bench";
const char kKey[] = "Key0500"; // in the middle of the file

std::string UserFile() {
    return "[Other]\nA=1\n[Bench]\n" + qzwbench::BenchKeyLines(kKeys, "\n");
}

// One world per process, booted with QZWUTIL loaded; `withTemplate` chooses whether the
// global file names the per-user directory.
struct BenchWorld {
    std::filesystem::path dir;
    HINSTANCE qzwutil = 0;
    bool withTemplate = false;

    bool Boot(bool useTemplate) {
        if (!dir.empty() && withTemplate == useTemplate) return qzwutil >= HINSTANCE_ERROR;
        Shutdown();
        withTemplate = useTemplate;
        dir = qzwbench::MakeTempDirectory("qzw-bench");
        if (dir.empty()) return false;
        qzwbench::WriteFile(dir / "world.ini",
                            "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                            "[drives]\nC=c\n[task]\nprogram=C:\\APPS\\APP.EXE\n"
                            "cwd=C:\\APPS\n");
        qzwbench::WriteFile(dir / "c/WINDOWS/SYSTEM/QZWUTIL.DLL", "[module]\nbuiltin=QZWUTIL\n");
        qzwbench::WriteFile(dir / "c/WINDOWS/QZW_GLBL.INI",
                            useTemplate ? "[Paths]\nQZW_INI=C:\\APPS\n" : "[Paths]\nLIST=C:\\\n");
        qzwbench::WriteFile(dir / "c/APPS/QZW.INI", UserFile());
        if (!qzwbench::BootWorldAt(dir)) {
            return false;
        }
        qzwutil = LoadLibrary("QZWUTIL.DLL");
        return qzwutil >= HINSTANCE_ERROR;
    }
    void Shutdown() {
        if (dir.empty()) return;
        qzwbench::ShutdownAndRemove(dir);
        dir.clear();
        qzwutil = 0;
    }
    ~BenchWorld() { Shutdown(); }
};

BenchWorld& World() {
    static BenchWorld world;
    return world;
}

void ReadKey(benchmark::State& state, bool useTemplate, bool cache) {
    if (!World().Boot(useTemplate)) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    win16::testing::SetProfileCacheEnabled(cache);
    char buffer[64];
    if (GETINISTRINGQZW(kSection, kKey, "missing", buffer, sizeof buffer) !=
        static_cast<SHORT>(std::strlen("value number 500 of the bench"))) {
        state.SkipWithError("the key was not read");
        return;
    }
    for (auto _ : state) {
        SHORT length = GETINISTRINGQZW(kSection, kKey, "missing", buffer, sizeof buffer);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer);
    }
    win16::testing::SetProfileCacheEnabled(true);
}

void BM_GetIniString_ProfileCache(benchmark::State& state) {
    ReadKey(state, true, true);
}
void BM_GetIniString_NoProfileCache(benchmark::State& state) {
    ReadKey(state, true, false);
}
void BM_GetIniString_Search(benchmark::State& state) {
    ReadKey(state, false, true);
}

void BM_StatUserFile(benchmark::State& state) {
    if (!World().Boot(true)) {
        state.SkipWithError("cannot boot the bench world");
        return;
    }
    const std::string path = (World().dir / "c/APPS/QZW.INI").string();
    for (auto _ : state) {
        struct stat st;
        int result = stat(path.c_str(), &st);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(st);
    }
}

BENCHMARK(BM_GetIniString_ProfileCache);
BENCHMARK(BM_GetIniString_NoProfileCache);
BENCHMARK(BM_GetIniString_Search);
BENCHMARK(BM_StatUserFile);

} // namespace

// Nine repetitions, interleaved at random, compared by their medians.
int main(int argc, char** argv) {
    qzwbench::RatioReporter reporter;
    qzwbench::RunRepeated(argc, argv, reporter);
    reporter.PrintRatio("BM_GetIniString_ProfileCache", "BM_StatUserFile", 1.0);
    reporter.PrintRatio("BM_GetIniString_ProfileCache", "BM_GetIniString_NoProfileCache");
    benchmark::Shutdown();
    return 0;
}
