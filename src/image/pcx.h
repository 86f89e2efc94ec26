// 256-colour PCX pictures: version 5, run-length encoded, one 8-bit plane,
// with the 769-byte palette trailer (marker 12, then 768 bytes of 8-bit
// levels). The editor's colours are 6-bit levels: a file byte b is level
// b >> 2, a level v is written as v << 2.
//
// The codec reports what happened with a PcxResult and shows nothing: the
// PCX panel (image_panel.cpp) turns a result into its message. The one
// exception is writepcxline, whose 1 for success and 0 for a failed byte
// is the line encoder's own published contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_TRAILER_SIZE = 769;
constexpr int PCX_PALETTE_MARKER = 12;

// What became of a PCX read or write.
enum class [[nodiscard]] PcxResult {
    Done,
    ShortHeader,   // fewer than 128 bytes
    Unsupported,   // not what the decoders read (version 5, run-length, one 8-bit plane)
    NoPalette,     // no marker 12 and 768 bytes at the end
    TooLarge,      // larger than the decoder takes: nothing decoded
    Ended,         // the file ended inside the pixels: what it did not hold is 0
    NotWritten,    // a byte could not be written
};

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

// The picture's width and height from Xmin..Xmax and Ymin..Ymax.
int pcx_width(const PcxHeader *h);
int pcx_height(const PcxHeader *h);
// Reads and checks an open file's header and palette trailer: Done with the
// header in `header`, the trailer's 768 bytes in palette and the file at
// offset 128; otherwise ShortHeader, Unsupported or NoPalette, and header
// is untouched.
PcxResult pcx_read_head(FILE *file, uint8_t palette[768]);
// How the reducing decoder steps through a larger picture: every
// row_step-th row and column_step-th column; a side that fits the screen
// has a step of 1.
void pcx_reduction_steps(const PcxHeader *h, int *row_step, int *column_step);

// Encodes one 320-pixel line. Keeps the line encoder's published result, not
// a PcxResult: 1, or 0 when a byte could not be written.
[[nodiscard]] int writepcxline(const uint8_t *line, FILE *file);

// The decoders read the pixel data as one stream of runs, from the start
// of which pcx_start_pixels begins again (the picture decoders call it).
// Each line decoder consumes one line (the header's bytes per line, at least
// the width) and returns Done, or Ended when the file ended first; what the file did not
// hold is stored as 0. quickreadpcxline stores the line's width pixels; readpcxline
// every step-th pixel, at most 320; skippcxline none.
void pcx_start_pixels();
PcxResult quickreadpcxline(uint8_t *destination, FILE *file);
PcxResult readpcxline(uint8_t *destination, FILE *file, int step);
PcxResult skippcxline(FILE *file);
// With header loaded, aa_colors holding the file's 8-bit palette and the
// file at offset 128: turn the palette into 6-bit levels, load it into the
// display and decode the picture into the top-left corner of a
// 320-byte-a-row destination of 200 rows. quickunpackpcxfile takes pictures
// of at most 320 x 200 and refuses others with TooLarge, decoding nothing;
// unpackpcxfile reduces larger ones by the steps above (Unsupported for a
// header without a picture). Done when decoded: a file that ends early still
// gives the whole picture, its missing part 0, as the line decoders say.
PcxResult quickunpackpcxfile(FILE *file, uint8_t *destination);
PcxResult unpackpcxfile(FILE *file, uint8_t *destination);

// Writing a 320 x 200 picture: the saver's header (also left in header),
// the pixel lines and the palette trailer from 6-bit levels. Each Done, or
// NotWritten on a failed write.
PcxResult writepcxheader(FILE *file);
PcxResult writepcxtrailer(FILE *file, const uint8_t *levels);
PcxResult writepcxpixels(FILE *file, const uint8_t *pixels, const uint8_t *levels);
PcxResult writepcxpicture(FILE *file, const uint8_t *pixels, const uint8_t *levels);
// The screen's picture and aa_colors into a file whose header is written,
// each line marked on the screen while it is written; stops at the first
// line that fails; closes the file and puts the drawing colour back. Done
// when all was written, else NotWritten (the caller says "ERROR WRITING" /
// "PCX FILE").
PcxResult packpcxfile(FILE *file);
