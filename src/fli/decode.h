// Applying frames and chunks to a picture (decode.cpp).
#pragma once

#include <cstdint>

#include "fli/files.h"

// Applies a frame held in memory: frame->size - 16 bytes of chunks at data.
// Every count is checked against the chunk, the frame and the screen.
// The colours go into the screen's map; the display's own screen (its map
// aa_colors) takes them into the display, as the table always equals it.
// Showing the frame (the wait for vertical retrace) is the caller's.
int fli_uncomp(Vscreen *screen, const Fli_frame *frame, const uint8_t *data);

// A picture of any size, w x h pixels row after row, with a colour map of
// 8-bit levels (6-bit levels of FLI colour chunks are expanded as the
// display shows them), for reading other writers' files whole.
struct Fli_canvas {
    int w, h;
    uint8_t *p;
    uint8_t rgb[FLI_COLORS_SIZE];
};
// Applies count chunks held in size bytes at data to canvas; flc adds the
// chunk kinds of FLC files. Checked as fli_uncomp checks.
int fli_uncomp_canvas(Fli_canvas *canvas, const uint8_t *data, int64_t size, int count, bool flc);
// Packets decoded since the last call that ran past the end of their line
// into the next one, as other writers' files have them (ours never do).
uint32_t fli_take_spills();
