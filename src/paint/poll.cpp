// The mouse polling that every tool's loop goes through.
#include "paint/paint_internal.h"
#include "shell/state.h"
#include "ui/mouse.h"

int ToolMouse(int *x, int *y) {
    FlashFrame();
    int mx = 0, my = 0;
    const int buttons = MouseStat(&mx, &my);
    *x = mx / 2;
    *y = my;
    return buttons;
}

void WaitToolRelease() {
    int x, y;
    while (ToolMouse(&x, &y) != 0) {
    }
}
