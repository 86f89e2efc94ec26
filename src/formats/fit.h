// Pictures of any size brought to the screen's: fitted inside it in
// proportion and centred (the rest of the screen a border colour), or
// filling it in proportion with the middle kept. Nearest-neighbour copies
// pixels (so palette indices stay what they were); the smooth scaling
// averages the source pixels each screen pixel covers (and interpolates
// between them where the picture grows).
#pragma once

#include <cstdint>

enum class FitMode { EXACT, FIT, FILL };

// Where the scaled picture lies on the screen: its left and top (negative
// where FILL crops) and its scaled size.
struct Placement {
    int x = 0, y = 0, w = 0, h = 0;
};
Placement place_picture(int sw, int sh, int dw, int dh, FitMode mode);

// Nearest-neighbour: bpp bytes a pixel (1 for indices, 4 for RGBA); the
// screen outside the picture is border (bpp bytes).
void scale_nearest(const uint8_t *src, int sw, int sh, uint8_t *dst, int dw, int dh, FitMode mode, int bpp,
                   const uint8_t *border);
// Averaging, over RGBA (transparent pixels count as black, and the result is
// opaque); the border is an RGBA colour.
void scale_smooth(const uint8_t *src, int sw, int sh, uint8_t *dst, int dw, int dh, FitMode mode, const uint8_t *border);
