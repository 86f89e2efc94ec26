// flitool against its anchors, in one table and one run: `flitool frames`
// against ffmpeg writing the same frames as PNG pictures (a quarter of the
// picture changing a frame, and noise), flitool's reading
// (`flitool info` reads every byte of every frame and does next to nothing
// with them) against the read-and-copy limit of the same file, and the
// peak memory of `flitool check` against the file's size and its largest
// frame. Whole processes, paired A B A B, medians.
//
//   tool_bench [--smoke] FLITOOL [RUNS]
//
// --smoke: one run on animations of 20 frames.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fli/fli.h"

#include "../processes.h"
#include "../smoke.h"

namespace {

// Reading the file through one 256 KB buffer and copying every piece out:
// what any reader of the whole file pays at least.
double read_and_copy(const std::string &path) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    std::vector<uint8_t> buf(1 << 18), copy(1 << 18);
    ssize_t n;
    uint64_t sum = 0;
    while ((n = read(fd, buf.data(), buf.size())) > 0) {
        std::memcpy(copy.data(), buf.data(), size_t(n));
        sum += copy[size_t(n) - 1];
    }
    close(fd);
    if (sum == 1) std::puts("");   // keeps the copy
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Discs over a sliding checkerboard (a quarter of the picture changing a frame).
void discs(Vscreen *s, int k) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) s->p[y * 320 + x] = uint8_t((((x + k) / 20 + y / 20) & 1) * 3 + (y > 150 ? 8 : 1));
    for (int d = 0; d < 5; d++) {
        const double cx = 160 + 130 * std::cos(k * 0.03 + d * 1.3), cy = 100 + 70 * std::sin(k * 0.05 + d);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 400) s->p[y * 320 + x] = uint8_t(20 + d * 4 + (k / 10) % 4);
    }
    for (int i = 0; i < 256; i++) {
        s->cmap[i * 3] = uint8_t((i * 5) & 63);
        s->cmap[i * 3 + 1] = uint8_t((i * 11) & 63);
        s->cmap[i * 3 + 2] = uint8_t((i * 3) & 63);
    }
}

// Sprites: three shaded discs moving over a still drawing of flat shapes,
// the ordinary work of an animation made in the editor.
void sprites(Vscreen *s, int k) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t c = y < 120 ? 9 : 2;
            if (x >= 40 && x < 110 && y >= 90 && y < 150) c = 4;
            if ((x - 270) * (x - 270) + (y - 35) * (y - 35) < 400) c = 14;
            s->p[y * 320 + x] = c;
        }
    for (int d = 0; d < 3; d++) {
        const int cx = 160 + int(120 * std::cos(k * 0.02 + d * 2.1)), cy = 100 + int(70 * std::sin(k * 0.03 + d));
        for (int y = -16; y < 16; y++)
            for (int x = -16; x < 16; x++)
                if (x * x + y * y < 256 && cy + y >= 0 && cy + y < 200 && cx + x >= 0 && cx + x < 320)
                    s->p[(cy + y) * 320 + cx + x] = uint8_t(160 + d * 20 + (x * x + y * y) / 17);
    }
    for (int i = 0; i < FLI_COLORS_SIZE; i++) s->cmap[i] = uint8_t((i * 7 / 3) & 63);
}

// Noise: every frame a full 64,000-byte copy chunk.
void noise(Vscreen *s, int k) {
    static std::mt19937 rng(7);
    for (int i = 0; i < 64000; i++) s->p[i] = uint8_t(rng());
    for (int i = 0; i < FLI_COLORS_SIZE; i++) s->cmap[i] = uint8_t(i & 63);
}

long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tool_bench [--smoke] FLITOOL [RUNS]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : smoke ? 1 : 5;
    char templ[] = "/tmp/tool-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    const std::string dir = templ, small = dir + "/discs.fli", large = dir + "/noise.fli", sprite = dir + "/sprites.fli";
    const int small_frames = smoke ? 20 : 1000, large_frames = small_frames, sprite_frames = smoke ? 20 : 2000;
    if (!write_animation(small, small_frames, discs, 4) || !write_animation(large, large_frames, noise, 4) ||
        !write_animation(sprite, sprite_frames, sprites, 4)) {
        std::fprintf(stderr, "tool_bench: cannot make the animations in %s\n", dir.c_str());
        return 1;
    }
    const bool ffmpeg = std::system("ffmpeg -version >/dev/null 2>&1") == 0;

    std::vector<double> ours, theirs, ours_noise, theirs_noise, info, limit, start, nothing, recode, check;
    long ours_bytes = 0, theirs_bytes = 0, peak_kb = 0;
    for (int i = 0; i < runs; i++) {
        if (std::system(("rm -rf '" + dir + "/ours' '" + dir + "/theirs' && mkdir '" + dir + "/theirs'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
        ours_noise.push_back(run(tool + " frames " + large + " " + dir + "/ours").seconds);
        if (ffmpeg)
            theirs_noise.push_back(run("ffmpeg -v error -f flic -i " + large + " " + dir + "/theirs/%05d.png").seconds);
        if (std::system(("rm -rf '" + dir + "/ours' '" + dir + "/theirs' && mkdir '" + dir + "/theirs'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
        ours.push_back(run(tool + " frames " + small + " " + dir + "/ours").seconds);
        if (ffmpeg)
            theirs.push_back(run("ffmpeg -v error -f flic -i " + small + " " + dir + "/theirs/%05d.png").seconds);
        info.push_back(run(tool + " info " + large).seconds);
        limit.push_back(read_and_copy(large));
        for (int k = 0; k < 10; k++) {
            start.push_back(run(tool, 2).seconds);   // the usage text, exit 2
            nothing.push_back(run("/bin/true").seconds);
        }
        peak_kb = std::max(peak_kb, run(tool + " check " + large).peak_kb);
        recode.push_back(run(tool + " recode " + sprite + " " + dir + "/recoded.fli").seconds);
        check.push_back(run(tool + " check " + sprite).seconds);
    }
    // A command that failed (or exited otherwise than expected) took no time.
    for (const std::vector<double> *v : {&ours, &theirs, &ours_noise, &theirs_noise, &info, &limit, &start, &nothing, &recode, &check})
        if (std::any_of(v->begin(), v->end(), [](double t) { return t < 0; })) {
            std::fprintf(stderr, "tool_bench: a command failed\n");
            if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
            return 1;
        }
    if (peak_kb == 0) {
        std::fprintf(stderr, "tool_bench: flitool check failed\n");
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
        return 1;
    }
    if (std::system(("test \"$(ls '" + dir + "/ours' | wc -l)\" = " + std::to_string(small_frames)).c_str()) != 0) {
        std::fprintf(stderr, "tool_bench: flitool frames did not write every frame\n");
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
        return 1;
    }
    ours_bytes = file_size(dir + "/ours/frame-00001.png");
    theirs_bytes = ffmpeg ? file_size(dir + "/theirs/00001.png") : 0;
    const long large_bytes = file_size(large), sprite_bytes = file_size(sprite), recoded_bytes = file_size(dir + "/recoded.fli");
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) { /* what is left stays in the temporary folder */ }

    const double f = median(ours), g = median(theirs), r = median(info), l = median(limit);
    const double fn = median(ours_noise), gn = median(theirs_noise);
    const std::string pngs = std::to_string(small_frames) + " PNGs";
    char large_label[64];
    std::snprintf(large_label, sizeof large_label, "info of a %.0f MB file, against read and copy", large_bytes / 1e6);
    std::printf("%-44s %10s %10s %8s\n", "figure", "flitool", "anchor", "ratio");
    if (ffmpeg)
        std::printf("%-44s %9.3fs %9.3fs %7.2fx\n", ("frames: " + pngs + ", against ffmpeg").c_str(), f, g, f / g);
    else
        std::printf("%-44s %9.3fs %10s\n", ("frames: " + pngs + " (no ffmpeg here)").c_str(), f, "-");
    if (ffmpeg) {
        std::printf("%-44s %9ldB %9ldB %7.2fx\n", "  one PNG's size, against ffmpeg's", ours_bytes, theirs_bytes,
                    double(ours_bytes) / double(theirs_bytes));
        std::printf("%-44s %9.3fs %9.3fs %7.2fx\n", ("frames: " + pngs + " of noise, against ffmpeg").c_str(), fn, gn, fn / gn);
    }
    std::printf("%-44s %9.3fs %9.3fs %7.2fx\n", large_label, r, l, r / l);
    const double s0 = median(start), t0 = median(nothing);
    std::printf("%-44s %9.3fs %9.3fs %7.2fx\n", "  the same, less flitool's start-up", r - s0 + t0, l,
                (r - s0 + t0) / l);
    std::printf("%-44s %8.2fms %8.2fms %7.2fx\n", "start-up (usage text), against /bin/true", s0 * 1e3, t0 * 1e3,
                s0 / t0);
    std::printf("%-44s %8ldKB %8ldKB %7.2fx\n", "check of it: peak memory, against the file", peak_kb,
                large_bytes / 1024, double(peak_kb) / double(large_bytes / 1024));
    // Recode decodes every frame and encodes it again: the encoder's cost on
    // ordinary frames, against the decoding alone.
    const double rc = median(recode), ck = median(check);
    std::printf("%-44s %9.3fs %9.3fs %7.2fx  (goal 6)  %s\n",
                ("recode: " + std::to_string(sprite_frames) + " frames of sprites, against check").c_str(), rc, ck, rc / ck,
                rc / ck <= 6 ? "met" : "NOT MET");
    std::printf("%-44s %9ldB %9ldB %7.2fx  (goal 1)  %s\n", "  its output, against the file", recoded_bytes, sprite_bytes,
                double(recoded_bytes) / double(sprite_bytes), recoded_bytes <= sprite_bytes ? "met" : "NOT MET");
    return 0;
}
