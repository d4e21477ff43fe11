// profile_large.cpp - a 100,000-key profile file: the time to parse it and the heap its
// cached form holds.
//
// Compare within one run (the ratios are printed at the end):
// - BM_ParseProfile_100k, the platform's parse of the file's bytes (sections, keys and
//   values, the offsets its writers need, the lookup indexes), with BM_SplitLines_100k, a
//   plain split of the same bytes into lines. The parsed file keeps the bytes it is given,
//   as the profile cache hands over the bytes it has read; the copy handed over each time
//   here is made outside the time measured.
// - The heap that the profile cache holds for the file once GetPrivateProfileString has
//   read it (the heap in use after the read less before it, glibc's count, large blocks
//   included) with the file's size.
#include "bench/bench_support.h"
#include "win16/kernel/profile_parser.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>

namespace {

const int kKeys = 100000;

// Ten sections of 10,000 keys, lines as a settings file holds them.
const std::string& FileBytes() {
    static const std::string bytes = [] {
        std::string text;
        char line[96];
        for (int i = 0; i < kKeys; ++i) {
            if (i % 10000 == 0) {
                std::snprintf(line, sizeof line, "[Section%d]\r\n", i / 10000);
                text += line;
            }
            std::snprintf(line, sizeof line, "Key%06d=value number %d\r\n", i, i);
            text += line;
        }
        return text;
    }();
    return bytes;
}

void BM_ParseProfile_100k(benchmark::State& state) {
    const std::string& bytes = FileBytes();
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = bytes;
        state.ResumeTiming();
        win16::ProfileFile file = win16::ParseProfile(std::move(copy));
        benchmark::DoNotOptimize(file.sections().data());
    }
}
BENCHMARK(BM_ParseProfile_100k)->Unit(benchmark::kMillisecond);

void BM_SplitLines_100k(benchmark::State& state) {
    const std::string& bytes = FileBytes();
    for (auto _ : state) {
        std::vector<std::string_view> lines;
        std::string_view rest = bytes;
        while (!rest.empty()) {
            std::size_t lf = rest.find('\n');
            std::size_t end = lf == std::string_view::npos ? rest.size() : lf + 1;
            lines.push_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_SplitLines_100k)->Unit(benchmark::kMillisecond);

// Bytes the program has from malloc: in its arenas and in blocks mapped on their own.
std::size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap the profile cache holds for the file: bytes in use after its first read less
// before it. 0 when the world does not boot or the key is not read.
double CachedHeapBytes() {
    std::filesystem::path dir = qzwbench::MakeTempDirectory("profile-large");
    if (dir.empty()) return 0;
    qzwbench::WriteFile(dir / "world.ini",
                        "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                        "[drives]\nC=c\n[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n");
    qzwbench::WriteFile(dir / "c/APPS/LARGE.INI", FileBytes());
    std::filesystem::create_directories(dir / "c/WINDOWS/SYSTEM");
    double held = 0;
    if (qzwbench::BootWorldAt(dir)) {
        win16::testing::DropProfileCache();
        char value[64];
        std::size_t before = HeapInUse();
        int n = GetPrivateProfileString("Section9", "Key099999", "", value, sizeof value,
                                        "C:\\APPS\\LARGE.INI");
        std::size_t after = HeapInUse();
        if (n > 0 && after > before) held = double(after - before);
        win16::testing::DropProfileCache();
    }
    qzwbench::ShutdownAndRemove(dir);
    return held;
}

} // namespace

// Nine repetitions, interleaved at random, compared by their medians.
int main(int argc, char** argv) {
    qzwbench::RatioReporter reporter;
    qzwbench::RunRepeated(argc, argv, reporter);
    reporter.PrintRatio("BM_ParseProfile_100k", "BM_SplitLines_100k", 2.0);
    double held = CachedHeapBytes();
    double size = double(FileBytes().size());
    if (held > 0) {
        double ratio = held / size;
        std::printf("ProfileCacheHeap_100k / ProfileFileBytes_100k = %.2fx (target at most 2.0x): "
                    "%s [%.1f MB / %.1f MB]\n",
                    ratio, ratio <= 2.0 ? "met" : "NOT met", held / 1e6, size / 1e6);
    } else {
        std::printf("ProfileCacheHeap_100k: not measured (the world did not boot or read)\n");
    }
    benchmark::Shutdown();
    return 0;
}
