// Colour reduction to one palette for a whole animation: the colours of
// every frame are counted at the 6-bit levels of the FLI palette, a palette
// of at most 256 is cut from the counts (median cut: the box of colours
// with the most weight in its widest channel is split at its weighted
// median until there are enough boxes; each box's colour is its weighted
// mean), and each frame is then mapped onto it, nearest colour or with
// error diffusion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The key of a colour of 6-bit levels: red << 12 | green << 6 | blue.
constexpr uint32_t colour_key(unsigned r6, unsigned g6, unsigned b6) { return r6 << 12 | g6 << 6 | b6; }

class ColourCounts {
public:
    ColourCounts() : counts_(size_t(1) << 18, 0) {}
    // RGBA pixels (transparent ones count as black), at 8-bit levels.
    void add_rgba(const uint8_t *rgba, size_t pixels);
    void add_key(uint32_t key, uint64_t n = 1) { counts_[key] += n; }
    const std::vector<uint64_t> &counts() const { return counts_; }

private:
    std::vector<uint64_t> counts_;
};

// A palette of at most max_colours from the counts, at 6-bit levels (three
// bytes an entry), into palette6; returns how many entries it has. Where
// the counts hold no more colours than that, they are the palette exactly.
// With black_first, entry 0 is black (the border of a fitted picture).
int cut_palette(const ColourCounts &counts, int max_colours, bool black_first, uint8_t *palette6);

// Maps RGBA pixels (w x h, transparent as black) onto a palette of 6-bit
// levels: each to the nearest entry, or with dither by Floyd-Steinberg
// error diffusion.
class PaletteMapper {
public:
    PaletteMapper(const uint8_t *palette6, int entries);
    void map(const uint8_t *rgba, int w, int h, bool dither, uint8_t *out);
    uint8_t nearest(uint32_t key);

private:
    std::vector<uint8_t> pal_;
    int entries_;
    std::vector<int16_t> cache_;
};
