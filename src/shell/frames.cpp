// The frame commands: stepping, going to a typed frame, shooting the screen
// into the animation, and starting afresh.
#include <cstdlib>
#include <cstring>

#include "browser/browser.h"
#include "core/history.h"
#include "flic/files_panel.h"
#include "image/image.h"
#include "objects/background.h"
#include "objects/objects.h"
#include "paint/paint.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

// Wraps the store's frame operations in the screen handling they need: the panels come off before
// the picture changes and go back afterwards, either through a PanelsCleared object's lifetime or
// through ClearPanels and RestorePanels. Stepping needs at least one stored frame, while a typed
// position and a shot also work with the scratch frame, numbered one past FrameCount(). The resets
// ask before anything is lost.
bool no_frames() {
    if (FrameCount() > 0) return false;
    MessagePanel("ANIMATION", "CONTAINS NO FRAMES", 0);
    return true;
}

void redraw_panels() { const PanelsCleared redrawn; }

bool is_scratch_name(const char *text) {
    static const char *const names[] = {"S", "SC", "SCR", "SCRA", "SCRAT"};
    for (const char *name : names)
        if (!std::strcmp(text, name)) return true;
    return false;
}

}  // namespace

void MainPrevRoutine() {
    if (no_frames()) return;
    const PanelsCleared cleared;
    PrevRoutine();
}

void MainNextRoutine() {
    if (no_frames()) return;
    const PanelsCleared cleared;
    NextRoutine();
}

// strtol gives 0 for text without a number, so zero leads to the check for a scratch name. With 10
// stored frames, 7 goes to frame 7, while 11 and 500 both end at 11, the scratch frame.
void PositionFrameRoutine() {
    const int n = FrameCount();
    const long v = std::strtol(crnt_framebuff, nullptr, 10);
    int target;
    if (v == 0) {
        if (!is_scratch_name(crnt_framebuff)) {
            MessagePanel("INVALID FRAME", "VALUE ENTERED", 0);
            // The refused text gives way to the current frame's before the panels are drawn again.
            SetFrameBuff();
            redraw_panels();
            return;
        }
        target = n + 1;
    } else if (v < 0 || v > MAX_FRAMES) {
        MessagePanel("VALUE RANGE IS", "0 - 32000", 0);
        SetFrameBuff();
        redraw_panels();
        return;
    } else {
        target = v > n + 1 ? n + 1 : int(v);
    }
    if (target > n) std::strcpy(crnt_framebuff, "SCR");
    PointerHidden hidden;
    ClearPanels();
    SetFrame(int16_t(target), 1);
    RestorePanels();
    hidden.Show();
    frame_modified = 0;
}

void ShootRoutine() {
    // A stored frame without changes is shot only if the user agrees; the scratch frame is shot
    // without asking.
    if (!frame_modified && CurrentFrame() <= FrameCount() &&
        !MessagePanel("FRAME HAS NOT", "BEEN MODIFIED", 0))
        return;
    PointerHidden hidden;
    EraseCursor();
    ClearPanels();
    const Shot shot = ShootIt();
    RestorePanels();
    hidden.Show();
    if (shot != Shot::Done) MessagePanel(ShotFailure(shot).first, ShotFailure(shot).second, 0);
    // Started afresh whether or not the shot succeeded, so the next flash is a full interval away.
    SetTimer(flash_interval);
}

void ResetAllRoutine() {
    if (!MessagePanel("CURRENT SETTINGS", "WILL BE LOST", 0)) return;
    PointerHidden hidden;
    ClearPanels();
    HistoryForget();
    bufferloaded = 0;
    ResetBuffers();
    ResetFiles(1);
    ResetVariables();
    ObjectReset();
    ResetTools();
    ResetOptions();
    ResetEffects();
    ResetPalette();
    ResetImage();
    std::strcpy(savefilebuff, "UNTITLED");
    RestorePanels();
    hidden.Show();
    // Both marks are cleared last, so that none set during the resets survives.
    frame_modified = 0;
    fli_modified = 0;
}

void ResetFlicRoutine() {
    if (!MessagePanel("CURRENT FLIC", "WILL BE LOST", 0)) return;
    const PanelsCleared cleared;
    EmptyAnimation();
}
