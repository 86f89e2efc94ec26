// The drawing tools and the text tool's cursor.
//
// The tools paint on the picture on the screen in crnt_color. The main loop
// runs the tool draw_tool selects when the left button goes down over the bare
// picture, after it has captured the screen as the undo picture, and hands it
// the mouse position in driver units (x 0..639, y 0..199); every tool halves
// x itself. Each tool polls the mouse until its gesture is over, through
// PicturePoll (which flashes the last frame), and returns. The settings the
// tools read are below (font_size is program-wide, in core/state.h); the
// tool panels set
// them.
//
// draw_tool  tool        call on a left press at driver position (x, y)
//   0        rectangle   draw_rect(x, y)
//   1        circle      draw_circle(x, y)
//   2        brush       draw_pixels(x, y)
//   3        line        draw_line(x, y)
//   4        ellipse     draw_ellipse(x, y)
//   5        wipe        paint()                    (WipeToolCall(x, y))
//   6        fill        PictureChanged(), FillSurface1(x / 2, y)   (FillToolCall(x, y))
//   7        spray       spray(x, y)
//   8        text        TextToolPress(x, y), without the undo capture
#pragma once

#include <cstdint>

// ---- the tool settings -----------------------------------------------------------

extern int16_t fill_flag;       // 1: rectangles, circles and ellipses are fixed filled
extern int16_t spray_style;     // 1: the spray throws random colours (confetti)
extern int16_t spray_count;     // spray air pressure: dot groups between two pauses
extern int16_t spray_rad;       // spray width: radius around the pointer
constexpr int16_t DEFAULT_SPRAY_COUNT = 45;    // at start and after a reset
constexpr int16_t DEFAULT_SPRAY_RADIUS = 40;

// ---- the tools ----------------------------------------------------------------

// Rubber-band shapes: the press that started the tool is let go, the shape
// follows the mouse, the next left press fixes it and the right button
// cancels it, leaving the picture exactly as it was. The rubber band is
// always an outline; the fixed shape is filled when fill_flag is non-zero.
void draw_rect(int x, int y);
void draw_circle(int x, int y);
void draw_ellipse(int x, int y);
// The polyline: each left press fixes a segment and starts the next at the
// pointer; the right button ends it and takes away the unfixed segment.
void draw_line(int x, int y);
// Freehand: while the left button stays down, each new pointer position is
// joined to the last by a one-pixel line.
void draw_pixels(int x, int y);
// Wipe: every pixel of the screen becomes crnt_color.
void paint();
// While the left button stays down, dots in crnt_color (or random colours
// with spray_style 1) within spray_rad of the pointer, with a one-tick pause
// after every spray_count accepted dot groups. A spray_rad or spray_count of
// 0 counts as 1: a width of 0 sprays on the pointer itself, a pressure of 0
// pauses after every group.
void spray(int x, int y);
// 1 when the distance of (dx, dy) from the pointer is at most spray_rad.
int16_t incircle(int16_t dx, int16_t dy);

// The four-connected fill from the seed (screen pixels) in crnt_color: every
// pixel of the seed's colour that is joined to it through up, down, left and
// right neighbours. Nothing happens when the seed already has crnt_color or
// lies off the screen. The pending work is kept on a stack of its own, so no
// region of the screen can exhaust the call stack. Waits for the buttons to
// be released.
void FillSurface1(int x, int y);
// The fill without the wait for release (for callers that are not a mouse
// gesture, and the benchmarks).
void FloodFill(int x, int y);

// The main loop's table entries for the two tools that do not take the
// driver position as it is.
void WipeToolCall(int x, int y);
void FillToolCall(int x, int y);

// ---- the text tool --------------------------------------------------------------

// Placement on a left press at driver position (x, y): the pressed point is
// the bottom-left corner of the character cell, pulled back so that one cell
// fits on the screen; draws the cursor there and restarts its blink timer.
void TextToolPress(int x, int y);
// Typing one printable key (32..126) at (TextX, TextY): takes the undo
// picture, draws the character in crnt_color and advances TextX; ignored when
// the cell would pass column 319. Other keys are ignored.
void TextToolKey(int key);

// ---- the text cursor ------------------------------------------------------------

// Draws the cursor (a line under the cell at TextX, TextY in crnt_color),
// keeping the pixels it covers; nothing when it is already shown.
void PutCursor();
// Puts back the pixels under the cursor; nothing when it is not shown.
void EraseCursor();
// One blink step: every 9 ticks the cursor is drawn or erased in turn.
void TextCursor();
// Restarts the blink timer.
void SetCursorTimer();
// 1 when 9 ticks have passed since SetCursorTimer.
int16_t CursorTimeElapsed();
// 1 while the cursor is drawn on the screen.
int16_t CursorShown();
