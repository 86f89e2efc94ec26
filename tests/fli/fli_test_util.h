// Helpers shared by the FLI library tests: owned screens, pictures made to
// order, frames encoded in memory, and a scratch directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fli/fli.h"

namespace flitest {

struct ScreenFree {
    void operator()(Vscreen *s) const { aa_free_mem_screen(s); }
};
using Screen = std::unique_ptr<Vscreen, ScreenFree>;

inline Screen new_screen() { return Screen(aa_alloc_mem_screen()); }

inline Screen copy_of(const Vscreen *s) {
    Screen c = new_screen();
    aa_copy_screen(s, c.get());
    return c;
}

inline bool same_picture(const Vscreen *a, const Vscreen *b) {
    return std::memcmp(a->p, b->p, 64000) == 0 && std::memcmp(a->cmap, b->cmap, FLI_COLORS_SIZE) == 0;
}

inline void fill_noise(Vscreen *s, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 64000; i++) s->p[i] = uint8_t(rng());
}

inline void fill_ramp_palette(Vscreen *s, int shift = 0) {
    for (int i = 0; i < 256; i++) {
        s->cmap[i * 3] = uint8_t((i + shift) & 63);
        s->cmap[i * 3 + 1] = uint8_t((i / 4 + shift) & 63);
        s->cmap[i * 3 + 2] = uint8_t((63 - i / 4) & 63);
    }
}

inline void rect(Vscreen *s, int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) s->p[y * 320 + x] = c;
}

// The change from last to now as a frame: 16 header bytes and the chunks.
inline std::vector<uint8_t> encode(const Vscreen *now, const Vscreen *last, bool full) {
    std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
    int32_t n = fli_encode_frame(now, last, full, out.data());
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

inline int decode(Vscreen *screen, const std::vector<uint8_t> &frame) {
    if (frame.size() < 16) return AA_ERR_SHORTREAD;
    Fli_frame head;
    fli_frame_from_bytes(frame.data(), &head);
    return fli_uncomp(screen, &head, frame.data() + 16, 0);
}

// Kind and size of every chunk of an encoded frame.
inline std::vector<std::pair<int, int>> chunks_of(const std::vector<uint8_t> &frame) {
    std::vector<std::pair<int, int>> list;
    size_t at = 16;
    int count = fli_get16(frame.data() + 6);
    for (int i = 0; i < count && at + 6 <= frame.size(); i++) {
        uint32_t size = fli_get32(frame.data() + at);
        list.push_back({fli_get16(frame.data() + at + 4), int(size)});
        if (size < 6) break;
        at += size;
    }
    return list;
}

// A frame header followed by chunk bytes, for hand-made frames.
inline std::vector<uint8_t> frame_of(const std::vector<uint8_t> &chunks, int count) {
    std::vector<uint8_t> f(16, 0);
    fli_put32(f.data(), uint32_t(16 + chunks.size()));
    fli_put16(f.data() + 4, FLIF_MAGIC);
    fli_put16(f.data() + 6, uint32_t(count));
    f.insert(f.end(), chunks.begin(), chunks.end());
    return f;
}

inline std::vector<uint8_t> chunk_of(int kind, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> c(6);
    fli_put32(c.data(), uint32_t(6 + data.size()));
    fli_put16(c.data() + 4, uint32_t(kind));
    c.insert(c.end(), data.begin(), data.end());
    return c;
}

inline std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A directory of its own for one test, removed afterwards.
struct TempDir {
    std::string path;
    TempDir() {
        const char *base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fli-test-XXXXXX";
        path = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Writes the pictures as an animation with the library and finishes it.
// Returns the header as it stands after fli_end.
inline Fli_head write_animation(const std::string &path, const std::vector<Screen> &pictures, int speed = 5) {
    Fli_head head;
    Jfile file = fli_create(path.c_str(), &head, speed);
    Screen last = new_screen(), first = new_screen();
    for (const Screen &p : pictures) {
        if (fli_write_next(file, &head, p.get(), last.get()) < 0) head.type = 0;
        aa_copy_screen(p.get(), last.get());
    }
    if (fli_end(file, &head, last.get(), first.get()) < 0) head.type = 0;
    dos_close(file);
    return head;
}

// A run of pictures that exercises every path of the writer: a first
// frame, small changes, colour changes with and without pixel changes, an
// unchanged frame, an all-black frame, a frame where every pixel changes,
// changes at the edges, long skips, runs and literals at the packet limits.
inline std::vector<Screen> edit_sequence() {
    std::vector<Screen> seq;
    auto next = [&]() -> Vscreen * {
        seq.push_back(seq.empty() ? new_screen() : copy_of(seq.back().get()));
        return seq.back().get();
    };
    Vscreen *s = next();  // first: gradient with a noisy patch
    fill_ramp_palette(s);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) s->p[y * 320 + x] = uint8_t((x / 5 + y / 3) & 255);
    std::mt19937 rng(7);
    for (int y = 120; y < 160; y++)
        for (int x = 40; x < 100; x++) s->p[y * 320 + x] = uint8_t(rng());
    s = next();
    s->p[100 * 320 + 160] ^= 0x55;  // one pixel
    s = next();
    s->cmap[30] = 63, s->cmap[31] = 0, s->cmap[36] ^= 9, s->cmap[765] = 1;  // colours only
    s = next();
    s->cmap[0] = 20;
    rect(s, 200, 20, 260, 60, 9);  // colours and pixels
    next();                        // unchanged
    s = next();
    std::memset(s->p, 0, 64000);  // all black
    s = next();
    fill_noise(s, 11);  // every pixel
    s = next();
    for (int x = 0; x < 320; x++) s->p[x] = uint8_t(x), s->p[199 * 320 + x] = uint8_t(x + 1);
    s->p[50 * 320] ^= 1, s->p[50 * 320 + 319] ^= 1, s->p[150 * 320] ^= 1, s->p[150 * 320 + 319] ^= 1;
    s = next();
    for (int x = 300; x < 303; x++) s->p[50 * 320 + x] ^= 0xFF;  // skip of 300
    s->p[51 * 320] ^= 0xFF, s->p[51 * 320 + 310] ^= 0xFF;    // gap of 309
    s->p[52 * 320 + 256] ^= 0xFF;                             // skip of exactly 256
    s->p[53 * 320 + 255] ^= 0xFF;                             // skip of exactly 255
    s = next();
    const int lens[] = {126, 127, 128, 129, 255, 256, 320};
    for (int i = 0; i < 7; i++) {
        std::memset(s->p + (60 + i) * 320, 200 + i, size_t(lens[i]));    // runs
        for (int x = 0; x < lens[i]; x++) s->p[(80 + i) * 320 + x] = uint8_t(rng() | 1);  // literals
    }
    s = next();
    for (int y = 100; y < 200; y++)
        for (int x = 0; x < 320; x++) s->p[y * 320 + x] = uint8_t(x / 2 * 7 + y);  // runs of two
    s = next();
    fill_ramp_palette(s, 17);  // the whole map, pixels unchanged
    return seq;
}

}  // namespace flitest
