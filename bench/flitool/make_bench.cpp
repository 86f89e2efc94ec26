// flitool make against flitool recode on one long animation: its frames as
// PNG pictures written by flitool frames and by ffmpeg (indexed and RGB),
// made into an FLI again; frames a second of each and their ratio to
// recode, which decodes and encodes the same frames, are printed, and,
// where strace runs, how often make opens each picture (goal: once).
//
//   make_bench [--smoke] FLITOOL [FRAMES]
//
// --smoke: 20 frames.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fli/fli.h"

#include "../smoke.h"

namespace {

// Moving discs over a sliding checkerboard, with a colour that pulses: a
// few dozen colours, about a quarter of the picture changing each frame.
void picture(Vscreen *s, int k) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) s->p[y * 320 + x] = uint8_t((((x + k) / 20 + y / 20) & 1) * 3 + (y > 150 ? 8 : 1));
    for (int d = 0; d < 5; d++) {
        double cx = 160 + 130 * std::cos(k * 0.03 + d * 1.3), cy = 100 + 70 * std::sin(k * 0.05 + d);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 400) s->p[y * 320 + x] = uint8_t(20 + d * 4 + (k / 10) % 4);
    }
    for (int i = 0; i < 256; i++) {
        s->cmap[i * 3] = uint8_t((i * 5) & 63);
        s->cmap[i * 3 + 1] = uint8_t((i * 11 + (i == 8 ? k : 0)) & 63);
        s->cmap[i * 3 + 2] = uint8_t((i * 3) & 63);
    }
}

// Opens of the files in dir by cmd, a picture, as strace sees them; -1
// without strace.
double opens_each(const std::string &cmd, const std::string &dir, int pictures, const std::string &trace) {
    if (std::system(("strace -f -qq -e trace=open,openat -o '" + trace + "' " + cmd + " >/dev/null 2>&1").c_str()) != 0)
        return -1;
    FILE *f = std::fopen(trace.c_str(), "r");
    if (!f) return -1;
    const std::string quoted = "\"" + dir + "/";
    int opens = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, f))
        if (std::strstr(line, quoted.c_str()) && std::strstr(line, ".png\"")) opens++;
    std::fclose(f);
    return double(opens) / pictures;
}

void print_opens(const char *what, double each) {
    if (each < 0) return;
    std::printf("  opens a picture, %-13s %5.2f  (goal 1)  %s\n", what, each, each <= 1 ? "met" : "NOT MET");
}

double seconds(const std::string &cmd) {
    auto start = std::chrono::steady_clock::now();
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    const bool smoke = take_smoke_flag(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_bench [--smoke] FLITOOL [FRAMES]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : smoke ? 20 : 2000;
    char dir_templ[] = "/tmp/make-bench-XXXXXX";
    if (!mkdtemp(dir_templ)) return 1;
    const std::string dir = dir_templ, anim = dir + "/anim.fli";

    Fli_head head;
    Jfile file = fli_create(anim.c_str(), &head, 4);
    Vscreen *now = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    bool written = file >= 0;
    for (int k = 0; k < frames && written; k++) {
        picture(now, k);
        written = fli_write_next(file, &head, now, last) >= 0;
        aa_copy_screen(now, last);
    }
    written = written && fli_end(file, &head, last, first) >= 0;
    if (file >= 0) dos_close(file);
    for (Vscreen *s : {now, last, first}) aa_free_mem_screen(s);
    if (!written) {
        std::fprintf(stderr, "make_bench: cannot write %s\n", anim.c_str());
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
        return 1;
    }

    bool ok = seconds(tool + " frames " + anim + " " + dir + "/rgb") >= 0;
    bool indexed = std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
                   seconds("mkdir " + dir + "/pal && ffmpeg -v error -f flic -i " + anim +
                           " -frames:v " + std::to_string(frames) + " -pix_fmt pal8 " + dir + "/pal/%05d.png") >= 0;
    bool rgb = indexed && seconds("mkdir " + dir + "/rgb24 && ffmpeg -v error -f flic -i " + anim + " -frames:v " +
                                  std::to_string(frames) + " -pix_fmt rgb24 " + dir + "/rgb24/%05d.png") >= 0;
    double recode = seconds(tool + " recode " + anim + " " + dir + "/recoded.fli");
    const std::string make_frames = tool + " make " + dir + "/rgb.fli " + dir + "/rgb",
                      make_ffmpeg = tool + " make " + dir + "/pal.fli " + dir + "/pal",
                      make_ffmpeg_rgb = tool + " make " + dir + "/rgb24.fli " + dir + "/rgb24";
    double make_rgb = seconds(make_frames);
    double make_pal = indexed ? seconds(make_ffmpeg) : -1;
    double make_rgb24 = rgb ? seconds(make_ffmpeg_rgb) : -1;
    const std::string trace = dir + "/trace.log";
    double opens_rgb = opens_each(make_frames, dir + "/rgb", frames, trace);
    double opens_pal = indexed ? opens_each(make_ffmpeg, dir + "/pal", frames, trace) : -1;
    double opens_rgb24 = rgb ? opens_each(make_ffmpeg_rgb, dir + "/rgb24", frames, trace) : -1;
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
    if (!ok || recode <= 0 || make_rgb <= 0 || (indexed && make_pal <= 0) || (rgb && make_rgb24 <= 0)) {
        std::fprintf(stderr, "make_bench: a command failed\n");
        return 1;
    }
    std::printf("%d frames\n", frames);
    std::printf("flitool recode:                  %8.1f frames/s\n", frames / recode);
    std::printf("flitool make, flitool's PNGs:   %8.1f frames/s  (%.2f x recode's time)\n", frames / make_rgb,
                make_rgb / recode);
    print_opens("indexed:", opens_rgb);
    if (make_pal > 0)
        std::printf("flitool make, ffmpeg's PNGs:    %8.1f frames/s  (%.2f x recode's time)\n", frames / make_pal,
                    make_pal / recode);
    print_opens("indexed:", opens_pal);
    if (make_rgb24 > 0)
        std::printf("flitool make, ffmpeg's RGB:     %8.1f frames/s  (%.2f x recode's time)\n", frames / make_rgb24,
                    make_rgb24 / recode);
    print_opens("RGB:", opens_rgb24);
    return 0;
}
