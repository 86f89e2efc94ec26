// Keys during playback: Esc leaves, Space pauses and resumes, Up and Down
// shorten and lengthen the frame delay.
#include <algorithm>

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
        if (flc_file) {
            // An FLC's delay is kept in clock counts (its speed is in
            // milliseconds); the keys step it as they step an FLI's field.
            constexpr uint32_t most = uint32_t(SLOWEST) * SPEED_UNIT;
            if (key == KEY_UP) speed = speed > SPEED_UNIT ? speed - SPEED_UNIT : 0;
            else if (key == KEY_DOWN) speed = speed < most ? std::min(speed + SPEED_UNIT, most) : most;
            return 0;
        }
        if (key == KEY_UP) {
            set_speed_field(fliheader.speed > 0 ? fliheader.speed - 1 : 0);
        } else if (key == KEY_DOWN) {
            set_speed_field(fliheader.speed < SLOWEST ? fliheader.speed + 1 : SLOWEST);
        }
        return 0;
    }
}
