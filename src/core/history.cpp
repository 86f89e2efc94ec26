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
    // A frame command's step: its change of the animation, and the other
    // side's whole picture (pixels, then the colour map) and frame_modified.
    std::unique_ptr<HistoryFrameStep> frames;
    std::vector<uint8_t> picture;
    uint8_t modified = 0;
    size_t bytes() const {
        return sizeof(Change) + spans.size() * sizeof(Span) + pixels.size() + colours.size() + picture.size() +
               (frames ? frames->bytes() : 0);
    }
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
bool in_frame_command = false;          // notes wait for its end
bool after_frame_command = false;       // the next note takes the picture as the base
std::vector<uint8_t> picture_before;    // the base when the frame command began
uint8_t modified_before = 0;

void picture_of(std::vector<uint8_t> *to, const uint8_t *pixels, const uint8_t *colours) {
    to->resize(SCREEN_BYTES + FLI_COLORS_SIZE);
    std::memcpy(to->data(), pixels, SCREEN_BYTES);
    std::memcpy(to->data() + SCREEN_BYTES, colours, FLI_COLORS_SIZE);
}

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

// Oldest first: the undo side's, then (a frame step brought back may have
// grown the redo side) the redo side's farthest.
void keep_within_limit() {
    while (held_bytes > byte_limit && !undo_side.empty()) {
        held_bytes -= undo_side.front().bytes();
        undo_side.pop_front();
    }
    while (held_bytes > byte_limit && !redo_side.empty()) {
        held_bytes -= redo_side.front().bytes();
        redo_side.erase(redo_side.begin());
    }
}

// Swaps the change's bytes with the picture's (the base follows the
// picture): afterwards the change holds the side that was shown.
void exchange(Change &c, bool *palette_changed) {
    uint8_t *screen = vga_memory();
    // Walks pixels in the order the spans were recorded: spans of 5 and 3 bytes use bytes 0 to 4
    // and 5 to 7.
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

// A frame step taken back or brought back: the animation first (nothing
// moves when it cannot be), then the picture that went with that side.
bool exchange_frames(Change &c, bool *palette_changed) {
    std::vector<uint8_t> shown;
    picture_of(&shown, vga_memory(), aa_colors);
    const uint8_t modified = frame_modified;
    if (!c.frames->exchange()) return false;
    std::memcpy(vga_memory(), c.picture.data(), SCREEN_BYTES);
    std::memcpy(aa_colors, c.picture.data() + SCREEN_BYTES, FLI_COLORS_SIZE);
    dac_load(0, 256, aa_colors);
    // The scratch frame's picture lives on screen until it is kept: it is
    // kept when the frame is left.
    frame_modified = frame_now() > count_now() ? 1 : c.modified;
    c.picture = std::move(shown);
    c.modified = modified;
    take_base();
    if (palette_changed) *palette_changed = true;
    return true;
}

bool exchange_any(Change &c, bool *palette_changed) {
    if (c.frames) {
        const size_t before = c.bytes();
        if (!exchange_frames(c, palette_changed)) return false;
        held_bytes = held_bytes - before + c.bytes();   // the other side may be longer
        return true;
    }
    exchange(c, palette_changed);
    return true;
}

}  // namespace

void HistoryFrameCommandBegins() {
    if (base_valid) picture_of(&picture_before, base_pixels, base_colours);
    else picture_of(&picture_before, vga_memory(), aa_colors);
    modified_before = frame_modified;
    in_frame_command = true;
}

void HistoryFrameCommandEnds(std::unique_ptr<HistoryFrameStep> step, bool changed) {
    in_frame_command = false;
    if (!step) {
        if (changed) HistoryForget();   // the next note takes the picture as the base
        return;
    }
    after_frame_command = true;
    Change c;
    c.frames = std::move(step);
    c.picture = std::move(picture_before);
    c.modified = modified_before;
    picture_before.clear();
    drop_redo();
    held_bytes += c.bytes();
    undo_side.push_back(std::move(c));
    keep_within_limit();
}

bool HistoryUndoIsFrames() { return !undo_side.empty() && undo_side.back().frames; }
bool HistoryRedoIsFrames() { return !redo_side.empty() && redo_side.back().frames; }

void SetHistoryFrameHooks(int (*current)(), int (*count)()) {
    current_frame = current;
    frame_count = count;
}

void HistoryRebase() {
    after_frame_command = false;
    undo_side.clear();
    redo_side.clear();
    held_bytes = 0;
    take_base();
}

void HistoryForget() {
    after_frame_command = false;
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
        // The scans need no bounds check because memcmp found a difference in this row. If only
        // pixels 10 and 14 differ, the span is x 10, length 5, and the equal pixels between them
        // are kept too.
        int x0 = 0, x1 = SCREEN_W - 1;
        while (now[x0] == was[x0]) x0++;
        while (now[x1] == was[x1]) x1--;
        c.spans.push_back({uint16_t(row), uint16_t(x0), uint16_t(x1 - x0 + 1)});
        c.pixels.insert(c.pixels.end(), was + x0, was + x1 + 1);
    }
    if (std::memcmp(aa_colors, base_colours, FLI_COLORS_SIZE) != 0) c.colours.assign(base_colours, base_colours + FLI_COLORS_SIZE);
    if (c.spans.empty() && c.colours.empty()) return false;
    c.spans.shrink_to_fit();
    // Must follow the copying above, which reads the old base that this overwrites.
    take_base();
    drop_redo();
    // Counted before the move below, which empties c's vectors.
    held_bytes += c.bytes();
    undo_side.push_back(std::move(c));
    keep_within_limit();
    return true;
}

void HistoryNote() {
    if (in_frame_command) return;
    if (after_frame_command) {
        after_frame_command = false;
        take_base();
        return;
    }
    if (!base_valid || frame_now() != base_frame || count_now() != base_frame_count) {
        HistoryRebase();
        return;
    }
    HistoryRecord();
}

bool HistoryUndo(bool *palette_changed) {
    if (undo_side.empty()) return false;
    if (!exchange_any(undo_side.back(), palette_changed)) return false;
    redo_side.push_back(std::move(undo_side.back()));
    undo_side.pop_back();
    keep_within_limit();
    return true;
}

bool HistoryRedo(bool *palette_changed) {
    if (redo_side.empty()) return false;
    if (!exchange_any(redo_side.back(), palette_changed)) return false;
    undo_side.push_back(std::move(redo_side.back()));
    redo_side.pop_back();
    keep_within_limit();
    return true;
}

int HistoryUndoDepth() { return int(undo_side.size()); }
int HistoryRedoDepth() { return int(redo_side.size()); }
size_t HistoryBytes() { return held_bytes; }

void HistorySetByteLimit(size_t bytes) {
    byte_limit = bytes ? bytes : HISTORY_BYTE_LIMIT;
    keep_within_limit();
}
