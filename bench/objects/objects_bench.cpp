// What the object panel costs where the user waits on it: one ROTATE press
// on a full-screen object (the undo slot read and written, the turn, the
// object shown again) and one step of PUT's drag of a full-screen object
// with the coordinate read-out. Each result carries its time as a multiple
// of one plain copy of the screen (x_copy), measured in the same run, and as
// a share of one frame time of 14 ms (of_frame).
#include <benchmark/benchmark.h>

#include "../bench_main.h"
#include "../yardstick.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/state.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"

namespace {

using Clock = std::chrono::steady_clock;

// The headless layer, the buffers and the buffer files, once; and a
// full-screen object of a textured picture, as GET leaves it. false when
// any of it could not be made.
bool setup_once() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    static char pattern[] = "/tmp/celorama-objbench-XXXXXX";
    setenv("TMPDIR", mkdtemp(pattern), 1);
    setenv("XDG_STATE_HOME", pattern, 1);   // the work folder in it too
    // The folder goes with everything in it, the work folder included.
    std::atexit([] { std::filesystem::remove_all(pattern); });
    PlatformOptions opts;
    // One wait longer than any run: the commands poll the pointer thousands
    // of times, and the headless layer ends a program that polls on for 10 s
    // of its clock after its script is used up, taking it to wait for input.
    opts.script = std::string(getenv("TMPDIR")) + "/wait.txt";
    if (FILE *f = std::fopen(opts.script.c_str(), "w")) {
        std::fputs("wait 100000000\n", f);
        std::fclose(f);
    }
    if (platform_init(opts) != 0) return false;
    graph_init();
    InitMouse();
    LoadSmallFont(0);
    if (MakeWorkDir() != 0) return false;
    work_frame = AllocScreen(FULL_IMAGE_SIZE);
    image_buffer = work_frame->p;
    restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    if (CreateBufferFiles() != 0) return false;
    uint8_t *s = vga_memory();
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t(1 + ((i % SCREEN_W) / 4 + (i / SCREEN_W) / 4) % 200);
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, object_buffer);
    object = {1, 0, SCREEN_W, SCREEN_H, SCREEN_W, SCREEN_H};
    ObjXFact = ObjYFact = 0.5f;
    AdjustHook();
    ok = StoreNewObject() == ObjectResult::Done;
    return ok;
}

void report(benchmark::State &state, Clock::time_point start, int64_t n) {
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(n ? n : 1);
    state.counters["x_copy"] = ns / copy_ns();
    state.counters["of_frame"] = ns / FRAME_NS;
}

void BM_RotateFullScreenObject(benchmark::State &state) {
    if (!setup_once()) {
        state.SkipWithError("no headless layer, buffer files or object");
        return;
    }
    copy_ns();
    rotate_step = 45;
    int64_t n = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        RotateObjRoutine();
        benchmark::ClobberMemory();
        n++;
    }
    report(state, start, n);
}

void BM_PutDragStep(benchmark::State &state) {
    if (!setup_once()) {
        state.SkipWithError("no headless layer, buffer files or object");
        return;
    }
    copy_ns();
    put_mode = PUT_SET;
    BandRect area = {0, 0, 0, 0};
    getimage(0, 0, 0, 0, restore_buffer);
    int64_t n = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        // The hook wanders over the screen, so the object is clipped differently each step.
        PutStep(&area, int(n * 7 % SCREEN_W), int(n * 3 % SCREEN_H), true, 255);
        benchmark::ClobberMemory();
        n++;
    }
    report(state, start, n);
}

}  // namespace

BENCHMARK(BM_RotateFullScreenObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PutDragStep)->Unit(benchmark::kMicrosecond);

CELO_BENCHMARK_MAIN()
