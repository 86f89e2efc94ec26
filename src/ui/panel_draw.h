// Drawing panel parts (panel_draw.cpp): bevelled rectangles and boxes.
#pragma once

#include <cstdint>

// count nested one-pixel bevel rings inside x0..x1, y0..y1; raised (non-zero)
// has light left and top edges, sunken the colours swapped.
void MakeRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t count, int16_t raised);
// Fills x0..x1 by y0..y1 in colour with the drawing subset.
void FillBox(int x0, int y0, int x1, int y1, int colour);
