// Drawing and waiting helpers shared by the toolkit and the tools
// (panel_helpers.cpp).
#pragma once

#include <cstdint>

// filled == 1: the box in the current colour; otherwise its outline.
void _rectangle(int16_t filled, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// The ellipse inscribed in the box; filled == 1: solid in the current colour.
void _ellipse(int16_t filled, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Waits until the BIOS tick count has changed n times.
void pause(int32_t n);
