/*
 * Builds small animations out of computed pictures and runs the player on them as a child process.
 * Pictures go through encode_change into the growing bytes of an Anim, whose header is patched
 * after each added frame, and write_file puts the result into a TempDir. run_celoview then starts
 * the player in that folder and gathers its output, exit status and frame log into a RunResult.
 * present_line gives a picture as a line of two checksums, so that frames can be compared as text.
 */
#include "fixtures.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#include "fli/fli.h"

extern char **environ;

namespace {

constexpr int W = 320, H = 200;

// Copies row by row because a screen row may take more than 320 bytes; bpr is the distance between
// rows.
void set_picture(Vscreen *screen, const Picture &pic) {
    for (int y = 0; y < H; y++) std::memcpy(screen->p + y * screen->bpr, pic.pixels.data() + y * W, W);
    std::memcpy(screen->cmap, pic.colors.data(), FLI_COLORS_SIZE);
}

// The masks keep each component within 0 to 63, the six-bit range of VGA colours.
std::vector<uint8_t> base_colors(int k) {
    std::vector<uint8_t> c(FLI_COLORS_SIZE);
    for (int i = 0; i < 256; i++) {
        c[i * 3] = uint8_t(i & 63);
        c[i * 3 + 1] = uint8_t((i >> 2) & 63);
        c[i * 3 + 2] = uint8_t((i * 5) & 63);
    }
    // One entry that tells the frames apart by their colours as well.
    c[3] = uint8_t(k & 63);
    // Entry 1 holds k in two six-bit parts: k = 70 gives 6 in the first component and 1 in the
    // second.
    c[4] = uint8_t((k >> 6) & 63);
    return c;
}

uint32_t crc_of(const std::vector<uint8_t> &v) {
    return uint32_t(crc32(0L, v.data(), uInt(v.size())));
}

}  // namespace

// The picture depends on k alone, so a test can compute it again for comparison. The mark is 10 by
// 10 and stays inside the screen for any k from 0 up: its top row is at most 189 and its left
// column at most 309.
Picture banded_picture(int k) {
    Picture pic{std::vector<uint8_t>(W * H), base_colors(k)};
    // Blocks 40 wide and 25 high, shifting with k: at x = 100, y = 60 and k = 2 the value is (106
    // / 40 + 60 / 25 + 2) * 11 + 1 = 67.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) pic.pixels[y * W + x] = uint8_t(((x + 3 * k) / 40 + y / 25 + k) * 11 + 1);
    // A moving mark so that neighbouring frames differ in a few places only too.
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) pic.pixels[(y + (k * 7) % 190) * W + x + (k * 13) % 310] = uint8_t(250 - k);
    return pic;
}

// Overwrites the top rows with noise, which packs badly and so makes for large frames. The
// generator's sequence is fixed by the standard, so a seed gives the same picture everywhere.
// noise_rows must not exceed 200.
Picture noisy_picture(int seed, int noise_rows) {
    Picture pic = banded_picture(seed);
    std::mt19937 rng(uint32_t(seed) * 7919u + 1);
    for (int i = 0; i < noise_rows * W; i++) pic.pixels[i] = uint8_t(rng());
    return pic;
}

std::string present_line(const Picture &pic) {
    // Two checksums of eight digits, a space and the terminator take 18 bytes.
    char line[32];
    std::snprintf(line, sizeof line, "%08x %08x", crc_of(pic.pixels), crc_of(pic.colors));
    return line;
}

std::vector<std::string> present_lines(const std::vector<const Picture *> &pics) {
    std::vector<std::string> out;
    for (const Picture *p : pics) out.push_back(present_line(*p));
    return out;
}

// Stores the low byte first, as the format wants, over bytes that must already exist; the vector
// does not grow.
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// Encodes the step from prev to next; a null prev asks the encoder for a first frame, which has no
// picture before it.
std::vector<uint8_t> encode_change(const Picture *prev, const Picture &next) {
    Vscreen *last = aa_alloc_mem_screen();
    Vscreen *cur = aa_alloc_mem_screen();
    if (prev) set_picture(last, *prev);
    set_picture(cur, next);
    // The buffer starts at the encoder's upper bound and is cut to the length actually written.
    std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
    int32_t len = fli_encode_frame(cur, last, prev == nullptr, out.data());
    out.resize(size_t(len));
    aa_free_mem_screen(last);
    aa_free_mem_screen(cur);
    return out;
}

// Has to run after every change of length, because the header holds the total size at offset 0 and
// the frame count at offset 6.
void finish_header(Anim &anim, int frame_count) {
    put32(anim.bytes, 0, uint32_t(anim.bytes.size()));
    put16(anim.bytes, 6, uint16_t(frame_count));
}

void append_frame(Anim &anim, const std::vector<uint8_t> &frame, const Picture &shown) {
    // Taken before the bytes are added, so it points at the start of this frame.
    anim.frame_offsets.push_back(int64_t(anim.bytes.size()));
    anim.bytes.insert(anim.bytes.end(), frame.begin(), frame.end());
    anim.pictures.push_back(shown);
    finish_header(anim, int(anim.pictures.size()));
}

// The header goes in first without size or count, and each added frame fills them in. With no
// pictures both stay 0.
Anim build_anim(const std::vector<Picture> &pics, int speed, bool ring) {
    Anim anim;
    Fli_head head{};
    head.type = FLIH_MAGIC;
    head.width = W;
    head.height = H;
    head.bits_a_pixel = 8;
    head.speed = int16_t(speed);
    head.frame1_off = FLI_HEAD_SIZE;
    head.flags = ring ? FLI_FINISHED : 0;
    anim.bytes.resize(FLI_HEAD_SIZE);
    fli_head_to_bytes(&head, anim.bytes.data());
    for (size_t i = 0; i < pics.size(); i++) append_frame(anim, encode_change(i ? &pics[i - 1] : nullptr, pics[i]), pics[i]);
    // The ring frame leads from the last picture back to the first. It gets an offset but is not
    // counted or listed as a picture, so four pictures give five offsets and a frame count of 4;
    // append_frame would count it.
    if (ring && !pics.empty()) {
        std::vector<uint8_t> frame = encode_change(&pics.back(), pics.front());
        anim.frame_offsets.push_back(int64_t(anim.bytes.size()));
        anim.bytes.insert(anim.bytes.end(), frame.begin(), frame.end());
        finish_header(anim, int(pics.size()));
    }
    return anim;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file that does not exist gives no lines, so a run that never wrote its log counts as showing
// no frames.
std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "celoview-test-XXXXXX").string();
    // mkdtemp writes into its argument, so it gets a writable copy with a terminator. If it fails,
    // path stays empty and the destructor removes nothing.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
}

TempDir::~TempDir() {
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

RunResult run_celoview(const TempDir &dir, const std::vector<std::string> &args, const RunOptions &opts) {
    RunResult result;
    const std::string out_path = dir.file(".stdout"), err_path = dir.file(".stderr");
    const std::string log_path = dir.file(".present"), script_path = dir.file(".script");
    // A log left by an earlier run in the same folder would otherwise pass for this run's frames.
    std::remove(log_path.c_str());
    std::vector<std::string> argv_s{CELOVIEW_PATH};
    if (opts.headless) {
        std::ofstream(script_path) << opts.script;
        argv_s.push_back("--script");
        argv_s.push_back(script_path);
    }
    argv_s.insert(argv_s.end(), args.begin(), args.end());

    // The child's environment: ours without any player settings, then the
    // test's own.
    std::vector<std::string> env_s;
    for (char **e = environ; *e; e++) {
        std::string entry = *e;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (entry.rfind("CELOVIEW_", 0) == 0 || entry.rfind("CELO_PRESENT_LOG=", 0) == 0) continue;
        if (opts.no_display && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                                entry.rfind("SDL_VIDEODRIVER=", 0) == 0))
            continue;
        env_s.push_back(entry);
    }
    env_s.push_back("CELO_PRESENT_LOG=" + log_path);
    for (auto &[k, v] : opts.env) env_s.push_back(k + "=" + v);

    // These point into the strings above, so both lists must be complete before the pointers are
    // taken.
    std::vector<char *> argv_c, env_c;
    for (auto &s : argv_s) argv_c.push_back(s.data());
    argv_c.push_back(nullptr);
    for (auto &s : env_s) env_c.push_back(s.data());
    env_c.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit ends the child without running the exit handlers or flushing the buffers copied
        // from the test process. Status 127 thus means that the player was not started.
        if (out_fd < 0 || err_fd < 0 || chdir(dir.path.c_str()) != 0) _exit(127);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        execve(argv_c[0], argv_c.data(), env_c.data());
        _exit(127);
    }
    // No run may hang the suite: a player still going after a minute is a failure.
    int wstatus = 0;
    for (int waited_ms = 0;; waited_ms += 5) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (waited_ms > 60000) {
            kill(pid, SIGKILL);
            // Collects the killed child so that no zombie remains; the -1 then keeps its status
            // from being read as an exit.
            waitpid(pid, &wstatus, 0);
            wstatus = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A player ended by a signal or by the time limit leaves status at its initial value.
    if (wstatus != -1 && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    result.presented = read_lines(log_path);
    return result;
}
