// bench_support.h - what the benchmark programs share: a temporary world booted from a
// world.ini text and its files, and a reporter that prints ratios of medians measured in
// the same run.
#ifndef QZW_BENCH_SUPPORT_H
#define QZW_BENCH_SUPPORT_H

#include "platform/module.h"
#include "tests/support/temp_dir.h"

#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace qzwbench {

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The keys of the benchmarks' settings files: "Key0000=value number 0 of the bench" up to
// `keys` - 1, each line ending in `eol`.
inline std::string BenchKeyLines(int keys, const char* eol) {
    std::string text;
    char line[64];
    for (int i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof line, "Key%04d=value number %d of the bench%s", i, i, eol);
        text += line;
    }
    return text;
}

// Module files in the world's C:\WINDOWS\SYSTEM (host folder c/WINDOWS/SYSTEM) standing for
// built-in modules, named NAME.DLL: "QZWUTIL", "VRCALLS", "WINSOCK", ...
inline void WriteModuleFiles(const std::filesystem::path& dir,
                             const std::vector<std::string>& builtins) {
    for (const std::string& name : builtins)
        WriteFile(dir / "c/WINDOWS/SYSTEM" / (name + ".DLL"),
                  "[module]\r\nbuiltin=" + name + "\r\n");
}

// A fresh directory under the host's temporary directory, named after `tag`; empty when
// none can be made.
using qzwtest::MakeTempDirectory;

// Boots the world in `dir`, with QZWUTIL registered as a built-in module; false with the
// platform's message on stderr.
inline bool BootWorldAt(const std::filesystem::path& dir) {
    RegisterQzwutilModule(); // so that the world's QZWUTIL.DLL loads the library
    std::string error;
    if (win16::world::Boot(dir.string(), &error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// Shuts the world down and removes its directory.
inline void ShutdownAndRemove(const std::filesystem::path& dir) {
    win16::world::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Initializes the benchmark library with nine repetitions, interleaved at random with the
// other benchmarks', reported by their aggregates: on a busy machine the load then falls
// alike on both sides of a ratio of medians. Flags given on the command line come later and
// win.
inline void InitializeRepeated(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char min_time[] = "--benchmark_min_time=0.1";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleaving, min_time, aggregates});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
}

// A time in seconds with a unit that suits it: "812 ns", "1.52 us", "2.31 ms".
inline std::string FormatSeconds(double seconds) {
    static const struct {
        double scale;
        const char* unit;
    } kUnits[] = {{1e9, "ns"}, {1e6, "us"}, {1e3, "ms"}, {1, "s"}};
    std::size_t i = 0;
    while (i + 1 < std::size(kUnits) && seconds * kUnits[i].scale >= 1000)
        ++i;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g %s", seconds * kUnits[i].scale, kUnits[i].unit);
    return text;
}

// One ratio line, the form scripts/bench.sh collects into its table:
//   A / B = 2.18x (target at most 3.0x): met [1.23 us / 0.565 us]
// ("NOT met" when the ratio is above the target; no target part when there is none).
inline void PrintRatioLine(const std::string& a, const std::string& b, double a_seconds,
                           double b_seconds, double target = 0) {
    if (b_seconds <= 0) return;
    double ratio = a_seconds / b_seconds;
    std::string times = FormatSeconds(a_seconds) + " / " + FormatSeconds(b_seconds);
    // The target with the digits it has: 1.5x, 1.05x.
    int digits = target * 10 == static_cast<double>(static_cast<long>(target * 10)) ? 1 : 2;
    if (target > 0)
        std::printf("%s / %s = %.2fx (target at most %.*fx): %s [%s]\n", a.c_str(), b.c_str(),
                    ratio, digits, target, ratio <= target ? "met" : "NOT met", times.c_str());
    else
        std::printf("%s / %s = %.2fx [%s]\n", a.c_str(), b.c_str(), ratio, times.c_str());
}

// The median time per iteration of each benchmark (its only run when there are no
// repetitions), for ratios of benchmarks measured in one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times_[run.run_name.str()] = seconds;
            else if (run.run_type == Run::RT_Iteration && !times_.count(run.run_name.str()))
                times_[run.run_name.str()] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints a / b with both times, and whether it is within `target` when one is given.
    void PrintRatio(const char* a, const char* b, double target = 0) const {
        auto x = times_.find(a), y = times_.find(b);
        if (x == times_.end() || y == times_.end()) return;
        PrintRatioLine(a, b, x->second, y->second, target);
    }

private:
    std::map<std::string, double> times_;
};

// Runs the benchmarks the command line chooses, repeated as InitializeRepeated says, into
// `reporter`, from whose medians the program then prints its ratios.
inline void RunRepeated(int argc, char** argv, RatioReporter& reporter) {
    InitializeRepeated(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
}

} // namespace qzwbench

#endif
