// Playback of the work file: the chain from the current frame to the last,
// then round and round through the ring frame until a key or a button.
#include <cstring>

#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/shell.h"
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

Pace pace;                                               // of the playback running
int16_t (*play_until)(int16_t, int16_t, int16_t) = nullptr;   // and its until-routine

// Waits for the next frame's time with frame on display; false when the
// until-routine stopped playback.
bool wait_frame(int16_t frame, int16_t count) {
    for (;;) {
        const int16_t r = play_until(frame, count, 0);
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

// Playback of the work file from frame `frame` at `speed`, its frames read
// by the store (PlayWorkFile); until(frame, count, flag) is asked while
// waiting: 0 stops, r sets the wait to r - 1 speed units. Ends with
// *shown_last the frame on display, the position behind it. Returns 0 for a
// stop, a negative read error otherwise.
static int playit(int16_t speed, int16_t frame, int16_t (*until)(int16_t, int16_t, int16_t), int16_t *shown_last) {
    aa_goclock();
    pace = Pace{aa_getclock(), speed * COUNTS_PER_SPEED};
    play_until = until;
    // The store reads the frames in playing order and asks before each.
    return PlayWorkFile(frame, wait_frame, shown_last);
}

// Speed keys during playback; 0 stops, else speed + 1.
static int16_t UntilRoutine(int16_t frame, int16_t count, int16_t flag) {
    int x, y;
    const int buttons = MouseStat(&x, &y);
    if (kb_hit()) {
        const int key = GetKey();
        if (key == KEY_UP || key == KEY_RIGHT) {
            if (AnimationSpeed() > 0) SetAnimationSpeed(AnimationSpeed() - 1);
        } else if (key == KEY_DOWN || key == KEY_LEFT) {
            if (AnimationSpeed() < 100) SetAnimationSpeed(AnimationSpeed() + 1);
        } else {
            return 0;
        }
    } else if (buttons) {
        return 0;
    }
    return int16_t(AnimationSpeed() + 1);
}

void PlayRoutine() {
    const int n = FrameCount();
    if (n == 0) {
        MessagePanel("ANIMATION", "CONTAINS NO FRAMES", 0);
        return;
    }
    PointerHidden hidden;
    ClearPanels();
    // The animation plays at 1x, the zoom and the frame strip put aside.
    view_set_plain(VIEW_PLAIN_PLAYBACK, true);
    // Changes not shot are dropped: the stored frame plays.
    if (frame_modified && CurrentFrame() <= n) ReachFrame(CurrentFrame(), true);
    const int c = CurrentFrame();
    if (WrapAnimation() == AnimResult::Done) {
        int16_t shown = int16_t(CurrentFrame());
        const bool failed = playit(int16_t(AnimationSpeed()), int16_t(CurrentFrame()), UntilRoutine, &shown) < 0;
        PlayedTo(shown, failed);
    } else {
        ReachFrame(c);   // no ring frame to play through: the animation stays as it was
    }
    SetInterfaceColors();
    view_set_plain(VIEW_PLAIN_PLAYBACK, false);
    RestorePanels();
    hidden.Show();
    FlushMouse();
    frame_modified = 0;
}
