// Frames per second of the FLI encoder and decoder on a long generated
// animation with realistic changes: sprites moving over a still background,
// a scrolling strip, and colour cycling. Each result also carries its time
// as a multiple of a plain copy of one picture and map (x_copy), measured in
// the same run, so figures from different machines compare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "fli/fli.h"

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
        if (fli_uncomp(screen, &head, f.data() + FLI_FRAME_HEAD_SIZE, 0) < 0) state.SkipWithError("decode failed");
        n++;
    }
    aa_free_mem_screen(screen);
    report(state, n, start);
}

BENCHMARK(BM_EncodeDelta);
BENCHMARK(BM_EncodeFull);
BENCHMARK(BM_Decode);

}  // namespace

BENCHMARK_MAIN();
