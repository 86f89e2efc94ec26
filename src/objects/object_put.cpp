// Putting the object into the work frame: the drawing routine with its five
// modes, the interactive placement (PUT) with its coordinate read-out, the
// mode buttons, and shooting and stepping frames from the object panel.
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

constexpr int READOUT_LEFT = 2, READOUT_TOP = 2, READOUT_RIGHT = 85, READOUT_BOTTOM = 8;

// The screen under the coordinate read-out, an image block of its rectangle.
uint8_t numrestore[block_bytes(READOUT_RIGHT - READOUT_LEFT + 1, READOUT_BOTTOM - READOUT_TOP + 1)];
uint8_t frame_before[FULL_IMAGE_SIZE]; // the frame before a PUT, should the hold file fail

// The screen area the object covers with its hook on (x, y).
BandRect put_area(int x, int y) {
    return HookedArea(x, y, block_width(object_buffer), block_height(object_buffer), hook_x, hook_y);
}

void save_area(const BandRect &a) { getimage(a.left, a.top, a.right, a.bottom, restore_buffer); }

void save_readout() { getimage(READOUT_LEFT, READOUT_TOP, READOUT_RIGHT, READOUT_BOTTOM, numrestore); }
void put_readout_back() { putimage(READOUT_LEFT, READOUT_TOP, numrestore, COPY_PUT); }

bool no_frames() {
    if (FrameCount() > 0) return false;
    MessagePanel("ANIMATION", "CONTAINS NO FRAMES", 0);
    return true;
}

// "<" and ">": the step with the work frame on the screen; the frame
// stepped to becomes the work frame.
void step(void (*routine)()) {
    if (no_frames()) return;
    ObjectScreen screen;
    ShowWorkFrame();
    routine();
    ParkWorkFrame();
    screen.Show();
}

}  // namespace

// ---- drawing ------------------------------------------------------------------------

void putimg(int16_t x, int16_t y, const uint8_t *block) {
    const int w = block_width(block), h = block_height(block);
    // Which picture colours stay in front, asked once for each colour.
    uint8_t keep[256];
    keep[0] = 0;
    for (int c = 1; c < 256; c++) keep[c] = uint8_t(put_mode == PUT_UNDERLAY ? 1 : IsForward(int16_t(c)));
    const int r0 = y < hook_y ? hook_y - y : 0;
    const int c0 = x < hook_x ? hook_x - x : 0;
    const int sx = x - hook_x > 0 ? x - hook_x : 0;
    const int sy = y - hook_y > 0 ? y - hook_y : 0;
    // Columns past the right edge are cut, not wrapped.
    int columns = w - c0;
    if (columns > SCREEN_W - sx) columns = SCREEN_W - sx;
    uint8_t *screen = vga_memory();
    const uint8_t *pixels = block + BLOCK_HEAD;
    for (int i = 0; r0 + i < h && sy + i < SCREEN_H; i++) {
        const uint8_t *s = pixels + size_t(r0 + i) * size_t(w) + size_t(c0);
        uint8_t *d = screen + (sy + i) * SCREEN_W + sx;
        for (int j = 0; j < columns; j++) {
            const uint8_t v = s[j];
            if (v == 0 || keep[d[j]]) continue;
            switch (put_mode) {
            case PUT_OR: d[j] = uint8_t(d[j] | v); break;
            case PUT_AND: d[j] = uint8_t(d[j] & v); break;
            case PUT_XOR: d[j] = uint8_t(d[j] ^ v); break;
            default: d[j] = v; break;
            }
        }
    }
}

void DisplayCoords(int16_t x, int16_t y, int16_t colour) {
    char text[16] = "X      Y    ";
    char digits[8];
    std::snprintf(digits, sizeof digits, "%3.3d", x % 1000);
    std::memcpy(text + 2, digits, 3);
    std::snprintf(digits, sizeof digits, "%3.3d", y % 1000);
    std::memcpy(text + 9, digits, 3);
    text[12] = 0;
    pstr(READOUT_TOP, READOUT_LEFT, text, colour);
}

void PutStep(BandRect *area, int x, int y, bool readout, int16_t colour) {
    putimage(area->left, area->top, restore_buffer, COPY_PUT);
    *area = put_area(x, y);
    put_readout_back();
    save_area(*area);
    save_readout();
    putimg(int16_t(x), int16_t(y), object_buffer);
    if (readout) DisplayCoords(int16_t(x), int16_t(y), colour);
}

// ---- the mode buttons -------------------------------------------------------------

void ObjSetRoutine() { put_mode = PUT_SET; }
void ObjUndRoutine() { put_mode = PUT_UNDERLAY; }
void ObjOrRoutine() { put_mode = PUT_OR; }
void ObjXorRoutine() { put_mode = PUT_XOR; }
void ObjAndRoutine() { put_mode = PUT_AND; }

// ---- PUT ------------------------------------------------------------------------------

void PutObjRoutine() {
    if (!object.defined) return;
    ObjectScreen screen;
    int16_t first, second;
    GetTextColors(&first, &second);
    ShowWorkFrame();
    save_readout();
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, restore_buffer);
    std::memcpy(frame_before, restore_buffer, FULL_IMAGE_MOVE);
    const bool held = WriteBuffer(restore_buffer, 1) == 0;

    FourWayCursor();
    screen.pointer.Show();
    SetMouseLoc(0, 0);
    int px = 0, py = 0;   // the point the hook is on
    screen.pointer.Hide();
    BandRect area = put_area(0, 0);
    save_area(area);
    putimg(0, 0, object_buffer);
    DisplayCoords(0, 0, second);
    screen.pointer.Show();

    ClickGesture gesture{true};
    int buttons = 0;
    for (;;) {
        if (kb_hit()) kb_read();
        int mx, my;
        buttons = PicturePoll(&mx, &my);
        const int x = mx / 2, y = my;
        const int status = gesture.status(buttons);
        if (x != px || y != py) {
            screen.pointer.Hide();
            PutStep(&area, x, y, status == 0, second);
            screen.pointer.Show();
            px = x;
            py = y;
        }
        if (status != 0) break;
    }

    screen.pointer.Hide();
    put_readout_back();
    putimage(area.left, area.top, restore_buffer, COPY_PUT);
    screen.pointer.Show();
    if (buttons == 1) {
        screen.pointer.Hide();
        putimg(int16_t(px), int16_t(py), object_buffer);
        ParkWorkFrame();
        PictureChanged();
        screen.pointer.Show();
    }
    // The undo picture is the frame before the PUT again.
    if (!held || ReadBuffer(restore_buffer, 1) != 0) std::memcpy(restore_buffer, frame_before, FULL_IMAGE_MOVE);
    FlushMouse();
    screen.pointer.Hide();
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    screen.Show();
}

// ---- SHOOT, "<" and ">" -------------------------------------------------------------------

void ObjShootRoutine() {
    if (!frame_modified && !MessagePanel("FRAME HAS NOT", "BEEN MODIFIED", 0)) return;
    ObjectScreen screen;
    ShowWorkFrame();
    const Shot shot = ShootIt();
    if (shot != Shot::Done) {
        // Nothing was shot: the object again, and why.
        screen.Show();
        MessagePanel(ShotFailure(shot).first, ShotFailure(shot).second, 0);
        return;
    }
    frame_modified = 0;
    fli_modified = 1;
    // After an append the screen is the start picture of the next frame,
    // otherwise the frame just written.
    ParkWorkFrame();
    screen.Show();
    RestartPicturePoll();
}

void ObjPrevRoutine() { step(PrevRoutine); }
void ObjNextRoutine() { step(NextRoutine); }
