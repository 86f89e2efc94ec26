// flitool export: every kind read back by an outside reader (ffmpeg for GIF
// and animated PNG, libwebp's animation decoder for WebP, libpng for the
// sheet) to exactly the frames `flitool frames` writes, in number and time;
// fixtures of our own writer, of a palette that changes, of one frame, of
// another writer's bent FLI and of an FLC of an odd size. Then the options
// and every failure: a message, exit 1, nothing left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <webp/demux.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "fli_test_util.h"
#include "small_disk.h"

using namespace flitest;
namespace fs = std::filesystem;

namespace {

// A picture as shown: w x h, 3 bytes a pixel.
struct Shown {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool operator==(const Shown &o) const { return w == o.w && h == o.h && rgb == o.rgb; }
};

struct Fixture {
    const char *name;
    std::string file;   // in the test's folder
    double delay;       // seconds a frame
};

// Our own writer: a run of pictures with palette changes mid-way (colours
// alone, colours with pixels, the whole map), an unchanged frame, noise.
Fixture ours(const TempDir &dir) {
    write_animation(dir.file("ours.fli"), edit_sequence(), 5);
    return {"our writer, palette changing", dir.file("ours.fli"), 5.0 / 70};
}

Fixture one_frame(const TempDir &dir) {
    std::vector<Screen> one;
    one.push_back(new_screen());
    fill_ramp_palette(one[0].get());
    fill_noise(one[0].get(), 3);
    write_animation(dir.file("one.fli"), one, 3);
    return {"one frame", dir.file("one.fli"), 3.0 / 70};
}

Canvas stripes(int w, int h, int k) {
    Canvas c(w, h);
    for (int i = 0; i < 768; i++) c.rgb[size_t(i)] = dac_expand(uint8_t((i * 7 + k * 5) & 63));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) c.p[size_t(y) * w + x] = uint8_t((x / 3 + y / 2 + k * 9) & 255);
    for (int y = 5; y < 15 && y < h; y++)
        for (int x = 4 * k; x < 4 * k + 12 && x < w; x++) c.p[size_t(y) * w + x] = uint8_t(240 + k);
    return c;
}

// Another writer's FLI as players take it: chunks of odd size without
// padding, frame1_off 0, a header that counts no frames, a ring frame known
// only by leading back to frame 1.
Fixture bent(const TempDir &dir) {
    HandFile f;
    f.count = 0;
    f.frame1_off = 0;
    f.flags = 0;
    f.speed = 4;
    const Canvas a = stripes(320, 200, 0), b = stripes(320, 200, 1);
    // One colour changed: a chunk of 13 bytes, the frame after it unpadded.
    const std::vector<uint8_t> one_colour = chunk_of(FLI_COLOR, cat({le16(1), {7, 1}, {63, 0, 31}}));
    f.frames.push_back(frame_of(cat({colour_chunk(a.rgb, FLI_COLOR), one_colour, brun_chunk(a)}), 3));
    f.frames.push_back(frame_of(cat({one_colour, brun_chunk(b)}), 2));
    f.frames.push_back(frame_of(cat({colour_chunk(a.rgb, FLI_COLOR), one_colour, brun_chunk(a)}), 3));
    write_file(dir.file("bent.fli"), bytes_of(f));
    return {"another writer's bent FLI", dir.file("bent.fli"), 4.0 / 70};
}

// An FLC of 91 x 57: a settings frame first, colours of 8-bit levels, a
// word delta, new colours with a copy, the ring frame.
Fixture flc(const TempDir &dir) {
    HandFile f;
    f.type = FLCH_MAGIC;
    f.w = 91;
    f.h = 57;
    f.speed = 60;   // milliseconds
    std::vector<uint8_t> prefix = frame_of(chunk_of(3, {1, 0, 2, 0}), 1);
    put_le16(&prefix[4], FLC_PREFIX_MAGIC);
    f.prefix.push_back(prefix);
    Canvas p0 = stripes(91, 57, 0), p1 = stripes(91, 57, 1), p2 = stripes(91, 57, 2);
    for (auto &v : p0.rgb) v = uint8_t(v ^ 0x11);   // levels no 6-bit palette has
    p1.rgb = p0.rgb;
    f.frames.push_back(frame_of(cat({colour_chunk(p0.rgb, FLC_COLOR256), brun_chunk(p0)}), 2));
    f.frames.push_back(frame_of(ss2_chunk(p0, p1), 1));
    f.frames.push_back(frame_of(cat({colour_chunk(p2.rgb, FLC_COLOR256), copy_chunk(p2)}), 2));
    f.frames.push_back(frame_of(cat({colour_chunk(p0.rgb, FLC_COLOR256), copy_chunk(p0)}), 2));
    write_file(dir.file("odd.flc"), bytes_of(f));
    return {"FLC of 91 x 57", dir.file("odd.flc"), 0.060};
}

std::vector<Fixture> fixtures(const TempDir &dir) { return {ours(dir), one_frame(dir), bent(dir), flc(dir)}; }

// The frames flitool frames writes of file.
std::vector<Shown> frames_of(const std::string &file, const TempDir &dir) {
    const std::string out = dir.file("frames-" + fs::path(file).stem().string());
    EXPECT_EQ(flitool("frames " + file + " " + out).status, 0);
    std::vector<Shown> frames;
    for (int i = 1;; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", i);
        Shown s;
        if (!fs::exists(out + name) || !read_png(out + name, &s.w, &s.h, s.rgb)) break;
        frames.push_back(s);
    }
    return frames;
}

Shown scaled(const Shown &s, int k) {
    Shown out{s.w * k, s.h * k, std::vector<uint8_t>(s.rgb.size() * k * k)};
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++)
            std::memcpy(&out.rgb[(size_t(y) * out.w + x) * 3], &s.rgb[(size_t(y / k) * s.w + x / k) * 3], 3);
    return out;
}

std::vector<uint8_t> joined(const std::vector<Shown> &frames, int k = 1) {
    std::vector<uint8_t> all;
    for (const Shown &s : frames) {
        const Shown big = k == 1 ? s : scaled(s, k);
        all.insert(all.end(), big.rgb.begin(), big.rgb.end());
    }
    return all;
}

// Every frame as ffmpeg decodes it, none dropped or doubled.
std::vector<uint8_t> ffmpeg_frames(const std::string &file) {
    return command_output("ffmpeg -v error -i '" + file + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
}

// Each frame's duration in seconds, as ffprobe reads the packets.
std::vector<double> ffprobe_delays(const std::string &file) {
    const std::vector<uint8_t> out = command_output("ffprobe -v error -select_streams v -show_entries "
                                                    "packet=duration_time -of csv=p=0 '" + file + "'");
    std::vector<double> delays;
    std::string line;
    for (uint8_t c : out) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        if (!line.empty()) delays.push_back(std::atof(line.c_str()));
        line.clear();
    }
    return delays;
}

// GIF's hundredths: the start of each frame rounded, so the sum never drifts.
std::vector<double> hundredths(double delay, size_t n) {
    std::vector<double> d;
    for (size_t i = 0; i < n; i++)
        d.push_back((std::llround(double(i + 1) * delay * 100) - std::llround(double(i) * delay * 100)) / 100.0);
    return d;
}

struct WebPFrames {
    std::vector<Shown> frames;
    std::vector<int> ends;   // each frame's end in milliseconds
    int loops = -1;
};

// The frames of an animated WebP through libwebp's own decoder.
WebPFrames webp_frames(const std::string &file) {
    WebPFrames got;
    const std::vector<uint8_t> bytes = read_file(file);
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return got;
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *dec = WebPAnimDecoderNew(&data, &options);
    if (!dec) return got;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    got.loops = int(info.loop_count);
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t *rgba;
        int end;
        if (!WebPAnimDecoderGetNext(dec, &rgba, &end)) break;
        Shown s{int(info.canvas_width), int(info.canvas_height), {}};
        for (size_t i = 0; i < size_t(s.w) * s.h; i++) s.rgb.insert(s.rgb.end(), rgba + 4 * i, rgba + 4 * i + 3);
        got.frames.push_back(s);
        got.ends.push_back(end);
    }
    WebPAnimDecoderDelete(dec);
    return got;
}

// Every file in dir.
std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Export, GifAndAnimatedPngDecodeToTheFramesInNumberAndTime) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed as the outside reader";
    TempDir dir;
    for (const Fixture &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        const std::vector<Shown> frames = frames_of(f.file, dir);
        ASSERT_FALSE(frames.empty());
        for (const char *ext : {".gif", ".png"}) {
            SCOPED_TRACE(ext);
            const std::string out = dir.file(fs::path(f.file).stem().string() + ext);
            const ToolRun run = flitool("export " + f.file + " " + out);
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_NE(run.output.find(std::to_string(frames.size()) + (frames.size() == 1 ? " frame " : " frames ")),
                      std::string::npos) << run.output;
            EXPECT_EQ(ffmpeg_frames(out), joined(frames));
            const std::vector<double> delays = ffprobe_delays(out);
            ASSERT_EQ(delays.size(), frames.size());
            const std::vector<double> want = std::string(ext) == ".gif" ? hundredths(f.delay, frames.size())
                                                                        : std::vector<double>(frames.size(), f.delay);
            for (size_t i = 0; i < delays.size(); i++) EXPECT_NEAR(delays[i], want[i], 1e-5) << "frame " << i + 1;
        }
    }
}

TEST(Export, WebPDecodesToTheFramesThroughLibwebp) {
    TempDir dir;
    for (const Fixture &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        const std::vector<Shown> frames = frames_of(f.file, dir);
        const std::string out = dir.file(fs::path(f.file).stem().string() + ".webp");
        const ToolRun run = flitool("export " + f.file + " " + out);
        ASSERT_EQ(run.status, 0) << run.output;
        const WebPFrames got = webp_frames(out);
        ASSERT_FALSE(got.frames.empty());
        EXPECT_EQ(got.loops, 0);
        // The encoder joins a frame the same as the one before it to that
        // one, its time added: frame i is the picture shown at its start.
        size_t shown = 0;
        for (size_t i = 0; i < frames.size(); i++) {
            const double start_ms = double(i) * f.delay * 1000;
            while (shown + 1 < got.ends.size() && got.ends[shown] <= std::llround(start_ms)) shown++;
            EXPECT_TRUE(got.frames[shown] == frames[i]) << "frame " << i + 1;
        }
        EXPECT_EQ(got.ends.back(), std::llround(double(frames.size()) * f.delay * 1000));
    }
}

TEST(Export, ScaleLoopAndTheSheet) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed as the outside reader";
    TempDir dir;
    const Fixture f = flc(dir);
    const std::vector<Shown> frames = frames_of(f.file, dir);
    ASSERT_EQ(frames.size(), 3u);
    // Every pixel 3 x 3, still exact.
    for (const char *out : {"big.gif", "big.png"}) {
        ASSERT_EQ(flitool("export " + f.file + " " + dir.file(out) + " --scale 3").status, 0);
        EXPECT_EQ(ffmpeg_frames(dir.file(out)), joined(frames, 3)) << out;
    }
    // Played three times in all: the GIF's loop block counts two repeats,
    // the PNG's acTL three plays; once writes no loop block.
    ASSERT_EQ(flitool("export " + f.file + " " + dir.file("three.gif") + " --loop 3").status, 0);
    ASSERT_EQ(flitool("export " + f.file + " " + dir.file("three.png") + " --loop 3").status, 0);
    ASSERT_EQ(flitool("export " + f.file + " " + dir.file("once.gif") + " --loop 1").status, 0);
    auto has = [&](const char *file, const std::vector<uint8_t> &bytes) {
        const std::vector<uint8_t> all = read_file(dir.file(file));
        return std::search(all.begin(), all.end(), bytes.begin(), bytes.end()) != all.end();
    };
    const std::vector<uint8_t> netscape = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1};
    std::vector<uint8_t> repeats = netscape;
    repeats.insert(repeats.end(), {2, 0, 0});
    EXPECT_TRUE(has("three.gif", repeats));
    EXPECT_FALSE(has("once.gif", netscape));
    EXPECT_TRUE(has("three.png", {'a', 'c', 'T', 'L', 0, 0, 0, 3, 0, 0, 0, 3}));

    // The sheet: two columns, cells left to right, top to bottom, at scale 2;
    // the JSON beside it gives each cell and its duration in milliseconds.
    const ToolRun sheet = flitool("export " + f.file + " " + dir.file("cells.png") + " --sheet --columns 2 --scale 2");
    ASSERT_EQ(sheet.status, 0) << sheet.output;
    Shown grid;
    ASSERT_TRUE(read_png(dir.file("cells.png"), &grid.w, &grid.h, grid.rgb));
    EXPECT_EQ(grid.w, 2 * 91 * 2);
    EXPECT_EQ(grid.h, 2 * 57 * 2);
    std::ifstream in(dir.file("cells.json"));
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex cell(R"(\{"x": (\d+), "y": (\d+), "w": (\d+), "h": (\d+), "duration": (\d+)\})");
    size_t n = 0;
    for (auto m = std::sregex_iterator(json.begin(), json.end(), cell); m != std::sregex_iterator(); ++m, ++n) {
        ASSERT_LT(n, frames.size());
        const int x = std::stoi((*m)[1]), y = std::stoi((*m)[2]), w = std::stoi((*m)[3]), h = std::stoi((*m)[4]);
        EXPECT_EQ(x, int(n % 2) * 182);
        EXPECT_EQ(y, int(n / 2) * 114);
        EXPECT_EQ(std::stoi((*m)[5]), 60);
        const Shown want = scaled(frames[n], 2);
        ASSERT_EQ(w, want.w);
        ASSERT_EQ(h, want.h);
        Shown got{w, h, {}};
        for (int r = 0; r < h; r++) {
            const auto row = grid.rgb.begin() + (long(y + r) * grid.w + x) * 3;
            got.rgb.insert(got.rgb.end(), row, row + w * 3);
        }
        EXPECT_TRUE(got == want) << "cell " << n;
    }
    EXPECT_EQ(n, frames.size());
    EXPECT_NE(json.find("\"image\": \"cells.png\""), std::string::npos) << json;
    // By default the grid is near square: 12 frames in 4 columns of 3 rows.
    const Fixture o = ours(dir);
    ASSERT_EQ(flitool("export " + o.file + " " + dir.file("square.png") + " --sheet").status, 0);
    ASSERT_TRUE(read_png(dir.file("square.png"), &grid.w, &grid.h, grid.rgb));
    EXPECT_EQ(grid.w, 4 * 320);
    EXPECT_EQ(grid.h, 3 * 200);
}

// What export refuses: a message and exit 1, and nothing of OUT left, not
// even a temporary file; a file that was there stays as it was.
TEST(Export, FailuresLeaveNothingBehind) {
    TempDir dir;
    const Fixture good = ours(dir);
    const std::vector<uint8_t> sound = read_file(good.file);
    std::vector<uint8_t> damaged = sound;
    // The second frame's first chunk claims more than its frame holds.
    const uint32_t first = get_le32(&sound[128]);
    put_le32(&damaged[128 + first + 16], 1u << 20);
    write_file(dir.file("damaged.fli"), damaged);
    write_file(dir.file("cut.fli"), std::vector<uint8_t>(sound.begin(), sound.begin() + long(sound.size() / 2)));
    write_file(dir.file("text.fli"), std::vector<uint8_t>(300, 'x'));
    HandFile huge;
    huge.type = FLCH_MAGIC;
    huge.w = 5000;
    huge.h = 10;
    huge.frames.push_back(frame_of({}, 0));
    write_file(dir.file("huge.flc"), bytes_of(huge));
    HandFile large = huge;
    large.w = large.h = 4096;
    large.frames = {frame_of(chunk_of(FLI_BLACK, {}), 1)};
    write_file(dir.file("large.flc"), bytes_of(large));
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    write_file(dir.file("out/kept.gif"), {'o', 'l', 'd'});

    struct Case {
        const char *what, *in, *out, *says;
    };
    const Case cases[] = {
        {"a damaged frame", "damaged.fli", "out/kept.gif", "frame 2"},
        {"a file cut short", "cut.fli", "out/new.png", "runs past the end"},
        {"not an animation", "text.fli", "out/new.webp", "not an FLI file"},
        {"an FLC claiming 5000 pixels", "huge.flc", "out/new.gif", "larger than"},
        {"a missing file", "none.fli", "out/new.gif", "No such file"},
        {"another kind of OUT", "ours.fli", "out/new.bmp", ".gif, .png"},
        {"a folder that may not be written", "ours.fli", "locked/new.gif", "cannot be written"},
        {"a folder that is not there", "ours.fli", "gone/new.gif", "cannot be written"},
        {"a sheet of another kind", "ours.fli", "out/new.gif --sheet", "sprite sheet is a .png"},
        {"a scale of 9", "ours.fli", "out/new.gif --scale 9", "1 to 8"},
        {"a scaled picture too large to hold", "large.flc", "out/new.gif --scale 3", "12288 x 12288"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = flitool(std::string("export ") + dir.file(c.in) + " " + dir.file(c.out));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(listing(dir.file("out")), std::vector<std::string>{"kept.gif"});
        EXPECT_EQ(read_file(dir.file("out/kept.gif")), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_TRUE(listing(dir.file("locked")).empty());
    }
}

// A disk that fills up while the frames are written: the message says so
// and neither the file nor its temporary file is left, for every kind.
TEST(Export, AFullDiskLeavesNothingBehind) {
    if (!private_mounts()) GTEST_SKIP() << "no private mounts here";
    TempDir dir;
    const Fixture f = ours(dir);
    SmallDisk disk;
    ASSERT_TRUE(disk.mount_it(dir.path));
    for (const char *out : {"full.gif", "full.png", "full.webp", "sheet.png --sheet"}) {
        SCOPED_TRACE(out);
        ASSERT_TRUE(disk.leave_free(8192));
        const ToolRun run = flitool("export " + f.file + " " + (disk.dir() / out).string());
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
        EXPECT_TRUE(listing(disk.dir().string()).empty());
    }
}

// flitool export killed outright at random moments: the target is the old
// file or the whole new one, never part of it; what a kill leaves at most is
// a hidden temporary name, which the next export into the folder removes.
TEST(Export, AKillAtAnyMomentLeavesTheOldFileOrTheNew) {
    TempDir dir;
    std::vector<Screen> pictures;
    for (int k = 0; k < 150; k++) {
        pictures.push_back(new_screen());
        fill_ramp_palette(pictures.back().get(), k % 3);
        fill_noise(pictures.back().get(), uint32_t(k + 1));
    }
    const std::string in = dir.file("noise.fli"), out = dir.file("out.gif");
    write_animation(in, pictures, 2);
    ASSERT_EQ(flitool("export " + in + " " + dir.file("whole.gif")).status, 0);
    const std::vector<uint8_t> whole = read_file(dir.file("whole.gif")), old = {'o', 'l', 'd'};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(flitool("export " + in + " " + out).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 rng(29);
    int old_seen = 0, new_seen = 0;
    for (int round = 0; round < 12; round++) {
        write_file(out, old);
        const char *argv[] = {FLITOOL_PATH, "export", in.c_str(), out.c_str(), nullptr};
        pid_t pid;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid, FLITOOL_PATH, &quiet, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        // From the start to a little past the time a whole export takes.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % uint64_t(took.count() * 3 / 2 + 1)));
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
        const std::vector<uint8_t> now = read_file(out);
        EXPECT_TRUE(now == old || now == whole) << "round " << round << ": " << now.size() << " bytes";
        (now == old ? old_seen : new_seen)++;
        for (const std::string &name : listing(dir.path)) {
            if (name != "noise.fli" && name != "whole.gif" && name != "out.gif") {
                EXPECT_EQ(name.rfind(".out.gif.", 0), 0u) << name;
            }
        }
    }
    ASSERT_EQ(flitool("export " + in + " " + out).status, 0);
    EXPECT_EQ(read_file(out), whole);
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"noise.fli", "out.gif", "whole.gif"}));
    std::printf("killed 12 times: %d left the old file, %d the new one\n", old_seen, new_seen);
}

namespace {

// FNV-1a of a picture's red, green and blue, as the page below computes it.
uint32_t fnv(const std::vector<uint8_t> &rgb) {
    uint32_t h = 2166136261u;
    for (uint8_t v : rgb) h = (h ^ v) * 16777619u;
    return h;
}

std::string base64(const std::vector<uint8_t> &bytes) {
    static const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
    }
    return out;
}

}  // namespace

// A real browser as the outside reader: headless chromium decodes each
// kind with its own image decoders (ImageDecoder), frame by frame; every
// frame's pixels and duration and the loop are what they should be.
TEST(Export, ABrowserShowsEveryFrameForItsTime) {
    if (std::system("chromium --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
    TempDir dir;
    const Fixture f = ours(dir);
    const std::vector<Shown> frames = frames_of(f.file, dir);
    ASSERT_EQ(frames.size(), 12u);
    std::string page = "<html><body><script>\nconst files = [\n";
    const char *kinds[][2] = {{"gif", "image/gif"}, {"png", "image/png"}, {"webp", "image/webp"}};
    for (const auto &k : kinds) {
        const std::string out = dir.file(std::string("ours.") + k[0]);
        ASSERT_EQ(flitool("export " + f.file + " " + out).status, 0);
        page += std::string("  ['") + k[0] + "', '" + k[1] + "', '" + base64(read_file(out)) + "'],\n";
    }
    page += R"(];
(async () => {
  const lines = [];
  for (const [name, type, b64] of files) {
    const dec = new ImageDecoder({data: Uint8Array.from(atob(b64), c => c.charCodeAt(0)), type});
    await dec.tracks.ready;
    const track = dec.tracks.selectedTrack;
    let line = name + ' ' + track.repetitionCount;
    for (let i = 0; i < track.frameCount; i++) {
      const frame = (await dec.decode({frameIndex: i})).image;
      const c = new OffscreenCanvas(frame.displayWidth, frame.displayHeight), g = c.getContext('2d');
      g.drawImage(frame, 0, 0);
      const px = g.getImageData(0, 0, c.width, c.height).data;
      let h = 2166136261;
      for (let p = 0; p < px.length; p += 4)
        for (let k = 0; k < 3; k++) h = Math.imul(h ^ px[p + k], 16777619) >>> 0;
      line += ' ' + h + ':' + frame.duration;
      frame.close();
    }
    lines.push(line);
  }
  console.log('RESULT ' + lines.join('|'));
})().catch(e => console.log('RESULT failed ' + e)).finally(() => window.close());
</script></body></html>
)";
    write_file(dir.file("page.html"), std::vector<uint8_t>(page.begin(), page.end()));
    // The page says what it decoded on the console, then closes, which ends the browser.
    const ToolRun run = flitest::run("timeout 120 chromium --headless=new --no-sandbox --disable-gpu --enable-logging=stderr "
                                     "--v=0 --user-data-dir=" + dir.file("profile") + " file://" + dir.file("page.html") +
                                     " 2>&1 | grep -o 'RESULT [^\"]*'");
    ASSERT_EQ(run.output.rfind("RESULT ", 0), 0u) << run.output;
    std::istringstream result(run.output.substr(7));
    std::map<std::string, std::vector<std::pair<uint32_t, long>>> seen;
    for (std::string line; std::getline(result, line, '|');) {
        std::istringstream in(line);
        std::string name, loops, item;
        in >> name >> loops;
        EXPECT_EQ(loops, "Infinity") << name;
        while (in >> item) seen[name].push_back({uint32_t(std::stoul(item)), std::stol(item.substr(item.find(':') + 1))});
    }
    ASSERT_EQ(seen.size(), 3u) << run.output;
    const std::vector<double> cs = hundredths(f.delay, frames.size());
    long ms_before = 0;
    for (const auto &k : kinds) {
        SCOPED_TRACE(k[0]);
        const auto &got = seen[k[0]];
        std::vector<std::pair<uint32_t, long>> want;   // each picture and its microseconds
        for (size_t i = 0; i < frames.size(); i++) {
            const long ms_after = std::lround(double(i + 1) * f.delay * 1000);
            const long us = k[0][0] == 'g' ? std::lround(cs[i] * 1e6) : k[0][0] == 'w' ? (ms_after - ms_before) * 1000
                                                                                      : long(f.delay * 1000) * 1000;
            ms_before = ms_after;
            // libwebp's encoder joins a frame equal to the one before to it.
            if (k[0][0] == 'w' && !want.empty() && want.back().first == fnv(frames[i].rgb)) want.back().second += us;
            else want.push_back({fnv(frames[i].rgb), us});
        }
        ms_before = 0;
        EXPECT_EQ(got, want);
    }
}

// The most frames an animation holds: all of them there, in time.
TEST(Export, ThirtyTwoThousandFrames) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed as the outside reader";
    TempDir dir;
    const std::string in = dir.file("long.fli");
    {
        Fli_head head;
        const Jfile file = fli_create(in.c_str(), &head, 2);
        ASSERT_GE(file, 0);
        Screen now = new_screen(), last = new_screen(), first = new_screen();
        fill_ramp_palette(now.get());
        for (int k = 0; k < 32000; k++) {
            now->p[(k / 320 % 200) * 320 + k % 320] = uint8_t(k / 64000 + 1 + k % 200);
            ASSERT_EQ(fli_write_next(file, &head, now.get(), last.get()), 0);
            aa_copy_screen(now.get(), last.get());
        }
        ASSERT_EQ(fli_end(file, &head, last.get(), first.get()), 0);
        dos_close(file);
    }
    const ToolRun run = flitool("export " + in + " " + dir.file("long.gif"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("32000 frames"), std::string::npos) << run.output;
    const std::vector<double> delays = ffprobe_delays(dir.file("long.gif"));
    ASSERT_EQ(delays.size(), 32000u);
    double total = 0;
    for (double d : delays) total += d;
    EXPECT_NEAR(total, 32000 * 2.0 / 70, 0.006);   // the rounding carried: within 1/100 s
    // The last frame as the FLI's: every pixel set by then.
    auto frame_32000 = [](const std::string &file) {
        return command_output("ffmpeg -v error -i '" + file + "' -vf select='eq(n\\,31999)' -fps_mode passthrough "
                              "-f rawvideo -pix_fmt rgb24 -");
    };
    const std::vector<uint8_t> last_gif = frame_32000(dir.file("long.gif")), last_fli = frame_32000(in);
    EXPECT_EQ(last_gif.size(), 192000u);
    EXPECT_EQ(last_gif, last_fli);
}
