// The undo history of the current frame's picture (Ctrl+Z, Ctrl+Y) and the
// onion skin (Ctrl+L), kept by the main loop around each of its commands.
//
// Every command of the main loop (a key, a tool press, the main panel) ends
// in HistoryAfterCommand, and every operation inside a panel that took the
// panels off the picture ends in RestorePanels, which notes the picture too:
// what each changed of the picture becomes one change in the history. The
// frame commands are steps of it too (the store hands them in). Picture
// changes are the current frame's alone: the history is emptied when the
// current frame or the frame count changed otherwise (a step, a jump), and
// when LOAD, RESET FLIC or RESET ALL put another animation in place
// (core/history.h).
#include <cstring>

#include "core/history.h"
#include "core/state.h"
#include "objects/background.h"
#include "paint/paint.h"
#include "platform/platform.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "store/background.h"
#include "store/navigation.h"
#include "ui/colours.h"
#include "ui/mouse.h"

namespace {

// One onion of the view: the stored frame it shows, and its picture kept to
// show again after a panel.
struct Onion {
    void (*set)(const uint8_t *indices, const uint8_t *cmap);   // the display layer's slot
    int frame = -1;                                             // -1: none shown
    bool shown = false;
    uint8_t pixels[SCREEN_BYTES] = {};
    uint8_t colours[FLI_COLORS_SIZE] = {};
};

bool onion_on = false;      // Ctrl+L
bool onion_after = false;   // Ctrl+N: the frame after too
Onion before_onion{view_set_onion}, after_onion{view_set_onion_after};
uint8_t step_pixels[SCREEN_BYTES];     // the frame left by a step forward
uint8_t step_colours[FLI_COLORS_SIZE];
int step_frame = -1;

// Runs what with the text cursor off the picture, so that its line is never
// taken for a change; the cursor comes back where it was.
template <typename F>
void without_text_cursor(F what) {
    const PointerHidden hidden;
    const bool shown = CursorShown();
    EraseCursor();
    what();
    if (shown) PutCursor();
}

void show(Onion &o, int frame, const uint8_t *pixels, const uint8_t *colours) {
    o.frame = frame;
    o.shown = pixels != nullptr;
    if (pixels && pixels != o.pixels) {
        std::memcpy(o.pixels, pixels, SCREEN_BYTES);
        std::memcpy(o.colours, colours, FLI_COLORS_SIZE);
    }
    o.set(pixels ? o.pixels : nullptr, o.colours);
}

void hide(Onion &o) {
    if (o.shown) o.set(nullptr, nullptr);
    o.shown = false;
}

// Stored frame k of the animation (frame c current) into the onion: a decode
// from the nearest frame the cache keeps, then back to c.
void decode_into(Onion &o, int k, int c) {
    SetFrame(int16_t(k), 0);
    show(o, k, DecodedFrame()->p, DecodedFrame()->cmap);
    SetFrame(int16_t(c), 0);
}

// The onion for stored frame `wanted` (none when out of 1 .. n): kept when it
// is the one shown and nothing may have changed it, else taken afresh.
bool keep(Onion &o, int wanted, bool animation_may_differ) {
    if (wanted < 1 || wanted > FrameCount() || !DecodedFrame()) {
        if (o.frame != -1 || o.shown) show(o, -1, nullptr, nullptr);
        return true;
    }
    if (wanted != o.frame || animation_may_differ) return false;
    if (!o.shown) show(o, wanted, o.pixels, o.colours);
    return true;
}

// What a frame shows where nothing is drawn on it: the BKGRND picture while
// new frames start from it, else colour 0.
void refresh_ground() {
    static uint8_t ground[SCREEN_BYTES];
    if (background_flag != BACKGROUND_PRELOAD || !background_stored) {
        view_set_onion_ground(nullptr);
        return;
    }
    std::memset(ground, 0, sizeof ground);
    ReadBackground(ground);
    view_set_onion_ground(ground);
}

// The frames before and after the current one, from what navigation holds:
// on the scratch frame the decoded frame is the last frame; after a step forward
// the frame left; otherwise a decode.
void refresh_onion(bool animation_may_differ) {
    refresh_ground();
    const int n = FrameCount(), c = CurrentFrame();
    if (!keep(before_onion, c - 1, animation_may_differ)) {
        if (c > n) show(before_onion, c - 1, DecodedFrame()->p, DecodedFrame()->cmap);
        else if (step_frame == c - 1) show(before_onion, c - 1, step_pixels, step_colours);
        else decode_into(before_onion, c - 1, c);
    }
    if (!onion_after) {
        if (after_onion.frame != -1) show(after_onion, -1, nullptr, nullptr);
    } else if (!keep(after_onion, c + 1, animation_may_differ)) {
        decode_into(after_onion, c + 1, c);
    }
}

}  // namespace

void HistoryBeforeCommand(bool opens_panel) {
    if (!HistoryHasBase()) without_text_cursor(HistoryRebase);
    // Panels and playback show without it; it comes back after them.
    if (opens_panel) {
        hide(before_onion);
        hide(after_onion);
    }
    step_frame = -1;
}

void HistoryAfterCommand(bool animation_may_differ) {
    without_text_cursor(HistoryNote);
    if (onion_on) refresh_onion(animation_may_differ);
    step_frame = -1;
}

void OnionBeforeStepForward() {
    const Vscreen *decoded = DecodedFrame();
    if (!onion_on || !decoded || CurrentFrame() > FrameCount()) return;
    std::memcpy(step_pixels, decoded->p, SCREEN_BYTES);
    std::memcpy(step_colours, decoded->cmap, FLI_COLORS_SIZE);
    step_frame = CurrentFrame();
}

namespace {

// One step of the history either way. A frame command's step moves the
// animation and the current frame too, and gives frame_modified back
// itself; the onion follows the frames.
void history_step(bool (*is_frames)(), bool (*step)(bool *)) {
    without_text_cursor([&] {
        const bool frames = is_frames();
        bool colours = false;
        if (!step(&colours)) return;
        if (colours) SetInterfaceColors();
        if (!frames) PictureChanged();
        else if (onion_on) refresh_onion(true);
    });
}

}  // namespace

void HistoryUndoRoutine() { history_step(HistoryUndoIsFrames, HistoryUndo); }

void HistoryRedoRoutine() { history_step(HistoryRedoIsFrames, HistoryRedo); }

void OnionRoutine() {
    onion_on = !onion_on;
    if (onion_on) {
        refresh_onion(true);
    } else {
        show(before_onion, -1, nullptr, nullptr);
        show(after_onion, -1, nullptr, nullptr);
    }
}

void OnionAfterRoutine() {
    onion_after = !onion_after;
    if (onion_on) refresh_onion(false);
}
