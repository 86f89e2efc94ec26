/*
 * Turns RGBA pixels into indices of one shared palette, in steps that build on each other.
 * add_rgba tallies pixels in a table with one counter for each 18-bit colour key, cut_palette
 * makes palette entries from the counters that are not zero, and a PaletteMapper built on those
 * entries looks up each pixel. Pixels to be covered by the palette must be counted before it is
 * cut. The mapper works on its own copy of the palette, so a changed palette needs a new mapper.
 */
#include "formats/reduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fli/fli.h"

void ColourCounts::add_rgba(const uint8_t *rgba, size_t pixels) {
    for (size_t k = 0; k < pixels; k++, rgba += 4) {
        // Only alpha 0 is transparent and goes to key 0, black; a partly transparent pixel counts
        // at its full colour, as map() treats it too.
        if (!rgba[3]) {
            counts_[0]++;
            continue;
        }
        counts_[colour_key(fli_level6(rgba[0]), fli_level6(rgba[1]), fli_level6(rgba[2]))]++;
    }
}

namespace {

struct Entry {
    uint8_t c[3];
    uint64_t n;
};

struct Box {
    size_t first, last;   // entries first..last-1
    uint64_t weight;
    int lo[3], hi[3];
};

// Recomputes weight and bounds from the entries first..last-1. The bounds start inverted (63 and
// 0) so that the first entry sets both.
void measure(Box &b, const std::vector<Entry> &e) {
    b.weight = 0;
    for (int i = 0; i < 3; i++) {
        b.lo[i] = 63;
        b.hi[i] = 0;
    }
    for (size_t k = b.first; k < b.last; k++) {
        b.weight += e[k].n;
        for (int i = 0; i < 3; i++) {
            b.lo[i] = std::min<int>(b.lo[i], e[k].c[i]);
            b.hi[i] = std::max<int>(b.hi[i], e[k].c[i]);
        }
    }
}

int widest(const Box &b) {
    int best = 0;
    for (int i = 1; i < 3; i++)
        if (b.hi[i] - b.lo[i] > b.hi[best] - b.lo[best]) best = i;
    return best;
}

}  // namespace

int cut_palette(const ColourCounts &counts, int max_colours, bool black_first, uint8_t *palette6) {
    std::vector<Entry> e;
    const std::vector<uint64_t> &c = counts.counts();
    for (uint32_t key = 0; key < c.size(); key++)
        if (c[key]) e.push_back({{uint8_t(key >> 12), uint8_t(key >> 6 & 63), uint8_t(key & 63)}, c[key]});
    int n = 0;
    if (black_first) {
        std::memset(palette6, 0, 3);
        n = 1;
        max_colours--;
        // Black already has entry 0. Left in the list it would take a second entry or darken the
        // mean of its box.
        e.erase(std::remove_if(e.begin(), e.end(), [](const Entry &x) { return !x.c[0] && !x.c[1] && !x.c[2]; }), e.end());
    }
    // The entries come out in ascending key order. Empty counts end here too, with no entry, or
    // with black alone.
    if (e.size() <= size_t(max_colours)) {
        for (const Entry &x : e) std::memcpy(&palette6[3 * n++], x.c, 3);
        return n;
    }
    std::vector<Box> boxes;
    Box all{0, e.size(), 0, {}, {}};
    measure(all, e);
    boxes.push_back(all);
    while (boxes.size() < size_t(max_colours)) {
        // The box to split: the most weight times its widest range.
        size_t pick = boxes.size();
        double best = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            const Box &b = boxes[i];
            // A single colour cannot be split. Two or more differ in some channel, so their widest
            // range is at least 1.
            if (b.last - b.first < 2) continue;
            const int axis = widest(b);
            const double score = double(b.weight) * (b.hi[axis] - b.lo[axis]);
            if (pick == boxes.size() || score > best) {
                pick = i;
                best = score;
            }
        }
        if (pick == boxes.size()) break;
        Box b = boxes[pick];
        const int axis = widest(b);
        // Sorting reorders only this box's own stretch of the entries, so the index ranges of the
        // other boxes stay valid.
        std::sort(e.begin() + long(b.first), e.begin() + long(b.last),
                  [axis](const Entry &x, const Entry &y) { return x.c[axis] < y.c[axis]; });
        // The weighted median, keeping at least one entry on each side.
        uint64_t half = b.weight / 2, run = 0;
        // Counts 5, 1, 1 give half = 3, reached by the first entry: the cut is 1 | 2. Counts 1, 1,
        // 8 give half = 5, not reached before the last entry, which the loop leaves out: the cut
        // is 2 | 1.
        size_t cut = b.first + 1;
        for (size_t k = b.first; k < b.last - 1; k++) {
            run += e[k].n;
            cut = k + 1;
            if (run >= half) break;
        }
        Box lo{b.first, cut, 0, {}, {}}, hi{cut, b.last, 0, {}, {}};
        measure(lo, e);
        measure(hi, e);
        boxes[pick] = lo;
        boxes.push_back(hi);
    }
    for (const Box &b : boxes) {
        double sum[3] = {0, 0, 0};
        for (size_t k = b.first; k < b.last; k++)
            for (int i = 0; i < 3; i++) sum[i] += double(e[k].c[i]) * double(e[k].n);
        // Level 10 counted 3 times and level 20 once give 50 / 4 = 12.5, stored as 13.
        for (int i = 0; i < 3; i++) palette6[3 * n + i] = uint8_t(std::lround(sum[i] / double(b.weight)));
        n++;
    }
    return n;
}

PaletteMapper::PaletteMapper(const uint8_t *palette6, int entries)
    : pal_(palette6, palette6 + 3 * entries), entries_(entries), cache_(size_t(1) << 18, -1) {}

uint8_t PaletteMapper::nearest(uint32_t key) {
    // -1 marks a key not looked up yet. The full search runs once a key, and the result holds
    // because pal_ does not change afterwards.
    int16_t &hit = cache_[key];
    if (hit >= 0) return uint8_t(hit);
    const int r = int(key >> 12), g = int(key >> 6 & 63), b = int(key & 63);
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < entries_; i++) {
        const int dr = r - pal_[size_t(3 * i)], dg = g - pal_[size_t(3 * i + 1)], db = b - pal_[size_t(3 * i + 2)];
        // Weighted as the eye weighs the channels, roughly.
        const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // Strictly less, so of equally near entries the lowest index wins.
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    hit = int16_t(best);
    return uint8_t(best);
}

void PaletteMapper::map(const uint8_t *rgba, int w, int h, bool dither, uint8_t *out) {
    if (!dither) {
        for (size_t k = 0; k < size_t(w) * size_t(h); k++, rgba += 4)
            out[k] = rgba[3] ? nearest(colour_key(fli_level6(rgba[0]), fli_level6(rgba[1]), fli_level6(rgba[2]))) : nearest(0);
        return;
    }
    // The error carried to this row and the next, in 6-bit levels (times
    // 16, the diffusion's weights).
    std::vector<int> cur(size_t(w + 2) * 3, 0), next(size_t(w + 2) * 3, 0);
    // Pixel x keeps its error at cell x + 1. The spare cell at each end takes what falls outside
    // the picture, so the edges need no tests.
    for (int y = 0; y < h; y++) {
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; x++) {
            const uint8_t *px = rgba + (size_t(y) * size_t(w) + size_t(x)) * 4;
            int want[3], level[3];
            for (int i = 0; i < 3; i++) {
                // 8-bit levels as 6-bit ones times 16.
                const int v = px[3] ? (px[i] * 63 * 16 + 127) / 255 : 0;
                want[i] = v + cur[size_t(x + 1) * 3 + size_t(i)];
                level[i] = std::clamp((want[i] + 8) / 16, 0, 63);
            }
            const uint8_t idx = nearest(colour_key(unsigned(level[0]), unsigned(level[1]), unsigned(level[2])));
            out[size_t(y) * size_t(w) + size_t(x)] = idx;
            for (int i = 0; i < 3; i++) {
                // Clamped first, so that error no level could show is not passed on. A grey of 128
                // is v = 506, level 32; if the palette has that level, err = 506 - 512 = -6, and
                // the shares are -2, -1, -1 and 0, the division dropping the rest.
                const int err = std::clamp(want[i], 0, 63 * 16) - pal_[size_t(3 * idx + i)] * 16;
                cur[size_t(x + 2) * 3 + size_t(i)] += err * 7 / 16;
                next[size_t(x) * 3 + size_t(i)] += err * 3 / 16;
                next[size_t(x + 1) * 3 + size_t(i)] += err * 5 / 16;
                next[size_t(x + 2) * 3 + size_t(i)] += err / 16;
            }
        }
        std::swap(cur, next);
    }
}
