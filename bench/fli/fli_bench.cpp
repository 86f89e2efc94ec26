// Frames per second of the FLI encoder and decoder on a long generated
// animation with realistic changes: sprites moving over a still background,
// a scrolling strip, and colour cycling. Each result also carries its time
// as a multiple of a plain copy of one picture and map (x_copy), measured in
// the same run, so figures from different machines compare.
//
// Then one table of frames where every pixel changes (fresh noise, a camera
// pan over a textured picture), each encoded and decoded against its anchor:
// one memcpy of 64,000 bytes from the same sources into the same kind of
// destination, timed in the same run and in the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "fli/fli.h"

#include "../bench_main.h"

namespace {

constexpr int FRAMES = 240;

void draw(int t, Vscreen *s) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t c = uint8_t(16 + ((x / 20 + y / 20) & 1) * 4 + (x * y) % 3);
            if (y >= 160 && y < 184) c = uint8_t(96 + ((x + t * 4) / 3 + y) % 32);   // scrolling strip
            s->p[y * 320 + x] = c;
        }
    for (int k = 0; k < 6; k++) {   // sprites: shaded discs on their own paths
        int cx = 20 + int(140 + 120 * std::sin(0.05 * t + k)), cy = 20 + int(60 + 50 * std::cos(0.07 * t + 2 * k));
        for (int y = -16; y < 16; y++)
            for (int x = -16; x < 16; x++) {
                int d = x * x + y * y;
                int px = cx + x - 20, py = cy + y;
                if (d < 256 && px >= 0 && px < 320 && py >= 0 && py < 200)
                    s->p[py * 320 + px] = uint8_t(160 + k * 16 + d / 17);
            }
    }
    for (int i = 0; i < 256; i++) {
        s->cmap[i * 3] = uint8_t(i & 63);
        s->cmap[i * 3 + 1] = uint8_t((i >> 2) & 63);
        s->cmap[i * 3 + 2] = uint8_t(63 - (i >> 2));
    }
    for (int i = 96; i < 128; i++) s->cmap[i * 3 + 1] = uint8_t((i * 2 + t) & 63);   // cycling
}

struct Animation {
    std::vector<Vscreen *> pictures;
    std::vector<std::vector<uint8_t>> frames;   // encoded, frame 0 full
    size_t bytes = 0;
    Animation() {
        std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
        for (int t = 0; t < FRAMES; t++) {
            pictures.push_back(aa_alloc_mem_screen());
            draw(t, pictures.back());
            int32_t n = fli_encode_frame(pictures[t], t ? pictures[t - 1] : nullptr, t == 0, out.data());
            frames.emplace_back(out.begin(), out.begin() + n);
            bytes += size_t(n);
        }
    }
    ~Animation() {
        for (Vscreen *s : pictures) aa_free_mem_screen(s);
    }
};

const Animation &animation() {
    static Animation a;
    return a;
}

// Nanoseconds for copying one picture and its map: the yardstick.
double copy_ns() {
    static double ns = [] {
        const Animation &a = animation();
        Vscreen *to = aa_alloc_mem_screen();
        auto start = std::chrono::steady_clock::now();
        const int n = 4000;
        for (int i = 0; i < n; i++) {
            aa_copy_screen(a.pictures[size_t(i) % FRAMES], to);
            benchmark::DoNotOptimize(to->p[i % 64000]);
        }
        double total = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        aa_free_mem_screen(to);
        return total / n;
    }();
    return ns;
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State &state, int64_t frames, Clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    state.SetItemsProcessed(frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["x_copy"] = frames ? ns / double(frames) / copy_ns() : 0;
}

void BM_EncodeDelta(benchmark::State &state) {
    const Animation &a = animation();
    std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
    int64_t n = 0;
    copy_ns();
    auto start = Clock::now();
    for (auto _ : state) {
        size_t t = 1 + size_t(n % (FRAMES - 1));
        benchmark::DoNotOptimize(fli_encode_frame(a.pictures[t], a.pictures[t - 1], false, out.data()));
        n++;
    }
    report(state, n, start);
    state.counters["bytes_per_frame"] = double(a.bytes) / FRAMES;
}

void BM_EncodeFull(benchmark::State &state) {
    const Animation &a = animation();
    std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
    int64_t n = 0;
    copy_ns();
    auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fli_encode_frame(a.pictures[size_t(n % FRAMES)], nullptr, true, out.data()));
        n++;
    }
    report(state, n, start);
}

void BM_Decode(benchmark::State &state) {
    const Animation &a = animation();
    Vscreen *screen = aa_alloc_mem_screen();
    int64_t n = 0;
    copy_ns();
    auto start = Clock::now();
    for (auto _ : state) {
        const std::vector<uint8_t> &f = a.frames[size_t(n % FRAMES)];
        Fli_frame head;
        fli_frame_from_bytes(f.data(), &head);
        if (fli_uncomp(screen, &head, f.data() + FLI_FRAME_HEAD_SIZE) < 0) state.SkipWithError("decode failed");
        n++;
    }
    aa_free_mem_screen(screen);
    report(state, n, start);
}

BENCHMARK(BM_EncodeDelta);
BENCHMARK(BM_EncodeFull);
BENCHMARK(BM_Decode);

// ---- frames where everything changes ---------------------------------------------

constexpr int SET = 16;   // pictures of each case, cycled: 2 MB, as in the anchor
int rounds = 30;          // of time_ns; 1 in a smoke run
bool table_failed = false;   // a frame of the table did not decode

struct Pictures {
    std::vector<Vscreen *> s;
    Pictures() {
        for (int i = 0; i <= SET; i++) s.push_back(aa_alloc_mem_screen());
    }
    ~Pictures() {
        for (Vscreen *v : s) aa_free_mem_screen(v);
    }
};

void ramp_colours(Vscreen *s) {
    for (int i = 0; i < 768; i++) s->cmap[i] = uint8_t((i * 7 / 3) & 63);
}

// Fresh noise in every picture.
void noise(Pictures &p) {
    std::mt19937 rng(5);
    for (Vscreen *s : p.s) {
        for (int i = 0; i < 64000; i++) s->p[i] = uint8_t(rng());
        ramp_colours(s);
    }
}

// A camera moving 3 pixels right and 1 down a frame over a shaded, textured
// picture (the light and grain of a photograph): every pixel changes, a few
// stay equal to their neighbour.
void pan(Pictures &p) {
    auto scene = [](int x, int y) {
        double shade = 90 + 50 * std::sin(x * 0.021) * std::cos(y * 0.033) + 30 * std::sin((x + 2 * y) * 0.011);
        uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return uint8_t(int(shade) + int(h % 23));
    };
    for (int i = 0; i <= SET; i++) {
        Vscreen *s = p.s[size_t(i)];
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) s->p[y * 320 + x] = scene(x + 3 * i, y + i);
        ramp_colours(s);
    }
}

// A still drawing of flat shapes, as painted in the editor: a sky, hills,
// a house, a sun.
void drawing(Vscreen *s) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t c = y < 120 ? 9 : 2;                                              // sky, grass
            if (y >= 100 && y < 140 && (x - 160) * (x - 160) / 40 + (y - 140) * (y - 140) < 1600) c = 10;   // hill
            if (x >= 40 && x < 110 && y >= 90 && y < 150) c = 4;                      // house
            if (x >= 60 && x < 80 && y >= 120 && y < 150) c = 6;                      // door
            if ((x - 270) * (x - 270) + (y - 35) * (y - 35) < 400) c = 14;            // sun
            s->p[y * 320 + x] = c;
        }
    ramp_colours(s);
}

// A shaded disc of 32 pixels moving 5 right and 2 down a frame over a still
// picture (the drawing, or the textured background of the animation above).
void sprite(Pictures &p, bool detailed) {
    for (int i = 0; i <= SET; i++) {
        Vscreen *s = p.s[size_t(i)];
        if (detailed) {
            for (int y = 0; y < 200; y++)
                for (int x = 0; x < 320; x++) s->p[y * 320 + x] = uint8_t(16 + ((x / 20 + y / 20) & 1) * 4 + (x * y) % 3);
            ramp_colours(s);
        } else {
            drawing(s);
        }
        int cx = 40 + 5 * i, cy = 60 + 2 * i;
        for (int y = -16; y < 16; y++)
            for (int x = -16; x < 16; x++)
                if (x * x + y * y < 256) s->p[(cy + y) * 320 + cx + x] = uint8_t(160 + (x * x + y * y) / 17);
    }
}

// The drawing with a brush stroke added in every picture: a few short
// strokes of a 3-pixel brush, each picture one more.
void strokes(Pictures &p) {
    for (int i = 0; i <= SET; i++) {
        Vscreen *s = p.s[size_t(i)];
        drawing(s);
        for (int k = 0; k <= i; k++)
            for (int t = 0; t < 24; t++) {
                int x = 20 + 17 * k + t, y = 30 + (k * 37) % 140 + t / 3;
                for (int dy = 0; dy < 3; dy++)
                    for (int dx = 0; dx < 3; dx++) s->p[(y + dy) * 320 + x + dx] = 15;
            }
    }
}

// Nanoseconds of one call of f(i) and of anchor(i) for i cycling over the
// set: the least of several rounds each, the two taking turns, after a
// warm-up, so that other load on the machine weighs on both alike and
// shows as little as it can.
std::pair<double, double> time_ns(const std::function<void(int)> &f, const std::function<void(int)> &anchor) {
    for (int i = 0; i < SET; i++) f(i), anchor(i);
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < rounds; round++)
        for (int which = 0; which < 2; which++) {
            const std::function<void(int)> &g = which ? anchor : f;
            const int n = 4 * SET;
            auto start = Clock::now();
            for (int i = 0; i < n; i++) g(i % SET);
            best[which] = std::min(best[which], std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n);
        }
    return {best[0], best[1]};
}

const char *kind_name(int kind) {
    switch (kind) {
    case FLI_LC: return "delta";
    case FLI_BRUN: return "byte-run";
    case FLI_COPY: return "copy";
    case FLI_BLACK: return "black";
    default: return "?";
    }
}

// The pixel chunk's kind of an encoded frame.
int pixel_kind(const uint8_t *frame) {
    size_t at = FLI_FRAME_HEAD_SIZE;
    for (int i = 0; i < get_le16(frame + 6); i++) {
        int kind = get_le16(frame + at + 4);
        if (kind != FLI_COLOR) return kind;
        at += get_le32(frame + at);
    }
    return 0;
}

// A frame of noise as other writers put it: byte-run lines of literal
// packets of 128 (kind 15), or line-compressed lines of literal packets of
// 127 and one of 66 (kind 12).
std::vector<uint8_t> noise_frame(const Vscreen *s, int kind) {
    std::vector<uint8_t> f(FLI_FRAME_HEAD_SIZE + 6, 0);
    if (kind == FLI_LC) f.insert(f.end(), {0, 0, 200, 0});
    for (int y = 0; y < 200; y++) {
        const uint8_t *row = s->p + y * 320;
        f.push_back(3);
        for (int x = 0; x < 320;) {
            int n = std::min(320 - x, kind == FLI_LC ? 127 : 128);
            if (kind == FLI_LC) f.push_back(0);
            f.push_back(uint8_t(kind == FLI_LC ? n : -n));
            f.insert(f.end(), row + x, row + x + n);
            x += n;
        }
    }
    if (f.size() & 1) f.push_back(0);
    put_le32(f.data() + FLI_FRAME_HEAD_SIZE, uint32_t(f.size() - FLI_FRAME_HEAD_SIZE));
    put_le16(f.data() + FLI_FRAME_HEAD_SIZE + 4, uint32_t(kind));
    Fli_frame head = {};
    head.size = int32_t(f.size());
    head.type = FLIF_MAGIC;
    head.chunks = 1;
    fli_frame_to_bytes(&head, f.data());
    return f;
}

struct Row {
    const char *what;
    const char *kind;
    double bytes, ns, anchor_ns, goal;
};

void print_row(const Row &r) {
    double x = r.ns / r.anchor_ns;
    std::printf("%-40s %-9s %9.0f %10.2f %10.2f %8.2f %6.1f  %s\n", r.what, r.kind, r.bytes, r.ns / 1e3, r.anchor_ns / 1e3,
                x, r.goal, x <= r.goal ? "met" : "NOT MET");
}

// Encoding picture i over picture i - 1 (or as a first frame), against one
// memcpy of picture i into the output.
Row encode_row(const char *what, Pictures &p, bool full, double goal = 10) {
    std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
    int kind = 0;
    double bytes = 0;
    for (int i = 0; i < SET; i++) {
        int32_t n = fli_encode_frame(p.s[size_t(i) + 1], full ? nullptr : p.s[size_t(i)], full, out.data());
        kind = pixel_kind(out.data());
        bytes += double(n) / SET;
    }
    auto [ns, anchor] = time_ns(
        [&](int i) {
            benchmark::DoNotOptimize(fli_encode_frame(p.s[size_t(i) + 1], full ? nullptr : p.s[size_t(i)], full, out.data()));
            benchmark::ClobberMemory();
        },
        [&](int i) {
            std::memcpy(out.data(), p.s[size_t(i) + 1]->p, 64000);
            benchmark::ClobberMemory();
        });
    return {what, kind_name(kind), bytes, ns, anchor, goal};
}

// Decoding each frame of the set into a picture, against one memcpy of
// 64,000 of the frame's bytes into the same picture.
Row decode_row(const char *what, const std::vector<std::vector<uint8_t>> &frames, double goal = 1.5) {
    Vscreen *screen = aa_alloc_mem_screen();
    double bytes = 0;
    for (const auto &f : frames) bytes += double(f.size()) / double(frames.size());
    bool ok = true;
    auto [ns, anchor] = time_ns(
        [&](int i) {
            const std::vector<uint8_t> &f = frames[size_t(i)];
            Fli_frame head;
            fli_frame_from_bytes(f.data(), &head);
            ok &= fli_uncomp(screen, &head, f.data() + FLI_FRAME_HEAD_SIZE) == AA_SUCCESS;
            benchmark::ClobberMemory();
        },
        [&](int i) {
            std::memcpy(screen->p, frames[size_t(i)].data() + FLI_FRAME_HEAD_SIZE, 64000);
            benchmark::ClobberMemory();
        });
    aa_free_mem_screen(screen);
    if (!ok) {
        std::printf("%s: decoding failed\n", what);
        table_failed = true;
    }
    return {what, kind_name(pixel_kind(frames[0].data())), bytes, ns, anchor, goal};
}

std::vector<std::vector<uint8_t>> encoded(Pictures &p) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
    for (int i = 0; i < SET; i++) {
        int32_t n = fli_encode_frame(p.s[size_t(i) + 1], p.s[size_t(i)], false, out.data());
        frames.emplace_back(out.begin(), out.begin() + n);
    }
    return frames;
}

void full_change_table() {
    Pictures noisy, panned;
    noise(noisy);
    pan(panned);
    std::vector<std::vector<uint8_t>> brun, lc;
    for (int i = 1; i <= SET; i++) {
        brun.push_back(noise_frame(noisy.s[size_t(i)], FLI_BRUN));
        lc.push_back(noise_frame(noisy.s[size_t(i)], FLI_LC));
    }
    std::printf("\nFrames where every pixel changes, against one memcpy of 64,000 bytes from the same sources\n");
    std::printf("%-40s %-9s %9s %10s %10s %8s %6s\n", "", "chunk", "bytes", "us", "memcpy us", "x memcpy", "goal");
    const Row rows[] = {
        encode_row("encode noise over noise", noisy, false),
        encode_row("encode noise, first frame", noisy, true),
        encode_row("encode a camera pan", panned, false),
        decode_row("decode noise as we write it", encoded(noisy)),
        decode_row("decode noise in byte-run packets", brun, 1.3),
        decode_row("decode noise in line-compressed packets", lc),
        decode_row("decode a camera pan as we write it", encoded(panned)),
    };
    for (const Row &r : rows) print_row(r);

    Pictures over_drawing, over_texture, stroked;
    sprite(over_drawing, false);
    sprite(over_texture, true);
    strokes(stroked);
    std::printf("\nOrdinary frames: little changes, against the same memcpy\n");
    const Row ordinary[] = {
        encode_row("encode a sprite over a drawing", over_drawing, false, 30),
        encode_row("encode a sprite over a texture", over_texture, false, 30),
        encode_row("encode a brush stroke on a drawing", stroked, false, 30),
    };
    for (const Row &r : ordinary) print_row(r);
}

}  // namespace

int main(int argc, char **argv) {
    bool smoke = false;
    const int status = run_benchmarks(argc, argv, &smoke);
    if (status == 2) return status;
    if (smoke) rounds = 1;
    full_change_table();
    return status != 0 || table_failed ? 1 : 0;
}
