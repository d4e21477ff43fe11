// Searches over 1 MiB of text against glibc's single-byte searches on text of the same
// size, measured in the same run. Code page 1252: plain ASCII text. Code page 932: ASCII
// mixed with double-byte characters, some of whose trail bytes are the backslash, so a
// search for the backslash meets many false candidates. The sought byte or pattern lies
// at the far end of the scan (the end for forward searches, the start for LSTRRCHRQZW).
//
// Overlapping: a 4.8 KB pattern that repeats a five-byte unit with a lead byte in it, in a
// text that repeats the unit after a lead byte, so that under code page 932 a byte-wise
// occurrence begins with a trail byte every five bytes and only the last one counts. The
// same pattern under code page 1252 in the same text with the lead byte of the units
// replaced (the pattern then also occurs only at the end) is the baseline.
#include "bench/bench_support.h"

#include <qzwutil.h>
#include <win16/testing.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr std::size_t kTextSize = 1 << 20;
const char kPattern[] = "\\QZW";

// Double-byte characters of code page 932: two with the trail byte 0x5C, then others.
const char* const kTrailBackslash[] = {"\x83\x5C", "\x95\x5C"};
const char* const kDoubleByte[] = {"\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xA9", "\x83\x41",
                                   "\x83\x4E", "\x88\xEA", "\x93\xFA", "\x96\x7B", "\x8C\xEA",
                                   "\x81\x40", "\x81\x42", "\xE0\x40", "\x8A\xBF"};

// A quarter of the characters are double-byte (none when `oneIn` is 0), and one
// double-byte character in `oneIn` has the trail byte 0x5C. The backslash occurs only where
// the caller puts it.
std::string MakeText(unsigned oneIn) {
    std::mt19937 rng(1);
    std::string text;
    text.reserve(kTextSize);
    while (text.size() < kTextSize - 8) {
        if (oneIn != 0 && rng() % 4 == 0)
            text += rng() % oneIn == 0 ? kTrailBackslash[rng() % 2] : kDoubleByte[rng() % 14];
        else
            text += static_cast<char>("abcdefghijklmnopqrstuvwxyz .,:"[rng() % 30]);
    }
    return text;
}

const std::string& Text(unsigned oneIn, bool patternAtStart) {
    static std::string cache[2][64];
    std::string& s = cache[patternAtStart][oneIn];
    if (s.empty()) s = patternAtStart ? kPattern + MakeText(oneIn) : MakeText(oneIn) + kPattern;
    return s;
}
const std::string& PlainEnd() {
    return Text(0, false);
}
const std::string& PlainStart() {
    return Text(0, true);
}

template <typename Search>
void Run(benchmark::State& state, WORD codepage, const std::string& text, Search search) {
    win16::testing::SetCodePage(codepage);
    for (auto _ : state)
        benchmark::DoNotOptimize(search(text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    win16::testing::SetCodePage(1252);
}

void Glibc_strchr(benchmark::State& s) {
    Run(s, 1252, PlainEnd(), [](const char* t) { return std::strchr(t, '\\'); });
}
void Glibc_strrchr(benchmark::State& s) {
    Run(s, 1252, PlainStart(), [](const char* t) { return std::strrchr(t, '\\'); });
}
void Glibc_strstr(benchmark::State& s) {
    Run(s, 1252, PlainEnd(), [](const char* t) { return std::strstr(t, kPattern); });
}

void Chr_1252(benchmark::State& s) {
    Run(s, 1252, PlainEnd(), [](const char* t) { return LSTRCHRQZW(t, '\\'); });
}
void Rchr_1252(benchmark::State& s) {
    Run(s, 1252, PlainStart(), [](const char* t) { return LSTRRCHRQZW(t, '\\'); });
}
void Str_1252(benchmark::State& s) {
    Run(s, 1252, PlainEnd(), [](const char* t) { return LSTRSTRQZW(t, kPattern); });
}

// Argument: one double-byte character in this many has the trail byte 0x5C.
void Chr_932(benchmark::State& s) {
    Run(s, 932, Text(s.range(0), false), [](const char* t) { return LSTRCHRQZW(t, '\\'); });
}
void Rchr_932(benchmark::State& s) {
    Run(s, 932, Text(s.range(0), true), [](const char* t) { return LSTRRCHRQZW(t, '\\'); });
}
void Str_932(benchmark::State& s) {
    Run(s, 932, Text(s.range(0), false), [](const char* t) { return LSTRSTRQZW(t, kPattern); });
}
// glibc's own strstr slows down on this text (the pattern's first byte is frequent): the
// same bytes searched byte-wise, for comparison with Str_932.
void Glibc_strstr_mixed(benchmark::State& s) {
    Run(s, 1252, Text(s.range(0), false), [](const char* t) { return std::strstr(t, kPattern); });
}

const char kUnit[] = "aaax\x82";

const std::string& OverlappingPattern() {
    static const std::string pattern = [] {
        std::string p;
        while (p.size() < 4800)
            p += kUnit;
        return p;
    }();
    return pattern;
}

// A run of "a" first, on which the block scan's comparisons soon exceed their allowance.
std::string OverlappingText(char leadByte) {
    std::string text(2000, 'a');
    text += leadByte;
    const std::string& pattern = OverlappingPattern();
    std::string unit = kUnit;
    unit.back() = leadByte;
    while (text.size() + unit.size() + 1 + pattern.size() <= kTextSize)
        text += unit;
    return text + "Z" + pattern;
}

void Str_932_overlapping(benchmark::State& s) {
    static const std::string text = OverlappingText('\x82');
    Run(s, 932, text, [](const char* t) { return LSTRSTRQZW(t, OverlappingPattern().c_str()); });
}
void Str_1252_overlapping(benchmark::State& s) {
    static const std::string text = OverlappingText('a');
    Run(s, 1252, text, [](const char* t) { return LSTRSTRQZW(t, OverlappingPattern().c_str()); });
}

} // namespace

BENCHMARK(Str_932_overlapping);
BENCHMARK(Str_1252_overlapping);
BENCHMARK(Glibc_strchr);
BENCHMARK(Chr_1252);
BENCHMARK(Chr_932)->Arg(8)->Arg(32)->Arg(100);
BENCHMARK(Glibc_strrchr);
BENCHMARK(Rchr_1252);
BENCHMARK(Rchr_932)->Arg(8)->Arg(32)->Arg(100);
BENCHMARK(Glibc_strstr);
BENCHMARK(Str_1252);
BENCHMARK(Str_932)->Arg(8)->Arg(32)->Arg(100);
BENCHMARK(Glibc_strstr_mixed)->Arg(8)->Arg(32)->Arg(100);

int main(int argc, char** argv) {
    qzwbench::InitializeRepeated(argc, argv);
    qzwbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("Str_932_overlapping", "Str_1252_overlapping", 2.0);
    return 0;
}
