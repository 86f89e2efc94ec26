// 256-colour PCX pictures: version 5, run-length encoded, one 8-bit plane,
// with the 769-byte palette trailer (marker 12, then 768 bytes of 8-bit
// levels). The editor's colours are 6-bit levels: a file byte b is level
// b >> 2, a level v is written as v << 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_TRAILER_SIZE = 769;
constexpr int PCX_PALETTE_MARKER = 12;

// The file's first 128 bytes, field by field.
struct PcxHeader {
    uint8_t manufacturer;      // 10
    uint8_t version;           // 5
    uint8_t encoding;          // 1: run-length
    uint8_t bits_per_pixel;    // 8
    int16_t Xmin, Ymin;
    int16_t Xmax, Ymax;        // width = Xmax + 1, height = Ymax + 1
    int16_t hres, vres;
    uint8_t palette16[48];
    uint8_t reserved;
    uint8_t planes;            // 1
    int16_t bytes_per_line;
    int16_t palette_info;
    uint8_t filler[58];
};

// The one header the loader reads into and the decoders take the size from.
extern PcxHeader header;

void pcx_header_to_bytes(const PcxHeader *h, uint8_t out[PCX_HEADER_SIZE]);
void pcx_header_from_bytes(const uint8_t in[PCX_HEADER_SIZE], PcxHeader *h);
// The header the saver writes: 320 x 200 and the fixed fields.
void pcx_screen_header(PcxHeader *h);

// Encodes one 320-pixel line; 1, or 0 when a byte could not be written.
int writepcxline(const uint8_t *line, FILE *file);
// Decodes one line of header.Xmax + 1 pixels into destination; pixels of a
// run past the line's end are dropped. Returns 0, or 1 when the file ended
// first (the rest of the line is then 0).
int quickreadpcxline(uint8_t *destination, FILE *file);
// With header loaded, aa_colors holding the file's 8-bit palette and the
// file at offset 128: turns the palette into 6-bit levels, loads it into the
// display and decodes the picture into a 320-byte-a-row destination of 200
// rows. A picture larger than 320 x 200 (or of no size) is refused with 1
// and nothing is decoded; a truncated file gives 0s for what is missing.
int quickunpackpcxfile(FILE *file, uint8_t *destination);

// Writes a whole 320 x 200 picture: header, lines, trailer from 6-bit levels.
// 1 on success, 0 on a failed write.
int writepcxpicture(FILE *file, const uint8_t *pixels, const uint8_t *levels);
