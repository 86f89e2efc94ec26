// The yardstick the editor's benchmarks are read against: one plain copy of
// the whole screen into display memory, measured once in the same run, and
// one frame time of 14 ms.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/platform.h"

constexpr double FRAME_NS = 14e6;

// Nanoseconds for one copy of the whole screen.
inline double copy_ns() {
    static double ns = [] {
        std::vector<uint8_t> from(SCREEN_BYTES, 7);
        const int n = 20000;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; i++) {
            from[size_t(i) % SCREEN_BYTES] = uint8_t(i);
            std::memcpy(vga_memory(), from.data(), SCREEN_BYTES);
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
    }();
    return ns;
}
