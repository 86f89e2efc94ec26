// The drawing tools, their table and the text tool's cursor.
//
// The tools paint on the picture on the screen in crnt_color. The main loop
// runs the current tool (the row of TOOLS below whose number is draw_tool)
// when the left button goes down over the bare picture, after it has
// captured the screen as the undo picture when the row asks for it, and
// hands it the mouse position in driver units (x 0..639, y 0..199); every
// tool halves x itself. Each tool polls the mouse until its gesture is over,
// through PicturePoll (which flashes the last frame), and returns. The
// settings the tools read are below (font_size is program-wide, in
// core/state.h); the tool panels set them.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "core/state.h"

// ---- the tool settings -----------------------------------------------------------

extern int16_t fill_flag;       // 1: rectangles, circles and ellipses are fixed filled
extern int16_t spray_style;     // 1: the spray throws random colours (confetti)
extern int16_t spray_count;     // spray air pressure: dot groups between two pauses
extern int16_t spray_rad;       // spray width: radius around the pointer
constexpr int16_t DEFAULT_SPRAY_COUNT = 45;    // at start and after a reset
constexpr int16_t DEFAULT_SPRAY_RADIUS = 40;

// At start and after a reset: draw_tool the default tool, fill_flag 0 and
// each tool's own settings (its row's reset) at their defaults.
void ResetToolSettings();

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
// spray_style, spray_count and spray_rad at their defaults.
void ResetSpray();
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

// The presses of the two tools whose routines do not take the driver
// position as it is: the wipe (then waits for the release) and the fill
// (marks the picture changed, then fills from (x / 2, y)).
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

// ---- the tool table -------------------------------------------------------------

// One row per drawing tool. The tool panel makes the tool group's radio
// buttons from it (their checks are in paint/toolpanel.h), the main loop
// runs the current row's press, idle and key routines, and the resets run
// each row's reset. A new tool is its own file and its row here, its
// routines declared beside the other tools' above.
using ToolPress = void (*)(int x, int y);   // a left press, at driver position (x, y)
struct ToolRow {
    int16_t number;         // draw_tool's value: the row's index
    const char *label;      // its radio button on the tool panel
    uint16_t group;         // the button's radio group: TOOL_GROUP
    int16_t x, y, width;    // the button's place in the tool panel (12 pixels high)
    ToolPress press;        // a left press over the bare picture
    bool undo_picture;      // the press takes the screen as the undo picture first
    void (*reset)();        // its own settings to their defaults (start, RESET ALL); null: none
    void (*idle)();         // each pass of the main loop while it is current; null: none
    void (*key)(int key);   // a printable key (32..126) no command takes, while current; null: none
};
constexpr uint16_t TOOL_GROUP = 1;   // the one radio group of every tool's button

inline constexpr ToolRow TOOLS[] = {
    // no  label      group       x   y    width  press          undo   reset       idle        key
    {0, "RECT",    TOOL_GROUP, 9, 125, 50, draw_rect,     true,  nullptr,    nullptr,    nullptr},
    {1, "CIRCLE",  TOOL_GROUP, 9, 99,  50, draw_circle,   true,  nullptr,    nullptr,    nullptr},
    {2, "BRUSH",   TOOL_GROUP, 9, 13,  50, draw_pixels,   true,  nullptr,    nullptr,    nullptr},
    {3, "LINE",    TOOL_GROUP, 9, 26,  50, draw_line,     true,  nullptr,    nullptr,    nullptr},
    {4, "ELLIPSE", TOOL_GROUP, 9, 112, 50, draw_ellipse,  true,  nullptr,    nullptr,    nullptr},
    {5, "WIPE",    TOOL_GROUP, 9, 39,  50, WipeToolCall,  true,  nullptr,    nullptr,    nullptr},
    {6, "FILL",    TOOL_GROUP, 9, 52,  50, FillToolCall,  true,  nullptr,    nullptr,    nullptr},
    {7, "SPRAY",   TOOL_GROUP, 9, 160, 50, spray,         true,  ResetSpray, nullptr,    nullptr},
    // The text tool places its cursor on a press and takes the undo picture
    // for each character typed instead; its cursor blinks between commands.
    {8, "TEXT",    TOOL_GROUP, 9, 65,  50, TextToolPress, false, nullptr,    TextCursor, TextToolKey},
};
inline constexpr int16_t TOOL_COUNT = int16_t(std::size(TOOLS));

// The number of the tool with this button label; a label no row has does
// not compile.
consteval int16_t ToolNumber(std::string_view label) {
    for (const ToolRow &tool : TOOLS)
        if (label == tool.label) return tool.number;
    throw "no tool has this label";
}
// The two numbers the folders below name.
static_assert(ToolNumber("BRUSH") == DEFAULT_TOOL);
static_assert(ToolNumber("TEXT") == TOOL_TEXT);

// The row of draw_tool; null when draw_tool is no row's number.
inline const ToolRow *CurrentTool() {
    return draw_tool >= 0 && draw_tool < TOOL_COUNT ? &TOOLS[draw_tool] : nullptr;
}
