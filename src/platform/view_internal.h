// The window's view of display memory, as the rest of the layer sees it
// (view.cpp): the zoom and the part of the picture it shows, where the
// pointer is on the window, the middle button's drag, the wheel, and the
// strip over the bottom of the window. Private to src/platform.
#pragma once

#include <cstdint>

// Back to 1x, no strip, nothing held: a new start of the layer.
void view_reset();

// The zoom in force now (1 while the view shows plain) and the picture pixel
// at the window's top-left corner.
int view_effective_zoom();
void view_effective_origin(int *x, int *y);

// The pointer is at screen pixel (sx, sy) of the window (a middle-button
// drag moves the view with it).
void view_pointer_at(int sx, int sy);
// The pointer left the window: the view no longer follows it to an edge.
void view_pointer_left();
// The picture pixel under the pointer.
void view_picture_point(int *px, int *py);
// The pointer put on picture pixel (px, py), the view moved first to show
// it when it is out of sight: where it is when it is on that pixel already,
// else at the pixel's middle. (sx, sy) is then its place on the window.
void view_place_pointer(int px, int py, int *sx, int *sy);
// The middle button went down or up.
void view_middle(bool down);
// Wheel notches, kept for the program unless the view shows plain.
void view_wheel_add(int notches);
// Near an edge of the zoomed view the view follows the pointer, one step
// at a time: true when it moved now; due is when the next step may come
// (0 when none is waiting).
bool view_follow_edge(uint64_t now_us, uint64_t *due_us);

// For each window pixel the display-memory pixel it shows, or null at 1x.
const int *view_source_map();
// Display memory as the window shows it, zoomed: SCREEN_BYTES indices.
void view_zoomed_indices(const uint8_t *display, uint8_t *out);
// The strip's rows at the bottom of the window, or 0 while none shows.
int view_strip_rows();
const uint32_t *view_strip_pixels();

// Told by view.cpp, defined in platform.cpp: what the window shows changed;
// with mapping, the pointer's picture pixel may be another one now.
void platform_view_changed(bool mapping);
