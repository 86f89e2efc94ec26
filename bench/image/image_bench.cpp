// What the FRAME panel's effects and the objects' transforms cost on a whole
// screen of noise: each measured alone (the median of many runs) and printed
// in milliseconds, as a share of one display frame (14 ms, the budget of
// every whole-screen effect) and as a multiple of one 64000-byte screen copy
// measured in the same run.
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

#include "image/image.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/font.h"
#include "ui/mouse.h"

#include "../smoke.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double FRAME_MS = 14.0;   // one frame of the 70 Hz display

std::vector<uint8_t> noise_picture;   // the screen every run starts from
bool smoke = false;                   // one run of each

void noise_screen() { std::memcpy(vga_memory(), noise_picture.data(), SCREEN_BYTES); }

// The median seconds of one run; the screen is noise again before each.
double measure(const std::function<void()> &run) {
    std::vector<double> times;
    const auto start = Clock::now();
    while (times.empty() || (!smoke && (times.size() < 20 || (times.size() < 400 &&
                                       std::chrono::duration<double>(Clock::now() - start).count() < 0.5)))) {
        noise_screen();
        const auto t0 = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void flip_screen(void (*flip)(uint8_t *)) {
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, object_buffer);
    std::memcpy(restore_buffer, object_buffer, FULL_IMAGE_MOVE);
    flip(object_buffer);
    putimage(0, 0, object_buffer, COPY_PUT);
}

}  // namespace

int main(int argc, char **argv) {
    smoke = take_smoke_flag(argc, argv);
    char pattern[] = "/tmp/celorama-imagebench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    // The shear ends at once on the Enter waiting for it.
    const std::string script = dir + "/script.txt";
    {
        std::ofstream out(script);
        for (int i = 0; i < 100000; i++) out << "key Enter\n";
    }
    PlatformOptions opts;
    opts.script = script;
    if (platform_init(opts) != 0) {
        std::fprintf(stderr, "image_bench: %s\n", platform_error().c_str());
        return 1;
    }
    graph_init();
    InitMouse();
    LoadSmallFont(0);
    image_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    std::mt19937 rng(5);
    noise_picture.resize(SCREEN_BYTES);
    for (uint8_t &v : noise_picture) v = uint8_t(rng());

    std::vector<uint8_t> a(SCREEN_BYTES, 1), b(SCREEN_BYTES, 2);
    const double copy = measure([&] {
        std::memcpy(b.data(), a.data(), SCREEN_BYTES);
        a[0] = b[1];   // so the copy is not optimised away
    });
    struct Case {
        const char *name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"B MAP", BMap},
        {"L MIRR", MirrorLeft},
        {"R MIRR", MirrorRight},
        {"PXLTE 2", [] { PixelBlock = 2; Pixelate(); }},
        {"PXLTE 50", [] { PixelBlock = 50; Pixelate(); }},
        {"SKEW (one shear)", Skew},
        {"H FLIP", [] { flip_screen(HFlip); }},
        {"V FLIP", [] { flip_screen(VFlip); }},
        {"SizeImage 320x200 to 160x100",
         [] {
             getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, object_buffer);
             SizeImage(object_buffer, image_buffer, 320, 200, 320, 160, 100, 160);
         }},
        {"SizeImage 100x60 to 320x200",
         [] {
             getimage(0, 0, 99, 59, object_buffer);
             SizeImage(object_buffer, image_buffer, 100, 60, 100, 320, 200, 320);
         }},
        {"RotateImage 200x150 by 45",
         [] {
             int16_t w = 200, h = 150;
             RotateImage(vga_memory(), image_buffer + 4, &w, &h, 45);
         }},
    };
    std::printf("one 64000-byte copy: %.4f ms; a display frame is %.0f ms\n", copy * 1e3, FRAME_MS);
    std::printf("%-30s | %9s | %8s | %8s\n", "whole screen of noise", "ms", "x frame", "x copy");
    for (const Case &c : cases) {
        const double t = measure(c.run);
        std::printf("%-30s | %9.4f | %8.3f | %8.1f\n", c.name, t * 1e3, t * 1e3 / FRAME_MS, t / copy);
    }
    platform_shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
