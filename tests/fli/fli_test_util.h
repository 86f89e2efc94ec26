// Helpers shared by the FLI library tests: owned screens, pictures made to
// order, frames encoded in memory, and a scratch directory.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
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
#include "pictures.h"
#include "platform/platform.h"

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
    return fli_uncomp(screen, &head, frame.data() + 16);
}

// Kind and size of every chunk of an encoded frame.
inline std::vector<std::pair<int, int>> chunks_of(const std::vector<uint8_t> &frame) {
    std::vector<std::pair<int, int>> list;
    size_t at = 16;
    int count = get_le16(frame.data() + 6);
    for (int i = 0; i < count && at + 6 <= frame.size(); i++) {
        uint32_t size = get_le32(frame.data() + at);
        list.push_back({get_le16(frame.data() + at + 4), int(size)});
        if (size < 6) break;
        at += size;
    }
    return list;
}

// A frame header followed by chunk bytes, for hand-made frames.
inline std::vector<uint8_t> frame_of(const std::vector<uint8_t> &chunks, int count) {
    std::vector<uint8_t> f(16, 0);
    put_le32(f.data(), uint32_t(16 + chunks.size()));
    put_le16(f.data() + 4, FLIF_MAGIC);
    put_le16(f.data() + 6, uint32_t(count));
    f.insert(f.end(), chunks.begin(), chunks.end());
    return f;
}

inline std::vector<uint8_t> chunk_of(int kind, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> c(6);
    put_le32(c.data(), uint32_t(6 + data.size()));
    put_le16(c.data() + 4, uint32_t(kind));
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
        if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0) { /* what is left stays in the temporary folder */ }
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

// ---- outside programs ------------------------------------------------------------

struct ToolRun {
    int status;
    std::string output;   // stdout and stderr together
};

inline ToolRun run(const std::string &cmd) {
    ToolRun r{-1, ""};
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

#ifdef FLITOOL_PATH
inline ToolRun flitool(const std::string &args) { return run(std::string(FLITOOL_PATH) + " " + args); }
#endif

// command_output, have_ffmpeg and ffmpeg_rgb: tests/support/pictures.h.
inline bool have_convert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// The pixels of a picture as 8-bit RGB, read by ImageMagick.
inline std::vector<uint8_t> png_rgb(const std::string &path) {
    return command_output("convert '" + path + "' -depth 8 rgb:-");
}

// A screen as the display shows it.
inline std::vector<uint8_t> to_rgb(const Vscreen *s) {
    std::vector<uint8_t> rgb(64000 * 3);
    for (int i = 0; i < 64000; i++)
        for (int c = 0; c < 3; c++) rgb[size_t(i) * 3 + size_t(c)] = dac_expand(s->cmap[s->p[i] * 3 + c]);
    return rgb;
}

// ---- hand-made files ---------------------------------------------------------------

// A file of frames made by hand, with header fields as given: count,
// size and speed default to what the frames make.
struct HandFile {
    uint16_t type = FLIH_MAGIC;
    int w = 320, h = 200;
    int count = -1;            // -1: the frames, less one when ring is set
    bool ring = true;          // the last frame is the ring frame
    int64_t size = -1;         // -1: the file's length
    uint16_t flags = FLI_FINISHED;
    uint32_t speed = 5;        // FLC: milliseconds
    int64_t frame1_off = -1;   // -1: where frame 1 is
    std::vector<std::vector<uint8_t>> prefix;   // FLC prefix frames
    std::vector<std::vector<uint8_t>> frames;
};

inline std::vector<uint8_t> bytes_of(const HandFile &f) {
    std::vector<uint8_t> b(128, 0);
    for (const auto &p : f.prefix) b.insert(b.end(), p.begin(), p.end());
    uint32_t first = uint32_t(b.size());
    for (const auto &fr : f.frames) b.insert(b.end(), fr.begin(), fr.end());
    int count = f.count >= 0 ? f.count : int(f.frames.size()) - (f.ring ? 1 : 0);
    put_le32(&b[0], uint32_t(f.size >= 0 ? f.size : int64_t(b.size())));
    put_le16(&b[4], f.type);
    put_le16(&b[6], uint32_t(count));
    put_le16(&b[8], uint32_t(f.w));
    put_le16(&b[10], uint32_t(f.h));
    put_le16(&b[12], 8);
    put_le16(&b[14], f.flags);
    uint32_t frame1 = uint32_t(f.frame1_off >= 0 ? f.frame1_off : first);
    if (f.type == FLCH_MAGIC) {
        put_le32(&b[16], f.speed);
        put_le32(&b[80], frame1);
        put_le32(&b[84], f.frames.size() > 1 ? first + uint32_t(f.frames[0].size()) : 0);
    } else {
        put_le16(&b[16], f.speed);
        put_le32(&b[28], frame1);
    }
    return b;
}

inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::vector<uint8_t> le16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// A picture of any size: indices and a map of 8-bit levels.
struct Canvas {
    int w, h;
    std::vector<uint8_t> p;
    std::vector<uint8_t> rgb = std::vector<uint8_t>(768, 0);
    Canvas(int w_, int h_) : w(w_), h(h_), p(size_t(w_) * size_t(h_), 0) {}
    std::vector<uint8_t> as_rgb() const {
        std::vector<uint8_t> out(p.size() * 3);
        for (size_t i = 0; i < p.size(); i++) std::memcpy(&out[i * 3], &rgb[p[i] * 3], 3);
        return out;
    }
};

// Colours as one packet of all 256 entries: 8-bit levels (kind 4) or
// 6-bit levels (kind 11, the levels given >> 2).
inline std::vector<uint8_t> colour_chunk(const std::vector<uint8_t> &rgb, int kind) {
    std::vector<uint8_t> d = cat({le16(1), {0, 0}});
    for (uint8_t v : rgb) d.push_back(kind == FLI_COLOR ? uint8_t(v >> 2) : v);
    return chunk_of(kind, d);
}

// A chunk padded to an even size, as writers make them.
inline std::vector<uint8_t> padded_chunk(int kind, std::vector<uint8_t> data) {
    if (data.size() % 2) data.push_back(0);
    return chunk_of(kind, data);
}

// Byte-run lines of any width: runs of two or more, literals between.
inline std::vector<uint8_t> brun_chunk(const Canvas &c) {
    std::vector<uint8_t> d;
    for (int y = 0; y < c.h; y++) {
        const uint8_t *row = &c.p[size_t(y) * size_t(c.w)];
        size_t count_at = d.size();
        d.push_back(0);
        int packets = 0;
        for (int x = 0; x < c.w; packets++) {
            int r = 1;
            while (x + r < c.w && r < 127 && row[x + r] == row[x]) r++;
            if (r >= 2) {
                d.push_back(uint8_t(r));
                d.push_back(row[x]);
                x += r;
                continue;
            }
            int n = 1;
            while (x + n < c.w && n < 127 && !(x + n + 1 < c.w && row[x + n] == row[x + n + 1])) n++;
            d.push_back(uint8_t(-n));
            d.insert(d.end(), row + x, row + x + n);
            x += n;
        }
        d[count_at] = uint8_t(packets);
    }
    return padded_chunk(FLI_BRUN, d);
}

inline std::vector<uint8_t> copy_chunk(const Canvas &c) { return padded_chunk(FLI_COPY, c.p); }

// The word-oriented line change from was to now: line skips, the last
// pixel of odd widths, literal words and runs of a repeated word.
inline std::vector<uint8_t> ss2_chunk(const Canvas &was, const Canvas &now) {
    const int w = now.w, ww = w & ~1;
    std::vector<uint8_t> d = le16(0);
    int lines = 0, skip = 0;
    for (int y = 0; y < now.h; y++) {
        const uint8_t *a = &now.p[size_t(y) * size_t(w)], *b = &was.p[size_t(y) * size_t(w)];
        bool last = (w & 1) && a[w - 1] != b[w - 1];
        if (!last && std::memcmp(a, b, size_t(ww)) == 0) {
            skip++;
            continue;
        }
        if (skip) d.insert(d.end(), {uint8_t(-skip), uint8_t((-skip) >> 8)});
        skip = 0;
        if (last) d.insert(d.end(), {a[w - 1], 0x80});
        std::vector<uint8_t> packets;
        int count = 0, x = 0;
        auto same_word = [&](int i, int j) { return a[i] == a[j] && a[i + 1] == a[j + 1]; };
        for (int i = 0; i < ww;) {
            if (a[i] == b[i] && a[i + 1] == b[i + 1]) {
                i += 2;
                continue;
            }
            while (i - x > 255) packets.insert(packets.end(), {254, 0}), x += 254, count++;
            packets.push_back(uint8_t(i - x));
            int r = 1;
            while (i + 2 * r < ww && r < 127 && same_word(i, i + 2 * r)) r++;
            if (r >= 2) {
                packets.insert(packets.end(), {uint8_t(-r), a[i], a[i + 1]});
                i += 2 * r;
            } else {
                int n = 1;
                while (i + 2 * n < ww && n < 127 && !(a[i + 2 * n] == b[i + 2 * n] && a[i + 2 * n + 1] == b[i + 2 * n + 1])) n++;
                packets.push_back(uint8_t(n));
                packets.insert(packets.end(), a + i, a + i + 2 * n);
                i += 2 * n;
            }
            x = i;
            count++;
        }
        d.insert(d.end(), {uint8_t(count), uint8_t(count >> 8)});
        d.insert(d.end(), packets.begin(), packets.end());
        lines++;
    }
    put_le16(d.data(), uint32_t(lines));
    return padded_chunk(FLC_SS2, d);
}

}  // namespace flitest
