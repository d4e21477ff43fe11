// Byte blocks against the C library, in the same run: BCOPYQZW/memcpy, BSETQZW and
// BZEROQZW/memset, BCOMPAREQZW/memcmp, over non-overlapping blocks of 4 KiB and 1 MiB.
// Counts are 16-bit, so a 1 MiB block is handled by the routines in 32 KiB calls while the
// baseline moves it in one call. Equal blocks make the compares read everything; the
// "LastByte" compares differ only in the block's last byte. Each compare row prints its
// ratio to memcmp's: at most 1.25, i.e. at least 0.8 times memcmp's speed.
#include "bench/bench_support.h"

#include <qzwutil.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

const size_t kChunk = 32768;

// Both blocks in one page-aligned buffer, the second 2 KiB past the end of the first, so
// the routine and its baseline always see the same layout (the host's memcpy is many times
// slower when the destination lies a few bytes above a multiple of 4 KiB from the source).
struct Blocks {
    std::vector<unsigned char> storage;
    std::span<unsigned char> a, b;
    explicit Blocks(size_t n) : storage(2 * n + 2048 + 4096, 0x5A) {
        auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        size_t skip = (4096 - base % 4096) % 4096;
        a = std::span(storage.data() + skip, n);
        b = std::span(storage.data() + skip + n + 2048, n);
    }
};

template <typename Call> void ForChunks(size_t n, Call call) {
    for (size_t at = 0; at < n; at += kChunk)
        call(at, static_cast<UINT>(n - at < kChunk ? n - at : kChunk));
}

void BM_BCOPYQZW(benchmark::State& state) {
    Blocks m(state.range(0));
    for (auto _ : state) {
        ForChunks(m.a.size(), [&](size_t at, UINT n) { BCOPYQZW(&m.a[at], &m.b[at], n); });
        benchmark::DoNotOptimize(m.b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_memcpy(benchmark::State& state) {
    Blocks m(state.range(0));
    for (auto _ : state) {
        std::memcpy(m.b.data(), m.a.data(), m.a.size());
        benchmark::DoNotOptimize(m.b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BSETQZW(benchmark::State& state) {
    Blocks m(state.range(0));
    for (auto _ : state) {
        ForChunks(m.a.size(), [&](size_t at, UINT n) { BSETQZW(&m.a[at], 0x1A7, n); });
        benchmark::DoNotOptimize(m.a.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BZEROQZW(benchmark::State& state) {
    Blocks m(state.range(0));
    for (auto _ : state) {
        ForChunks(m.a.size(), [&](size_t at, UINT n) { BZEROQZW(&m.a[at], n); });
        benchmark::DoNotOptimize(m.a.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_memset(benchmark::State& state) {
    Blocks m(state.range(0));
    for (auto _ : state) {
        std::memset(m.a.data(), 0xA7, m.a.size());
        benchmark::DoNotOptimize(m.a.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void CompareRoutine(benchmark::State& state, bool lastByteDiffers) {
    Blocks m(state.range(0));
    if (lastByteDiffers) m.b.back() = 0x90;
    for (auto _ : state) {
        int sum = 0;
        ForChunks(m.a.size(),
                  [&](size_t at, UINT n) { sum += BCOMPAREQZW(&m.a[at], &m.b[at], n); });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void CompareBaseline(benchmark::State& state, bool lastByteDiffers) {
    Blocks m(state.range(0));
    if (lastByteDiffers) m.b.back() = 0x90;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.a.data());
        benchmark::DoNotOptimize(m.b.data());
        int r = std::memcmp(m.a.data(), m.b.data(), m.a.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BCOMPAREQZW(benchmark::State& state) {
    CompareRoutine(state, false);
}
void BM_memcmp(benchmark::State& state) {
    CompareBaseline(state, false);
}
void BM_BCOMPAREQZW_LastByte(benchmark::State& state) {
    CompareRoutine(state, true);
}
void BM_memcmp_LastByte(benchmark::State& state) {
    CompareBaseline(state, true);
}

#define SIZES Arg(4096)->Arg(1 << 20)
BENCHMARK(BM_BCOPYQZW)->SIZES;
BENCHMARK(BM_memcpy)->SIZES;
BENCHMARK(BM_BSETQZW)->SIZES;
BENCHMARK(BM_BZEROQZW)->SIZES;
BENCHMARK(BM_memset)->SIZES;
BENCHMARK(BM_BCOMPAREQZW)->SIZES;
BENCHMARK(BM_memcmp)->SIZES;
BENCHMARK(BM_BCOMPAREQZW_LastByte)->SIZES;
BENCHMARK(BM_memcmp_LastByte)->SIZES;

} // namespace

int main(int argc, char** argv) {
    qzwbench::InitializeRepeated(argc, argv);
    qzwbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* size : {"4096", "1048576"}) {
        const std::string arg = std::string("/") + size;
        reporter.PrintRatio(("BM_BCOMPAREQZW" + arg).c_str(), ("BM_memcmp" + arg).c_str(), 1.25);
        reporter.PrintRatio(("BM_BCOMPAREQZW_LastByte" + arg).c_str(),
                            ("BM_memcmp_LastByte" + arg).c_str(), 1.25);
    }
    return 0;
}
