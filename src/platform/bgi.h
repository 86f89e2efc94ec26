// The drawing subset of the display layer: plain lower-case drawing calls
// that put palette indices into vga_memory(), clipped to the 320 x 200
// screen. Nothing here writes outside display memory
// or outside a block it was handed.
//
// Exact pixels, which later pictures are compared against:
//
// Lines (line, lineto, the sides of rectangle and fillpoly). A line from A to
// B sets max(|dx|, |dy|) + 1 pixels, one for each step along the major axis
// (x when |dx| >= |dy|). The minor coordinate at major step k is the one
// nearest the ideal line, k * d_minor / d_major from the endpoint with the
// smaller major coordinate; an exact half goes to that endpoint's side. This
// is Bresenham's choice with "step when the error is positive", and it makes
// A-B and B-A the same pixels. The line pattern runs from A: the pixel k steps
// from A is set when bit 15 - (k mod 16) of the pattern is 1 (bit 15 first,
// cycling), and left alone otherwise; pixels outside the screen use up their
// bit like any other. Every call starts the pattern again at bit 15.
//
// rectangle(x0, y0, x1, y1): the lines (x0,y0)-(x1,y0), (x1,y0)-(x1,y1),
// (x1,y1)-(x0,y1), (x0,y1)-(x0,y0), in this order, each with its own pattern
// start.
//
// Ellipses. ellipse() sets, for the radii |rx|, |ry|, the pixels of the
// integer midpoint algorithm in the quadrant x >= 0, y >= 0 (upper region
// from (0, ry) stepping x while ry^2 x < rx^2 y and stepping y down when the
// midpoint (x + 1, y - 1/2) is on or outside the curve; lower region stepping
// y down to 0 and x up when the midpoint (x + 1/2, y - 1) is on or inside),
// mirrored into all four quadrants around (cx, cy); on row 0 the run out to
// rx is always complete. rx 0 gives the vertical line cy-ry..cy+ry, ry 0 the
// horizontal line cx-rx..cx+rx, both 0 the single centre pixel. A circle of
// radius 1 is the four pixels next to the centre. Outlines of ellipses are
// always solid. Angles other than a full turn keep only the outline pixels
// whose direction from the centre lies within start..end (degrees
// counter-clockwise from 3 o'clock, so 90 is 12 o'clock).
// Radii above 65535 count as 65535.
//
// fillellipse(cx, cy, rx, ry): on each row of the outline, every pixel from
// its leftmost to its rightmost outline pixel in the fill colour, then the
// outline in the drawing colour.
//
// fillpoly(n, points): the closed polygon's rows are filled by the even-odd
// rule: a row y meets an edge from (xa, ya) to (xb, yb) when y lies in
// min(ya, yb) .. max(ya, yb) - 1 (horizontal edges never), at the exact x on
// that edge; the crossings are sorted and each pair (xl, xr) sets the pixels
// ceil(xl) .. floor(xr) in the fill colour. Then the outline, every edge from
// point i to point i + 1 and from the last back to the first, is drawn as
// lines in the drawing colour and line style. For the four corners of a box
// the two together cover exactly the box.
//
// Errors are kept for graphresult() as negative codes; a call that is given
// something it cannot do sets one and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/le.h"

// Result codes of graphresult().
constexpr int grOk = 0;
constexpr int grNotDetected = -2;   // no 256-colour display
constexpr int grError = -11;        // an argument the library cannot use

// Line styles for setlinestyle.
constexpr int SOLID_LINE = 0;
constexpr int USERBIT_LINE = 4;
constexpr int NORM_WIDTH = 1;

// Fill pattern for setfillstyle.
constexpr int SOLID_FILL = 1;

// putimage operations.
constexpr int COPY_PUT = 0;
constexpr int XOR_PUT = 1;

struct fillsettingstype {
    int pattern;        // SOLID_FILL
    int color;
};

struct linesettingstype {
    int linestyle;      // SOLID_LINE or USERBIT_LINE
    unsigned upattern;  // 16-bit pattern, bit 15 first
    int thickness;      // NORM_WIDTH
};

// Starts the library on the 256-colour display. `detect`, when given, is the
// program's own check of the display: it returns the mode to use (0 for
// 320 x 200 x 256) or -1 when the display will not do. Sets the defaults:
// drawing and fill colour 255, solid fill, solid lines of width 1, current
// position (0, 0). Returns grOk or the error, which graphresult() also gives.
int graph_init(int (*detect)() = nullptr);
void graph_close();
// True when the display in use can show 320 x 200 in 256 colours.
bool graph_vga_present();
// The last error, which is then cleared.
int graphresult();
// A short text for an error code.
const char *grapherrormsg(int errorcode);

void setcolor(int color);   // palette index, kept modulo 256
int getcolor();
void setfillstyle(int pattern, int color);   // pattern SOLID_FILL only
void getfillsettings(fillsettingstype *fillinfo);
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void getlinesettings(linesettingstype *lineinfo);

void moveto(int x, int y);
int getx();   // the current position
int gety();
void lineto(int x, int y);   // draws from the current position and moves it
void line(int x0, int y0, int x1, int y1);
void rectangle(int x0, int y0, int x1, int y1);
// points holds n (x, y) pairs.
void fillpoly(int n, const int *points);
void ellipse(int cx, int cy, int stangle, int endangle, int rx, int ry);
void fillellipse(int cx, int cy, int rx, int ry);
void putpixel(int x, int y, int color);
int getpixel(int x, int y);   // 0 outside the screen

// ---- the image block ----------------------------------------------------------
// What getimage stores and putimage puts, and what the paste buffer, the
// object files and the work buffers hold: width - 1 and height - 1 as 16-bit
// little-endian words (BLOCK_HEAD bytes), then the pixels row by row, one byte
// each. Its size (imagesize) is 8 * ceil(w / 8) * h + 6 bytes; the bytes after
// the pixels carry no meaning.
constexpr int BLOCK_HEAD = 4;
constexpr size_t block_bytes(size_t w, size_t h) { return 8 * ((w + 7) / 8) * h + 6; }
inline int block_width(const uint8_t *block) { return get_le16(block) + 1; }
inline int block_height(const uint8_t *block) { return get_le16(block + 2) + 1; }
inline void set_block_size(uint8_t *block, int w, int h) {
    put_le16(block, uint16_t(w - 1));
    put_le16(block + 2, uint16_t(h - 1));
}

// Bytes a block of the rectangle needs (block_bytes), or -1 with grError when
// that reaches 65536. Corners may come in either order.
int imagesize(int x0, int y0, int x1, int y1);
// Stores the rectangle as a block (BLOCK_HEAD + w * h bytes written). Pixels
// outside the screen are stored as 0. A rectangle whose imagesize is -1 stores
// nothing and sets grError.
void getimage(int x0, int y0, int x1, int y1, void *block);
// Puts a block with its top-left corner at (x, y); op COPY_PUT copies, XOR_PUT
// combines by XOR; the parts outside the screen are left out. The size words
// are trusted: blocks come from getimage, or from readers that checked them.
void putimage(int x, int y, const void *block, int op);

// One DAC entry, 6-bit components.
void setrgbpalette(int colornum, int red, int green, int blue);
