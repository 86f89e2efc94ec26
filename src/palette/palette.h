// The binding of the interface colours to the current palette, and colour
// matching.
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

// ---- the palette grid ---------------------------------------------------------
// The palette panel shows the 256 entries as 32 columns by 8 rows of 10 x 10
// cells from screen row 120 on: colour c in column c mod 32, row c div 32.
// Each cell's outer ring is grid line (colour 253), its 8 x 8 inside colour c.

constexpr int GRID_TOP = 120;        // first screen row of the grid
constexpr int GRID_CELL = 10;        // cell size in pixels
constexpr int GRID_COLUMNS = 32;
constexpr int GRID_ROWS = 8;
constexpr int GRID_LINE_COLOR = 253;

// Top-left screen corner of colour c's cell (the low 8 bits of c count).
inline int GridCellX(int16_t c) { return GRID_CELL * ((c & 0xFF) % GRID_COLUMNS); }
inline int GridCellY(int16_t c) { return GRID_TOP + GRID_CELL * ((c & 0xFF) / GRID_COLUMNS); }

// ---- forward colours ------------------------------------------------------------
// Up to 100 palette indices that stay in front of a placed object: a picture
// pixel whose colour is in the list (and is not 0) keeps its colour where the
// object is drawn. The list lives for the run, in insertion order, each index
// once; the palette panel edits it and marks its entries in the grid.

constexpr int MAX_FORWARD = 100;

extern uint8_t forward_list[MAX_FORWARD];   // the forward colours, in insertion order
extern int16_t forward_count;               // valid entries of forward_list

// 1 when the low 8 bits of c are in the forward list, else 0.
int16_t IsForward(int16_t c);
// Adds crnt_color to the list and marks it, or removes it and its mark when
// it is there already; a 101st colour gets "MAXIMUM OF 100" / "FORWARD
// COLORS" and changes nothing.
void ToggleForward();
// Takes every mark away, in list order, and empties the list.
void ClearForward();
// Marks every entry of the list, in list order.
void HighliteForward();
// The two-colour dotted ring inside c's cell, and its removal (the ring
// drawn in c again).
void ForwardSelect(int16_t c);
void ForwardUnselect(int16_t c);
