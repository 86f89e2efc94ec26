// The undo history and the onion skin, timed where a user waits on them:
// Ctrl+Z and Ctrl+Y (an undo and a redo of a whole-screen change, with the
// history as deep as its memory bound lets it grow, and with 5000 small
// changes), the commit that follows every command, and the picture the window
// is given composed through the palette with and without the onion. Each
// result is a multiple of one plain screen copy measured in the same run
// (x_copy) and a share of one 14 ms frame (of_frame); the onion's cost is also
// given in milliseconds added to a presented frame (added_ms).
#include <benchmark/benchmark.h>

#include "../bench_main.h"
#include "../yardstick.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/history.h"
#include "fli/fli.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

void noise(uint32_t seed) {
    uint8_t *s = vga_memory();
    for (int i = 0; i < SCREEN_BYTES; i++) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = uint8_t(seed >> 24);
    }
}

// Whole-screen changes until the memory bound drops the oldest, or many small ones.
void fill_history(bool whole_screens) {
    noise(1);
    HistoryRebase();
    if (whole_screens) {
        for (int i = 0; i < 400; i++) {
            noise(uint32_t(i + 2));
            HistoryRecord();
        }
    } else {
        for (int i = 0; i < 5000; i++) {
            vga_memory()[(i * 9973) % SCREEN_BYTES] ^= 0x5A;
            HistoryRecord();
        }
    }
}

template <typename F>
void report(benchmark::State &state, F body) {
    copy_ns();
    int64_t n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
        n++;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(n ? n : 1);
    state.counters["x_copy"] = ns / copy_ns();
    state.counters["of_frame"] = ns / FRAME_NS;
}

void BM_UndoRedo(benchmark::State &state) {
    const bool whole = state.range(0) == 1;
    fill_history(whole);
    state.counters["depth"] = HistoryUndoDepth();
    state.counters["history_MB"] = double(HistoryBytes()) / double(1 << 20);
    // One Ctrl+Z then one Ctrl+Y: the depth stays where it is.
    report(state, [] {
        HistoryUndo(nullptr);
        HistoryRedo(nullptr);
    });
    state.SetLabel(whole ? "whole-screen changes" : "small changes");
}

// The commit after a command: a whole-screen change compared and kept.
void BM_RecordWholeScreen(benchmark::State &state) {
    fill_history(true);
    uint32_t seed = 1000;
    report(state, [&] {
        vga_memory()[seed % SCREEN_BYTES] ^= 1;   // the picture differs everywhere: the rows compare in full
        noise(seed++);
        HistoryRecord();
    });
    state.SetLabel("includes drawing the noise");
}

// Composed over a picture of noise (the onions show almost nowhere: only
// over colour 0) or over an empty one (they show everywhere: the most work).
double compose_ns(bool onion, bool after = false, bool empty = false) {
    std::vector<uint8_t> under(SCREEN_BYTES), cmap(FLI_COLORS_SIZE);
    for (int i = 0; i < SCREEN_BYTES; i++) under[size_t(i)] = uint8_t(i * 7);
    for (int i = 0; i < FLI_COLORS_SIZE; i++) cmap[size_t(i)] = uint8_t(i % 64);
    view_set_onion(onion ? under.data() : nullptr, cmap.data());
    view_set_onion_after(after ? under.data() : nullptr, cmap.data());
    noise(7);
    if (empty) std::memset(vga_memory(), 0, SCREEN_BYTES);
    std::vector<uint32_t> argb(SCREEN_BYTES);
    const int n = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < n; i++) {
        view_compose_argb(vga_memory(), dac_table(), argb.data());
        benchmark::DoNotOptimize(argb.data());
        benchmark::ClobberMemory();
    }
    view_set_onion(nullptr, nullptr);
    view_set_onion_after(nullptr, nullptr);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
}

// One picture composed for the window, plain, with the onion and with both
// onions (the frame after too), in turns; and both over an empty picture.
void BM_ViewCompose(benchmark::State &state) {
    double plain = 0, with = 0, both = 0, empty_plain = 0, empty_both = 0;
    for (auto _ : state) {
        plain = compose_ns(false);
        with = compose_ns(true);
        both = compose_ns(true, true);
        empty_plain = compose_ns(false, false, true);
        empty_both = compose_ns(true, true, true);
    }
    state.counters["both_added_ms"] = (both - plain) / 1e6;
    state.counters["empty_both_added_ms"] = (empty_both - empty_plain) / 1e6;
    state.counters["empty_both_of_frame"] = empty_both / FRAME_NS;
    state.counters["plain_x_copy"] = plain / copy_ns();
    state.counters["onion_x_copy"] = with / copy_ns();
    state.counters["added_ms"] = (with - plain) / 1e6;
    state.counters["onion_of_frame"] = with / FRAME_NS;
}

}  // namespace

BENCHMARK(BM_UndoRedo)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordWholeScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewCompose)->Iterations(5)->Unit(benchmark::kMillisecond);

CELO_BENCHMARK_MAIN()
