// celoview against ffmpeg's programs, in one run:
//   1. decoding: both decode every frame of one long animation as fast as
//      they can (celoview headless at /s=0, ffmpeg to its null output); the
//      ratio of their times is printed;
//   2. playing in a window at the file's own speed: celoview and ffplay show
//      the same file in windows of the same size under a virtual X server,
//      turn about (A B A B, medians); the table gives each one's CPU (share
//      of a core per second of playback, all threads), its context switches
//      a second, and the X server's CPU while it played.
//
//   3. an FLC of 640 x 480 played at its own speed (40 ms a frame) in a
//      window of its size, celoview against ffplay the same way; and both
//      decoding it as fast as they can.
//
//   player_bench [--smoke] CELOVIEW [FRAMES] [SECONDS]
//
// The window part is skipped (with a note) when Xvfb or ffplay is missing.
// --smoke: a short file, one round of short runs in each window.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "fli/fli.h"

#include "../smoke.h"

namespace {

bool smoke = false;
constexpr int paced_speed = 5;  // the paced file's frame time, in 70ths of a second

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

bool make_file(const char *path, int frames, int speed) {
    Fli_head head;
    Jfile file = fli_create(path, &head, speed);
    if (file < 0) return false;
    Vscreen *cur = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    for (int k = 0; k < frames; k++) {
        draw(cur, k);
        if (fli_write_next(file, &head, cur, last) < 0) return false;
        aa_copy_screen(cur, last);
    }
    bool ok = fli_end(file, &head, last, first) >= 0;
    dos_close(file);
    aa_free_mem_screen(cur);
    aa_free_mem_screen(last);
    aa_free_mem_screen(first);
    return ok;
}

// ---- an FLC of any size, written here from the format's description ----------

void put16(std::vector<uint8_t> &b, int v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void put32(std::vector<uint8_t> &b, uint32_t v) { put16(b, int(v & 0xFFFF)), put16(b, int(v >> 16)); }

// A chunk of kind with data, padded to an even size.
void add_chunk(std::vector<uint8_t> &frame, int kind, std::vector<uint8_t> data) {
    if (data.size() % 2) data.push_back(0);
    put32(frame, uint32_t(data.size() + 6));
    put16(frame, kind);
    frame.insert(frame.end(), data.begin(), data.end());
}

// The word-oriented line change from was to now (even widths): line skips,
// literal words of what changed, skips over 254 bytes as empty packets.
std::vector<uint8_t> word_delta(const std::vector<uint8_t> &was, const std::vector<uint8_t> &now, int w, int h) {
    std::vector<uint8_t> d;
    put16(d, 0);
    int lines = 0, skip = 0;
    for (int y = 0; y < h; y++) {
        const uint8_t *a = &now[size_t(y) * size_t(w)], *b = &was[size_t(y) * size_t(w)];
        if (std::memcmp(a, b, size_t(w)) == 0) {
            skip++;
            continue;
        }
        if (skip) put16(d, -skip);
        skip = 0;
        std::vector<uint8_t> packets;
        int count = 0, x = 0;
        for (int i = 0; i < w;) {
            if (a[i] == b[i] && a[i + 1] == b[i + 1]) {
                i += 2;
                continue;
            }
            while (i - x > 254) packets.push_back(254), packets.push_back(0), x += 254, count++;
            packets.push_back(uint8_t(i - x));
            int n = 1;
            while (i + 2 * n < w && n < 127 && !(a[i + 2 * n] == b[i + 2 * n] && a[i + 2 * n + 1] == b[i + 2 * n + 1])) n++;
            packets.push_back(uint8_t(n));
            packets.insert(packets.end(), a + i, a + i + 2 * n);
            i += 2 * n;
            x = i;
            count++;
        }
        put16(d, count);
        d.insert(d.end(), packets.begin(), packets.end());
        lines++;
    }
    d[0] = uint8_t(lines), d[1] = uint8_t(lines >> 8);
    return d;
}

// Picture k of the FLC: the FLI's picture drawn at w x h.
void draw_flc(std::vector<uint8_t> &p, uint8_t *rgb, int w, int h, int k) {
    for (int y = 0; y < h; y++) {
        uint8_t *row = &p[size_t(y) * size_t(w)];
        for (int x = 0; x < w; x++) row[x] = uint8_t(((x + k * 4) / 32 + y / 40) & 31);
        if (y >= h * 3 / 5) std::memset(row, 64 + (k / 3 + y / 16) % 32, size_t(w));
    }
    for (int b = 0; b < 6; b++) {
        int cx = int(w / 2 + w * 3 / 8 * std::sin(k * 0.05 + b)), cy = int(h / 2 + h * 2 / 5 * std::cos(k * 0.07 + 2 * b));
        for (int y = std::max(0, cy - h / 13); y < std::min(h, cy + h / 13); y++)
            for (int x = std::max(0, cx - w / 16); x < std::min(w, cx + w / 16); x++) p[size_t(y) * size_t(w) + size_t(x)] = uint8_t(128 + b * 8);
    }
    for (int i = 0; i < 256; i++) {
        rgb[i * 3] = uint8_t(i);
        rgb[i * 3 + 1] = uint8_t(i * 3 + k / 25);
        rgb[i * 3 + 2] = uint8_t(255 - i);
    }
}

// frames pictures of w x h (even) at ms a frame: frame 1 uncompressed with
// its colours, the others word deltas with colours where they changed, and
// the ring frame back to frame 1.
bool make_flc(const char *path, int frames, int w, int h, uint32_t ms) {
    std::vector<uint8_t> file(128, 0), first(size_t(w) * size_t(h)), was(first.size()), now(first.size());
    uint8_t first_rgb[768], was_rgb[768], now_rgb[768];
    uint32_t frame2 = 0;
    auto colours = [](const uint8_t *rgb) {
        std::vector<uint8_t> d;
        put16(d, 1);
        d.push_back(0), d.push_back(0);
        d.insert(d.end(), rgb, rgb + 768);
        return d;
    };
    auto add_frame = [&](int k) {
        const bool ring = k == frames;
        if (ring) now = first, std::memcpy(now_rgb, first_rgb, 768);
        else draw_flc(now, now_rgb, w, h, k);
        std::vector<uint8_t> chunks;
        int count = 0;
        if (k == 0 || std::memcmp(now_rgb, was_rgb, 768) != 0) add_chunk(chunks, 4, colours(now_rgb)), count++;
        if (k == 0) add_chunk(chunks, 16, now), count++;
        else add_chunk(chunks, 7, word_delta(was, now, w, h)), count++;
        if (k == 1) frame2 = uint32_t(file.size());
        std::vector<uint8_t> frame;
        put32(frame, uint32_t(chunks.size() + 16));
        put16(frame, 0xF1FA);
        put16(frame, count);
        frame.resize(16, 0);
        frame.insert(frame.end(), chunks.begin(), chunks.end());
        file.insert(file.end(), frame.begin(), frame.end());
        if (k == 0) first = now, std::memcpy(first_rgb, now_rgb, 768);
        was.swap(now);
        std::memcpy(was_rgb, now_rgb, 768);
    };
    for (int k = 0; k <= frames; k++) add_frame(k);
    std::vector<uint8_t> head;
    put32(head, uint32_t(file.size()));
    put16(head, 0xAF12), put16(head, frames), put16(head, w), put16(head, h), put16(head, 8), put16(head, 3);
    put32(head, ms);
    std::memcpy(file.data(), head.data(), head.size());
    const std::vector<uint8_t> offsets = [&] {
        std::vector<uint8_t> o;
        put32(o, 128), put32(o, frame2);
        return o;
    }();
    std::memcpy(file.data() + 80, offsets.data(), offsets.size());
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

// Starts cmd with these variables added to the environment, its output
// thrown away. The process id, or -1.
pid_t spawn(const std::vector<std::string> &cmd, const std::vector<std::string> &env = {}) {
    std::vector<char *> argv;
    for (const std::string &s : cmd) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Seconds a command takes; -1 when it fails.
double timed(const std::vector<std::string> &cmd) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(cmd);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool on_path(const char *program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        std::string file = dirs.substr(from, to - from) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// CPU seconds of a process so far, all its threads.
double cpu_seconds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char text[1024] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char *p = std::strrchr(text, ')');
    if (!p) return -1;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Context switches of a process so far (voluntary and not), all its threads.
long long context_switches(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(dir.c_str());
    if (!d) return 0;
    long long total = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE *f = std::fopen((dir + "/" + e->d_name + "/status").c_str(), "r");
        if (!f) continue;
        char line[256];
        long long v;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &v) == 1 ||
                std::sscanf(line, "nonvoluntary_ctxt_switches: %lld", &v) == 1)
                total += v;
        std::fclose(f);
    }
    closedir(d);
    return total;
}

// A virtual X server of 1280 x 1024 on a display it picks itself.
struct XServer {
    pid_t pid = -1;
    std::string display;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1), dup2(null, 2);
            // A black desktop (-br): a window shows black until its program
            // draws into it, so the first picture can be seen arrive.
            execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen", "0", "1280x1024x24",
                   "-br", "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }
    ~XServer() {
        if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
    }
};

// What one program costs while it plays.
struct Load {
    double cpu = 0;       // share of a core
    double switches = 0;  // context switches a second
    double server = 0;    // the X server's share of a core meanwhile
};

Load measure(const XServer &x, const std::vector<std::string> &cmd, const std::vector<std::string> &env,
             double seconds) {
    std::vector<std::string> all = env;
    all.push_back("DISPLAY=" + x.display);
    pid_t pid = spawn(cmd, all);
    Load load{-1, -1, -1};
    if (pid < 0) return load;
    // Past the start and the loading: playback is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(smoke ? 300 : 1500));
    const double c0 = cpu_seconds(pid), s0 = cpu_seconds(x.pid);
    const long long w0 = context_switches(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double c1 = cpu_seconds(pid), s1 = cpu_seconds(x.pid);
    const long long w1 = context_switches(pid);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool alive = waitpid(pid, nullptr, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!alive || c0 < 0 || c1 < 0) return load;
    load.cpu = (c1 - c0) / t;
    load.switches = double(w1 - w0) / t;
    load.server = (s1 - s0) / t;
    return load;
}

// A window that was there a moment ago may be gone by the time it is read.
int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// Whether the window shows anything but black now.
bool shows_picture(Display *d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < 1 || a.height < 1) return false;
    XImage *image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool lit = false;
    for (int y = 0; y < a.height && !lit; y += 2)
        for (int x = 0; x < a.width && !lit; x += 2) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

// Seconds from starting cmd to the first picture in a window of it, seen
// from the X server as a user sees it; -1 when none comes within 10 s.
double first_frame(const XServer &x, const std::vector<std::string> &cmd, const std::vector<std::string> &env) {
    Display *d = XOpenDisplay(x.display.c_str());
    if (!d) return -1;
    XSetErrorHandler(ignore_x_error);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    std::vector<std::string> all = env;
    all.push_back("DISPLAY=" + x.display);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(cmd, all);
    double seconds = -1;
    std::vector<Window> mapped;
    while (pid > 0) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (t > 10 || waitpid(pid, nullptr, WNOHANG) != 0) break;
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify) mapped.push_back(ev.xmap.window);
        }
        bool seen = false;
        for (Window w : mapped) seen = seen || shows_picture(d, w);
        if (seen) {
            seconds = t;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The window part; false when a run failed.
bool window_table(const std::string &celoview, const std::string &fli, double seconds) {
    if (!on_path("Xvfb") || !on_path("ffplay")) {
        std::printf("\nwindow playback: skipped (Xvfb or ffplay missing)\n");
        return true;
    }
    XServer x;
    if (!x.start()) {
        std::printf("\nwindow playback: skipped (Xvfb did not start)\n");
        return true;
    }
    struct Size {
        int w, h;
        std::vector<std::string> celo_env;  // celoview's window of that size
    };
    const Size sizes[] = {{320, 200, {"CELO_SCALE=1", "CELO_ASPECT=0"}}, {960, 720, {"CELO_SCALE=3", "CELO_ASPECT=1"}}};
    const int rounds = smoke ? 1 : 3;
    bool ok = true;
    std::printf("\nplaying at the file's own speed in a window (Xvfb), %.0f s a run, medians of %d, A B A B\n",
                seconds, rounds);
    std::printf("%-8s %-9s %13s %12s %14s %16s\n", "window", "program", "CPU % a core", "switches/s", "Xvfb CPU %",
                "celoview/ffplay");
    for (const Size &s : sizes) {
        std::vector<double> cpu[2], sw[2], server[2];
        for (int r = 0; r < rounds; r++) {
            const Load a = measure(x, {celoview, fli}, s.celo_env, seconds);
            const Load b = measure(x, {"ffplay", "-loglevel", "quiet", "-an", "-loop", "0", "-x", std::to_string(s.w),
                                       "-y", std::to_string(s.h), fli},
                                   {"SDL_AUDIODRIVER=dummy"}, seconds);
            for (int p = 0; p < 2; p++) {
                const Load &l = p ? b : a;
                if (l.cpu < 0) ok = false;
                cpu[p].push_back(l.cpu), sw[p].push_back(l.switches), server[p].push_back(l.server);
            }
        }
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const double ratio = median(cpu[1]) > 0 ? median(cpu[0]) / median(cpu[1]) : -1;
        for (int p = 0; p < 2; p++) {
            std::printf("%-8s %-9s %13.2f %12.0f %14.2f", size.c_str(), p ? "ffplay" : "celoview", 100 * median(cpu[p]),
                        median(sw[p]), 100 * median(server[p]));
            if (p == 0) std::printf(" %16.2f", ratio);
            std::printf("\n");
        }
    }
    std::printf("goal: celoview/ffplay at most 0.50 (CPU of the player's own process)\n");

    const int starts = smoke ? 1 : 7;
    std::printf("\nstart to the first picture in a window (Xvfb), medians of %d, A B A B\n", starts);
    std::printf("%-8s %14s %14s %16s\n", "window", "celoview ms", "ffplay ms", "celoview/ffplay");
    double worst = 0;
    for (const Size &s : sizes) {
        std::vector<double> t[2];
        // A start that shows nothing is tried again twice: on a loaded
        // machine the reference now and then ends before its window maps.
        const auto measured = [&](const std::vector<std::string> &cmd, const std::vector<std::string> &env) {
            double v = -1;
            for (int tries = 0; tries < 3 && v < 0; tries++) v = first_frame(x, cmd, env);
            return v;
        };
        for (int r = 0; r < starts; r++) {
            t[0].push_back(measured({celoview, fli}, s.celo_env));
            t[1].push_back(measured({"ffplay", "-loglevel", "quiet", "-an", "-x", std::to_string(s.w), "-y",
                                     std::to_string(s.h), fli},
                                    {"SDL_AUDIODRIVER=dummy"}));
        }
        const double a = median(t[0]), b = median(t[1]);
        if (*std::min_element(t[0].begin(), t[0].end()) < 0 || *std::min_element(t[1].begin(), t[1].end()) < 0)
            ok = false;
        worst = std::max(worst, a);
        std::printf("%-8s %14.0f %14.0f %16.2f\n", (std::to_string(s.w) + "x" + std::to_string(s.h)).c_str(),
                    1000 * a, 1000 * b, b > 0 ? a / b : -1);
    }
    // Playback waits a frame's time before every frame, the first one too.
    std::printf("(of celoview's time, %.0f ms is the file's wait before its first frame)\n", 1000.0 * paced_speed / 70);
    std::printf("goal: celoview within 100 ms at both sizes (%s)\n", worst <= 0.1 ? "met" : "NOT MET");
    return ok;
}

// The FLC part: playing a 640 x 480 FLC at its speed in a window of its
// size, and decoding it as fast as it goes.
bool flc_table(const std::string &celoview, const std::string &flc, const std::string &script, int frames,
               double seconds) {
    const double memory = timed({celoview, "--script", script, "/s=0", "/r=1", flc});
    const double ffmpeg = timed({"ffmpeg", "-v", "error", "-i", flc, "-f", "null", "-"});
    std::printf("\nFLC of 640 x 480, %d frames, decoded as fast as they go\n", frames);
    std::printf("celoview from memory : %.3f s\n", memory);
    std::printf("ffmpeg               : %.3f s\n", ffmpeg);
    if (memory > 0 && ffmpeg > 0) std::printf("ffmpeg / celoview    : %.1f\n", ffmpeg / memory);
    bool ok = memory > 0 && ffmpeg > 0;
    if (!on_path("Xvfb") || !on_path("ffplay")) {
        std::printf("FLC window playback: skipped (Xvfb or ffplay missing)\n");
        return ok;
    }
    XServer x;
    if (!x.start()) {
        std::printf("FLC window playback: skipped (Xvfb did not start)\n");
        return ok;
    }
    const int rounds = smoke ? 1 : 3;
    std::vector<double> cpu[2], server[2];
    for (int r = 0; r < rounds; r++) {
        const Load a = measure(x, {celoview, flc}, {}, seconds);
        const Load b = measure(x, {"ffplay", "-loglevel", "quiet", "-an", "-loop", "0", "-x", "640", "-y", "480", flc},
                               {"SDL_AUDIODRIVER=dummy"}, seconds);
        for (int p = 0; p < 2; p++) {
            const Load &l = p ? b : a;
            if (l.cpu < 0) ok = false;
            cpu[p].push_back(l.cpu), server[p].push_back(l.server);
        }
    }
    const double ratio = median(cpu[1]) > 0 ? median(cpu[0]) / median(cpu[1]) : -1;
    std::printf("\nFLC of 640 x 480 at 40 ms a frame in a window of its size (Xvfb), %.0f s a run, medians of %d, A B A B\n",
                seconds, rounds);
    std::printf("%-9s %13s %14s\n", "program", "CPU % a core", "Xvfb CPU %");
    for (int p = 0; p < 2; p++)
        std::printf("%-9s %13.2f %14.2f\n", p ? "ffplay" : "celoview", 100 * median(cpu[p]), 100 * median(server[p]));
    std::printf("celoview/ffplay %.2f; goal: at most 0.50 (CPU of the player's own process) (%s)\n", ratio,
                ratio >= 0 && ratio <= 0.5 ? "met" : "NOT MET");
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    smoke = take_smoke_flag(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: player_bench [--smoke] CELOVIEW [FRAMES] [SECONDS]\n");
        return 2;
    }
    int frames = argc > 2 ? std::atoi(argv[2]) : smoke ? 30 : 3000;
    double seconds = argc > 3 ? std::atof(argv[3]) : smoke ? 0.3 : 5;
    const int paced_frames = smoke ? 30 : 300;
    char dir[] = "/tmp/player-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string fli = std::string(dir) + "/long.fli", paced = std::string(dir) + "/paced.fli",
                script = std::string(dir) + "/empty.txt";
    std::fclose(std::fopen(script.c_str(), "w"));
    // The paced file: 300 frames at speed 5 (a frame every 5/70 s).
    if (!make_file(fli.c_str(), frames, 0) || !make_file(paced.c_str(), paced_frames, paced_speed)) {
        std::fprintf(stderr, "cannot write into %s\n", dir);
        return 1;
    }
    unsetenv("CELO_PRESENT_LOG");

    double memory = timed({argv[1], "--script", script, "/s=0", "/r=1", fli});
    double disk = timed({argv[1], "--script", script, "/s=0", "/r=1", "/d", fli});
    double ffmpeg = timed({"ffmpeg", "-v", "error", "-i", fli, "-f", "null", "-"});
    std::printf("decoding %d frames as fast as they go\n", frames);
    std::printf("celoview from memory : %.3f s\n", memory);
    std::printf("celoview from disk   : %.3f s\n", disk);
    std::printf("ffmpeg               : %.3f s\n", ffmpeg);
    if (memory > 0 && disk > 0 && ffmpeg > 0)
        std::printf("ffmpeg / celoview    : %.1f (memory)  %.1f (disk)\n", ffmpeg / memory, ffmpeg / disk);
    bool ok = memory > 0 && disk > 0 && ffmpeg > 0;
    ok = window_table(argv[1], paced, seconds) && ok;
    const std::string flc = std::string(dir) + "/big.flc";
    const int flc_frames = smoke ? 10 : 300;
    if (!make_flc(flc.c_str(), flc_frames, 640, 480, 40)) {
        std::fprintf(stderr, "cannot write into %s\n", dir);
        return 1;
    }
    ok = flc_table(argv[1], flc, script, flc_frames, seconds) && ok;
    std::remove(flc.c_str());

    std::remove(fli.c_str());
    std::remove(paced.c_str());
    std::remove(script.c_str());
    rmdir(dir);
    return ok ? 0 : 1;
}
