// call_engine.cpp - what `qzw call` adds to a call of an export.
//
// Compare within one run (the ratios are printed at the end):
// - BM_RunCalls, one LSTRNCPYQZW call run from its words already read (the argument
//   blocks made, the routine fetched and called, the output lines formatted and the guards
//   checked), with BM_DirectCall, the same call made by hand with the same two global blocks.
// - BM_ParseCalls, reading the words of that call against the export table, with the same
//   baseline.
#include "tools/qzw/call_engine.h"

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
#include <map>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kWords = {"LSTRNCPYQZW", "@buf:32", "a line of text to copy", "32"};

// One world per process with QZWUTIL loaded.
HINSTANCE Library() {
    static HINSTANCE library = [] {
        std::filesystem::path dir = qzwbench::MakeTempDirectory("call-engine");
        if (dir.empty()) return HINSTANCE(0);
        qzwbench::WriteFile(dir / "world.ini",
                            "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                            "[drives]\nC=c\n[task]\nprogram=C:\\APPS\\APP.EXE\n"
                            "cwd=C:\\APPS\n");
        qzwbench::WriteModuleFiles(dir, {"QZWUTIL", "VRCALLS"});
        std::filesystem::create_directories(dir / "c/APPS");
        if (!qzwbench::BootWorldAt(dir)) {
            return HINSTANCE(0);
        }
        HINSTANCE loaded = LoadLibrary("QZWUTIL.DLL");
        return loaded < HINSTANCE_ERROR ? HINSTANCE(0) : loaded;
    }();
    return library;
}

// A global block of `size` bytes holding `text`, as the call command makes one.
char* Block(DWORD size, const char* text, HGLOBAL* handle) {
    *handle = GlobalAlloc(GMEM_MOVEABLE, size);
    char* p = static_cast<char*>(GlobalLock(*handle));
    std::memset(p, 0xCC, size);
    std::strcpy(p, text);
    return p;
}

void BM_DirectCall(benchmark::State& state) {
    if (Library() == 0) return state.SkipWithError("no world");
    auto* copy = reinterpret_cast<decltype(&LSTRNCPYQZW)>(GetProcAddress(Library(), "LSTRNCPYQZW"));
    for (auto _ : state) {
        HGLOBAL a, b;
        char* destination = Block(32 + 16, "", &a);
        char* source = Block(std::strlen(kWords[2].c_str()) + 1, kWords[2].c_str(), &b);
        benchmark::DoNotOptimize(copy(destination, source, 32));
        GlobalUnlock(a);
        GlobalFree(a);
        GlobalUnlock(b);
        GlobalFree(b);
    }
}
BENCHMARK(BM_DirectCall);

void BM_RunCalls(benchmark::State& state) {
    if (Library() == 0) return state.SkipWithError("no world");
    std::vector<qzw::call::Call> calls;
    std::string error;
    if (!qzw::call::ParseCalls(kWords, &calls, &error)) return state.SkipWithError(error.c_str());
    std::size_t bytes = 0;
    qzw::call::RunOptions options;
    options.emit = [&bytes](const std::string& text) { bytes += text.size(); };
    for (auto _ : state)
        benchmark::DoNotOptimize(qzw::call::RunCalls(Library(), calls, options));
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_RunCalls);

void BM_ParseCalls(benchmark::State& state) {
    std::vector<qzw::call::Call> calls;
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(qzw::call::ParseCalls(kWords, &calls, &error));
}
BENCHMARK(BM_ParseCalls);

} // namespace

// Nine repetitions, interleaved at random, compared by their medians.
int main(int argc, char** argv) {
    qzwbench::RatioReporter reporter;
    qzwbench::RunRepeated(argc, argv, reporter);
    reporter.PrintRatio("BM_RunCalls", "BM_DirectCall");
    reporter.PrintRatio("BM_ParseCalls", "BM_DirectCall");
    benchmark::Shutdown();
    return 0;
}
