// format.cpp - the positional formatter against the C library's snprintf producing the
// same text, in the same run.
#include "text/format.h"

#include <qzwutil.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

const char kName[] = "report.txt";

void BM_LwsprintfReordered(benchmark::State& state) {
    char out[1024];
    for (auto _ : state) {
        SHORT n = _LWSPRINTFQZW(out, "%3%s: %1%d of %2%ld", 7, LONG{100000}, kName);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
    if (std::strcmp(out, "report.txt: 7 of 100000") != 0) state.SkipWithError("wrong text");
}
BENCHMARK(BM_LwsprintfReordered);

void BM_SnprintfSameText(benchmark::State& state) {
    char out[1024];
    for (auto _ : state) {
        int n = std::snprintf(out, sizeof out, "%s: %d of %ld", kName, 7, 100000L);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SnprintfSameText);

// The target call: a progress message with its arguments reordered, against snprintf
// producing the same text; the first must stay within twice the second.
void BM_LwsprintfProgress(benchmark::State& state) {
    char out[1024];
    for (auto _ : state) {
        SHORT n = _LWSPRINTFQZW(out, "%3%s: %1%d of %2%ld", 7, LONG{70000}, "Copying");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
    if (std::strcmp(out, "Copying: 7 of 70000") != 0) state.SkipWithError("wrong text");
}
BENCHMARK(BM_LwsprintfProgress);

void BM_SnprintfProgress(benchmark::State& state) {
    char out[1024];
    for (auto _ : state) {
        int n = std::snprintf(out, sizeof out, "%s: %d of %ld", "Copying", 7, 70000L);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SnprintfProgress);

// The word-level core alone: the words are already in place, as on the 16-bit stack.
void BM_FormatPositionalWords(benchmark::State& state) {
    char out[1024];
    const DWORD name = MapLS(kName);
    for (auto _ : state) {
        WORD words[5] = {7, LOWORD(100000L), HIWORD(100000L), LOWORD(name), HIWORD(name)};
        SHORT n = FormatPositionalWords(out, "%3%s: %1%d of %2%ld", words);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FormatPositionalWords);

// The platform's wvsprintf alone on the rewritten format and the words in their final
// order: the floor under the positional layer.
void BM_WvsprintfAlone(benchmark::State& state) {
    char out[1024];
    const DWORD name = MapLS(kName);
    for (auto _ : state) {
        WORD words[5] = {LOWORD(name), HIWORD(name), 7, LOWORD(100000L), HIWORD(100000L)};
        SHORT n = wvsprintf(out, "%s: %d of %ld", words);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_WvsprintfAlone);

// The rewrite and the reordering alone, without wvsprintf.
void BM_ReorderArguments(benchmark::State& state) {
    for (auto _ : state) {
        WORD words[5] = {7, 1, 2, 3, 4};
        LPCSTR format = "%3%s: %1%d of %2%ld";
        benchmark::DoNotOptimize(ReorderArguments(&format, words));
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_ReorderArguments);

// A long message with no conversion: the cost of the scan and the copy per byte.
void BM_LwsprintfPlainText(benchmark::State& state) {
    char out[1024];
    for (auto _ : state) {
        SHORT n = _LWSPRINTFQZW(out, "The file could not be opened because it is in use by "
                                     "another application; close it and try again.");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_LwsprintfPlainText);

} // namespace
