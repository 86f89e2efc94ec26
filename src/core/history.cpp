#include "core/history.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "core/state.h"
#include "fli/fli.h"
#include "platform/platform.h"

namespace {

struct Span {
    uint16_t row, x, len;
};

struct Change {
    std::vector<Span> spans;
    std::vector<uint8_t> pixels;    // the spans' bytes of the other side, in order
    std::vector<uint8_t> colours;   // the other side's colour map, or empty
    size_t bytes() const { return sizeof(Change) + spans.size() * sizeof(Span) + pixels.size() + colours.size(); }
};

uint8_t base_pixels[SCREEN_BYTES];
uint8_t base_colours[FLI_COLORS_SIZE];
bool base_valid = false;
int base_frame = 0, base_frame_count = 0;   // the current frame and the frame count at the base
int (*current_frame)() = nullptr;           // the animation's, installed by the start-up
int (*frame_count)() = nullptr;

int frame_now() { return current_frame ? current_frame() : 0; }
int count_now() { return frame_count ? frame_count() : 0; }
std::deque<Change> undo_side;   // newest at the back
std::vector<Change> redo_side;  // newest at the back
size_t held_bytes = 0;
size_t byte_limit = HISTORY_BYTE_LIMIT;

void take_base() {
    std::memcpy(base_pixels, vga_memory(), SCREEN_BYTES);
    std::memcpy(base_colours, aa_colors, FLI_COLORS_SIZE);
    base_valid = true;
    base_frame = frame_now();
    base_frame_count = count_now();
}

void drop_redo() {
    for (const Change &c : redo_side) held_bytes -= c.bytes();
    redo_side.clear();
}

void keep_within_limit() {
    while (held_bytes > byte_limit && !undo_side.empty()) {
        held_bytes -= undo_side.front().bytes();
        undo_side.pop_front();
    }
}

// Swaps the change's bytes with the picture's (the base follows the
// picture): afterwards the change holds the side that was shown.
void exchange(Change &c, bool *palette_changed) {
    uint8_t *screen = vga_memory();
    size_t at = 0;
    for (const Span &s : c.spans) {
        const size_t off = size_t(s.row) * SCREEN_W + s.x;
        std::swap_ranges(screen + off, screen + off + s.len, c.pixels.begin() + long(at));
        std::memcpy(base_pixels + off, screen + off, s.len);
        at += s.len;
    }
    const bool colours = !c.colours.empty();
    if (colours) {
        std::swap_ranges(aa_colors, aa_colors + FLI_COLORS_SIZE, c.colours.begin());
        std::memcpy(base_colours, aa_colors, FLI_COLORS_SIZE);
        dac_load(0, 256, aa_colors);
    }
    if (palette_changed) *palette_changed = colours;
}

}  // namespace

void SetHistoryFrameHooks(int (*current)(), int (*count)()) {
    current_frame = current;
    frame_count = count;
}

void HistoryRebase() {
    undo_side.clear();
    redo_side.clear();
    held_bytes = 0;
    take_base();
}

void HistoryForget() {
    undo_side.clear();
    redo_side.clear();
    held_bytes = 0;
    base_valid = false;
}

bool HistoryHasBase() { return base_valid; }

bool HistoryRecord() {
    if (!base_valid) {
        HistoryRebase();
        return false;
    }
    const uint8_t *screen = vga_memory();
    Change c;
    for (int row = 0; row < SCREEN_H; row++) {
        const uint8_t *now = screen + row * SCREEN_W, *was = base_pixels + row * SCREEN_W;
        if (std::memcmp(now, was, SCREEN_W) == 0) continue;
        int x0 = 0, x1 = SCREEN_W - 1;
        while (now[x0] == was[x0]) x0++;
        while (now[x1] == was[x1]) x1--;
        c.spans.push_back({uint16_t(row), uint16_t(x0), uint16_t(x1 - x0 + 1)});
        c.pixels.insert(c.pixels.end(), was + x0, was + x1 + 1);
    }
    if (std::memcmp(aa_colors, base_colours, FLI_COLORS_SIZE) != 0) c.colours.assign(base_colours, base_colours + FLI_COLORS_SIZE);
    if (c.spans.empty() && c.colours.empty()) return false;
    c.spans.shrink_to_fit();
    take_base();
    drop_redo();
    held_bytes += c.bytes();
    undo_side.push_back(std::move(c));
    keep_within_limit();
    return true;
}

void HistoryNote() {
    if (!base_valid || frame_now() != base_frame || count_now() != base_frame_count) {
        HistoryRebase();
        return;
    }
    HistoryRecord();
}

bool HistoryUndo(bool *palette_changed) {
    if (undo_side.empty()) return false;
    Change c = std::move(undo_side.back());
    undo_side.pop_back();
    exchange(c, palette_changed);
    redo_side.push_back(std::move(c));
    return true;
}

bool HistoryRedo(bool *palette_changed) {
    if (redo_side.empty()) return false;
    Change c = std::move(redo_side.back());
    redo_side.pop_back();
    exchange(c, palette_changed);
    undo_side.push_back(std::move(c));
    return true;
}

int HistoryUndoDepth() { return int(undo_side.size()); }
int HistoryRedoDepth() { return int(redo_side.size()); }
size_t HistoryBytes() { return held_bytes; }

void HistorySetByteLimit(size_t bytes) {
    byte_limit = bytes ? bytes : HISTORY_BYTE_LIMIT;
    keep_within_limit();
}
