// The binding of the interface colours to the current palette.
//
// Five roles (marker, dark edge and text, panel face, control face, light
// edge and text highlight) each have a fixed target colour, taken from the
// start-up palette once. After every palette change SetInterfaceColors binds
// each role to the palette entry nearest its target and refills the panel
// toolkit's colour slots, so the panels stay legible whatever the picture's
// palette is.
//
// Distance between colours is the sum of the absolute differences of their
// 6-bit components. An exact match is taken at once (the lowest such index);
// otherwise the nearest entry wins, the highest index among equals.
#pragma once

#include <cstdint>

constexpr int INTERFACE_ROLES = 5;

// The palette index each role is bound to now; 251..255 at start.
extern int16_t interface_index[INTERFACE_ROLES];
// Each role's target colour (red, green, blue), set once by SetComponents.
extern int16_t interface_rgb[INTERFACE_ROLES][3];

// Records the colours of aa_colors at the roles' indices as their targets.
// Start-up calls it once, after the start-up palette is on the display and
// before any panel exists.
void SetComponents();

// Binds the five roles anew to aa_colors, in role order, and refills the
// toolkit's colour slots. Draws nothing; the caller redraws the panels.
void SetInterfaceColors();

// The palette index chosen for `role` (0..4), leaving out the indices the
// roles before it hold (except for an exact match).
int16_t ScanPalette(int16_t role);

// 0 when `index` is none of interface_index[0 .. count-1], else the position
// of the first equal entry plus one.
int16_t IndexUsed(int16_t count, int16_t index);

// The palette index nearest to the 6-bit colour, nothing left out.
int16_t FindClosest(int16_t red, int16_t green, int16_t blue);
