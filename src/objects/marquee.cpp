// The marching rubber band that chooses a rectangle of the picture: the
// screen under the rectangle is kept clean in a block, the outline is drawn
// over it in two dash patterns whose colours swap while the mouse rests.
#include "objects/objects.h"

#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Tracks a rubber-band rectangle with the mouse, waits for a plain button press, and places a
// hooked rectangle on the screen. MarchingBand keeps the picture under the band in the caller's
// block and redraws through DrawBand, which lays two dash patterns over each other, one per
// colour, with the phase deciding which colour gets which pattern. A flat rectangle is not drawn.
void DrawBand(const BandRect &rect, int p, int16_t first, int16_t second) {
    if (rect.right == rect.left || rect.bottom == rect.top) return;
    const int colour = getcolor();
    setlinestyle(USERBIT_LINE, BAND_PATTERNS[p % 2], NORM_WIDTH);
    setcolor(second);
    _rectangle(0, rect.left, rect.top, rect.right, rect.bottom);
    setlinestyle(USERBIT_LINE, BAND_PATTERNS[(p + 1) % 2], NORM_WIDTH);
    setcolor(first);
    _rectangle(0, rect.left, rect.top, rect.right, rect.bottom);
    setcolor(colour);
}

// The block must hold a valid image for the anchor on entry, since the first move puts it back
// before anything is saved. After a drag the band is still on the screen at return; putting block
// back at rect removes it.
int16_t MarchingBand(int16_t anchor_x, int16_t anchor_y, uint8_t *block, int16_t first,
                     int16_t second, int *phase, BandRect *rect) {
    *rect = {anchor_x, anchor_y, anchor_x, anchor_y};
    int last_x = anchor_x, last_y = anchor_y;   // the reading the rectangle follows
    ClickGesture gesture{true};
    for (;;) {
        int mx, my;
        const int buttons = MouseStat(&mx, &my);
        const int x = mx / 2, y = my;
        if (kb_hit()) kb_read();
        if (x != last_x || y != last_y) {
            *phase = (*phase + 1) % 2;
            last_x = x;
            last_y = y;
            const PointerHidden hidden;
            // The old area goes back before the new one is saved; otherwise, where they overlap,
            // dashes would be kept as picture.
            putimage(rect->left, rect->top, block, COPY_PUT);
            rect->left = int16_t(x < anchor_x ? x : anchor_x);
            rect->right = int16_t(x < anchor_x ? anchor_x : x);
            rect->top = int16_t(y < anchor_y ? y : anchor_y);
            rect->bottom = int16_t(y < anchor_y ? anchor_y : y);
            getimage(rect->left, rect->top, rect->right, rect->bottom, block);
            DrawBand(*rect, *phase, first, second);
        } else if (rect->right != rect->left && rect->bottom != rect->top) {
            pause(2);
            *phase = (*phase + 1) % 2;
            const PointerHidden hidden;
            DrawBand(*rect, *phase, first, second);
        }
        const int status = gesture.status(buttons);
        if (status != 0) return status == 1 ? 1 : 0;
    }
}

int WaitMouseButton(int *x, int *y) {
    for (;;) {
        int mx, my;
        const int buttons = MouseStat(&mx, &my);
        if (kb_hit()) kb_read();
        // A button already down at the call ends the wait at once.
        if (buttons) {
            *x = mx / 2;
            *y = my;
            return buttons;
        }
    }
}

BandRect HookedArea(int x, int y, int w, int h, int hx, int hy) {
    BandRect a;
    // At the left and top the rectangle slides instead of shrinking: x 10, hx 20, w 50 gives left
    // 0, right 49.
    a.left = int16_t(x - hx > 0 ? x - hx : 0);
    a.top = int16_t(y - hy > 0 ? y - hy : 0);
    a.right = int16_t(a.left + w - 1 < SCREEN_W - 1 ? a.left + w - 1 : SCREEN_W - 1);
    a.bottom = int16_t(a.top + h - 1 < SCREEN_H - 1 ? a.top + h - 1 : SCREEN_H - 1);
    return a;
}
