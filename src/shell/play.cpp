// Playback of the work file: the chain from the current frame to the last,
// then round and round through the ring frame until a key or a button.
#include <cstring>

#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

constexpr int32_t COUNTS_PER_SPEED = 65;   // clock counts of one unit of the speed field

// The pacing of playit: when the last frame went up and how long the next waits.
struct Pace {
    uint32_t t;
    int32_t wait;
};

// Waits for the next frame's time with frame on display; false when the
// until-routine stopped playback.
bool wait_frame(Pace &pace, int16_t frame, int16_t count, int16_t (*until)(int16_t, int16_t, int16_t)) {
    for (;;) {
        const int16_t r = until(frame, count, 0);
        if (r == 0) return false;
        pace.wait = (r - 1) * COUNTS_PER_SPEED;
        const uint32_t now = aa_getclock();
        if (int32_t(now - pace.t) >= pace.wait) {
            pace.t = now;
            return true;
        }
        fli_clock_wait(pace.t + uint32_t(pace.wait));
    }
}

}  // namespace

int playit(Jfile file, int16_t speed, int16_t frame, int16_t (*until)(int16_t, int16_t, int16_t), int16_t *shown_last) {
    const int16_t n = int16_t(fliheader.frame_count);
    aa_goclock();
    Pace pace{aa_getclock(), speed * COUNTS_PER_SPEED};
    // The rest of the chain behind the current frame.
    for (int16_t shown = frame; shown < n; shown++) {
        if (!wait_frame(pace, shown, n, until)) {
            *shown_last = shown;
            return 0;
        }
        const int err = fli_next_frame(file);
        if (err < 0) {
            *shown_last = shown;
            return err;
        }
    }
    // From the start: frame 1 on a cleared screen, as a rewind shows it.
    uint8_t head[FLI_HEAD_SIZE];
    if (dos_seek(file, 0, DOS_SEEK_SET) != 0 || dos_rw(file, head, FLI_HEAD_SIZE, DOS_READ) != FLI_HEAD_SIZE) {
        *shown_last = n;
        return -1;
    }
    aa_clear_screen(aa_screen);
    int err = fli_next_frame(file);
    if (err < 0) {
        *shown_last = 1;
        return err;
    }
    const int32_t first_end = dos_tell(file);
    for (;;) {
        (void)dos_seek(file, first_end, DOS_SEEK_SET);   // the read that follows fails when this does
        // Frames 2 to n, and last the ring frame that turns frame n into frame 1.
        for (int16_t i = 0; i < n; i++) {
            if (!wait_frame(pace, int16_t(i + 1), n, until)) {
                *shown_last = int16_t(i + 1);
                return 0;
            }
            err = fli_next_frame(file);
            if (err < 0) {
                *shown_last = int16_t(i + 1);
                return err;
            }
        }
    }
}

int16_t UntilRoutine(int16_t frame, int16_t count, int16_t flag) {
    int x, y;
    const int buttons = MouseStat(&x, &y);
    if (kb_hit()) {
        const int key = GetKey();
        if (key == KEY_UP || key == KEY_RIGHT) {
            if (fliheader.speed > 0) fliheader.speed--;
        } else if (key == KEY_DOWN || key == KEY_LEFT) {
            if (fliheader.speed < 100) fliheader.speed++;
        } else {
            return 0;
        }
    } else if (buttons) {
        return 0;
    }
    return int16_t(fliheader.speed + 1);
}

void PlayRoutine() {
    const int n = fliheader.frame_count;
    if (n == 0) {
        MessagePanel("ANIMATION", "CONTAINS NO FRAMES", 0);
        return;
    }
    PointerHidden hidden;
    ClearPanels();
    // Changes not shot are dropped: the stored frame plays.
    if (frame_modified && crnt_frame <= n) ReachFrame(crnt_frame, true);
    const int c = crnt_frame;
    if (WrapAnimation()) {
        int16_t shown = crnt_frame;
        const bool failed = playit(outfile, fliheader.speed, crnt_frame, UntilRoutine, &shown) < 0;
        PlayedTo(shown, failed);
    } else {
        ReachFrame(c);   // no ring frame to play through: the animation stays as it was
    }
    SetInterfaceColors();
    RestorePanels();
    hidden.Show();
    FlushMouse();
    frame_modified = 0;
}
