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

