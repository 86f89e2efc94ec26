// The FLI format's numbers and records: result codes, magic numbers, chunk
// kinds, the file header and the frame header.
#pragma once

#include <cstdint>

// ---- result codes -----------------------------------------------------------
constexpr int AA_SUCCESS = 0;
constexpr int AA_ERR_MISC = -1;
constexpr int AA_ERR_NOMEM = -2;
constexpr int AA_ERR_CANTFIND = -3;     // file could not be opened
constexpr int AA_ERR_CANTMAKE = -4;     // file could not be created
constexpr int AA_ERR_BADTYPE = -5;      // header is not an FLI header of 320 x 200 x 8
constexpr int AA_ERR_BADDATA = -6;      // frame type is not 0xF1FA, or a chunk is damaged
constexpr int AA_ERR_WRONGREZ = -7;
constexpr int AA_ERR_SHORTREAD = -8;
constexpr int AA_ERR_SHORTWRITE = -9;
constexpr int AA_ERR_SEEK = -10;

constexpr uint16_t FLIH_MAGIC = 0xAF11;
constexpr uint16_t FLIF_MAGIC = 0xF1FA;
constexpr int FLI_HEAD_SIZE = 128;
constexpr int FLI_FRAME_HEAD_SIZE = 16;
constexpr int FLI_COLORS_SIZE = 768;     // 256 entries of r, g, b, 6-bit levels
constexpr int FLI_FINISHED = 3;          // flags once the ring frame and header are written

// Chunk kinds.
constexpr int FLI_COLOR = 11;
constexpr int FLI_LC = 12;
constexpr int FLI_BLACK = 13;
constexpr int FLI_BRUN = 15;
constexpr int FLI_COPY = 16;

// FLC, the later variant of the format, read only: any width and height,
// colours of 8-bit levels, a word-oriented line change, prefix frames.
constexpr uint16_t FLCH_MAGIC = 0xAF12;
constexpr uint16_t FLC_PREFIX_MAGIC = 0xF100;   // a frame of settings before frame 1
constexpr int FLC_COLOR256 = 4;                 // colours, levels 0..255
constexpr int FLC_SS2 = 7;                      // word-oriented line change
constexpr int FLC_PSTAMP = 18;                  // a postage-stamp picture, passed over

// The file header as the library keeps it; read and written field by field
// (little-endian) at the offsets of the format.
struct Fli_head {
    int32_t size;            // 0: file length
    uint16_t type;           // 4: FLIH_MAGIC
    uint16_t frame_count;    // 6: frames, the ring frame not counted
    uint16_t width;          // 8
    uint16_t height;         // 10
    uint16_t bits_a_pixel;   // 12
    int16_t flags;           // 14
    int16_t speed;           // 16: delay between frames, 1/70 s units
    int32_t next_head;       // 18: reserved, kept
    int32_t frames_in_table; // 22: reserved, kept
    int16_t file;            // 26: reserved, kept
    int32_t frame1_off;      // 28: offset of frame 1
    uint8_t reserved[FLI_HEAD_SIZE - 32];
};

struct Fli_frame {
    int32_t size;            // bytes of the frame, these 16 included
    uint16_t type;           // FLIF_MAGIC
    uint16_t chunks;
    uint8_t pad[8];
};
