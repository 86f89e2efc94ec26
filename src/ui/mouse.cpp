// The mouse layer over the driver calls of the display and input layer.
#include "ui/mouse.h"

#include "platform/platform.h"

int16_t mickeys = 1;    // hot-spot divisor, chosen by InitMouse
int16_t configset = 0;  // mouse-check switch, off until the configuration says otherwise

namespace {

int saved_x = 0;   // x kept by SaveMouseLoc, driver units
int saved_y = 0;   // y kept by SaveMouseLoc
void (*picture_poll)() = nullptr;      // runs with every PicturePoll
void (*picture_restart)() = nullptr;   // starts its interval again

// What the processor check would give: the divisor is 2 only on an 80486,
// and no machine this runs on is one.
constexpr int16_t PROCESSOR_MICKEYS = 1;

// Each shape: 16 screen-mask words, then 16 cursor-mask words, one per row,
// bit 15 the leftmost pixel; the driver shows (screen AND screen mask) XOR
// cursor mask.
const uint16_t hand_masks[32] = {
    0xF3FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE00F, 0xE001, 0xE000,
    0x8000, 0x0000, 0x0000, 0x0000, 0x0000, 0x8001, 0xC003, 0xE007,
    0x0000, 0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0DB0, 0x0DB6,
    0x0DB6, 0x6FFE, 0x6FFE, 0x6FFE, 0x7FFE, 0x3FFC, 0x1FF8, 0x0000,
};

const uint16_t crosshair_masks[32] = {
    0xFFFF, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFFFF, 0xFFFF, 0xFFFF,
    0x87F0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F,
    0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0080, 0x0000, 0x0000,
    0x7C9F, 0x0000, 0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0080,
};

const uint16_t fourway_masks[32] = {
    0xFF7F, 0xFE3F, 0xFD5F, 0xFF7F, 0xF777, 0xEF7B, 0xC001, 0xEF7B,
    0xF777, 0xFF7F, 0xFD5F, 0xFE3F, 0xFF7F, 0xFFFF, 0xFFFF, 0xFFFF,
    0x0080, 0x01C0, 0x02A0, 0x0080, 0x0888, 0x1084, 0x3FFE, 0x1084,
    0x0888, 0x0080, 0x02A0, 0x01C0, 0x0080, 0x0000, 0x0000, 0x0000,
};

const uint16_t dropper_masks[32] = {
    0xFFFF, 0xFFFF, 0xFC7F, 0xF83F, 0xF01F, 0xF01F, 0xF83F, 0xE00F,
    0xFC7F, 0xFC7F, 0xFC7F, 0xFC7F, 0xFC7F, 0xFC7F, 0xFFFF, 0xFFFF,
    0x0000, 0x0000, 0x0380, 0x0440, 0x0820, 0x0820, 0x0440, 0x1FF0,
    0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0100, 0x0100,
};

}  // namespace

int InitMouse() {
    mickeys = PROCESSOR_MICKEYS;
    if (configset) mickeys = mickeys == 1 ? 2 : 1;
    return mouse_reset();
}

void MouseOn() { mouse_show(); }

void MouseOff() { mouse_hide(); }

void SetMouseWindow(int x0, int y0, int x1, int y1) {
    mouse_set_hlimits(x0, x1);
    mouse_set_vlimits(y0, y1);
}

int MouseStat(int *x, int *y) { return mouse_status(x, y) & 3; }

void SetPicturePollHooks(void (*poll)(), void (*restart)()) {
    picture_poll = poll;
    picture_restart = restart;
}

int PicturePoll(int *x, int *y) {
    if (picture_poll) picture_poll();
    return MouseStat(x, y);
}

void RestartPicturePoll() {
    if (picture_restart) picture_restart();
}

void GetMouseLoc(int *x, int *y) { mouse_status(x, y); }

void SetMouseLoc(int x, int y) { mouse_set_pos(x, y); }

void SaveMouseLoc() { mouse_status(&saved_x, &saved_y); }

void RestoreMouseLoc() { mouse_set_pos(saved_x, saved_y); }

void FlushMouse() {
    int x, y;
    while (mouse_status(&x, &y) != 0) {
    }
}

void HandCursor() { mouse_set_cursor(10 / mickeys, 0, hand_masks); }

void CrosshairCursor() { mouse_set_cursor(16 / mickeys, 8, crosshair_masks); }

void FourWayCursor() { mouse_set_cursor(16 / mickeys, 6, fourway_masks); }

void DropperCursor() { mouse_set_cursor(14 / mickeys, 15, dropper_masks); }
