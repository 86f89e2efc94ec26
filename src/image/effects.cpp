// Whole-screen effects: the picture wrapped onto a disc, the two mirrors,
// pixelation and the interactive zig-zag shear. Each keeps the picture it
// started from in restore_buffer as the undo picture.
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

int16_t PixelBlock = 2;   // pixelation square size, 1..50

namespace {

constexpr int HEADER = 4;   // size words in front of a block's pixels
constexpr int SKEW_MAX = 50;   // widest zig-zag

uint8_t numrestore[512];   // the screen under the shear's number box

uint8_t *screen() { return vga_memory(); }
const uint8_t *saved_picture() { return restore_buffer + HEADER; }
void save_picture() { getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, restore_buffer); }

// The screen from the saved picture, every row turned right by an offset
// that zig-zags between 0 and n down the screen.
void shear(int n) {
    const uint8_t *saved = saved_picture();
    int b = 0, c = -1;
    for (int y = 0; y < SCREEN_H; y++) {
        const uint8_t *in = saved + y * SCREEN_W;
        uint8_t *out = screen() + y * SCREEN_W;
        const int shift = ((SCREEN_W - b) % SCREEN_W + SCREEN_W) % SCREEN_W;
        std::memcpy(out, in + shift, size_t(SCREEN_W - shift));
        std::memcpy(out + (SCREEN_W - shift), in, size_t(shift));
        if ((b < 0 ? -b : b) % n == 0) c = -c;
        b += c;
    }
}

}  // namespace

// The screen pixel (0 off the screen); a pixel of image_buffer as a raw
// screen (nothing off the screen).
static int32_t ReadPixel(int32_t x, int32_t y) {
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H) return 0;
    return screen()[y * SCREEN_W + x];
}

static void WritePixel(int32_t x, int32_t y, int32_t colour) {
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H) return;
    image_buffer[y * SCREEN_W + x] = uint8_t(colour);
}

// Two rows resampled from the screen into image_buffer: source columns
// sx1..sx2 of source_a and source_b onto columns dx1..dx2 of dest_a and dest_b.
static void Stretch2Lines(int32_t dx1, int32_t dx2, int32_t sx1, int32_t sx2, int32_t source_a, int32_t dest_a,
                          int32_t source_b, int32_t dest_b) {
    const int32_t dlen = dx2 > dx1 ? dx2 - dx1 : dx1 - dx2;
    const int32_t slen = sx2 > sx1 ? sx2 - sx1 : sx1 - sx2;
    const int32_t dstep = dx2 - dx1 > 0 ? 1 : -1, sstep = sx2 - sx1 > 0 ? 1 : -1;
    int32_t err = 2 * slen - dlen, dx = dx1, sx = sx1;
    for (int32_t i = 0; i <= dlen; i++) {
        WritePixel(dx, dest_a, ReadPixel(sx, source_a));
        WritePixel(dx, dest_b, ReadPixel(sx, source_b));
        if (dlen == 0) break;   // a one-pixel run never moves on
        while (err >= 0) {
            sx += sstep;
            err -= 2 * dlen;
        }
        dx += dstep;
        err += 2 * slen;
    }
}

// Draws source columns x1..x2 of screen rows 0..2r onto the disc of radius r
// around (cx, cy) in image_buffer (a raw screen copy).
static void CircleStretch(int32_t x1, int32_t x2, int32_t cx, int32_t cy, int32_t r) {
    int32_t x = 0, y = r, d = 3 - 2 * r;
    while (x < y) {
        Stretch2Lines(cx - y, cx + y, x1, x2, r - x, cy - x, r + x, cy + x);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            Stretch2Lines(cx - x, cx + x, x1, x2, r - y, cy - y, r + y, cy + y);
            d += 4 * (x - y) + 10;
            y -= 1;
        }
        x += 1;
    }
    if (x == y) Stretch2Lines(cx - x, cx + x, x1, x2, r - y, cy - y, r + y, cy + y);
}

void BMap() {
    save_picture();
    std::memset(image_buffer, 0, SCREEN_BYTES);
    CircleStretch(0, SCREEN_W - 1, SCREEN_W / 2, SCREEN_H / 2, 90);
    std::memcpy(screen(), image_buffer, SCREEN_BYTES);
}

void MirrorLeft() {
    save_picture();
    for (int y = 0; y < SCREEN_H; y++) {
        uint8_t *row = screen() + y * SCREEN_W;
        for (int j = 0; j < SCREEN_W / 2; j++) row[SCREEN_W / 2 + j] = row[SCREEN_W / 2 - 1 - j];
    }
}

void MirrorRight() {
    save_picture();
    for (int y = 0; y < SCREEN_H; y++) {
        uint8_t *row = screen() + y * SCREEN_W;
        for (int j = 0; j < SCREEN_W / 2; j++) row[SCREEN_W / 2 - 1 - j] = row[SCREEN_W / 2 + j];
    }
}

void Pixelate() {
    save_picture();
    const int b = PixelBlock < 1 ? 1 : PixelBlock;
    const uint8_t *saved = saved_picture();
    for (int y = 0; y < SCREEN_H; y++) {
        const uint8_t *in = saved + (y / b) * b * SCREEN_W;
        uint8_t *out = screen() + y * SCREEN_W;
        for (int x = 0; x < SCREEN_W; x++) out[x] = in[(x / b) * b];
    }
}

void Skew() {
    int16_t light, face, dark, marker;
    GetSliderColors(&light, &face, &dark, &marker);
    save_picture();
    int n = 1, key = 0;
    shear(n);
    const int16_t bx = int16_t(2 * TextWidth() + 4), by = int16_t(TextHeight() + 4);
    if (imagesize(0, 0, bx, by) > int(sizeof numrestore)) return;
    for (;;) {
        // The number box in the top-left corner, over what it covers.
        getimage(0, 0, bx, by, numrestore);
        setcolor(dark);
        _rectangle(1, 0, 0, bx, by);
        char text[12];
        std::snprintf(text, sizeof text, "%2.2d", n);
        pstr(2, 2, text, light);
        for (;;) {
            int x, y;
            if (MouseStat(&x, &y) != 0 || key == KEY_ENTER) {
                setcolor(crnt_color);
                putimage(0, 0, numrestore, COPY_PUT);
                FlushMouse();   // the click that ends the shear is no click on the panel
                return;
            }
            if (!kb_hit()) continue;
            key = GetKey();
            if (key == KEY_ESC) {
                setcolor(crnt_color);
                putimage(0, 0, restore_buffer, COPY_PUT);
                return;
            }
            if (key == KEY_LEFT || key == KEY_RIGHT) {
                n = key == KEY_LEFT ? (n > 1 ? n - 1 : 1) : (n < SKEW_MAX ? n + 1 : SKEW_MAX);
                shear(n);
                break;
            }
        }
    }
}
