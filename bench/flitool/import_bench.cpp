// flitool make from a long animated GIF (fitted to the screen) against
// ffmpeg's conversion of the same GIF to a GIF of the screen's size, turn
// about in the same run, medians: the time of each, their ratio (goal: at
// most ffmpeg's time), and the peak memory of make against that of make
// from the first frame alone, in frames of the source (goal: under one
// frame more, whatever the animation's length).
//
//   import_bench [--smoke] FLITOOL [FRAMES]
//
// --smoke: 30 frames, one round.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../smoke.h"

extern char **environ;

namespace {

struct Run {
    double seconds = -1;
    long peak_kb = 0;
};

// Runs argv, its output thrown away; seconds -1 when it failed.
Run run(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) return r;
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    struct rusage use {};
    if (wait4(pid, &st, 0, &use) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_kb = use.ru_maxrss;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: import_bench [--smoke] FLITOOL [FRAMES]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : smoke ? 30 : 600;
    const int rounds = smoke ? 1 : 5;
    const int w = 480, h = 300;
    char dir_templ[] = "/tmp/import-bench-XXXXXX";
    if (!mkdtemp(dir_templ)) return 1;
    const std::string dir = dir_templ, gif = dir + "/in.gif";
    auto cleanup = [&] { std::system(("rm -rf '" + dir + "'").c_str()); };
    // The source: moving test patterns, 25 frames a second, a palette of
    // its own (ffmpeg's usual way to a good GIF).
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "testsrc2=size=" + size + ":rate=25,trim=end_frame=" + std::to_string(frames), "-vf",
             "split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse", gif})
            .seconds < 0) {
        std::fprintf(stderr, "import_bench: ffmpeg cannot make the GIF\n");
        cleanup();
        return 1;
    }
    const std::string one = dir + "/one.gif";
    if (run({"ffmpeg", "-v", "error", "-i", gif, "-frames:v", "1", one}).seconds < 0) {
        std::fprintf(stderr, "import_bench: ffmpeg cannot make the one-frame GIF\n");
        cleanup();
        return 1;
    }
    const Run single = run({tool, "make", dir + "/one.fli", "--fit", one});
    if (single.seconds < 0) {
        std::fprintf(stderr, "import_bench: flitool make of one frame failed\n");
        cleanup();
        return 1;
    }
    const std::vector<std::string> ours = {tool, "make", dir + "/out.fli", "--fit", gif},
                                   theirs = {"ffmpeg", "-v", "error", "-y", "-i", gif, "-vf", "scale=320:200", dir + "/out.gif"};
    std::vector<double> t_ours, t_theirs;
    long peak_ours = 0, peak_theirs = 0;
    for (int k = 0; k < rounds; k++) {
        const Run a = run(ours), b = run(theirs);
        if (a.seconds < 0 || b.seconds < 0) {
            std::fprintf(stderr, "import_bench: %s failed\n", a.seconds < 0 ? "flitool make" : "ffmpeg");
            cleanup();
            return 1;
        }
        t_ours.push_back(a.seconds);
        t_theirs.push_back(b.seconds);
        peak_ours = std::max(peak_ours, a.peak_kb);
        peak_theirs = std::max(peak_theirs, b.peak_kb);
    }
    cleanup();
    const double mo = median(t_ours), mt = median(t_theirs), frame_kb = double(w) * h * 4 / 1024;
    std::printf("%d frames of %d x %d GIF, fitted to 320 x 200, medians of %d\n", frames, w, h, rounds);
    std::printf("  flitool make --fit:        %7.3f s  %7.1f frames/s\n", mo, frames / mo);
    std::printf("  ffmpeg to a 320 x 200 GIF: %7.3f s  %7.1f frames/s\n", mt, frames / mt);
    std::printf("  make / ffmpeg:             %7.2f x  (goal: at most 1)  %s\n", mo / mt, mo <= mt ? "met" : "NOT MET");
    const double grown = (peak_ours - single.peak_kb) / frame_kb;
    std::printf("  peak memory of make:       %7.1f MB (%.1f MB from its first frame alone)\n", peak_ours / 1024.0,
                single.peak_kb / 1024.0);
    std::printf("  grown with the frames:     %7.2f source frames (goal: under 1)  %s\n", grown,
                grown < 1 ? "met" : "NOT MET");
    std::printf("  peak memory of ffmpeg:     %7.1f MB\n", peak_theirs / 1024.0);
    return 0;
}
