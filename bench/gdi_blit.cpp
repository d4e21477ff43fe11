// Full-screen BitBlt: the 640 x 480 screen copied into a compatible memory bitmap and
// back with SRCCOPY, the baseline that drawing costs elsewhere (a credits tick, a window
// repaint) are compared against in the same run. Also a general raster operation over the
// same area, to show what the row-copy path saves.
#include "win16/gdi/screen_dc.h"

#include <win16/win16.h>

#include <benchmark/benchmark.h>

namespace {

struct Contexts {
    HDC screen = win16::gdi::OpenScreenDc(POINT{0, 0}, RECT{0, 0, 640, 480});
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 640, 480);
    HGDIOBJ old = SelectObject(memory, bitmap);
    ~Contexts() {
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        win16::gdi::CloseScreenDc(screen);
    }
};

void ScreenToMemory(benchmark::State& state) {
    Contexts c;
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(c.memory, 0, 0, 640, 480, c.screen, 0, 0, SRCCOPY));
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(ScreenToMemory);

void MemoryToScreen(benchmark::State& state) {
    Contexts c;
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(c.screen, 0, 0, 640, 480, c.memory, 0, 0, SRCCOPY));
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(MemoryToScreen);

// SRCINVERT (source XOR destination): every pixel through the ternary operation.
void GeneralRasterOperation(benchmark::State& state) {
    Contexts c;
    for (auto _ : state)
        benchmark::DoNotOptimize(BitBlt(c.screen, 0, 0, 640, 480, c.memory, 0, 0, 0x00660046L));
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(GeneralRasterOperation);

} // namespace
