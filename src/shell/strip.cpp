// The view's zoom keys and the frame strip (Ctrl+T): thumbnails of the
// frames around the current one over the bottom of the window. Both live in
// the display layer's view; nothing here draws into display memory.
//
// A thumbnail is taken from what navigation already holds (the current
// frame, live from the screen, and the stored frame it was reached from) or
// from a look at the frames near it (PeekFrames), which decodes from the
// nearest frame the cache keeps or from the current one without moving
// navigation. Thumbnails are kept until the work file changes in front of
// the frame's end, so a step costs at most the frames the strip newly shows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/state.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "ui/mouse.h"

namespace {

constexpr int THUMB_W = SCREEN_W / 10, THUMB_H = SCREEN_H / 10;   // 32 x 20
constexpr int TILES = 9;                                          // shown at once
constexpr int TILE_STEP = THUMB_W + 3;
constexpr int STRIP_LEFT = (SCREEN_W - (TILES * TILE_STEP - 3)) / 2;
constexpr int THUMB_TOP = 2;                                      // within the strip
constexpr int LABEL_TOP = THUMB_TOP + THUMB_H + 2;
constexpr int KEPT_THUMBS = 64;                                   // kept beyond those shown

constexpr uint32_t BACKGROUND = 0xFF282828u, LABEL = 0xFFB0B0B0u, MARK = 0xFFFFD040u;

struct Thumb {
    int32_t end = 0;              // the frame holds while nothing in front of this changes
    uint32_t argb[THUMB_W * THUMB_H];
};

bool strip_on = false;
int strip_first = 1;              // the frame of the leftmost tile
int last_current = -1;            // the current frame at the last refresh
std::unordered_map<int, Thumb> thumbs;
Thumb scratch_thumb;              // the scratch frame as last seen
bool scratch_seen = false;
uint32_t strip[STRIP_ROWS * SCREEN_W];

// Each thumbnail pixel is the mean colour of the 10 x 10 it stands for, so
// that thin lines still show.
void shrink(const uint8_t *pixels, const uint8_t *levels, uint32_t *out) {
    // The three channels of a colour side by side in one word, 21 bits each,
    // so that a pixel costs one addition: 100 pixels of 255 fit in 15 bits.
    uint64_t shown[256];
    for (int i = 0; i < 256; i++)
        shown[i] = uint64_t(dac_expand(levels[3 * i] & 63)) | uint64_t(dac_expand(levels[3 * i + 1] & 63)) << 21 |
                   uint64_t(dac_expand(levels[3 * i + 2] & 63)) << 42;
    for (int y = 0; y < THUMB_H; y++) {
        uint64_t sum[THUMB_W] = {};
        for (int row = y * 10; row < y * 10 + 10; row++) {
            const uint8_t *line = pixels + row * SCREEN_W;
            for (int x = 0; x < THUMB_W; x++, line += 10)
                sum[x] += shown[line[0]] + shown[line[1]] + shown[line[2]] + shown[line[3]] + shown[line[4]] +
                          shown[line[5]] + shown[line[6]] + shown[line[7]] + shown[line[8]] + shown[line[9]];
        }
        for (int x = 0; x < THUMB_W; x++) {
            const uint64_t mask = (uint64_t(1) << 21) - 1;
            const uint32_t r = uint32_t(sum[x] & mask), g = uint32_t(sum[x] >> 21 & mask), b = uint32_t(sum[x] >> 42 & mask);
            out[y * THUMB_W + x] = 0xFF000000u | (r + 50) / 100 << 16 | (g + 50) / 100 << 8 | (b + 50) / 100;
        }
    }
}

// The screen's thumbnail, taken again only when the screen changed.
const uint32_t *live_thumb() {
    static uint8_t seen[SCREEN_BYTES], seen_dac[768];
    static uint32_t thumb[THUMB_W * THUMB_H];
    static bool made = false;
    if (!made || std::memcmp(seen, vga_memory(), SCREEN_BYTES) != 0 || std::memcmp(seen_dac, dac_table(), 768) != 0) {
        std::memcpy(seen, vga_memory(), SCREEN_BYTES);
        std::memcpy(seen_dac, dac_table(), 768);
        shrink(seen, seen_dac, thumb);
        made = true;
    }
    return thumb;
}

void keep_peek(const FramePeek &peek, void *) {
    Thumb &t = thumbs[peek.frame];
    t.end = peek.end;
    shrink(peek.picture->p, peek.picture->cmap, t.argb);
}

// 3 x 5 figures for the tiles' labels.
const uint8_t *glyph(char c) {
    static const uint8_t digits[10][5] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    };
    static const uint8_t s[5] = {7, 4, 7, 1, 7}, c_[5] = {7, 4, 4, 4, 7}, r[5] = {6, 5, 6, 5, 5};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    return c == 'S' ? s : c == 'C' ? c_ : r;
}

void label(const char *text, int centre, uint32_t colour) {
    const int w = int(std::strlen(text)) * 4 - 1;
    int x = centre - w / 2;
    for (const char *p = text; *p; p++, x += 4) {
        const uint8_t *g = glyph(*p);
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++)
                if (g[row] & (4 >> col) && x + col >= 0 && x + col < SCREEN_W)
                    strip[(LABEL_TOP + row) * SCREEN_W + x + col] = colour;
    }
}

void rect(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int x = x0; x <= x1; x++) strip[y0 * SCREEN_W + x] = strip[y1 * SCREEN_W + x] = colour;
    for (int y = y0; y <= y1; y++) strip[y * SCREEN_W + x0] = strip[y * SCREEN_W + x1] = colour;
}

int slots() { return FrameCount() + 1; }   // the stored frames and the scratch frame
int shown_tiles() { return std::min(TILES, slots()); }

void clamp_first() { strip_first = std::clamp(strip_first, 1, slots() - shown_tiles() + 1); }

// Thumbnails for every stored frame the strip shows, taken in one look.
void fill_thumbs() {
    const int32_t changed = TakeFramesChanged();
    if (changed >= 0) {
        for (auto it = thumbs.begin(); it != thumbs.end();)
            it = it->second.end > changed ? thumbs.erase(it) : std::next(it);
        if (changed == 0) scratch_seen = false;   // another animation
    }
    const int n = FrameCount(), c = CurrentFrame();
    int lo = 0, hi = -1;
    for (int f = strip_first; f < strip_first + shown_tiles() && f <= n; f++)
        if (f != c && !thumbs.count(f)) {
            if (!lo) lo = f;
            hi = f;
        }
    // The current stored frame as navigation holds it, for when it is left.
    if (c <= n && !thumbs.count(c)) PeekFrames(c, c, keep_peek, nullptr);
    if (lo) PeekFrames(lo, hi, keep_peek, nullptr);
    if (int(thumbs.size()) > TILES + KEPT_THUMBS) {
        for (auto it = thumbs.begin(); it != thumbs.end();)
            it = std::abs(it->first - c) > KEPT_THUMBS / 2 ? thumbs.erase(it) : std::next(it);
    }
}

void draw_strip() {
    std::fill(std::begin(strip), std::end(strip), BACKGROUND);
    const int n = FrameCount(), c = CurrentFrame();
    const uint32_t *live = live_thumb();
    if (c > n) {
        std::memcpy(scratch_thumb.argb, live, sizeof scratch_thumb.argb);
        scratch_seen = true;
    }
    for (int i = 0; i < shown_tiles(); i++) {
        const int f = strip_first + i;
        const int x = STRIP_LEFT + i * TILE_STEP;
        const uint32_t *pixels = f == c                        ? live
                                 : f > n                       ? (scratch_seen ? scratch_thumb.argb : nullptr)
                                 : thumbs.count(f)             ? thumbs[f].argb
                                                               : nullptr;
        if (pixels)
            for (int y = 0; y < THUMB_H; y++)
                std::memcpy(strip + (THUMB_TOP + y) * SCREEN_W + x, pixels + y * THUMB_W, THUMB_W * 4);
        else
            rect(x, THUMB_TOP, x + THUMB_W - 1, THUMB_TOP + THUMB_H - 1, LABEL);
        char text[8];
        if (f > n) std::strcpy(text, "SCR");
        else std::snprintf(text, sizeof text, "%d", f);
        if (f == c) rect(x - 1, THUMB_TOP - 1, x + THUMB_W, THUMB_TOP + THUMB_H, MARK);
        label(text, x + THUMB_W / 2, f == c ? MARK : LABEL);
    }
}

// The frame of the tile under the pointer, or 0.
int tile_under_pointer() {
    int sx = 0, sy = 0;
    view_pointer_screen(&sx, &sy);
    const int i = (sx - STRIP_LEFT + 1) / TILE_STEP;
    if (sx < STRIP_LEFT - 1 || i >= shown_tiles() || sx > STRIP_LEFT + i * TILE_STEP + THUMB_W) return 0;
    return strip_first + i;
}

}  // namespace

void ZoomInRoutine() { view_zoom_step(1); }
void ZoomOutRoutine() { view_zoom_step(-1); }
void ZoomResetRoutine() { view_zoom_reset(); }

void StripRoutine() {
    strip_on = !strip_on;
    if (strip_on) {
        thumbs.clear();
        (void)TakeFramesChanged();
        last_current = -1;
        StripRefresh();
    } else {
        view_set_strip(nullptr, 0);
    }
}

bool StripShown() { return strip_on; }

void StripRefresh() {
    if (!strip_on) return;
    if (CurrentFrame() != last_current) {
        // Another frame is current: the strip shows the frames around it
        // (until the wheel scrolls it).
        strip_first = CurrentFrame() - TILES / 2;
        last_current = CurrentFrame();
    }
    clamp_first();
    fill_thumbs();
    draw_strip();
    view_set_strip(strip, STRIP_ROWS);
}

void ViewWheel(int notches) {
    if (strip_on && view_over_strip()) {
        // Away from you: the frames before.
        strip_first -= notches;
        clamp_first();
        StripRefresh();
        return;
    }
    view_zoom_step(notches);
}

bool StripTakesPress() {
    if (!strip_on || !view_over_strip()) return false;
    const int frame = tile_under_pointer();
    FlushMouse();   // the press is the strip's: nothing paints when it is let go
    if (!frame) return true;
    // As if typed into the main panel's frame field, which its opening
    // prepares by saving a changed scratch frame.
    SaveScratchIfModified();
    if (frame > FrameCount()) std::strcpy(crnt_framebuff, "SCR");
    else std::snprintf(crnt_framebuff, sizeof crnt_framebuff, "%d", frame);
    PositionFrameRoutine();
    return true;
}
