// about_credits.cpp - the cost of one tick of the About box's credits: the picture control
// scrolled up by a step and the new frame drawn (the rows in view, or the tail picture),
// against one BitBlt of the whole 640 x 480 screen into a memory bitmap, in the same run.
// The tick should cost at most twice the blit (the ratio is printed at the end).
//
// The ticks run through ABOUTDP's WM_TIMER on a popup with the picture control (id 404,
// 143 x 142) over a whole animation, from the first row to the tail picture, and start
// over when the credits end.
#include "platform/shared_data.h"
#include "ui/about.h"

#include "bench/bench_support.h"

#include <qzwutil.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct BenchWorld {
    std::filesystem::path dir;
    HINSTANCE qzwutil = 0;
    HWND dialog = 0;

    bool Boot() {
        if (!dir.empty()) return dialog != 0;
        dir = qzwbench::MakeTempDirectory("about-credits");
        if (dir.empty()) return false;
        qzwbench::WriteFile(dir / "world.ini",
                            "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                            "screen=640x480\ncolors=16\n[drives]\nC=c\n"
                            "[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n");
        qzwbench::WriteModuleFiles(dir, {"QZWUTIL", "VRCALLS"});
        std::filesystem::create_directories(dir / "c/APPS");
        if (!qzwbench::BootWorldAt(dir)) {
            return false;
        }
        qzwutil = LoadLibrary("QZWUTIL.DLL");
        if (qzwutil < HINSTANCE_ERROR) {
            std::fprintf(stderr, "QZWUTIL.DLL does not load (%u)\n", unsigned(qzwutil));
            return false;
        }
        dialog = CreateWindow("Static", "", WS_POPUP | WS_VISIBLE, 200, 150, 300, 200, 0, 0,
                              qzwutil, nullptr);
        HWND picture = CreateWindow("Static", "", WS_CHILD | WS_VISIBLE, 4, 8, 143, 142, dialog,
                                    (HMENU)kAboutPicture, qzwutil, nullptr);
        if (dialog == 0 || picture == 0) {
            std::fprintf(stderr, "no windows\n");
            dialog = 0;
            return false;
        }
        return StartRun();
    }
    // The credits from their first tick, as the hidden buttons start them.
    bool StartRun() {
        StartCredits(dialog);
        if (g_Shared.CreditsBitmap == 0) {
            std::fprintf(stderr, "QZW40 does not load\n");
            return false;
        }
        g_Shared.CreditsRunning = 1;
        g_Shared.CreditsTailShown = 0;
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

void BM_CreditsTick(benchmark::State& state) {
    if (!World().Boot()) {
        state.SkipWithError("the world does not boot");
        return;
    }
    HWND dialog = World().dialog;
    for (auto _ : state) {
        ABOUTDP(dialog, WM_TIMER, kCreditsTimer, 0);
        if (!g_Shared.CreditsRunning) {
            state.PauseTiming();
            World().StartRun();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CreditsTick);

void BM_ScreenBlit(benchmark::State& state) {
    if (!World().Boot()) {
        state.SkipWithError("the world does not boot");
        return;
    }
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 640, 480);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    for (auto _ : state) {
        BOOL done = BitBlt(memory, 0, 0, 640, 480, screen, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(done);
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(0, screen);
}
BENCHMARK(BM_ScreenBlit);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qzwbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("BM_CreditsTick", "BM_ScreenBlit", 2.0);
    benchmark::Shutdown();
    return 0;
}
