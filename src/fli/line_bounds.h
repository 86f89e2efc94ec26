// What the encoder knows of a line before it plans it: lower bounds of the
// bytes its optimal packets take in either compressed chunk kind, taken
// from the line's pixels in one pass. A frame whose bounds already add up
// to more than a cheaper chunk is never planned, and a plan in progress
// stops as soon as the lines it has planned and the bounds of the rest
// cannot win.
#pragma once

#include <cstdint>

// Least bytes of one 320-pixel line of a line-compressed chunk (its count
// byte included) that changes from was to now: 1 when nothing changed,
// 3 or more when something did.
int fli_lc_line_bound(const uint8_t *now, const uint8_t *was);
// Least bytes of one line of a byte-run chunk (its count byte included).
// FLI_BRUN_PLAIN_LINE, the bytes of the line in three literal packets, is
// also the most it can take: a line with that bound is coded so.
int fli_brun_line_bound(const uint8_t *now);
constexpr int FLI_BRUN_PLAIN_LINE = 1 + 320 + 3;
