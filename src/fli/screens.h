// Off-screen screens and the display's, the display's colour table, the
// animation clock and the library's memory (screens.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fli/format.h"

// An off-screen (or the display's) picture with its colour map.
struct Vscreen {
    int16_t x, y, w, h, bpr;
    uint8_t *p;              // w x h pixels, bpr bytes a row
    uint8_t *cmap;           // FLI_COLORS_SIZE bytes
    int32_t psize;           // bytes of pixels
    int16_t allocedp;        // the library owns p and cmap
};

// The display: its pixels are display memory, its map is aa_colors.
extern Vscreen *aa_screen;
// The colour table on the display; always equal to the DAC.
extern uint8_t aa_colors[FLI_COLORS_SIZE];

// ---- screens and colours ----------------------------------------------------

Vscreen *aa_alloc_mem_screen();
void aa_free_mem_screen(Vscreen *screen);
void aa_copy_screen(const Vscreen *from, Vscreen *to);   // pixels and colour map
void aa_clear_screen(Vscreen *screen);                   // zero pixels only
void aa_set_colors(int first, int count, const uint8_t *rgb);
// The 6-bit level that the display shows nearest to the 8-bit level v
// (the lower one of two as near).
uint8_t fli_level6(uint8_t v);

// ---- clock ------------------------------------------------------------------

void aa_goclock();
uint32_t aa_getclock();      // 256 counts a BIOS tick

// ---- memory -----------------------------------------------------------------

// The library's allocations: never empty. When memory runs out the hook (the
// program's clean-up, if one is set) runs, "ERROR - Insufficient memory" is
// printed and the program ends with status 3.
void *fli_alloc(size_t size);
void fli_set_nomem_hook(void (*hook)());
