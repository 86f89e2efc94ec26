// flitool export X.fli X.gif against ffmpeg -i X.fli X.gif, whole processes
// paired A B A B, medians, on a 2000-frame sprite animation (small sprites
// moving over a still, detailed background) and on 1000 frames of noise
// (every pixel changes): time and file size, each with its goal (at most
// 0.3x ffmpeg's time, no larger than its file), and the peak memory of the
// export against one frame. Where ffmpeg is missing its side is left out.
//
//   export_bench [--smoke] FLITOOL [RUNS]
//
// --smoke: one run on animations of 20 frames.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fli/fli.h"

#include "../processes.h"
#include "../smoke.h"

namespace {

// The MD5 of the first `frames` frames ffmpeg decodes from path as 24-bit
// pixels, every frame kept; empty when it cannot.
std::string decoded(const std::string &path, int frames) {
    const std::string cmd = "ffmpeg -v error -i " + path + " -fps_mode passthrough -frames:v " + std::to_string(frames) +
                            " -f rawvideo -pix_fmt rgb24 - | md5sum";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    if (pclose(p) != 0 || !got) return "";
    return std::string(line).substr(0, 32);
}

long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Eight sprites of 24 x 24 bouncing over a still background drawn of
// tiles (bricks of 32 x 16 with mortar and shading, a floor of 16 x 16
// tiles, a sky of bands): a few small rectangles change a frame.
void sprites(Vscreen *s, int k) {
    static std::vector<uint8_t> background;
    if (background.empty()) {
        background.resize(64000);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                uint8_t v;
                if (y < 60) {
                    v = uint8_t(100 + y / 6);   // sky
                } else if (y < 160) {
                    const int row = (y - 60) / 16, bx = (x + (row & 1) * 16) % 32, by = (y - 60) % 16;
                    v = bx == 0 || by == 0 ? 20 : uint8_t(30 + (bx + by) / 8 + ((x / 32 + row) % 3) * 4);   // bricks
                } else {
                    v = uint8_t(((x / 16 + y / 16) & 1) ? 64 + (x % 16) / 4 : 72 + (y % 16) / 4);   // floor
                }
                background[size_t(y) * 320 + x] = v;
            }
    }
    std::copy(background.begin(), background.end(), s->p);
    for (int n = 0; n < 8; n++) {
        const int period_x = 2 * (296 - 0), period_y = 2 * (176 - 0);
        int px = (n * 37 + k * (2 + n % 3)) % period_x, py = (n * 53 + k * (1 + n % 2)) % period_y;
        if (px > 296) px = period_x - px;
        if (py > 176) py = period_y - py;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++) {
                const int dx = x - 12, dy = y - 12;
                if (dx * dx + dy * dy < 140) s->p[(py + y) * 320 + px + x] = uint8_t(200 + n * 6 + ((x + y + k) & 3));
            }
    }
    for (int i = 0; i < 256; i++) {
        s->cmap[i * 3] = uint8_t((i * 5) & 63);
        s->cmap[i * 3 + 1] = uint8_t((i * 11) & 63);
        s->cmap[i * 3 + 2] = uint8_t((i * 3) & 63);
    }
}

// Noise: every pixel changes every frame.
void noise(Vscreen *s, int) {
    static std::mt19937 rng(7);
    for (int i = 0; i < 64000; i++) s->p[i] = uint8_t(rng());
    for (int i = 0; i < FLI_COLORS_SIZE; i++) s->cmap[i] = uint8_t((i * 7) & 63);
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: export_bench [--smoke] FLITOOL [RUNS]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : smoke ? 1 : 5;
    const bool have_ffmpeg = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    char templ[] = "/tmp/export-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    const std::string dir = templ;
    struct Case {
        const char *name;
        int frames;
        void (*picture)(Vscreen *, int);
    };
    const Case cases[] = {{"sprites", smoke ? 20 : 2000, sprites}, {"noise", smoke ? 20 : 1000, noise}};
    int status = 0;
    std::printf("%-34s %10s %10s %8s %6s\n", "GIF export", "flitool", "ffmpeg", "ratio", "goal");
    for (const Case &c : cases) {
        const std::string fli = dir + "/" + c.name + ".fli", ours = dir + "/" + c.name + "-ours.gif",
                          theirs = dir + "/" + c.name + "-ffmpeg.gif";
        if (!write_animation(fli, c.frames, c.picture, 5)) {
            std::fprintf(stderr, "export_bench: cannot write %s\n", fli.c_str());
            status = 1;
            break;
        }
        // The same animation cut to 2 frames: what the process needs whatever the length.
        const std::string short_fli = dir + "/" + c.name + "-2.fli";
        if (!write_animation(short_fli, 2, c.picture, 5)) {
            std::fprintf(stderr, "export_bench: cannot write %s\n", short_fli.c_str());
            status = 1;
            break;
        }
        const long base_kb = run(tool + " export " + short_fli + " " + dir + "/short.gif").peak_kb;
        std::vector<double> a, b, ca, cb;
        long peak = 0;
        for (int i = 0; i < runs; i++) {
            const Run mine = run(tool + " export " + fli + " " + ours);
            if (mine.seconds < 0) {
                std::fprintf(stderr, "export_bench: flitool export of %s failed\n", fli.c_str());
                status = 1;
                break;
            }
            a.push_back(mine.seconds);
            ca.push_back(mine.cpu);
            peak = std::max(peak, mine.peak_kb);
            if (!have_ffmpeg) continue;
            const Run other = run("ffmpeg -y -v error -i " + fli + " " + theirs);
            if (other.seconds < 0) {
                std::fprintf(stderr, "export_bench: ffmpeg failed on %s\n", fli.c_str());
                status = 1;
                break;
            }
            b.push_back(other.seconds);
            cb.push_back(other.cpu);
        }
        if (status) break;
        const std::string label = std::to_string(c.frames) + " frames of " + c.name;
        const double ta = median(a);
        if (have_ffmpeg) {
            const double tb = median(b);
            std::printf("%-34s %9.3fs %9.3fs %7.2fx %6s\n", (label + ", time").c_str(), ta, tb, ta / tb, "0.3x");
            // The coding runs on several threads: what it costs the machine.
            std::printf("%-34s %9.3fs %9.3fs %7.2fx\n", (label + ", processor time").c_str(), median(ca), median(cb),
                        median(ca) / median(cb));
            const long sa = file_size(ours), sb = file_size(theirs);
            std::printf("%-34s %10ld %10ld %7.2fx %6s\n", (label + ", bytes").c_str(), sa, sb, double(sa) / double(sb),
                        "1.0x");
            // Ours must decode to exactly the frames of the FLI (a failure
            // fails the run); ffmpeg's colours are said, not judged.
            const std::string frames = decoded(fli, c.frames), mine = decoded(ours, c.frames + 1),
                              other = decoded(theirs, c.frames);
            std::printf("%-34s %10s %10s\n", (label + ", frames exact").c_str(), mine == frames ? "yes" : "NO",
                        other == frames ? "yes" : "no");
            if (frames.empty() || mine != frames) {
                std::fprintf(stderr, "export_bench: the GIF of %s does not decode to its frames\n", fli.c_str());
                status = 1;
            }
        } else {
            std::printf("%-34s %9.3fs %10s\n", (label + ", time").c_str(), ta, "(no ffmpeg)");
        }
        std::printf("%-34s %9ld KB, %ld KB more than for 2 frames (%.1f frames of 64000 bytes)\n",
                    (label + ", peak memory").c_str(), peak, peak - base_kb, double(peak - base_kb) * 1024 / 64000);
    }
    if (std::getenv("EXPORT_BENCH_KEEP")) std::printf("files kept in %s\n", dir.c_str());
    else if (std::system(("rm -rf " + dir).c_str()) != 0) std::fprintf(stderr, "export_bench: %s not removed\n", dir.c_str());
    return status;
}
