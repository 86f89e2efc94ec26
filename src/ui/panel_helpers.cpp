// The drawing and waiting helpers every Part that draws boxes or waits uses.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/panel.h"

void _rectangle(int16_t filled, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    if (filled == 1) {
        setfillstyle(SOLID_FILL, getcolor());
        const int corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        fillpoly(4, corners);
    } else {
        rectangle(x0, y0, x1, y1);
    }
}

void _ellipse(int16_t filled, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    const int rx = std::abs((x1 - x0) / 2), ry = std::abs((y1 - y0) / 2);
    const int cx = x0 + rx, cy = y0 + ry;
    if (filled == 1) {
        setfillstyle(SOLID_FILL, getcolor());
        fillellipse(cx, cy, rx, ry);
    } else {
        ellipse(cx, cy, 0, 360, rx, ry);
    }
}

void pause(int32_t n) {
    uint32_t last = bios_ticks();
    for (int32_t changes = 0; changes < n;) {
        const uint32_t now = bios_ticks();
        if (now != last) {
            changes++;
            last = now;
        } else if (!platform_headless()) {
            // A real clock: give the processor back while the tick runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}
