// What the tool files share: the mouse polling of a tool's gesture.
#pragma once

#include <cstdint>

// One step of frame flashing; the shell services it on every pass of a
// polling loop, the tools' loops included.

// One poll of a tool's loop: services frame flashing, then reads the mouse.
// (x, y) comes back in screen pixels; the result is the button bits.
int ToolMouse(int *x, int *y);

// Polls until no button is down, frame flashing going on.
void WaitToolRelease();

// The end of a rubber-band gesture: the press that started the tool has to
// be let go before a left press fixes the shape; the right button alone
// cancels it at any time.
struct Gesture {
    bool released = false;   // no button has been down since the gesture began

    // 1 fixed by a left press, 2 cancelled by the right button, 0 going on.
    int status(int buttons) {
        if (buttons == 0) released = true;
        if (buttons == 2) return 2;
        if (buttons == 1 && released) return 1;
        return 0;
    }
};
