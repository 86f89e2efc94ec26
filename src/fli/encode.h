// Encoding the change between two pictures as a frame (encode.cpp).
#pragma once

#include <cstdint>

#include "fli/screens.h"

// Encodes the change from last to this as a frame (header and chunks) into
// out, at most fli_frame_bound() bytes; full selects a first frame.
// Returns the frame's length.
int32_t fli_encode_frame(const Vscreen *this_screen, const Vscreen *last, bool full, uint8_t *out);
int32_t fli_frame_bound();
