// Animations for the player's tests, built with the FLI library's encoder,
// and a runner for the real celoview binary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One picture: 320 x 200 palette indices and 768 bytes of 6-bit levels.
struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colors;
};

// A picture of bands and a palette, both different for every k.
Picture banded_picture(int k);
// Rows 0..noise_rows-1 random from seed, the rest banded; a big delta.
Picture noisy_picture(int seed, int noise_rows);

// What the player logs when it shows a picture: crc of pixels, crc of DAC.
std::string present_line(const Picture &pic);
std::vector<std::string> present_lines(const std::vector<const Picture *> &pics);

// An animation file being assembled: the 128-byte header, then frames.
struct Anim {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> frame_offsets;   // where each frame (and the ring frame) starts
    std::vector<Picture> pictures;        // picture after each counted frame
};

// Frames for pics (the first a full picture, the rest changes), then the
// ring frame back to the first picture when ring is set. Header speed and
// frame count set, size = file length.
Anim build_anim(const std::vector<Picture> &pics, int speed, bool ring = true);
// Appends one frame of raw bytes (header and chunks) and counts it.
void append_frame(Anim &anim, const std::vector<uint8_t> &frame, const Picture &shown);
// The encoded change from prev to next (a full frame when prev is null).
std::vector<uint8_t> encode_change(const Picture *prev, const Picture &next);
// Rewrites the header's size and frame count from what is in bytes.
void finish_header(Anim &anim, int frame_count);

void put16(std::vector<uint8_t> &b, size_t at, uint16_t v);
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v);

void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::string read_text(const std::string &path);
std::vector<std::string> read_lines(const std::string &path);

// A fresh directory for one test, removed by the destructor.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

struct RunResult {
    int status = -1;                     // exit status; -1 when killed or not run
    std::string out;                     // standard output
    std::string err;                     // standard error
    std::vector<std::string> presented;  // the present log, one line a shown frame
};

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> env;  // extra settings
    std::string script = "";             // script text; used unless headless is false
    bool headless = true;                // pass --script
    bool no_display = false;             // no display server either
};

// Runs celoview in dir with args (after --script when headless).
RunResult run_celoview(const TempDir &dir, const std::vector<std::string> &args, const RunOptions &opts = {});
