// What putting the work on the disk costs the commands a user waits for:
// SHOOT (an inner frame and the scratch frame), INSERT and DELETE in the
// middle of an animation, run in-process on the headless layer with the
// work file kept three ways, in the same run:
//   unordered  nothing flushed, room reused at once (how the work file was
//              kept before: survives a kill, not a power cut): the reference;
//   behind     the background writer flushes after each change, in order
//              (the editor's way);
//   at once    every change flushed before the command returns.
// Each command is timed alone (its starting state made untimed) and given
// in milliseconds and as a multiple of the unordered figure, beside the
// goal (behind: SHOOT within 1.2x, every command under 1 ms). After each
// command the benchmark waits, untimed, until the writer has it on the
// disk: the longest such wait is what a cut right after a command can cost.
//
// First in the temporary folder, whatever its file system; then, as root
// where a loop device can be had, again on an ext4 file system in a 512 MB
// image file mounted for the run (a real disk's flushes); where that cannot
// be mounted, the second part says so and is skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fli/spliced.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"

#include "../editor_layer.h"
#include "../smoke.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

int frames = 2000, runs = 64;
double longest_wait = 0;   // seconds, behind the user

void draw_frame(int i) {
    uint8_t *s = vga_memory();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) s[y * SCREEN_W + x] = uint8_t((x / 8 + y / 8) & 15);
    const int bx = (i * 3) % (SCREEN_W - 40), by = (i * 2) % (SCREEN_H - 30);
    for (int y = by; y < by + 30; y++) std::memset(s + y * SCREEN_W + bx, 40 + i % 20, 40);
}

void go(int k) {
    SetFrame(0, 0);
    crnt_frame = SetFrame(int16_t(k), 1);
}
void touch(int r) {
    uint8_t *s = vga_memory();
    for (int y = 150; y < 170; y++) std::memset(s + y * SCREEN_W + 10 + r % 200, 200 + r % 50, 30);
    frame_modified = 1;
}

struct Command {
    const char *name;
    std::function<void(int r)> setup;   // untimed
    std::function<void()> run;          // timed
};

const std::vector<Command> COMMANDS = {
    {"SHOOT an inner frame", [](int r) { go(FrameCount() / 2 + r % 8), touch(r); }, [] { (void)ShootIt(); }},
    {"SHOOT the scratch frame", [](int r) { go(FrameCount() + 1), touch(r); }, [] { (void)ShootIt(); }},
    {"INSERT in the middle", [](int r) { go(FrameCount() / 2 + r % 8); }, [] { (void)InsertBeforeCurrent(); }},
    {"DELETE in the middle", [](int r) { go(FrameCount() / 2 + r % 8); }, [] { (void)DeleteCurrentFrame(); }},
};

// The median of the command's runs, in seconds.
double measure(const Command &c, bool behind) {
    std::vector<double> t;
    for (int r = 0; r < runs; r++) {
        c.setup(r);
        const auto t0 = Clock::now();
        c.run();
        const auto t1 = Clock::now();
        dos_wait_lasting(outfile);
        if (behind) longest_wait = std::max(longest_wait, std::chrono::duration<double>(Clock::now() - t1).count());
        t.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void run_here(const char *where) {
    // The animation made once, unordered, and saved; each way loads it afresh.
    dos_set_flushing(DosFlushing::Unordered);
    build_animation("durable_bench", frames, draw_frame);
    const std::string saved = editor_layer_dir + "/made.fli";
    if (SaveAnimationCopy(saved.c_str()) != AnimResult::Done) {
        std::fprintf(stderr, "durable_bench: the animation could not be saved\n");
        std::exit(1);
    }
    const DosFlushing ways[] = {DosFlushing::Unordered, DosFlushing::Behind, DosFlushing::AtOnce};
    double ms[3][4] = {};
    for (int w = 0; w < 3; w++) {
        dos_set_flushing(ways[w]);
        if (LoadAnimationCopy(saved.c_str()) != Loaded::Whole) {
            std::fprintf(stderr, "durable_bench: the animation could not be loaded\n");
            std::exit(1);
        }
        for (size_t c = 0; c < COMMANDS.size(); c++) ms[w][c] = measure(COMMANDS[c], ways[w] == DosFlushing::Behind) * 1e3;
    }
    std::printf("%s, %d frames (%.1f MB), median of %d runs\n", where, frames, fliheader.size / 1e6, runs);
    std::printf("%-24s | %-10s | %-32s | %-16s\n", "ms", "unordered", "behind (x, goal)", "at once (x)");
    for (size_t c = 0; c < COMMANDS.size(); c++) {
        const bool shoot = std::strncmp(COMMANDS[c].name, "SHOOT", 5) == 0;
        char behind[64], at_once[64];
        std::snprintf(behind, sizeof behind, "%.3f (%.2fx, %s)", ms[1][c], ms[1][c] / ms[0][c],
                      shoot ? "<= 1.2x, < 1 ms" : "< 1 ms");
        std::snprintf(at_once, sizeof at_once, "%.3f (%.1fx)", ms[2][c], ms[2][c] / ms[0][c]);
        std::printf("%-24s | %-10.3f | %-32s | %-16s\n", COMMANDS[c].name, ms[0][c], behind, at_once);
    }
    std::printf("longest wait for the disk after a command, behind: %.1f ms (goal: under 1000 ms, what a cut may lose)\n",
                longest_wait * 1e3);
    dos_set_flushing(DosFlushing::Behind);
}

// An ext4 file system in an image file, mounted at dir: false when that
// cannot be done here (not root, no loop device, no mkfs.ext4).
bool mount_image(const std::string &image, const std::string &dir) {
    if (geteuid() != 0) return false;
    fs::create_directories(dir);
    const std::string cmd = "truncate -s 512M '" + image + "' && mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1 && mount -o loop '" +
                            image + "' '" + dir + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    // --in DIR: this run's folder in DIR (the mounted image, by the run that mounted it).
    std::string parent = "/tmp";
    if (argc == 3 && std::strcmp(argv[1], "--in") == 0) parent = argv[2];
    if (smoke) frames = 20, runs = 2;
    const bool inner = parent != "/tmp";
    start_editor_layer("durable_bench", parent, 100000);
    run_here(inner ? "ext4 in a loop-mounted image file" : "the temporary folder");
    dos_close(outfile);
    outfile = -1;
    DeleteBufferFiles();
    RemoveWorkDir();
    if (inner) return 0;
    if (smoke) {
        std::printf("the run on a loop-mounted ext4 image is left out of a smoke run\n");
        return 0;
    }
    char base[] = "/var/tmp/durable_bench-XXXXXX";
    if (!mkdtemp(base)) return 0;
    const std::string image = std::string(base) + "/disk.img", dir = std::string(base) + "/mnt";
    int status = 0;
    if (mount_image(image, dir)) {
        std::fflush(stdout);
        status = std::system(("'" + std::string(argv[0]) + "' --in '" + dir + "'").c_str());
        if (std::system(("umount '" + dir + "'").c_str()) != 0)
            std::fprintf(stderr, "durable_bench: %s could not be unmounted\n", dir.c_str());
    } else {
        std::printf("skipped: no ext4 image could be mounted here (needs root, a loop device and mkfs.ext4)\n");
    }
    fs::remove_all(base);
    return status == 0 ? 0 : 1;
}
