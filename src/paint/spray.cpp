// The spray: dots scattered round the pointer while the left button is down.
#include "core/state.h"
#include "paint/paint.h"
#include "paint/paint_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

uint32_t rand_state = 1;   // state of the spray's random generator

void seed_random(uint32_t seed) { rand_state = seed; }

// The next number of the generator, 0..32767.
int next_random() {
    rand_state = rand_state * 1103515245u + 12345u;
    return int((rand_state >> 16) & 0x7FFF);
}

// The set-up sliders reach 0, which cannot divide: a width of 0 is a point
// (the same as 1: every dot on the pointer), a pressure of 0 the lowest
// pressure there is (the same as 1: a pause after every dot group).
int divisor(int16_t setting) { return setting > 0 ? setting : 1; }

void dot(int x, int y) {
    if (spray_style == 1) setcolor(next_random() % 256);
    putpixel(x, y, getcolor());
}

}  // namespace

int16_t incircle(int16_t dx, int16_t dy) {
    const int32_t r = spray_rad;
    return int16_t(r >= 0 && int32_t(dx) * dx + int32_t(dy) * dy <= r * r);
}

void spray(int x, int y) {
    seed_random(rand_seed_from_time());
    setcolor(crnt_color);
    int count = 1;
    PointerHidden hidden;
    for (;;) {
        int px, py;
        if ((ToolMouse(&px, &py) & 1) == 0) break;
        PictureChanged();
        const int dx = next_random() % divisor(spray_rad);
        const int dy = next_random() % divisor(spray_rad);
        const int h = next_random();
        if (!incircle(int16_t(dx), int16_t(dy))) continue;
        if (h % 2 != 0) dot(px + dx, py + dy);
        if (h % 3 != 0) dot(px + dx, py - dy);
        if (h % 5 != 0) dot(px - dx, py + dy);
        if (h % 7 != 0) dot(px - dx, py - dy);
        if (count % divisor(spray_count) == 0) {
            count = 0;
            pause(1);
        }
        count++;
    }
    hidden.Show();
    setcolor(crnt_color);
}

void ResetSpray() {
    spray_style = 0;
    spray_count = DEFAULT_SPRAY_COUNT;
    spray_rad = DEFAULT_SPRAY_RADIUS;
}
