// REBOUND: the frames n - 1 down to 2 appended in reverse, so that the
// animation plays forward and back and loops smoothly into frame 1 again.
#include "objects/multi.h"
#include "objects/objects.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "store/navigation.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

Vscreen *appended = nullptr;   // the picture of the last frame appended

}  // namespace

bool RunStopAsked(const char *what) {
    if (!kb_hit() || kb_read() != KEY_ESC) return false;
    MouseOn();
    const bool stop = MessagePanel("DISCONTINUE", what, 0) != 0;
    MouseOff();
    return stop;
}

void ReboundRoutine() {
    const int n = fliheader.frame_count;
    if (n < 2) {
        MessagePanel("TOO FEW FRAMES", "FOR REBOUNDING", 0);
        return;
    }
    MouseOff();
    ClearPanels();
    const int remembered = crnt_frame;
    const bool past_last = crnt_frame > n;
    if (!appended) appended = aa_alloc_mem_screen();
    DropRingFrame();   // the frames go where the ring frame was
    // The last frame's picture and the chain's end: each frame appended
    // follows the one appended before, with no decode to the end between.
    SetFrame(int16_t(n), 0);
    aa_copy_screen(last_frame, appended);
    int32_t end = dos_tell(outfile);
    bool full = false;   // the animation reached the most frames it may hold
    for (int k = n - 1; k >= 2; k--) {
        if (fliheader.frame_count >= MAX_FRAMES) {
            full = true;
            break;
        }
        if (RunStopAsked("REBOUND ?")) break;
        SetFrame(int16_t(k), 1);
        if (dos_seek(outfile, end, DOS_SEEK_SET) != end ||
            fli_write_next(outfile, &fliheader, aa_screen, appended) < 0)
            FatalExit("ERROR - did not terminate correctly\n", EXIT_SETUP_FAILED);
        end = dos_tell(outfile);
        aa_copy_screen(aa_screen, appended);
        // In step again: the frame just appended is current.
        aa_copy_screen(aa_screen, last_frame);
        crnt_frame = int16_t(fliheader.frame_count);
    }
    crnt_frame = SetFrame(int16_t(past_last ? fliheader.frame_count + 1 : remembered), 1);
    SetInterfaceColors();
    SetFrameBuff();
    wrapped = 0;
    // An animation of 2 frames gets nothing appended and stays as saved.
    if (fliheader.frame_count > n) fli_modified = 1;
    DisplayObject(1);
    if (full) MessagePanel("REACHED MAXIMUM", "FLIC FRAME COUNT", 0);
}
