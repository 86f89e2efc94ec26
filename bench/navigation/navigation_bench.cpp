// What the frame commands a user waits for cost as the animation grows: the
// editor's own routines (step back and forward, a typed jump to the middle,
// shooting over the middle frame and onto the end, INSERT and DELETE in the
// middle, UNDO, Ctrl+Z and Ctrl+Y of a DELETE in the middle, play start and SAVE right after a
// shot) run in-process on the headless layer, on
// animations of 100, 2000 and 31999 frames (so that one more shot still fits) of small changes and of 100 and
// 2000 frames of half-screen noise. Each command is timed alone, with the
// state it starts from made in untimed set-up, and printed as a table in
// milliseconds, as a multiple of the same command on the 100-frame
// animation of its kind, and as a multiple of one 64000-byte copy measured
// in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "core/history.h"
#include "core/user_files.h"
#include "fli/spliced.h"
#include "flic/files_panel.h"
#include "objects/background.h"
#include "objects/objects.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "image/image.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

#include "../editor_layer.h"
#include "../smoke.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string bench_dir;   // the benchmark's own folder: script, saved files, work folder

struct Animation {
    const char *label;
    int frames;
    bool noise;           // half the screen new noise every frame, else a moving box
    bool against_decode;  // INSERT and DELETE also given against one decode of the whole animation
};

// The first animation of each kind is the one the others are given as a multiple of.
const std::vector<Animation> ANIMATIONS = {
    {"100", 100, false, false},       {"2000", 2000, false, true},       {"31999", 31999, false, false},
    {"noise 100", 100, true, false}, {"noise 2000", 2000, true, true},
};
// A smoke run: short animations of both kinds, two runs of each command.
const std::vector<Animation> SMOKE_ANIMATIONS = {
    {"100", 100, false, false}, {"200", 200, false, true}, {"noise 100", 100, true, false}, {"noise 200", 200, true, true},
};
int least_runs = 16, most_runs = 48;

struct Command {
    const char *name;
    std::function<void(int n)> setup;   // untimed: the state the command starts from
    std::function<void(int n)> run;     // timed
    std::function<void(int n)> after;   // untimed: the animation as it was
};

bool noise_now = false;   // the animation being measured is of noise
int rep = 0;              // which run of the command this is

// The frame a step or jump goes to: one of 16 around the middle in turn, so
// that every animation sees the same spread of distances to a kept frame.
int middle(int n) { return n / 2 + rep % 16; }

// The picture of frame i: a textured background with a box moving across
// it, or with half the screen (alternating halves) of noise.
void draw_frame(int i, bool noise) {
    uint8_t *s = vga_memory();
    if (noise) {
        std::mt19937 rng(unsigned(i) * 7919u + 1u);
        const int y0 = (i & 1) ? SCREEN_H / 2 : 0;
        for (int y = y0; y < y0 + SCREEN_H / 2; y++)
            for (int x = 0; x < SCREEN_W; x += 4) {
                const uint32_t r = rng();
                std::memcpy(s + y * SCREEN_W + x, &r, 4);
            }
        return;
    }
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) s[y * SCREEN_W + x] = uint8_t((x / 8 + y / 8) & 15);
    const int bx = (i * 3) % (SCREEN_W - 40), by = (i * 2) % (SCREEN_H - 30);
    for (int y = by; y < by + 30; y++) std::memset(s + y * SCREEN_W + bx, 40 + i % 20, 40);
}

// A fresh animation of the given frames, as RESET FLIC and that many shots
// would leave it (without the scratch pictures in between).
void build(const Animation &a) {
    // Noise frames redraw only their half: the other half stays as it was.
    build_animation("navigation_bench", a.frames, [&](int i) { draw_frame(i, a.noise); }, a.label);
}

// The picture of frame k as stored, redrawn onto the screen.
void redraw(int k) {
    SetFrame(0, 0);
    crnt_frame = SetFrame(int16_t(k), 1);
    frame_modified = 1;
}

// Seconds one plain screen copy takes.
double copy_seconds() {
    static std::vector<uint8_t> a(SCREEN_BYTES, 1), b(SCREEN_BYTES, 2);
    double best = 1e9;
    for (int r = 0; r < 200; r++) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 100; i++) {
            std::memcpy(b.data(), a.data(), SCREEN_BYTES);
            a[size_t(i)] = b[size_t(i + 1)];
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / 100);
    }
    return best;
}

// The median time of one run of the command.
double measure(const Command &c, int n) {
    std::vector<double> times;
    const auto start = Clock::now();
    for (rep = 0; rep < least_runs ||
                  (rep < most_runs && std::chrono::duration<double>(Clock::now() - start).count() < 1.5);
         rep++) {
        if (c.setup) c.setup(n);
        const auto t0 = Clock::now();
        c.run(n);
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        if (c.after) c.after(n);
        // Every command leaves (or its clean-up puts back) the animation's length.
        if (fliheader.frame_count != n) {
            std::fprintf(stderr, "navigation_bench: %s left %d frames of %d\n", c.name, int(fliheader.frame_count), n);
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}


// The scratch frame of an animation of n frames, painted and ready to shoot.
void shoot_setup(int n) {
    crnt_frame = SetFrame(int16_t(n + 1), 1);
    draw_frame(n, noise_now);
    frame_modified = 1;
}

// The frame a shot added at the end cut off again; the scratch frame current.
void cut_end(int n) {
    if (fliheader.frame_count == n) return;
    crnt_frame = SetFrame(int16_t(n), 0);
    FileSet();
    fliheader.frame_count = uint16_t(n);
    SetFrame(0, 0);
    crnt_frame = SetFrame(int16_t(n + 1), 1);
}

Vscreen *kept_frame = nullptr;   // the picture of the frame DELETE removes, to put it back

// The whole work file decoded once, frame after frame, on a handle of its
// own (the navigation's kept pictures left out of it). The work file's bytes
// lie in pieces in the order its journal gives, so it is read as another
// program reads one left behind.
void decode_all(int n) {
    const Jfile file = dos_open_journaled(WorkFile("anim.taf").c_str(), WorkFile("anim.map").c_str());
    if (file < 0 || dos_seek(file, fliheader.frame1_off, DOS_SEEK_SET) < 0) {
        std::fprintf(stderr, "navigation_bench: the work file cannot be read\n");
        std::exit(1);
    }
    for (int i = 0; i < n; i++)
        if (fli_read_display_frame(file, kept_frame, 0) < 0) {
            std::fprintf(stderr, "navigation_bench: frame %d of the work file does not decode\n", i + 1);
            std::exit(1);
        }
    dos_close(file);
}

// A shot that does not go in would leave the next run timing something else.
void shoot() {
    if (ShootIt() != Shot::Done) {
        std::fprintf(stderr, "navigation_bench: a frame could not be shot\n");
        std::exit(1);
    }
}

// Frame k current with the strip shown and following it, as after stepping there.
void strip_at(int k) {
    SetFrame(0, 0);
    crnt_frame = SetFrame(int16_t(k), 1);
    if (!StripShown()) StripRoutine();
    StripRefresh();
}

void strip_off(int) {
    if (StripShown()) StripRoutine();
}

void go_to(int k) {
    SetFrame(0, 0);
    crnt_frame = SetFrame(int16_t(k), 1);
    frame_modified = 0;
}

std::vector<Command> commands() {
    return {
        {"decode every frame", nullptr, [](int n) { decode_all(n); }, nullptr},
        {"INSERT in the middle", [=](int n) { go_to(middle(n)); }, [](int) { InsertFrame(); },
         [](int) { DeleteFrame(); }},
        {"DELETE the middle",
         [=](int n) {
             go_to(middle(n));
             aa_copy_screen(last_frame, kept_frame);
         },
         [](int) { DeleteFrame(); },
         [=](int n) {
             go_to(middle(n));
             InsertFrame();
             aa_copy_screen(kept_frame, aa_screen);
             frame_modified = 1;
             shoot();
         }},
        {"step back", [=](int n) { SetFrame(0, 0); crnt_frame = SetFrame(int16_t(middle(n) + 1), 1); },
         [](int) { PrevRoutine(); }, nullptr},
        {"step forward", [=](int n) { SetFrame(0, 0); crnt_frame = SetFrame(int16_t(middle(n)), 1); },
         [](int) { NextRoutine(); }, nullptr},
        // The same steps with the frame strip shown: the step and the strip
        // following it, its new thumbnail included.
        {"step back, strip shown", [=](int n) { strip_at(middle(n) + 1); },
         [](int) {
             PrevRoutine();
             StripRefresh();
         },
         strip_off},
        {"step forward, strip shown", [=](int n) { strip_at(middle(n)); },
         [](int) {
             NextRoutine();
             StripRefresh();
         },
         strip_off},
        // A jump leaves every thumbnail to be taken anew.
        {"typed jump, strip shown", [](int n) { strip_at(n); },
         [=](int n) {
             std::snprintf(crnt_framebuff, sizeof crnt_framebuff, "%u", unsigned(uint16_t(middle(n))));
             PositionFrameRoutine();
             StripRefresh();
         },
         strip_off},
        {"typed jump to the middle", [](int n) { crnt_frame = SetFrame(int16_t(n), 1); },
         [=](int n) {
             std::snprintf(crnt_framebuff, sizeof crnt_framebuff, "%u", unsigned(uint16_t(middle(n))));   // at most 32000
             PositionFrameRoutine();
         },
         nullptr},
        {"typed jump to any frame", nullptr,
         [](int n) {
             std::mt19937 rng(unsigned(rep) * 2654435761u + 12345u);
             std::snprintf(crnt_framebuff, sizeof crnt_framebuff, "%u", unsigned(uint16_t(1 + rng() % unsigned(n))));
             PositionFrameRoutine();
         },
         nullptr},
        {"shoot the middle frame",
         [](int n) {
             // Every other shot adds a box, so that the frame's length changes
             // and the rest of the file has to move.
             static std::vector<uint8_t> original;
             redraw(n / 2);
             if (rep == 0) original.assign(vga_memory(), vga_memory() + SCREEN_BYTES);
             std::memcpy(vga_memory(), original.data(), SCREEN_BYTES);
             if (rep & 1)
                 for (int y = 80; y < 96; y++) std::memset(vga_memory() + y * SCREEN_W + 150, 7, 16);
         },
         [](int) { shoot(); }, nullptr},
        {"shoot onto the end", shoot_setup, [](int) { shoot(); }, cut_end},
        {"UNDO", nullptr, [](int) { UndoRoutine(); }, nullptr},
        {"Ctrl+Z of DELETE",
         [=](int n) {
             go_to(middle(n));
             HistoryNote();
             DeleteFrame();
             HistoryNote();
         },
         [](int) {
             if (!HistoryUndo(nullptr)) {
                 std::fprintf(stderr, "navigation_bench: DELETE could not be taken back\n");
                 std::exit(1);
             }
         },
         nullptr},
        {"Ctrl+Y of DELETE",
         [=](int n) {
             go_to(middle(n));
             HistoryNote();
             DeleteFrame();
             HistoryNote();
             (void)HistoryUndo(nullptr);
         },
         [](int) {
             if (!HistoryRedo(nullptr)) {
                 std::fprintf(stderr, "navigation_bench: DELETE could not be brought back\n");
                 std::exit(1);
             }
         },
         [](int) { (void)HistoryUndo(nullptr); }},
        {"play start after a shot", [](int n) { shoot_setup(n); shoot(); }, [](int) { PlayRoutine(); }, cut_end},
        {"SAVE after a shot", [](int n) { shoot_setup(n); shoot(); },
         [](int) {
             std::strcpy(savefilebuff, "SAVED");
             AnimSaveRoutine();
         },
         cut_end},
    };
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    if (smoke) least_runs = most_runs = 2;
    const std::vector<Animation> &animations = smoke ? SMOKE_ANIMATIONS : ANIMATIONS;
    // Every question is answered with Enter; playback stops at the first key.
    bench_dir = start_editor_layer("navigation_bench", "/tmp", 200000);
    kept_frame = AllocScreen();
    const double copy = copy_seconds();
    const std::vector<Command> cmds = commands();
    const size_t kinds = animations.size();
    std::vector<std::vector<double>> ms(cmds.size(), std::vector<double>(kinds));
    for (size_t a = 0; a < kinds; a++) {
        noise_now = animations[a].noise;
        build(animations[a]);
        std::fprintf(stderr, "%s frames: %.1f MB\n", animations[a].label, fliheader.size / 1e6);
        for (size_t c = 0; c < cmds.size(); c++) ms[c][a] = measure(cmds[c], animations[a].frames) * 1e3;
    }
    std::printf("one 64000-byte copy: %.4f ms; a display frame is 14 ms\n", copy * 1e3);
    std::printf("%-26s", "ms (x 100 frames, x copy)");
    for (const Animation &a : animations) std::printf(" | %-24s", a.label);
    std::printf("\n");
    for (size_t c = 0; c < cmds.size(); c++) {
        std::printf("%-26s", cmds[c].name);
        for (size_t a = 0; a < kinds; a++) {
            size_t first = 0;   // the first animation of its kind
            while (animations[first].noise != animations[a].noise) first++;
            const double base = ms[c][first];
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.3f (%.1fx, %.0fx)", ms[c][a], ms[c][a] / base, ms[c][a] / (copy * 1e3));
            std::printf(" | %-24s", cell);
        }
        std::printf("\n");
    }
    // The goal: every frame step under 1 ms with the strip shown, on the
    // longest animation; beside it what the strip adds to the step alone.
    const auto row = [&](const char *name) {
        for (size_t c = 0; c < cmds.size(); c++)
            if (!std::strcmp(cmds[c].name, name)) return c;
        return size_t(0);
    };
    const size_t longest = smoke ? 1 : 2;
    for (const char *dir : {"back", "forward"}) {
        const std::string with = std::string("step ") + dir + ", strip shown", alone = std::string("step ") + dir;
        const double ms_with = ms[row(with.c_str())][longest], ms_alone = ms[row(alone.c_str())][longest];
        std::printf("step %s with the strip shown on %s frames: %.3f ms, %.2fx the step alone, %.0fx a copy "
                    "(goal: under 1 ms)\n",
                    dir, animations[longest].label, ms_with, ms_with / ms_alone, ms_with / (copy * 1e3));
    }
    for (size_t a = 0; a < kinds; a++)
        if (animations[a].against_decode)
            std::printf("INSERT and DELETE on frame %d of %s: %.2fx and %.2fx one decode of the whole animation\n",
                        animations[a].frames / 2, animations[a].label, ms[1][a] / ms[0][a], ms[2][a] / ms[0][a]);
    dos_close(outfile);
    DeleteBufferFiles();
    RemoveWorkDir();
    return 0;
}
