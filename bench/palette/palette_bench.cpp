// The red slider of the palette editor dragged from 0 to 63 one level at a
// time, headless: each step is the toolkit's slider tracking, the verify
// routine, the knob and the level redrawn and the colour set on the display
// and in the colour table. Reported per drag (drag_us: the editor opened,
// the press, the 63 steps, closed again) and per step (step_us, the drag's
// time shared out, so an upper bound), as a multiple of one plain copy of
// the screen (step_x_copy) and as a share of one frame time of 14 ms
// (step_of_frame), within which a step must show.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

#include "../bench_main.h"
#include "../yardstick.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int STEPS = 63;

// The drag: press on the knob at 0 (x 40), one pixel a step to 63, let go, Esc.
std::string drag_script() {
    std::string s = "move 40 81\npress left\nwait 1\n";
    for (int k = 1; k <= STEPS; k++) s += "move " + std::to_string(40 + k) + " 81\n";
    return s + "release\nkey Esc\n";
}

void BM_RedSliderAcrossItsRange(benchmark::State &state) {
    const std::string script = "/tmp/palette_bench_" + std::to_string(getpid()) + ".txt";
    std::ofstream(script) << drag_script();
    double total_ns = 0;
    int64_t drags = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlatformOptions opts;
        opts.script = script;
        if (platform_init(opts) != 0 || graph_init() != grOk) {
            state.SkipWithError("no headless layer");
            break;
        }
        dac_load(0, 256, aa_colors);
        InitMouse();
        LoadSmallFont(0);
        if (!PalEditPanel) MakePalEditPanel();
        crnt_color = 100;
        RedVal = 0, GreenVal = 20, BlueVal = 40;
        SetSliderVal(RedSlider, 0);
        SetSliderVal(GreenSlider, GreenVal);
        SetSliderVal(BlueSlider, BlueVal);
        mix_mode = 4;
        MouseOn();
        state.ResumeTiming();
        const auto start = Clock::now();
        MixRoutine();
        total_ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        state.PauseTiming();
        const bool reached = RedVal == STEPS;
        graph_close();
        platform_shutdown();
        if (!reached) {
            std::fprintf(stderr, "red is %d\n", RedVal);
            state.SkipWithError("the drag did not reach 63");
            break;
        }
        drags++;
        state.ResumeTiming();
    }
    std::remove(script.c_str());
    const double drag = total_ns / double(drags ? drags : 1), step = drag / STEPS;
    state.counters["drag_us"] = drag / 1e3;
    state.counters["step_us"] = step / 1e3;
    state.counters["step_x_copy"] = step / copy_ns();
    state.counters["step_of_frame"] = step / FRAME_NS;
}

}  // namespace

BENCHMARK(BM_RedSliderAcrossItsRange)->Unit(benchmark::kMicrosecond);

CELO_BENCHMARK_MAIN()
