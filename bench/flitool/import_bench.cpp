// flitool make from a long animated GIF (fitted to the screen) against
// ffmpeg's conversion of the same GIF to a GIF of the screen's size, and
// flitool recode --fit of a long 640 x 480 FLC against ffmpeg's conversion
// of the same FLC to a 320 x 200 GIF, turn about in the same run, medians:
// the time of each, their ratio (goal: at most ffmpeg's time), and the peak
// memory of each against that of the same command on the first frame
// alone, in frames of the source (goal: at most 3 frames more, whatever the
// animation's length: the buffers of a few frames, nothing that grows with
// the frames).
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
#include <cmath>
#include <cstdint>
#include <cstring>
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

void le16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void le32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    le16(b, at, v & 0xFFFF);
    le16(b, at + 2, v >> 16);
}

// One line as byte-run packets: runs of three or more as repeats, the rest
// literal.
void byte_run_line(const uint8_t *line, int w, std::vector<uint8_t> &out) {
    const size_t count_at = out.size();
    out.push_back(0);
    int packets = 0;
    for (int x = 0; x < w;) {
        int run = 1;
        while (x + run < w && run < 127 && line[x + run] == line[x]) run++;
        if (run >= 3) {
            out.push_back(uint8_t(run));
            out.push_back(line[x]);
            x += run;
        } else {
            int lit = 0;
            while (x + lit < w && lit < 127 &&
                   !(x + lit + 2 < w && line[x + lit] == line[x + lit + 1] && line[x + lit] == line[x + lit + 2]))
                lit++;
            out.push_back(uint8_t(-lit));
            out.insert(out.end(), line + x, line + x + lit);
            x += lit;
        }
        packets++;
    }
    out[count_at] = uint8_t(std::min(packets, 255));
}

// An FLC of frames w x h, each a byte-run frame of moving discs over bands
// (the first with its 8-bit colours); 40 ms a frame.
bool write_flc(const std::string &path, int w, int h, int frames) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> head(128, 0);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<uint8_t> pic(size_t(w) * size_t(h)), frame;
    uint32_t total = 128;
    for (int k = 0; k < frames && ok; k++) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) pic[size_t(y) * size_t(w) + size_t(x)] = uint8_t(((x + k * 3) / 24 + y / 24) % 16);
        for (int d = 0; d < 4; d++) {
            const double cx = w / 2 + w * 0.4 * std::cos(k * 0.05 + d), cy = h / 2 + h * 0.4 * std::sin(k * 0.07 + d);
            for (int y = std::max(0, int(cy) - 40); y < std::min(h, int(cy) + 40); y++)
                for (int x = std::max(0, int(cx) - 40); x < std::min(w, int(cx) + 40); x++)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 1600) pic[size_t(y) * size_t(w) + size_t(x)] = uint8_t(20 + d);
        }
        frame.assign(16, 0);
        int chunks = 0;
        if (k == 0) {
            const size_t at = frame.size();
            frame.resize(at + 6);
            frame.insert(frame.end(), {1, 0, 0, 0});
            for (int i = 0; i < 256; i++) frame.insert(frame.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29)});
            le32(frame, at, uint32_t(frame.size() - at));
            le16(frame, at + 4, 4);
            chunks++;
        }
        const size_t at = frame.size();
        frame.resize(at + 6);
        for (int y = 0; y < h; y++) byte_run_line(&pic[size_t(y) * size_t(w)], w, frame);
        if ((frame.size() - at) & 1) frame.push_back(0);
        le32(frame, at, uint32_t(frame.size() - at));
        le16(frame, at + 4, 15);
        chunks++;
        le32(frame, 0, uint32_t(frame.size()));
        le16(frame, 4, 0xF1FA);
        le16(frame, 6, uint32_t(chunks));
        if (k == 1) le32(head, 84, total);
        total += uint32_t(frame.size());
        ok = std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
    }
    le32(head, 0, total);
    le16(head, 4, 0xAF12);
    le16(head, 6, uint32_t(frames));
    le16(head, 8, uint32_t(w));
    le16(head, 10, uint32_t(h));
    le16(head, 12, 8);
    le16(head, 14, 3);
    le32(head, 16, 40);
    le32(head, 80, 128);
    ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(head.data(), 1, head.size(), f) == head.size();
    return std::fclose(f) == 0 && ok;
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
    const std::string one = dir + "/one.gif", flc = dir + "/in.flc", one_flc = dir + "/one.flc";
    if (run({"ffmpeg", "-v", "error", "-i", gif, "-frames:v", "1", one}).seconds < 0 || !write_flc(flc, 640, 480, frames) ||
        !write_flc(one_flc, 640, 480, 1)) {
        std::fprintf(stderr, "import_bench: cannot make the sources\n");
        cleanup();
        return 1;
    }
    struct Pair {
        const char *what, *ours_name, *theirs_name;
        std::vector<std::string> ours, theirs, ours_one;
        double frame_kb;
    } pairs[] = {
        {"a GIF of 480 x 300", "flitool make --fit", "ffmpeg to a 320 x 200 GIF",
         {tool, "make", dir + "/out.fli", "--fit", gif},
         {"ffmpeg", "-v", "error", "-y", "-i", gif, "-vf", "scale=320:200", dir + "/out.gif"},
         {tool, "make", dir + "/one.fli", "--fit", one}, double(w) * h * 4 / 1024},
        {"an FLC of 640 x 480", "flitool recode --fit", "ffmpeg to a 320 x 200 GIF",
         {tool, "recode", flc, dir + "/out2.fli", "--fit"},
         {"ffmpeg", "-v", "error", "-y", "-i", flc, "-vf", "scale=267:200,pad=320:200:26:0", dir + "/out2.gif"},
         {tool, "recode", one_flc, dir + "/one2.fli", "--fit"}, 640.0 * 480 / 1024},
    };
    for (const Pair &p : pairs) {
        const Run single = run(p.ours_one);
        if (single.seconds < 0) {
            std::fprintf(stderr, "import_bench: %s of one frame failed\n", p.ours_name);
            cleanup();
            return 1;
        }
        std::vector<double> t_ours, t_theirs;
        long peak_ours = 0, peak_theirs = 0;
        for (int k = 0; k < rounds; k++) {
            const Run a = run(p.ours), b = run(p.theirs);
            if (a.seconds < 0 || b.seconds < 0) {
                std::fprintf(stderr, "import_bench: %s failed\n", a.seconds < 0 ? p.ours_name : "ffmpeg");
                cleanup();
                return 1;
            }
            t_ours.push_back(a.seconds);
            t_theirs.push_back(b.seconds);
            peak_ours = std::max(peak_ours, a.peak_kb);
            peak_theirs = std::max(peak_theirs, b.peak_kb);
        }
        const double mo = median(t_ours), mt = median(t_theirs);
        const double grown = (peak_ours - single.peak_kb) / p.frame_kb;
        std::printf("%s, %d frames, fitted to 320 x 200, medians of %d\n", p.what, frames, rounds);
        std::printf("  %-26s %7.3f s  %7.1f frames/s\n", (std::string(p.ours_name) + ":").c_str(), mo, frames / mo);
        std::printf("  %-26s %7.3f s  %7.1f frames/s\n", (std::string(p.theirs_name) + ":").c_str(), mt, frames / mt);
        std::printf("  ours / ffmpeg:             %7.2f x  (goal: at most 1)  %s\n", mo / mt, mo <= mt ? "met" : "NOT MET");
        std::printf("  peak memory, ours:         %7.1f MB (%.1f MB on its first frame alone)\n", peak_ours / 1024.0,
                    single.peak_kb / 1024.0);
        std::printf("  grown with the frames:     %7.2f source frames (goal: at most 3)  %s\n", grown,
                    grown <= 3 ? "met" : "NOT MET");
        std::printf("  peak memory, ffmpeg:       %7.1f MB\n", peak_theirs / 1024.0);
    }
    cleanup();
    return 0;
}
