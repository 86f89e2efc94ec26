// The current font, glyph plotting and the text routines built on it.
#include "ui/font.h"

#include <algorithm>
#include <cstring>

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/panel.h"

namespace {

using PlotRoutine = void (*)(int glyph, int row, int column, int colour);

// Puts the lit pixels of one glyph of `table` (cells `width` x `height`,
// leftmost column in bit width-1) into display memory. Pixels off the
// screen are dropped: rows below it as the fonts always did, and also rows
// above it and columns either side, so nothing lands outside display memory
// or wraps onto the next row.
void plot_glyph(const uint8_t *table, int width, int height, int glyph, int row, int column,
                int colour) {
    uint8_t *screen = vga_memory();
    const uint8_t *rows = table + glyph * height;
    for (int i = 0; i < height && row + i <= SCREEN_H - 1; i++) {
        if (row + i < 0 || rows[i] == 0) continue;
        uint8_t *line = screen + (row + i) * SCREEN_W;
        for (int j = 0; j < width; j++) {
            int x = column + j;
            if ((rows[i] >> (width - 1 - j)) & 1) {
                if (x >= 0 && x < SCREEN_W) line[x] = uint8_t(colour);
            }
        }
    }
}

void plot_small(int glyph, int row, int column, int colour) {
    plot_glyph(small_font_glyphs, 6, 6, glyph, row, column, colour);
}

void plot_large(int glyph, int row, int column, int colour) {
    plot_glyph(large_font_glyphs, 8, 8, glyph, row, column, colour);
}

// Glyph index of a character code in the small font, -1 for none; lower
// case shares the capitals.
int small_glyph(int code) {
    if (code >= 33 && code <= 96) return code - 33;
    if (code >= 97 && code <= 122) return code - 65;
    if (code >= 123 && code <= 128) return code - 59;
    return -1;
}

// Glyph index in the large font, which has its own lower case.
int large_glyph(int code) {
    if (code >= 33 && code <= 128) return code - 33;
    return -1;
}

// The current font.
struct FontState {
    int16_t width;          // cell width in pixels
    int16_t height;         // cell height in pixels
    int16_t style;          // 0 embossed interface text, else plain
    int (*glyph)(int code); // code to glyph index of this font's table
    PlotRoutine plot;       // draws one glyph of this font
};

// The font that text is drawn with now; the small one until start-up loads it.
FontState font = {6, 6, 0, small_glyph, plot_small};

// Draws one character in the current font, nothing when it has no glyph.
void put_char(int code, int row, int column, int colour) {
    int g = font.glyph(code);
    if (g >= 0) font.plot(g, row, column, colour);
}

}  // namespace

void LoadSmallFont(int16_t style) { font = {6, 6, style, small_glyph, plot_small}; }

void LoadLargeFont(int16_t style) { font = {8, 8, style, large_glyph, plot_large}; }

int16_t TextWidth() { return font.width; }
int16_t TextHeight() { return font.height; }
int16_t FontStyle() { return font.style; }

void pstr(int16_t row, int16_t column, const char *text, int16_t colour) {
    int x = column;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        put_char(*p, row, x, colour);
        x += font.width;
    }
}

void ptext(int16_t row, int16_t column, int16_t count, const char *text, int16_t background,
           int16_t foreground) {
    int saved = getcolor();
    int right = column + count * font.width;
    int bottom = row + font.height;
    int corners[8] = {column, row, right, row, right, bottom, column, bottom};
    setcolor(background);
    setfillstyle(SOLID_FILL, background);
    fillpoly(4, corners);
    setcolor(saved);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (int k = 0; k < count; k++) put_char(p[k], row, column + k * font.width, foreground);
}

int16_t textout(int16_t x, int16_t y, int16_t character, int16_t colour) {
    int saved = getcolor();
    if (font_size == 2)
        LoadSmallFont(0);
    else
        LoadLargeFont(0);
    // The text tool offers codes up to 126 only; the arrows above stay the
    // file browser's.
    if (character >= 32 && character <= 126) put_char(character, y, x, colour);
    LoadSmallFont(0);
    setcolor(saved);
    return character < 32 ? 1 : 0;
}

void TypeText(int16_t x, int16_t y, const char *text) {
    int16_t shadow, highlight;
    GetTextColors(&shadow, &highlight);
    if (font.style == 0) {
        pstr(y, x, text, shadow);
        pstr(int16_t(y - 1), int16_t(x - 1), text, highlight);
    } else {
        pstr(y, x, text, highlight);
    }
}

TapeRec *TapeText(int16_t x, int16_t y, const char *text) {
    // The label's cells and one pixel more right and below, and also the
    // column left of it and the row above, where the embossed highlight
    // pass lands; clipped to the screen.
    long len = long(std::strlen(text));
    long x0 = std::max<long>(x - 1, 0), y0 = std::max<long>(y - 1, 0);
    long x1 = std::min<long>(x + len * font.width, SCREEN_W - 1);
    long y1 = std::min<long>(y + font.height, SCREEN_H - 1);
    TapeRec *tape = static_cast<TapeRec *>(amalloc(sizeof(TapeRec)));
    tape->x = int16_t(x0);
    tape->y = int16_t(y0);
    tape->block = nullptr;
    if (x0 <= x1 && y0 <= y1) {
        int size = imagesize(int(x0), int(y0), int(x1), int(y1));
        tape->block = static_cast<uint8_t *>(amalloc(size_t(size)));
        getimage(int(x0), int(y0), int(x1), int(y1), tape->block);
    }
    TypeText(x, y, text);
    return tape;
}

void UntapeText(TapeRec *tape) {
    if (!tape) return;
    if (tape->block) {
        putimage(tape->x, tape->y, tape->block, COPY_PUT);
        afree(tape->block);
    }
    afree(tape);
}

namespace {

// A measure of the text tool's font, the interface font current again after.
int text_font_cell(int16_t (*measure)()) {
    if (font_size == 2)
        LoadSmallFont(0);
    else
        LoadLargeFont(0);
    const int value = measure();
    LoadSmallFont(0);
    return value;
}

}  // namespace

int TextFontWidth() { return text_font_cell(TextWidth); }
int TextFontHeight() { return text_font_cell(TextHeight); }
