// The two bitmap fonts built into the editor and the text output on them.
//
// The small font (6 x 6 cells) is the interface font every panel expects to
// be current with style 0; the large font (8 x 8 cells) serves only the text
// tool. Glyphs go straight into display memory, one byte per lit pixel;
// unlit pixels are left alone, so text is always transparent. Lit pixels
// that would fall outside the screen are dropped.
//
// Style 0 draws interface labels embossed (a shadow pass, then a highlight
// pass one pixel up and left); any other style draws them once.
#pragma once

#include <cstdint>

// Make a font current with the given style.
void LoadSmallFont(int16_t style);
void LoadLargeFont(int16_t style);

// The current font's cell width, cell height and style.
int16_t TextWidth();
int16_t TextHeight();
int16_t FontStyle();

// Draws the NUL-terminated text with the current font, the first cell's
// top-left corner at (column, row); each character moves one cell right.
// Row comes first.
void pstr(int16_t row, int16_t column, const char *text, int16_t colour);

// Draws exactly `count` characters of text (the caller guarantees they are
// there) over a solid box in `background` covering the cells and one pixel
// more right and below, the characters in `foreground`. Keeps the drawing
// colour.
void ptext(int16_t row, int16_t column, int16_t count, const char *text, int16_t background,
           int16_t foreground);

// The text tool's output of one character in `colour` with its top-left
// corner at (x, y): the small font when font_size is 2, else the large one.
// Returns 1 (nothing drawn) for a code below 32, 0 otherwise; codes above 126
// draw nothing. Leaves the small font with style 0 current and keeps the
// drawing colour.
int16_t textout(int16_t x, int16_t y, int16_t character, int16_t colour);

// The size of one character cell of the text tool's font (font_size).
int TextFontWidth();
int TextFontHeight();

// An interface label in the interface text colours, embossed in style 0.
void TypeText(int16_t x, int16_t y, const char *text);

// A label drawn over the picture that can be taken away again: the pixels
// it covers are kept in `block`.
struct TapeRec {
    int16_t x, y;      // where the kept rectangle goes back
    uint8_t *block;    // image block of the kept rectangle, null when it lies off the screen
};

// Keeps the rectangle under the label, draws it as TypeText does and
// returns the record.
TapeRec *TapeText(int16_t x, int16_t y, const char *text);
// Puts the kept pixels back and frees the record; null does nothing.
void UntapeText(TapeRec *tape);

// The glyph tables: one byte per pixel row, top row first. Small font:
// columns are bits 5 (left) to 0, glyphs for codes 33..96 then 123..128.
// Large font: columns are bits 7 (left) to 0, glyphs for codes 33..128.
constexpr int SMALL_GLYPHS = 70;
constexpr int LARGE_GLYPHS = 96;
extern const uint8_t small_font_glyphs[SMALL_GLYPHS * 6];
extern const uint8_t large_font_glyphs[LARGE_GLYPHS * 8];
