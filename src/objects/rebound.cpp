// REBOUND: the frames n - 1 down to 2 appended in reverse, so that the
// animation plays forward and back and loops smoothly into frame 1 again.
#include "core/state.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

bool rebound_stop_asked() { return RunStopAsked("REBOUND ?"); }

}  // namespace

bool RunStopAsked(const char *what) {
    if (!kb_hit() || kb_read() != KEY_ESC) return false;
    const PointerShown shown;
    return MessagePanel("DISCONTINUE", what, 0) != 0;
}

void ReboundRoutine() {
    if (FrameCount() < 2) {
        MessagePanel("TOO FEW FRAMES", "FOR REBOUNDING", 0);
        return;
    }
    ObjectScreen screen;
    Shot why = Shot::Done;
    (void)AppendReversed(rebound_stop_asked, &why);
    screen.Show();
    if (why != Shot::Done) MessagePanel(ShotFailure(why).first, ShotFailure(why).second, 0);
}
