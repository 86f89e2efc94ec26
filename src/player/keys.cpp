// Keys during playback: Esc leaves, Space pauses and resumes, Up and Down
// shorten and lengthen the frame delay.
#include "platform/platform.h"
#include "player/player.h"

static int GetKey() { return kb_read(); }

namespace {

constexpr int16_t SLOWEST = 100;   // Down stops here: the longest delay the keys give

void set_speed_field(int field) {
    fliheader.speed = int16_t(field);
    speed = SpeedFromField(fliheader.speed);
}

}  // namespace

int ProcessKey() {
    bool paused = false;
    for (;;) {
        int key = GetKey();
        if (key == KEY_ESC) return 1;
        if (key == KEY_SPACE) {
            if (paused) return 0;
            paused = true;
            continue;
        }
        if (paused) continue;  // nothing but Space and Esc counts while paused
        if (key == KEY_UP) {
            set_speed_field(fliheader.speed > 0 ? fliheader.speed - 1 : 0);
        } else if (key == KEY_DOWN) {
            set_speed_field(fliheader.speed < SLOWEST ? fliheader.speed + 1 : SLOWEST);
        }
        return 0;
    }
}
