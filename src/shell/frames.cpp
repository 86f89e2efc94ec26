// The frame commands: stepping, going to a typed frame, shooting the screen
// into the animation, and starting afresh.
#include <cstdlib>
#include <cstring>

#include "browser/browser.h"
#include "image/image.h"
#include "objects/background.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "paint/paint.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/files_panel.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

bool no_frames() {
    if (fliheader.frame_count > 0) return false;
    MessagePanel("ANIMATION", "CONTAINS NO FRAMES", 0);
    return true;
}

void redraw_panels() {
    MouseOff();
    ClearPanels();
    RestorePanels();
    MouseOn();
}

// A frame write that fails leaves a work file nobody can trust.
void write_frame(Vscreen *picture, Vscreen *from) {
    if (fli_write_next(outfile, &fliheader, picture, from) < 0)
        FatalExit("ERROR - did not terminate correctly\n", EXIT_SETUP_FAILED);
}

// Back in step after a splice stopped half-way: frame c decoded into
// last_frame without touching the screen, which keeps the user's picture.
void resync(int c) {
    SetFrame(0, 0);
    SetFrame(int16_t(c), 0);
    crnt_frame = int16_t(c);
}

bool is_scratch_name(const char *text) {
    static const char *const names[] = {"S", "SC", "SCR", "SCRA", "SCRAT"};
    for (const char *name : names)
        if (!std::strcmp(text, name)) return true;
    return false;
}

// Case C: frame c inside the animation. The frame behind it is written
// again as the change from the new picture, and the rest of the file
// follows unchanged (SpliceFrames, without moving it). false when the
// splice stopped.
bool shoot_inner(int c, int n) {
    if (c == 1) DropRingFrame();   // frame 1 changes, so does the ring frame that leads to it
    SetFrame(int16_t(c + 1), 0);
    aa_copy_screen(last_frame, work_frame);
    const int32_t p = dos_tell(outfile);
    SetFrame(int16_t(c - 1), 0);
    // Frame c + 1 keeps its picture, so everything behind decodes as before.
    Vscreen *const pictures[2] = {aa_screen, work_frame};
    const int result = SpliceFrames(p, 2, pictures, 2, true);
    if (result == 1) {
        MessagePanel("ERROR", "CHOPPING FRAME", 0);
        resync(c);
        return false;
    }
    if (result == 2) {
        // The header promises only the frames that are whole.
        wrapped = 0;
        fliheader.frame_count = uint16_t(c + 1);
        MessagePanel("ERROR", "APPENDING FRAME", 0);
        resync(c);
        return false;
    }
    fliheader.frame_count = uint16_t(n);
    SetFrame(0, 0);
    crnt_frame = SetFrame(int16_t(c), 1);
    return true;
}

}  // namespace

void PrevRoutine() {
    // Ignored: a scratch frame that could not be saved comes back empty or cut.
    if (crnt_frame == fliheader.frame_count + 1 && frame_modified) (void)WriteScratchBuffer();
    PreviousFrame();
    SetInterfaceColors();
    frame_modified = 0;
}

void NextRoutine() {
    // Ignored: a scratch frame that could not be saved comes back empty or cut.
    if (crnt_frame == fliheader.frame_count + 1 && frame_modified) (void)WriteScratchBuffer();
    NextFrame();
    SetInterfaceColors();
    frame_modified = 0;
}

void MainPrevRoutine() {
    if (no_frames()) return;
    MouseOff();
    ClearPanels();
    PrevRoutine();
    RestorePanels();
    MouseOn();
}

void MainNextRoutine() {
    if (no_frames()) return;
    MouseOff();
    ClearPanels();
    NextRoutine();
    RestorePanels();
    MouseOn();
}

void PositionFrameRoutine() {
    const int n = fliheader.frame_count;
    const long v = std::strtol(crnt_framebuff, nullptr, 10);
    int target;
    if (v == 0) {
        if (!is_scratch_name(crnt_framebuff)) {
            MessagePanel("INVALID FRAME", "VALUE ENTERED", 0);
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
    MouseOff();
    ClearPanels();
    crnt_frame = SetFrame(int16_t(target), 1);
    RestorePanels();
    MouseOn();
    frame_modified = 0;
}

void ShootRoutine() {
    if (!frame_modified && crnt_frame <= fliheader.frame_count &&
        !MessagePanel("FRAME HAS NOT", "BEEN MODIFIED", 0))
        return;
    MouseOff();
    EraseCursor();
    ClearPanels();
    ShootIt();
    RestorePanels();
    MouseOn();
    SetTimer(flash_interval);
}

int16_t ShootIt() {
    const int n = fliheader.frame_count;
    const int c = crnt_frame;
    if (c > n) {
        // The scratch frame joins the animation at its end.
        if (c > MAX_FRAMES) {
            MessagePanel("REACHED MAXIMUM", "FLIC FRAME COUNT", 0);
            return 1;
        }
        DropRingFrame();   // the new frame goes where the ring frame was
        write_frame(aa_screen, last_frame);
        aa_copy_screen(aa_screen, last_frame);
        KeepFrameShot();
        UpdateBackground(1);
        (void)WriteScratchBuffer();   // a scratch frame that could not be saved comes back empty or cut
        crnt_frame = int16_t(c + 1);
    } else if (c == n) {
        // The last frame is written again in its place.
        DropRingFrame();
        SetFrame(int16_t(n - 1), 0);
        fliheader.size -= FrameLengthAt(dos_tell(outfile));
        fliheader.frame_count = uint16_t(n - 1);
        write_frame(aa_screen, last_frame);
        crnt_frame = int16_t(n);
        aa_copy_screen(aa_screen, last_frame);
    } else if (!shoot_inner(c, n)) {
        return 1;
    }
    fli_modified = 1;
    frame_modified = 0;
    SyncWorkHeader();   // the frame count on disk too, for a recovery after a crash
    return 0;
}

void ResetAllRoutine() {
    if (!MessagePanel("CURRENT SETTINGS", "WILL BE LOST", 0)) return;
    MouseOff();
    ClearPanels();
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
    MouseOn();
    frame_modified = 0;
    fli_modified = 0;
}

void EmptyAnimation() {
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);   // as before frame 1
    std::strcpy(filebuff, "UNTITLED");
    std::memset(image_buffer, 0, FULL_IMAGE_MOVE);
    std::memset(restore_buffer, 0, FULL_IMAGE_MOVE);
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    if (outfile >= 0) dos_close(outfile);
    DropFrameCache();
    std::remove(WorkFile("anim.taf").c_str());
    CreateWorkFile();
    wrapped = 0;
    fliheader.speed = 5;
    if (SpeedSlider) SetSliderVal(SpeedSlider, 5);
    crnt_frame = 1;
    MultiResetRun();
    std::strcpy(savefilebuff, "UNTITLED");
    frame_modified = 0;
    fli_modified = 0;
}

void ResetFlicRoutine() {
    if (!MessagePanel("CURRENT FLIC", "WILL BE LOST", 0)) return;
    MouseOff();
    ClearPanels();
    EmptyAnimation();
    RestorePanels();
    MouseOn();
}
