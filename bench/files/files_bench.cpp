// What LOAD and SAVE of a large animation cost against the plain copy the
// system's own tools make of the same file: `cp` of the file and `sync` of
// the copy, run in the same folder in the same run. LOAD (the file copied
// into the work folder, flushed and opened) and LOAD then SAVE (the work
// file copied back out beside it, flushed) run in-process on the headless
// layer, in alternation with the reference, several rounds; each figure is
// the median, printed with its goal.
//
//   files_bench [--smoke] [--dir FOLDER]
// FOLDER holds the benchmark's own folder (source files and work folder):
// /tmp by default, or a folder on another file system (a loop-mounted
// ext4 image, say) to measure there.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/user_files.h"
#include "fli/spliced.h"
#include "flic/files_panel.h"
#include "image/image.h"
#include "objects/background.h"
#include "objects/objects.h"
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

#include "../editor_layer.h"
#include "../smoke.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string bench_dir;   // the benchmark's own folder: script, files, work folder

// Half the screen new noise every frame: about 32 KB a frame.
void draw_frame(int i) {
    uint8_t *s = vga_memory();
    std::mt19937 rng(unsigned(i) * 7919u + 1u);
    const int y0 = (i & 1) ? SCREEN_H / 2 : 0;
    for (int y = y0; y < y0 + SCREEN_H / 2; y++)
        for (int x = 0; x < SCREEN_W; x += 4) {
            const uint32_t r = rng();
            std::memcpy(s + y * SCREEN_W + x, &r, 4);
        }
}

void build(int frames) { build_animation("files_bench", frames, draw_frame); }

void run(const std::vector<std::string> &argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "files_bench: %s failed\n", argv[0].c_str());
        std::exit(1);
    }
}

// The reference: the file copied by cp and the copy flushed by sync. The
// copy goes over the one the round before made, as LOAD's copy replaces
// the work file the LOAD before left.
void cp_and_sync(const std::string &from, const std::string &to) {
    run({"cp", from, to});
    run({"sync", to});
}

void load(const char *name) {
    std::strcpy(savefilebuff, name);
    AnimOpenRoutine();
    if (std::strcmp(filebuff, name) != 0 || fliheader.frame_count == 0) {
        std::fprintf(stderr, "files_bench: LOAD of %s failed\n", name);
        std::exit(1);
    }
}

void save(const char *name) {
    std::strcpy(savefilebuff, name);
    AnimSaveRoutine();
    if (!std::filesystem::exists(bench_dir + "/" + name + ".fli")) {
        std::fprintf(stderr, "files_bench: SAVE of %s failed\n", name);
        std::exit(1);
    }
}

double seconds(void (*f)()) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    const char *parent = "/tmp";
    for (int i = 1; i + 1 < argc; i++)
        if (!std::strcmp(argv[i], "--dir")) parent = argv[i + 1];
    const int frames = smoke ? 50 : 2000;
    const int rounds = smoke ? 1 : 7;
    bench_dir = start_editor_layer("files_bench", parent, 20000);   // every question answered with Enter
    build(frames);
    save("BIG");
    const std::string big = bench_dir + "/BIG.fli";
    const double mb = double(std::filesystem::file_size(big)) / 1e6;
    static std::string from, to;
    from = big;
    to = bench_dir + "/CP.fli";
    std::vector<double> cp, ld, ldsv;
    for (int r = 0; r < rounds; r++) {
        cp.push_back(seconds([] { cp_and_sync(from, to); }));
        ld.push_back(seconds([] { load("BIG"); }));
        cp.push_back(seconds([] { cp_and_sync(from, to); }));
        std::filesystem::remove(bench_dir + "/OUT.fli");
        ldsv.push_back(seconds([] {
            load("BIG");
            save("OUT");
        }));
    }
    if (std::filesystem::file_size(bench_dir + "/OUT.fli") != std::filesystem::file_size(big)) {
        std::fprintf(stderr, "files_bench: the saved file is not the loaded one\n");
        return 1;
    }
    const double c = median(cp);
    std::printf("%d frames, %.1f MB, in %s; medians of %d rounds\n", frames, mb, parent, rounds);
    std::printf("cp + sync of the file      %8.1f ms\n", c * 1e3);
    std::printf("LOAD                       %8.1f ms  %.2fx cp (goal 1.1x)\n", median(ld) * 1e3, median(ld) / c);
    std::printf("LOAD then SAVE             %8.1f ms  %.2fx cp (goal 1.5x)\n", median(ldsv) * 1e3, median(ldsv) / c);
    dos_close(outfile);
    DeleteBufferFiles();
    RemoveWorkDir();
    return 0;
}
