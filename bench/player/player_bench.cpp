// celoview against ffmpeg on one long animation: both decode every frame of
// the same file as fast as they can; the ratio of their times is printed.
//
//   player_bench CELOVIEW [FRAMES]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fli/fli.h"

namespace {

// A typical animation: a backdrop that scrolls sideways, bands that change
// colour, and a few solid shapes moving over them; a palette change now and
// then. About a third of the picture changes from frame to frame.
void draw(Vscreen *s, int k) {
    for (int y = 0; y < 200; y++) {
        uint8_t *row = s->p + y * s->bpr;
        for (int x = 0; x < 320; x++) row[x] = uint8_t(((x + k * 2) / 16 + y / 20) & 31);
        if (y >= 120) std::memset(row, 64 + (k / 3 + y / 8) % 32, 320);
    }
    for (int b = 0; b < 6; b++) {
        int cx = int(160 + 120 * std::sin(k * 0.05 + b)), cy = int(100 + 80 * std::cos(k * 0.07 + 2 * b));
        for (int y = std::max(0, cy - 15); y < std::min(200, cy + 15); y++)
            for (int x = std::max(0, cx - 20); x < std::min(320, cx + 20); x++) s->p[y * s->bpr + x] = uint8_t(128 + b * 8);
    }
    for (int i = 0; i < 256; i++) {
        s->cmap[i * 3] = uint8_t(i & 63);
        s->cmap[i * 3 + 1] = uint8_t((i * 3 + k / 25) & 63);
        s->cmap[i * 3 + 2] = uint8_t((255 - i) & 63);
    }
}

bool make_file(const char *path, int frames) {
    Fli_head head;
    Jfile file = fli_create(path, &head, 0);
    if (file < 0) return false;
    Vscreen *cur = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    for (int k = 0; k < frames; k++) {
        draw(cur, k);
        if (fli_write_next(file, &head, cur, last) < 0) return false;
        aa_copy_screen(cur, last);
    }
    bool ok = fli_end(file, &head, last, first) >= 0;
    dos_close(file);
    return ok;
}

// Seconds a command takes; -1 when it fails.
double timed(const std::vector<std::string> &cmd) {
    std::vector<char *> argv;
    for (const std::string &s : cmd) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: player_bench CELOVIEW [FRAMES]\n");
        return 2;
    }
    int frames = argc > 2 ? std::atoi(argv[2]) : 3000;
    char dir[] = "/tmp/player-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string fli = std::string(dir) + "/long.fli", script = std::string(dir) + "/empty.txt";
    std::fclose(std::fopen(script.c_str(), "w"));
    if (!make_file(fli.c_str(), frames)) {
        std::fprintf(stderr, "cannot write %s\n", fli.c_str());
        return 1;
    }
    unsetenv("CELO_PRESENT_LOG");

    double memory = timed({argv[1], "--script", script, "/s=0", "/r=1", fli});
    double disk = timed({argv[1], "--script", script, "/s=0", "/r=1", "/d", fli});
    double ffmpeg = timed({"ffmpeg", "-v", "error", "-i", fli, "-f", "null", "-"});
    std::printf("%d frames\n", frames);
    std::printf("celoview from memory : %.3f s\n", memory);
    std::printf("celoview from disk   : %.3f s\n", disk);
    std::printf("ffmpeg               : %.3f s\n", ffmpeg);
    if (memory > 0 && disk > 0 && ffmpeg > 0)
        std::printf("ffmpeg / celoview    : %.1f (memory)  %.1f (disk)\n", ffmpeg / memory, ffmpeg / disk);
    std::remove(fli.c_str());
    std::remove(script.c_str());
    rmdir(dir);
    return memory > 0 && disk > 0 && ffmpeg > 0 ? 0 : 1;
}
