// The undo history of the current frame's picture (Ctrl+Z, Ctrl+Y) and the
// onion skin (F10), kept by the main loop around each of its commands.
//
// Every command of the main loop (a key, a tool press, the main panel) ends
// in HistoryAfterCommand, and every operation inside a panel that took the
// panels off the picture ends in RestorePanels, which notes the picture too:
// what each changed of the picture becomes one change in the history. The
// history is the current frame's alone: it is emptied when the current
// frame or the frame count changed, and when LOAD, RESET FLIC or RESET ALL
// put another animation in place (core/history.h).
#include <cstring>

#include "core/history.h"
#include "core/state.h"
#include "paint/paint.h"
#include "platform/platform.h"
#include "shell/shell_internal.h"
#include "store/navigation.h"
#include "ui/colours.h"
#include "ui/mouse.h"

namespace {

bool onion_on = false;
int onion_frame = -1;                  // the stored frame the onion shows, -1 none
uint8_t onion_pixels[SCREEN_BYTES];    // its picture, to show again after a panel
uint8_t onion_colours[FLI_COLORS_SIZE];
uint8_t step_pixels[SCREEN_BYTES];     // the frame left by a step forward
uint8_t step_colours[FLI_COLORS_SIZE];
int step_frame = -1;

// Runs what with the text cursor off the picture, so that its line is never
// taken for a change; the cursor comes back where it was.
template <typename F>
void without_text_cursor(F what) {
    MouseOff();
    const bool shown = CursorShown();
    EraseCursor();
    what();
    if (shown) PutCursor();
    MouseOn();
}

void show_onion(int frame, const uint8_t *pixels, const uint8_t *colours) {
    onion_frame = frame;
    if (pixels && pixels != onion_pixels) {
        std::memcpy(onion_pixels, pixels, SCREEN_BYTES);
        std::memcpy(onion_colours, colours, FLI_COLORS_SIZE);
    }
    view_set_onion(pixels ? onion_pixels : nullptr, onion_colours);
}

// The frame before the current one, from what navigation holds: on the
// scratch frame last_frame is the last frame; after a step forward the
// frame left; otherwise a decode of frame k-1 (from the nearest frame the
// cache keeps) and the one frame on to k again.
void refresh_onion(bool animation_may_differ) {
    const int n = fliheader.frame_count, c = crnt_frame;
    const int wanted = c - 1;
    if (wanted < 1 || wanted > n || !last_frame) {
        if (onion_frame != -1 || view_onion_shown()) show_onion(-1, nullptr, nullptr);
        return;
    }
    if (wanted == onion_frame && !animation_may_differ) {
        if (!view_onion_shown()) show_onion(wanted, onion_pixels, onion_colours);
    } else if (c > n) {
        show_onion(wanted, last_frame->p, last_frame->cmap);
    } else if (step_frame == wanted) {
        show_onion(wanted, step_pixels, step_colours);
    } else {
        SetFrame(int16_t(wanted), 0);
        show_onion(wanted, last_frame->p, last_frame->cmap);
        SetFrame(int16_t(c), 0);
    }
}

}  // namespace

void HistoryBeforeCommand(bool opens_panel) {
    if (!HistoryHasBase()) without_text_cursor(HistoryRebase);
    // Panels and playback show without it; it comes back after them.
    if (opens_panel && view_onion_shown()) view_set_onion(nullptr, nullptr);
    step_frame = -1;
}

void HistoryAfterCommand(bool animation_may_differ) {
    without_text_cursor(HistoryNote);
    if (onion_on) refresh_onion(animation_may_differ);
    step_frame = -1;
}

void OnionBeforeStepForward() {
    if (!onion_on || !last_frame || crnt_frame > fliheader.frame_count) return;
    std::memcpy(step_pixels, last_frame->p, SCREEN_BYTES);
    std::memcpy(step_colours, last_frame->cmap, FLI_COLORS_SIZE);
    step_frame = crnt_frame;
}

void HistoryUndoRoutine() {
    without_text_cursor([] {
        bool colours = false;
        if (!HistoryUndo(&colours)) return;
        if (colours) SetInterfaceColors();
        PictureChanged();
    });
}

void HistoryRedoRoutine() {
    without_text_cursor([] {
        bool colours = false;
        if (!HistoryRedo(&colours)) return;
        if (colours) SetInterfaceColors();
        PictureChanged();
    });
}

void OnionRoutine() {
    onion_on = !onion_on;
    if (onion_on) {
        onion_frame = -1;
        refresh_onion(true);
    } else {
        show_onion(-1, nullptr, nullptr);
    }
}

bool OnionOn() { return onion_on; }
