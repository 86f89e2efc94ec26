// What GENERATE costs as the animation grows: 100 frames of a multi-frame
// run written into the middle of animations of 500, 2000 and 8000 frames
// (a textured picture with a box moving over it) and of 2000 frames whose
// top half is fresh noise every frame (65 MB), the object a 40 x 30
// block moved along a path across the screen, shrinking as it goes. Each
// run is timed against decoding the same animation once from frame 1
// without the frame cache, measured in the same run, and printed in
// milliseconds and as that ratio; and a run of a single frame there.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "objects/background.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

#include "../smoke.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Animation {
    int frames;
    bool noise;
};
const std::vector<Animation> ANIMATIONS = {{500, false}, {2000, false}, {8000, false}, {2000, true}};
// A smoke run: two short animations, a short run, one of each measurement.
const std::vector<Animation> SMOKE_ANIMATIONS = {{40, false}, {40, true}};
int run_frames = 100;
int repeats = 5;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "multi_bench: %s\n", what);
    std::exit(1);
}

void draw_frame(int i, bool noise) {
    uint8_t *s = vga_memory();
    static uint32_t state = 1;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            state = state * 1664525u + 1013904223u;
            s[y * SCREEN_W + x] = noise && y < SCREEN_H / 2 ? uint8_t(state >> 24) : uint8_t((x / 8 + y / 8) & 15);
        }
    const int bx = (i * 3) % (SCREEN_W - 40), by = (i * 2) % (SCREEN_H - 30);
    for (int y = by; y < by + 30; y++) std::memset(s + y * SCREEN_W + bx, 40 + i % 20, 40);
}

void build(int frames, bool noise) {
    EmptyAnimation();
    for (int i = 0; i < frames; i++) {
        draw_frame(i, noise);
        if (fli_write_next(outfile, &fliheader, aa_screen, last_frame) < 0) fail("a frame could not be written");
        aa_copy_screen(aa_screen, last_frame);
    }
    crnt_frame = int16_t(frames + 1);
}

// The object, the path and the settings of the run.
void set_up_run(int frames, int count) {
    const int w = 40, h = 30;
    object = {1, 0, w, h, w, h};
    set_block_size(object_buffer, w, h);
    for (int i = 0; i < w * h; i++) object_buffer[BLOCK_HEAD + i] = uint8_t(100 + (i * 7) % 50);
    ObjXFact = ObjYFact = 0.5f;
    AdjustHook();
    if (StoreNewObject() != ObjectResult::Done) fail("the object could not be stored");
    uint8_t bytes[PATH_HEAD_SIZE];
    std::vector<PathPoint> points;
    for (int k = 0; k < 300; k++) {
        const PathPoint p{k == 0 ? 0 : points.back().distance + 1, int16_t(10 + k), int16_t(20 + k / 2)};
        points.push_back(p);
    }
    const PathHdr head{int16_t(points.size()), 0, points.back().distance};
    path_head_to_bytes(&head, bytes);
    std::fseek(PathFile, 0, SEEK_SET);
    std::fwrite(bytes, 1, PATH_HEAD_SIZE, PathFile);
    for (const PathPoint &p : points) {
        path_point_to_bytes(&p, bytes);
        std::fwrite(bytes, 1, PATH_POINT_SIZE, PathFile);
    }
    std::fflush(PathFile);
    pathdefined = 1;
    path_option = 4;   // SHRINK, 90 percent a frame
    shrink_percent = 90;
    std::snprintf(framestartbuff, sizeof framestartbuff, "%u", unsigned(uint16_t(frames / 2)));   // at most 16000
    std::snprintf(framecountbuff, sizeof framecountbuff, "%d", count);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double decode_once(int frames) {
    std::vector<double> times;
    for (int r = 0; r < repeats; r++) {
        SetFrameCache(0, 0, 0);
        crnt_frame = 0;
        const auto t0 = Clock::now();
        SetFrame(int16_t(frames), 0);
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    SetFrameCache(16, 256, 256);
    return median(times);
}

double generate(int frames) {
    std::vector<double> times;
    for (int r = 0; r < repeats; r++) {
        // Reaching the frame the user stands on is not part of the run.
        crnt_frame = SetFrame(1, 1);
        const auto t0 = Clock::now();
        GenerateRun();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        if (fliheader.frame_count != frames) fail("GENERATE changed the frame count");
    }
    return median(times);
}

std::string bench_dir;   // the folder the work folder and the script live in

void start_layer() {
    char pattern[] = "/tmp/celorama-multibench-XXXXXX";
    const std::string dir = bench_dir = mkdtemp(pattern);
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("XDG_STATE_HOME", dir.c_str(), 1);   // the work folder in it too
    // Keys the runs read and drop: none of them is Esc.
    const std::string script = dir + "/script.txt";
    {
        std::ofstream out(script);
        for (int i = 0; i < 100000; i++) out << "key x\n";
    }
    PlatformOptions opts;
    opts.script = script;
    if (platform_init(opts) != 0) {
        std::fprintf(stderr, "multi_bench: %s\n", platform_error().c_str());
        std::exit(1);
    }
    graph_init();
    InitMouse();
    LoadSmallFont(0);
    MakeMessagePanel();
    MakeNoticePanel();
    work_frame = AllocScreen(FULL_IMAGE_SIZE);
    image_buffer = work_frame->p;
    last_frame = AllocScreen();
    restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    MakeWorkDir();
    if (CreateBufferFiles() != 0) fail("the buffer files could not be made");
    backfp = std::fopen(WorkFile("bckgrd.bbb").c_str(), "w+b");
    ResetEffects();
    background_flag = BACKGROUND_NONE;
    MouseOn();
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    if (smoke) run_frames = 5, repeats = 1;
    start_layer();
    std::printf("GENERATE of %d frames in the middle of the animation\n", run_frames);
    std::printf("%8s %10s %14s %12s %10s %16s\n", "frames", "MB", "decode once ms", "GENERATE ms", "ratio",
                "1 frame only ms");
    for (const Animation &a : smoke ? SMOKE_ANIMATIONS : ANIMATIONS) {
        const int frames = a.frames;
        build(frames, a.noise);
        const double mb = fliheader.size / 1e6;
        const double decode = decode_once(frames);
        set_up_run(frames, run_frames);
        const double run = generate(frames);
        std::snprintf(framecountbuff, sizeof framecountbuff, "%d", 1);
        const double one = generate(frames);
        std::printf("%8d %10.1f %14.2f %12.2f %10.2f %16.2f\n", frames, mb, decode * 1e3, run * 1e3, run / decode,
                    one * 1e3);
    }
    Cleanup();
    std::filesystem::remove_all(bench_dir);
    return 0;
}
