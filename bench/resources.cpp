// Resources, each against a baseline in the same run:
// - the About box's read of its picture at every paint (FindResource, LoadResource,
//   LockResource, UnlockResource, FreeResource of QZW40, 10 KiB) against a global block of
//   the same size allocated, locked, filled with memcpy, unlocked and freed;
// - a first load of QZWUTIL.DLL, which reads its compiled-in resources (two pictures and
//   the strings, from base64), against a first load of VRCALLS.DLL, which has none. Both
//   are freed again at once, so each iteration is a first load.
#include "bench/bench_support.h"

#include <qzwutil.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One world per process, with the module files of QZWUTIL and VRCALLS.
bool Booted() {
    static const bool booted = [] {
        std::filesystem::path dir = qzwbench::MakeTempDirectory("resources");
        if (dir.empty()) return false;
        qzwbench::WriteFile(dir / "world.ini",
                            "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                            "[drives]\nC=c\n[task]\nprogram=C:\\APPS\\APP.EXE\n"
                            "cwd=C:\\APPS\n");
        qzwbench::WriteModuleFiles(dir, {"QZWUTIL", "VRCALLS"});
        std::filesystem::create_directories(dir / "c/APPS");
        if (!qzwbench::BootWorldAt(dir)) {
            return false;
        }
        std::atexit([] {
            win16::world::Shutdown();
            std::error_code ignored;
            std::filesystem::remove_all(win16::world::Directory(), ignored);
        });
        return true;
    }();
    return booted;
}

void BM_PictureRead(benchmark::State& state) {
    HINSTANCE qzwutil = Booted() ? LoadLibrary("QZWUTIL.DLL") : 0;
    if (qzwutil < HINSTANCE_ERROR) {
        state.SkipWithError("QZWUTIL.DLL does not load");
        return;
    }
    for (auto _ : state) {
        HRSRC found = FindResource(qzwutil, "QZW40", RT_BITMAP);
        HGLOBAL block = LoadResource(qzwutil, found);
        const void* bits = LockResource(block);
        benchmark::DoNotOptimize(bits);
        UnlockResource(block);
        FreeResource(block);
    }
    FreeLibrary(qzwutil);
}
BENCHMARK(BM_PictureRead);

void BM_GlobalBlockCopy(benchmark::State& state) {
    if (!Booted()) {
        state.SkipWithError("no world");
        return;
    }
    std::string source(10328, '\x5A'); // the size of QZW40's packed DIB
    for (auto _ : state) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, DWORD(source.size()));
        void* bytes = GlobalLock(block);
        std::memcpy(bytes, source.data(), source.size());
        benchmark::DoNotOptimize(bytes);
        GlobalUnlock(block);
        GlobalFree(block);
    }
}
BENCHMARK(BM_GlobalBlockCopy);

void FirstLoad(benchmark::State& state, const char* file) {
    if (!Booted()) {
        state.SkipWithError("no world");
        return;
    }
    for (auto _ : state) {
        HINSTANCE got = LoadLibrary(file);
        if (got < HINSTANCE_ERROR) {
            state.SkipWithError("does not load");
            return;
        }
        FreeLibrary(got);
    }
}

void BM_FirstLoadQzwutil(benchmark::State& state) {
    FirstLoad(state, "QZWUTIL.DLL");
}
BENCHMARK(BM_FirstLoadQzwutil);

void BM_FirstLoadVrcalls(benchmark::State& state) {
    FirstLoad(state, "VRCALLS.DLL");
}
BENCHMARK(BM_FirstLoadVrcalls);

} // namespace
