// The tools' bad input, each run under a time and memory bound: pipes,
// devices, folders, a file the user may not read, headers that lie about
// sizes, and a file-size limit reached while writing. Every case must end
// on its own, within the bounds, with a message and its status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include "fli_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define CELO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CELO_ASAN 1
#endif
#endif
#ifdef CELO_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace flitest;

namespace {

#ifdef CELO_ASAN
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Given to alarm in the child. The parent has no timeout of its own and reads until the child's
// output closes, so this is what gets it out of a hang.
constexpr unsigned SECONDS = 10;   // a case that takes longer hangs
// Peak memory: the programs' own (a picture or two of 4096 x 4096 at the
// most) and the sanitizer's shadow; blowing up on a lying size goes far beyond.
constexpr long PEAK_KB = SANITIZED ? 400 * 1024 : 120 * 1024;
// 1 GiB, well above PEAK_KB, because address space also counts mappings that are never touched,
// while the peak counts resident memory. A request for several gigabytes fails at once in the
// child.
constexpr rlim_t ADDRESS_SPACE = rlim_t(1) << 30;   // not under the sanitizer, which reserves terabytes

struct Bounded {
    bool ended = false;   // by itself, not by a signal
    // The exit status if ended, otherwise minus the signal number: a hang gives -14, for SIGALRM.
    // It stays -1, with ended false, when the pipe, the fork or the wait fails.
    int status = -1;
    // From ru_maxrss, which Linux gives in kilobytes.
    long peak_kb = 0;
    double seconds = 0;
    std::string output;   // stdout and stderr
};

// Runs argv with the bounds (and a file-size limit, and as nobody, when asked).
Bounded run_bounded(const std::vector<std::string> &argv, rlim_t file_size = RLIM_INFINITY, bool as_nobody = false) {
    Bounded b;
    int out[2];
    if (pipe(out) != 0) return b;
#ifdef CELO_ASAN
    // A child's peak counts the pages fork gave it; the sanitizer keeps the
    // memory this process freed (its quarantine), which after a whole run of
    // tests alone is more than the bound. Given back first, the peak is the
    // program's own.
    __sanitizer_purge_allocator();
#endif
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        if (!SANITIZED) {
            const rlimit as{ADDRESS_SPACE, ADDRESS_SPACE};
            setrlimit(RLIMIT_AS, &as);
        }
        const rlimit fs{file_size, file_size};
        setrlimit(RLIMIT_FSIZE, &fs);
        if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        alarm(SECONDS);   // kept across exec: a hang ends by SIGALRM
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) b.output.append(buf, size_t(n));
    close(out[0]);
    int st = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &st, 0, &use) != pid) return b;
    b.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    b.ended = WIFEXITED(st);
    b.status = b.ended ? WEXITSTATUS(st) : -WTERMSIG(st);
    b.peak_kb = use.ru_maxrss;
    return b;
}

// The time limit is checked through ended, since a run past SECONDS dies by SIGALRM. Negating the
// status gives the signal number back.
void expect_bounded(const Bounded &b, const std::string &what) {
    EXPECT_TRUE(b.ended) << what << ": ended by signal " << -b.status << " after " << b.seconds << " s\n" << b.output;
    EXPECT_LT(b.peak_kb, PEAK_KB) << what << "\n" << b.output;
}

std::vector<uint8_t> png_chunk(const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> c = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                              uint8_t(data.size())};
    c.reserve(12 + data.size());
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    const uLong crc = crc32(crc32(0, nullptr, 0), c.data() + 4, uInt(c.size() - 4));
    for (int s = 24; s >= 0; s -= 8) c.push_back(uint8_t(crc >> s));
    return c;
}

// A PNG claiming w x h, 8-bit RGB, with picture data of one byte.
std::vector<uint8_t> lying_png(uint32_t w, uint32_t h) {
    std::vector<uint8_t> ihdr = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                                 uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 2, 0, 0, 0};
    std::vector<uint8_t> idat(64);
    // Goes into compress as the room available and comes back as the length used, to which idat is
    // then cut.
    uLongf n = idat.size();
    const uint8_t one = 0;
    compress(idat.data(), &n, &one, 1);
    idat.resize(n);
    return cat({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, png_chunk("IHDR", ihdr), png_chunk("IDAT", idat),
                png_chunk("IEND", {})});
}

// A GIF of one pixel whose screen claims sw x sh and whose picture claims
// iw x ih.
std::vector<uint8_t> lying_gif(int sw, int sh, int iw, int ih) {
    return cat({{'G', 'I', 'F', '8', '9', 'a'}, le16(sw), le16(sh), {0x80, 0, 0, 0, 0, 0, 255, 255, 255},
                {0x2C, 0, 0, 0, 0}, le16(iw), le16(ih), {0, 2, 2, 0x44, 0x01, 0, 0x3B}});
}

// A GIF of a sw x sh screen holding n frames of one pixel each (a file of
// a few bytes a frame that a reader copying the screen for every frame
// would take hours over).
std::vector<uint8_t> many_frames_gif(int sw, int sh, int n) {
    std::vector<uint8_t> g = cat({{'G', 'I', 'F', '8', '9', 'a'}, le16(sw), le16(sh), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}});
    for (int i = 0; i < n; i++) {
        const std::vector<uint8_t> frame = cat({{0x21, 0xF9, 4, 0, 10, 0, 0, 0}, {0x2C}, le16(i % sw), le16(i % sh), le16(1),
                                                le16(1), {0, 2, 2, 0x44, 0x01, 0}});
        g.insert(g.end(), frame.begin(), frame.end());
    }
    g.push_back(0x3B);
    return g;
}

// An APNG of w x h (8-bit RGB) with one frame whose acTL says it holds
// `said` frames.
std::vector<uint8_t> lying_apng(uint32_t w, uint32_t h, uint32_t said) {
    auto be = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < std::min<uint32_t>(h, 200); y++) {
        raw.push_back(0);
        raw.insert(raw.end(), size_t(std::min<uint32_t>(w, 320)) * 3, 0x40);
    }
    std::vector<uint8_t> idat(compressBound(uLong(raw.size())));
    uLongf n = idat.size();
    compress(idat.data(), &n, raw.data(), uLong(raw.size()));
    idat.resize(n);
    return cat({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, png_chunk("IHDR", cat({be(w), be(h), {8, 2, 0, 0, 0}})),
                png_chunk("acTL", cat({be(said), be(0)})),
                png_chunk("fcTL", cat({be(0), be(w), be(h), be(0), be(0), {0, 10, 0, 100, 0, 0}})),
                png_chunk("IDAT", idat), png_chunk("IEND", {})});
}

// An FLC of one black frame claiming w x h.
std::vector<uint8_t> flc_of(int w, int h) {
    HandFile f;
    f.type = FLCH_MAGIC;
    f.w = w;
    f.h = h;
    f.ring = false;
    // A black chunk carries no pixel data, so the file stays tiny whatever size the header claims.
    f.frames.push_back(frame_of(chunk_of(FLI_BLACK, {}), 1));
    return bytes_of(f);
}

class BadInput : public testing::Test {
protected:
    // Declared before anim, whose initializer uses it; members are built in this order.
    TempDir dir;
    std::string anim = dir.file("anim.fli");
    void SetUp() override {
        std::vector<Screen> pictures;
        for (int k = 0; k < 3; k++) {
            pictures.push_back(new_screen());
            // Seeds 1 to 3 and palettes 0 to 2 make each picture different from the others.
            fill_noise(pictures.back().get(), uint32_t(k + 1));
            fill_ramp_palette(pictures.back().get(), k);
        }
        write_animation(anim, pictures, 4);
    }
};

}  // namespace

TEST_F(BadInput, EveryCaseEndsWithinBoundsWithItsMessage) {
    const std::string fifo = dir.file("pipe.fli"), png_fifo = dir.file("pipe.png"), out = dir.file("out.fli");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(png_fifo.c_str(), 0600), 0);
    const std::string huge_flc = dir.file("huge.flc"), big_flc = dir.file("big.flc"), long_frame = dir.file("long.fli");
    write_file(huge_flc, flc_of(65535, 65535));
    write_file(big_flc, flc_of(4096, 4096));
    std::vector<uint8_t> b = read_file(anim);
    put_le32(&b[128], 0x7FFFFFF0);
    write_file(long_frame, b);
    const std::string huge_png = dir.file("huge.png"), empty_png = dir.file("empty.png");
    write_file(huge_png, lying_png(65535, 65535));
    write_file(empty_png, lying_png(320, 200));
    const std::string screen_gif = dir.file("screen.gif"), frame_gif = dir.file("frame.gif"),
                      huge_apng = dir.file("huge-anim.png"), counted_apng = dir.file("counted.png");
    write_file(screen_gif, lying_gif(65535, 65535, 1, 1));
    write_file(frame_gif, lying_gif(1, 1, 65535, 65535));
    write_file(huge_apng, lying_apng(65535, 65535, 1));
    write_file(counted_apng, lying_apng(320, 200, 0x7FFFFFFF));
    const std::string many_gif = dir.file("many.gif");
    write_file(many_gif, many_frames_gif(4096, 4096, 1000));
    const std::string empty_dir = dir.file("nothing");
    ASSERT_EQ(mkdir(empty_dir.c_str(), 0700), 0);

    const std::string tool = FLITOOL_PATH;
    const std::string regular = "not a regular file";
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::string says;
    } cases[] = {
        {{tool, "info", fifo}, 1, regular},
        {{tool, "check", fifo}, 1, regular},
        {{tool, "frames", fifo, dir.file("f1")}, 1, regular},
        {{tool, "recode", fifo, out}, 1, regular},
        {{tool, "make", out, png_fifo}, 1, regular},
        {{tool, "info", "/dev/zero"}, 1, regular},
        {{tool, "check", "/dev/zero"}, 1, regular},
        {{tool, "frames", "/dev/zero", dir.file("f2")}, 1, regular},
        {{tool, "recode", "/dev/null", out}, 1, regular},
        {{tool, "make", out, "/dev/zero"}, 1, regular},
        {{tool, "check", "/dev/null"}, 1, regular},
        {{tool, "check", dir.path}, 1, "a folder"},
        {{tool, "make", out, empty_dir}, 1, "no PNG pictures"},
        {{tool, "check", huge_flc}, 1, "larger than flitool reads"},
        {{tool, "frames", huge_flc, dir.file("f3")}, 1, "larger than flitool reads"},
        {{tool, "info", huge_flc}, 1, "larger than flitool reads"},
        {{tool, "check", big_flc}, 0, "OK"},
        {{tool, "check", long_frame}, 1, "runs past the end"},
        {{tool, "frames", long_frame, dir.file("f4")}, 1, "runs past the end"},
        {{tool, "make", out, huge_png}, 1, "FLI pictures are 320 x 200"},
        {{tool, "make", out, empty_png}, 1, "damaged PNG picture"},
        {{tool, "make", out, "--fit", huge_png}, 1, "65535 x 65535 pixels, larger than"},
        {{tool, "make", out, "--fit", screen_gif}, 1, "its screen is 65535 x 65535 pixels, larger than"},
        {{tool, "make", out, "--fill", frame_gif}, 1, "its screen is 65535 x 65535 pixels, larger than"},
        {{tool, "make", out, "--fit", huge_apng}, 1, "65535 x 65535 pixels, larger than"},
        {{tool, "make", dir.file("counted.fli"), counted_apng}, 0, "1 frame from 1 picture"},
        {{tool, "make", dir.file("many.fli"), "--fit", many_gif}, 0, "1000 frames from 1 file"},
        {{CELOVIEW_PATH, "/dev/zero"}, -1, ""},
        {{CELOVIEW_PATH, "/dev/null"}, -1, ""},
        {{CELOVIEW_PATH, fifo}, -1, ""},
    };
    for (const Case &c : cases) {
        std::string what;
        for (const std::string &a : c.argv) what += a + " ";
        const Bounded r = run_bounded(c.argv);
        expect_bounded(r, what);
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << what << "\n" << r.output;
        }
        EXPECT_NE(r.output.find(c.says), std::string::npos) << what << "\n" << r.output;
    }
    // A WebP animation (ffmpeg's) whose canvas is made to claim 8192 x 4096.
    const std::string webp = dir.file("huge.webp");
    if (have_ffmpeg() && run("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5:duration=0.6 -c:v libwebp -loop 0 '" +
                             webp + "'").status == 0) {
        std::vector<uint8_t> w = read_file(webp);
        const std::string vp8x = "VP8X";
        auto at = std::search(w.begin(), w.end(), vp8x.begin(), vp8x.end());
        ASSERT_NE(at, w.end());
        const size_t k = size_t(at - w.begin()) + 12;
        const uint8_t canvas[6] = {0xFF, 0x1F, 0, 0xFF, 0x0F, 0};   // 8191 + 1, 4095 + 1
        std::memcpy(&w[k], canvas, sizeof canvas);
        write_file(webp, w);
        const Bounded r = run_bounded({tool, "make", out, "--fit", webp});
        expect_bounded(r, "make of a WebP claiming 8192 x 4096");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("8192 x 4096 pixels, larger than"), std::string::npos) << r.output;
    }
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0) << "nothing was written";
}

TEST_F(BadInput, AFileTheUserMayNotReadIsRefused) {
    // Tests run as root, who reads everything: the case runs as nobody when it can.
    TempDir open_dir;
    // Another user must be able to enter the folder; otherwise the refusal could come from the
    // folder and not from the file.
    ASSERT_EQ(chmod(open_dir.path.c_str(), 0755), 0);
    const std::string locked = open_dir.file("locked.fli");
    write_file(locked, read_file(anim));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const bool root = getuid() == 0;
    const Bounded r = run_bounded({FLITOOL_PATH, "check", locked}, RLIM_INFINITY, root);
    // 126 is a failed change of user, 127 a program that could not be started, for instance from a
    // folder closed to nobody.
    if (r.status == 126 || r.status == 127) GTEST_SKIP() << "cannot run flitool as another user here";
    // Privileges other than being root can also get past mode 0, and then there is no refusal to
    // test.
    if (!root && access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads the file all the same";
    expect_bounded(r, "check of an unreadable file");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
}

TEST_F(BadInput, AFileSizeLimitFailsTheWriteWithAMessageAndLeavesNoOutput) {
    const std::string frames = dir.file("frames"), out = dir.file("out.fli");
    struct Case {
        std::vector<std::string> argv;
        rlim_t limit;
    } cases[] = {
        {{FLITOOL_PATH, "recode", anim, out}, 4096},
        {{FLITOOL_PATH, "frames", anim, frames}, 4096},
    };
    for (const Case &c : cases) {
        const Bounded r = run_bounded(c.argv, c.limit);
        expect_bounded(r, c.argv[1]);
        // Status 1 means that the program outlived SIGXFSZ and reported the failed write itself.
        EXPECT_EQ(r.status, 1) << c.argv[1] << "\n" << r.output;
        EXPECT_NE(r.output.find("File too large"), std::string::npos) << c.argv[1] << "\n" << r.output;
    }
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0) << "no half-written animation";
    const std::vector<uint8_t> none;
    EXPECT_EQ(command_output("ls -A '" + frames + "'"), none) << "no half-written picture";
    // ls -A lists dot files too, and grep drops just the lines that are exactly the two expected
    // names, so a temporary file of any other name would show up.
    EXPECT_EQ(command_output("ls -A '" + dir.path + "' | grep -v -x -e anim.fli -e frames"), none)
        << "no temporary file left";
}
