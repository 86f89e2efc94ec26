// The mouse polling that every tool's loop goes through.
#include "core/state.h"
#include "paint/paint_internal.h"
#include "ui/mouse.h"

int ToolMouse(int *x, int *y) {
    int mx = 0, my = 0;
    const int buttons = PicturePoll(&mx, &my);
    *x = mx / 2;
    *y = my;
    return buttons;
}

void WaitToolRelease() {
    int x, y;
    while (ToolMouse(&x, &y) != 0) {
    }
}
