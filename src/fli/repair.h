// Reading damaged and other writers' files soundly, and writing them again
// with our encoder (repair.cpp).
#pragma once

#include <cstdint>

#include "fli/files.h"

// What fli_scan found: the frames that decode soundly, whether a ring frame
// behind them leads back to frame 1, the offset behind what is sound, and
// whether any of it departs from the format in ways players accept but our
// writer never makes (packets running into the next line, odd sizes).
struct Fli_scan {
    uint16_t sound;
    int16_t ring;
    int32_t end;
    int16_t lax;
};
// Decodes the frames of file one after another from offset 128 into screen
// (frame 1 kept in first) until one is damaged or missing, the end of the
// file, or, past the header's count, the end its size field gives. The last
// of them is the ring frame when the count makes it one, or when it leads
// back to frame 1 and the count is wrong; a file whose count is wrong
// keeps the frames it holds. The position is left anywhere.
// each, when given, is told of every frame decoded (numbered from 1, screen
// holding it, next the offset behind it), the ring frame included.
int fli_scan(Jfile file, const Fli_head *head, Vscreen *screen, Vscreen *first, Fli_scan *scan,
             void (*each)(int frame, int32_t next) = nullptr);
// Writes the first count frames of in to out, a new file, decoded and
// encoded again with our encoder, and finishes it with its ring frame; head
// becomes out's header (speed as given). AA_SUCCESS or a negative result.
int fli_recode(Jfile in, int count, int speed, Jfile out, Fli_head *head, Vscreen *screen, Vscreen *last);
