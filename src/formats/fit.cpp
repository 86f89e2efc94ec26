/*
 * Brings a picture to a screen's size by two routes that share place_picture for the scaled size
 * and position. scale_nearest looks up one source pixel per screen pixel through source_of;
 * scale_smooth takes weight lists from taps and applies them across the rows, then down. Both fill
 * the whole of dst. Source sizes must be above 0, since they end up as divisors.
 */
#include "formats/fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// FIT takes the smaller of the two side ratios and FILL the larger, compared by cross-multiplying
// in 64 bits. For 400 x 400 on 320 x 200, FIT goes by height and gives 200 x 200 at x 60; FILL
// goes by width and gives 320 x 320 at y -60. EXACT stays at the top left corner, not centred.
Placement place_picture(int sw, int sh, int dw, int dh, FitMode mode) {
    Placement p;
    if (mode == FitMode::EXACT) {
        p.w = sw;
        p.h = sh;
        return p;
    }
    // The scale that fits one side exactly; the other follows in proportion.
    const bool by_width = (mode == FitMode::FIT) == (int64_t(dw) * sh <= int64_t(dh) * sw);
    if (by_width) {
        p.w = dw;
        // Adding half the divisor rounds to nearest. The minimum of 1 keeps a very flat picture
        // visible: 1000 x 1 at 320 wide would round to height 0.
        p.h = int(std::max<int64_t>(1, (int64_t(sh) * dw * 2 + sw) / (int64_t(sw) * 2)));
    } else {
        p.h = dh;
        p.w = int(std::max<int64_t>(1, (int64_t(sw) * dh * 2 + sh) / (int64_t(sh) * 2)));
    }
    if (mode == FitMode::FIT) {
        p.w = std::min(p.w, dw);
        p.h = std::min(p.h, dh);
    }
    p.x = (dw - p.w) / 2;
    p.y = (dh - p.h) / 2;
    return p;
}

namespace {

// The source pixel under the middle of each scaled pixel.
int source_of(int d, int scaled, int size) {
    // The middle of pixel d, doubled to stay in integers: 8 pixels shrunk to 4 take sources 1, 3,
    // 5 and 7. At equal sizes the result is d itself.
    const int64_t s = (int64_t(d) * 2 + 1) * size / (int64_t(scaled) * 2);
    return int(std::clamp<int64_t>(s, 0, size - 1));
}

// For each screen pixel along one side, the source pixels it covers and
// their weights (summing to 1).
struct Tap {
    int first = 0;
    std::vector<float> w;
};
// Only the pixels from..to-1 of the scaled side (those on the screen).
std::vector<Tap> taps(int scaled, int size, int from, int to) {
    std::vector<Tap> out(size_t(std::max(to - from, 0)));
    const double f = double(size) / scaled;
    for (int d = from; d < to; d++) {
        Tap &t = out[size_t(d - from)];
        if (f <= 1.0) {
            // Growing: between the two nearest source pixels.
            double c = (d + 0.5) * f - 0.5;
            // 2 pixels grown to 4 have centres -0.25, 0.25, 0.75 and 1.25; the clamp makes the
            // outer two repeat the edge pixel.
            c = std::clamp(c, 0.0, double(size - 1));
            const int a = int(std::floor(c));
            const int b = std::min(a + 1, size - 1);
            const float frac = float(c - a);
            t.first = a;
            if (b == a)
                t.w = {1.0f};
            else
                t.w = {1.0f - frac, frac};
            continue;
        }
        // Each weight is the covered part of a source pixel divided by f. 5 pixels shrunk to 2
        // have f = 2.5 and weights 0.4, 0.4, 0.2, then 0.2, 0.4, 0.4. Limiting b to size keeps a
        // hi rounded just above the end from adding a pixel.
        const double lo = d * f, hi = (d + 1) * f;
        const int a = int(std::floor(lo)), b = std::min(int(std::ceil(hi)), size);
        t.first = a;
        for (int s = a; s < b; s++) {
            const double cover = std::min(hi, double(s + 1)) - std::max(lo, double(s));
            t.w.push_back(float(cover / f));
        }
    }
    return out;
}

}  // namespace

void scale_nearest(const uint8_t *src, int sw, int sh, uint8_t *dst, int dw, int dh, FitMode mode, int bpp,
                   const uint8_t *border) {
    const Placement p = place_picture(sw, sh, dw, dh, mode);
    std::vector<int> col(size_t(dw), -1);
    for (int x = 0; x < dw; x++)
        if (x >= p.x && x < p.x + p.w) col[size_t(x)] = source_of(x - p.x, p.w, sw);
    for (int y = 0; y < dh; y++) {
        uint8_t *to = dst + size_t(y) * size_t(dw) * size_t(bpp);
        const bool inside = y >= p.y && y < p.y + p.h;
        const uint8_t *row = inside ? src + size_t(source_of(y - p.y, p.h, sh)) * size_t(sw) * size_t(bpp) : nullptr;
        for (int x = 0; x < dw; x++, to += bpp) {
            const uint8_t *from = row && col[size_t(x)] >= 0 ? row + size_t(col[size_t(x)]) * size_t(bpp) : border;
            std::memcpy(to, from, size_t(bpp));
        }
    }
}

void scale_smooth(const uint8_t *src, int sw, int sh, uint8_t *dst, int dw, int dh, FitMode mode, const uint8_t *border) {
    const Placement p = place_picture(sw, sh, dw, dh, mode);
    // The part of the scaled picture on the screen.
    const int x0 = std::max(0, -p.x), x1 = std::min(p.w, dw - p.x);
    const int y0 = std::max(0, -p.y), y1 = std::min(p.h, dh - p.y);
    const int vw = std::max(x1 - x0, 0);
    const std::vector<Tap> across = taps(p.w, sw, x0, x1), down = taps(p.h, sh, y0, y1);
    // Across each source row first (only the rows some screen row uses),
    // then down.
    std::vector<float> rows(size_t(sh) * size_t(vw) * 3, 0.0f);
    std::vector<char> used(size_t(sh), 0);
    for (const Tap &t : down)
        for (size_t k = 0; k < t.w.size(); k++) used[size_t(t.first) + k] = 1;
    for (int sy = 0; sy < sh; sy++) {
        if (!used[size_t(sy)]) continue;
        const uint8_t *row = src + size_t(sy) * size_t(sw) * 4;
        float *out = &rows[size_t(sy) * size_t(vw) * 3];
        for (int x = x0; x < x1; x++) {
            const Tap &t = across[size_t(x - x0)];
            float c[3] = {0, 0, 0};
            for (size_t k = 0; k < t.w.size(); k++) {
                const uint8_t *px = row + size_t(t.first + int(k)) * 4;
                // The weight of a skipped pixel is not shared out among the others, so the result
                // darkens by that share. Any alpha above 0 counts in full.
                if (!px[3]) continue;
                for (int i = 0; i < 3; i++) c[i] += t.w[k] * px[i];
            }
            std::memcpy(&out[size_t(x - x0) * 3], c, sizeof c);
        }
    }
    for (int y = 0; y < dh; y++) {
        uint8_t *to = dst + size_t(y) * size_t(dw) * 4;
        const int py = y - p.y;
        for (int x = 0; x < dw; x++, to += 4) {
            const int px = x - p.x;
            if (py < 0 || py >= p.h || px < 0 || px >= p.w) {
                std::memcpy(to, border, 4);
                continue;
            }
            // The border test has left only py in y0..y1-1 and px in x0..x1-1, so both offsets
            // stay inside their tables.
            const Tap &t = down[size_t(py - y0)];
            float c[3] = {0, 0, 0};
            for (size_t k = 0; k < t.w.size(); k++) {
                const float *v = &rows[(size_t(t.first + int(k)) * size_t(vw) + size_t(px - x0)) * 3];
                for (int i = 0; i < 3; i++) c[i] += t.w[k] * v[i];
            }
            // Rounded only here, after both passes, so the error does not add up between them.
            for (int i = 0; i < 3; i++) to[i] = uint8_t(std::clamp(std::lround(c[i]), 0L, 255L));
            to[3] = 255;
        }
    }
}
