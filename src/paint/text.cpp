// The text tool: placing the text position, typing characters, and the
// blinking cursor under the next character's cell.
#include <algorithm>
#include <cstring>

#include "core/state.h"
#include "paint/paint.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"

namespace {

constexpr uint32_t BLINK_TICKS = 9;   // ticks between two blink steps
constexpr int CURSOR_BYTES = 20;      // room for the pixels under the longest cursor

uint32_t cursor_start = 0;            // tick the blink timer was last started at
int16_t cursor_shown = 0;             // the cursor is drawn on the screen
int16_t blink_phase = 0;              // 0: the next blink step draws, 1: it erases
uint8_t cursor_pixels[CURSOR_BYTES];  // the display pixels under the drawn cursor
int cursor_x = 0, cursor_y = 0;       // where the drawn cursor starts
int cursor_len = 0;                   // how many of its pixels are on the screen

}  // namespace

void SetCursorTimer() { cursor_start = bios_ticks(); }

int16_t CursorTimeElapsed() { return int16_t(int32_t(bios_ticks() - cursor_start) >= int32_t(BLINK_TICKS)); }

int16_t CursorShown() { return cursor_shown; }

void PutCursor() {
    if (cursor_shown) return;
    const int w = TextFontWidth(), h = TextFontHeight();
    cursor_x = TextX;
    cursor_y = TextY + h - 1;
    // Cut at the right edge; a row off the screen (the large font chosen
    // after a press at the bottom) has nothing to draw.
    cursor_len = std::min(w + 1, SCREEN_W - cursor_x);
    if (cursor_x < 0 || cursor_y < 0 || cursor_y >= SCREEN_H) cursor_len = 0;
    cursor_len = std::clamp(cursor_len, 0, CURSOR_BYTES);
    if (cursor_len > 0) {
        uint8_t *line = vga_memory() + cursor_y * SCREEN_W + cursor_x;
        std::memcpy(cursor_pixels, line, size_t(cursor_len));
        std::memset(line, uint8_t(crnt_color), size_t(cursor_len));
    }
    cursor_shown = 1;
}

void EraseCursor() {
    if (!cursor_shown) return;
    if (cursor_len > 0) std::memcpy(vga_memory() + cursor_y * SCREEN_W + cursor_x, cursor_pixels, size_t(cursor_len));
    cursor_shown = 0;
}

void TextCursor() {
    if (!CursorTimeElapsed()) return;
    PointerHidden hidden;
    if (blink_phase == 1)
        EraseCursor();
    else
        PutCursor();
    hidden.Show();
    SetCursorTimer();
    blink_phase = int16_t((blink_phase + 1) % 2);
}

void TextToolPress(int x, int y) {
    PointerHidden hidden;
    EraseCursor();
    const int w = TextFontWidth(), h = TextFontHeight();
    // The pressed point is the bottom-left corner of the cell.
    TextX = int16_t(std::min(x / 2, SCREEN_W - w));
    TextY = int16_t(std::max(y - h + 1, 0));
    PutCursor();
    hidden.Show();
    SetCursorTimer();
}

void TextToolKey(int key) {
    if (key < 32 || key > 126) return;
    const int w = TextFontWidth();
    if (TextX + w > SCREEN_W - 1) return;
    PointerHidden hidden;
    EraseCursor();
    // Each character has its own undo picture.
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, restore_buffer);
    if (textout(TextX, TextY, int16_t(key), crnt_color) == 0) TextX = int16_t(TextX + w + 1);
    hidden.Show();
    PictureChanged();
}
