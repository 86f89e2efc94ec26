// Writes the editor's two resource files into the folder given:
//   imgs1.fil  the palette grid: two words (319, 79), then 320 x 80 raw
//              pixels; the 8 x 8 inside of cell c is colour c, the 10 x 10
//              outlines colour 253
//   imgs2.fil  the start-up picture, a 320 x 200 PCX drawn here in the
//              start-up palette's colours
// Each file is written beside its final name and renamed over it when complete.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "image/pcx.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"

namespace {

constexpr int GRID_W = 320, GRID_H = 80;
constexpr int CELL = 10;
constexpr uint8_t GRID_LINE = 253;

using Picture = std::vector<uint8_t>;   // 320 x 200 palette indices

// ---- the palette grid -------------------------------------------------------------

Picture make_grid() {
    Picture grid(GRID_W * GRID_H);
    for (int c = 0; c < 256; c++) {
        const int x0 = CELL * (c % 32), y0 = CELL * (c / 32);
        for (int y = 0; y < CELL; y++)
            for (int x = 0; x < CELL; x++) {
                const bool ring = x == 0 || y == 0 || x == CELL - 1 || y == CELL - 1;
                grid[(y0 + y) * GRID_W + x0 + x] = ring ? GRID_LINE : uint8_t(c);
            }
    }
    return grid;
}

// ---- colours of the start-up palette ------------------------------------------------

struct Rgb {
    double r, g, b;   // 6-bit levels, 0..63
};

// The entry nearest to a colour (sum of absolute differences).
uint8_t nearest(Rgb want) {
    int best = 0;
    double best_d = 1e9;
    for (int i = 0; i < 256; i++) {
        const double d = std::fabs(aa_colors[i * 3] - want.r) + std::fabs(aa_colors[i * 3 + 1] - want.g) +
                         std::fabs(aa_colors[i * 3 + 2] - want.b);
        if (d < best_d) best_d = d, best = i;
    }
    return uint8_t(best);
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Ordered dithering over the palette's 12-level steps: each component is
// nudged by the 4 x 4 Bayer threshold before the nearest entry is taken, so
// gradients come out smooth.
uint8_t dithered(Rgb want, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double t = (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    const double step = 12.0;
    auto clamp = [](double v) { return v < 0 ? 0 : v > 63 ? 63 : v; };
    return nearest({clamp(want.r + t * step), clamp(want.g + t * step), clamp(want.b + t * step)});
}

// ---- the start-up picture -------------------------------------------------------------

void plot(Picture &p, int x, int y, uint8_t c) {
    if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) p[y * SCREEN_W + x] = c;
}

void box(Picture &p, int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) plot(p, x, y, c);
}

void disc(Picture &p, int cx, int cy, int r, uint8_t c) {
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++)
            if (x * x + y * y <= r * r) plot(p, cx + x, cy + y, c);
}

// Text in the large font, each font pixel a scale x scale block.
void big_text(Picture &p, int x, int y, const char *text, int scale, uint8_t c) {
    for (; *text; text++, x += 8 * scale) {
        const int code = static_cast<unsigned char>(*text);
        if (code < 33 || code > 128) continue;
        const uint8_t *glyph = large_font_glyphs + (code - 33) * 8;
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if (glyph[row] & (0x80 >> col)) box(p, x + col * scale, y + row * scale, x + col * scale + scale - 1, y + row * scale + scale - 1, c);
    }
}

int text_width(const char *text, int scale) { return int(std::strlen(text)) * 8 * scale; }

Picture make_title_scene() {
    Picture p(SCREEN_BYTES);
    const int horizon = 138;
    const Rgb night = {2, 2, 14}, dusk = {30, 8, 34}, glow = {62, 30, 14};
    // Sky: night at the top, through dusk to a glow at the horizon.
    for (int y = 0; y < horizon; y++) {
        const double t = double(y) / horizon;
        const Rgb c = t < 0.6 ? mix(night, dusk, t / 0.6) : mix(dusk, glow, (t - 0.6) / 0.4);
        for (int x = 0; x < SCREEN_W; x++) p[y * SCREEN_W + x] = dithered(c, x, y);
    }
    // Stars, fewer towards the horizon.
    uint32_t seed = 0x2545F491u;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const uint8_t star = nearest({63, 63, 63}), dim_star = nearest({36, 36, 44});
    for (int i = 0; i < 140; i++) {
        const int x = int(next() >> 8) % SCREEN_W, y = int(next() >> 8) % 90;
        plot(p, x, y, (next() >> 20) % 3 ? dim_star : star);
    }
    // A setting sun with bands cut out of its lower half.
    const int sun_x = 252, sun_y = 118, sun_r = 34;
    for (int y = -sun_r; y <= sun_r; y++) {
        const int row = sun_y + y;
        if (y > 0 && ((y / 5) % 2) == 1 && y % 5 < 1 + y / 8) continue;
        const Rgb c = mix({63, 60, 20}, {63, 20, 30}, double(y + sun_r) / (2 * sun_r));
        for (int x = -sun_r; x <= sun_r; x++)
            if (x * x + y * y <= sun_r * sun_r && row < horizon) plot(p, sun_x + x, row, dithered(c, sun_x + x, row));
    }
    // Two ranges of mountains.
    const uint8_t far_hill = nearest({20, 6, 26}), near_hill = nearest({8, 2, 14});
    for (int x = 0; x < SCREEN_W; x++) {
        const double far_top = horizon - 22 - 10 * std::sin(x * 0.031) - 6 * std::sin(x * 0.083 + 1.3);
        const double near_top = horizon - 8 - 9 * std::sin(x * 0.047 + 2.1) - 4 * std::sin(x * 0.13);
        for (int y = int(far_top); y < horizon; y++) plot(p, x, y, far_hill);
        for (int y = int(near_top); y < horizon; y++) plot(p, x, y, near_hill);
    }
    // The ground: a dark plain with a glowing grid running to the horizon.
    const uint8_t ground = nearest({4, 0, 10}), grid_line = nearest({63, 15, 51}), grid_far = nearest({27, 3, 39});
    box(p, 0, horizon, SCREEN_W - 1, SCREEN_H - 1, ground);
    for (int k = 1; k < 14; k++) {
        const int y = horizon + int(std::pow(k / 13.0, 2.2) * (SCREEN_H - horizon));
        for (int x = 0; x < SCREEN_W; x++) plot(p, x, y, k < 4 ? grid_far : grid_line);
    }
    for (int k = -12; k <= 12; k++) {
        // Sampled finely enough that steep lines have no gaps.
        for (int i = 0; i <= 800; i++) {
            const double t = i / 800.0;
            plot(p, int(std::lround(160 + k * (6 + t * 60))), horizon + int(t * (SCREEN_H - 1 - horizon)),
                 t < 0.2 ? grid_far : grid_line);
        }
    }
    // A film strip across the foreground: five frames of a bouncing ball.
    const int strip_y0 = 158, strip_y1 = 194;
    const uint8_t film = nearest({6, 6, 6}), hole = nearest({44, 40, 36}), frame_bg = nearest({15, 27, 39}),
                  ball = nearest({63, 51, 3}), ball_shine = nearest({63, 63, 39}), shadow = nearest({3, 3, 15});
    box(p, 0, strip_y0, SCREEN_W - 1, strip_y1, film);
    for (int x = 4; x < SCREEN_W; x += 12) {
        box(p, x, strip_y0 + 2, x + 5, strip_y0 + 4, hole);
        box(p, x, strip_y1 - 4, x + 5, strip_y1 - 2, hole);
    }
    static const int heights[5] = {0, 7, 11, 7, 0};
    for (int f = 0; f < 5; f++) {
        const int fx0 = 8 + f * 62, fx1 = fx0 + 55, fy0 = strip_y0 + 8, fy1 = strip_y1 - 8;
        box(p, fx0, fy0, fx1, fy1, frame_bg);
        const int bx = fx0 + 10 + f * 9, by = fy1 - 5 - heights[f];
        box(p, bx - 4, fy1 - 1, bx + 4, fy1 - 1, shadow);
        disc(p, bx, by, 4, ball);
        plot(p, bx - 2, by - 2, ball_shine);
        plot(p, bx - 1, by - 2, ball_shine);
        plot(p, bx - 2, by - 1, ball_shine);
    }
    // The name, with a drop shadow, over the sky.
    const char *name = "CELORAMA";
    const int scale = 3, tx = (SCREEN_W - text_width(name, scale)) / 2, ty = 16;
    big_text(p, tx + 3, ty + 3, name, scale, nearest({10, 0, 18}));
    big_text(p, tx, ty, name, scale, nearest({63, 51, 15}));
    const char *tag = "PAINT AND ANIMATE";
    const int tag_x = (SCREEN_W - text_width(tag, 1)) / 2;
    big_text(p, tag_x + 1, ty + 30, tag, 1, nearest({10, 0, 18}));
    big_text(p, tag_x, ty + 29, tag, 1, nearest({51, 63, 63}));
    return p;
}

// ---- writing -------------------------------------------------------------------------------

bool finish(FILE *f, const std::string &tmp, const std::string &path, bool ok) {
    if (std::fclose(f) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    std::remove(tmp.c_str());
    std::fprintf(stderr, "make_resources: cannot write %s\n", path.c_str());
    return false;
}

bool write_grid(const std::string &path) {
    const std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return finish(nullptr, tmp, path, false);
    uint8_t words[BLOCK_HEAD];
    set_block_size(words, GRID_W, GRID_H);
    const Picture grid = make_grid();
    const bool ok = std::fwrite(words, 1, BLOCK_HEAD, f) == BLOCK_HEAD &&
                    std::fwrite(grid.data(), 1, grid.size(), f) == grid.size();
    return finish(f, tmp, path, ok);
}

bool write_title(const std::string &path) {
    const std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return finish(nullptr, tmp, path, false);
    const Picture scene = make_title_scene();
    return finish(f, tmp, path, writepcxpicture(f, scene.data(), aa_colors) == PcxResult::Done);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_resources DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = write_grid(dir + "/imgs1.fil") && write_title(dir + "/imgs2.fil");
    return ok ? 0 : 1;
}
