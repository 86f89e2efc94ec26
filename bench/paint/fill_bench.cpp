// The fill on the two regions that cost it most: a whole screen of one
// colour, and a maze of one-pixel corridors running up and down, where every
// run is a single pixel and the pending work nests as deep as it can. Each
// result carries its time as a multiple of one plain copy of the screen
// (x_copy), measured in the same run, and as a share of one frame time of
// 14 ms (of_frame).
#include <benchmark/benchmark.h>

#include "../bench_main.h"
#include "../yardstick.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "paint/paint.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

void one_colour() { std::memset(vga_memory(), 1, SCREEN_BYTES); }

void column_maze() {
    uint8_t *s = vga_memory();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            uint8_t c = 1;
            if (x % 2 == 1) {
                const int corridor = x / 2;
                const bool gap = x + 1 < SCREEN_W && (corridor % 2 == 0 ? y == SCREEN_H - 1 : y == 0);
                c = gap ? 1 : 3;
            }
            s[y * SCREEN_W + x] = c;
        }
}

// Fills the region of the seed with 2 and 1 in turn, so every pass fills all
// of it again without the picture being redrawn.
void run_fill(benchmark::State &state, void (*picture)()) {
    picture();
    copy_ns();
    int64_t n = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        crnt_color = int16_t(n % 2 == 0 ? 2 : 1);
        FloodFill(0, 0);
        benchmark::ClobberMemory();
        n++;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(n ? n : 1);
    state.counters["x_copy"] = ns / copy_ns();
    state.counters["of_frame"] = ns / FRAME_NS;
}

void BM_FillFullScreen(benchmark::State &state) { run_fill(state, one_colour); }
void BM_FillMaze(benchmark::State &state) { run_fill(state, column_maze); }

}  // namespace

BENCHMARK(BM_FillFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillMaze)->Unit(benchmark::kMicrosecond);

CELO_BENCHMARK_MAIN()
