// Freehand brush and wipe.
#include <cstring>

#include "core/state.h"
#include "paint/paint.h"
#include "paint/paint_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"

void draw_pixels(int x, int y) {
    int px = x / 2, py = y;
    const PointerHidden hidden;
    setcolor(crnt_color);
    moveto(px, py);
    putpixel(px, py, crnt_color);
    PictureChanged();
    // Fast moves leave gaps between two reads; the line closes them.
    for (;;) {
        int nx, ny;
        if ((ToolMouse(&nx, &ny) & 1) == 0) break;
        if (nx != px || ny != py) {
            lineto(nx, ny);
            px = nx;
            py = ny;
        }
    }
}

void paint() {
    PointerHidden hidden;
    std::memset(vga_memory(), uint8_t(crnt_color), SCREEN_BYTES);
    hidden.Show();
    PictureChanged();
}

// One wipe a press: the main loop's next pass comes after the release, so
// that the undo picture stays the screen as it was before the press.
void WipeToolCall(int, int) {
    paint();
    WaitToolRelease();
}
