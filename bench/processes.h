// What the benchmarks that time whole programs share: a command run and
// measured, the median of rounds, and an animation written with our own
// writer for them to work on.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fli/fli.h"

struct Run {
    double seconds = -1;
    double cpu = 0;   // user and system, all threads
    long peak_kb = 0;
};

// The command through the shell, its output thrown away: wall time,
// processor time and peak memory; seconds stays -1 unless it exits with
// status expected.
inline Run run(const std::string &cmd, int expected = 0) {
    Run r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec " + cmd + " >/dev/null 2>&1").c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage use {};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != expected)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_kb = use.ru_maxrss;
    r.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    return r;
}

// The middle of the figures, -1 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// An FLI at path of frames pictures drawn by picture(screen, k), at speed.
inline bool write_animation(const std::string &path, int frames, void (*picture)(Vscreen *, int), int speed) {
    Fli_head head;
    const Jfile file = fli_create(path.c_str(), &head, speed);
    Vscreen *now = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    bool ok = file >= 0;
    for (int k = 0; k < frames && ok; k++) {
        picture(now, k);
        ok = fli_write_next(file, &head, now, last) == 0;
        aa_copy_screen(now, last);
    }
    ok = ok && fli_end(file, &head, last, first) == 0;
    if (file >= 0) dos_close(file);
    for (Vscreen *s : {now, last, first}) aa_free_mem_screen(s);
    return ok;
}
