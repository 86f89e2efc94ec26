// FLC files, the later variant of the format, read: the header's fields,
// where frame 1 starts, and frames read from a handle onto a picture of the
// file's own size (flc.cpp). The chunks themselves are decoded by
// fli_uncomp_canvas.
#pragma once

#include <cstdint>

#include "fli/decode.h"
#include "fli/frame_reader.h"

// The largest side of a picture read; a header may claim up to 65535.
constexpr int FLC_MAX_SIDE = 4096;

struct Flc_head {
    int32_t size;            // 0: file length
    uint16_t frames;         // 6: frames, the ring frame not counted
    int width, height;       // 8, 10
    int bits_a_pixel;        // 12
    int16_t flags;           // 14
    uint32_t speed_ms;       // 16: delay between frames, milliseconds
    uint32_t frame1_off;     // 80: offset of frame 1, 0 where the writer left it out
    uint32_t frame2_off;     // 84: offset of frame 2, the same
};

// The 128 bytes start an FLC header (type 0xAF12).
bool flc_is_head(const uint8_t in[FLI_HEAD_SIZE]);
// Reads the header: AA_SUCCESS; AA_ERR_BADTYPE when it is no FLC header
// or its pixels are not 8 bits (a depth of 0, which some writers leave, is
// taken as 8); AA_ERR_WRONGREZ for a side of 0 or above
// FLC_MAX_SIDE. head is filled whatever the result.
int flc_head_from_bytes(const uint8_t in[FLI_HEAD_SIZE], Flc_head *head);
// Where frame 1 begins: behind the prefix frames that follow the header.
// Where the bytes there are no frame, the header's offset of frame 1 when a
// frame is there (some writers leave room after the header); else that first
// place, where reading then fails.
int64_t flc_first_frame(ByteSource &source, const Flc_head &head);
// Reads the frame at the handle's position, passing over prefix frames, and
// applies it to canvas (of the file's size); the position is then behind it.
// Results as fli_read_display_frame's.
int flc_read_frame(Jfile file, Fli_canvas *canvas);
// The headers of frames from `at` on, prefix frames passed over, until count
// frames are found or one is not whole: the largest one's chunk bytes (at
// least 1), each counted only as far as the source holds it.
int64_t flc_largest_frame(ByteSource &source, int64_t at, int count);
