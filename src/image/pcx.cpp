// PCX codec pieces: the header record, the line encoder and decoder, the
// fitting picture decoder and a whole-picture writer.
#include <cstring>

#include "fli/fli.h"
#include "image/pcx.h"
#include "platform/platform.h"

PcxHeader header = {};

namespace {

constexpr int LINE_MAX = SCREEN_W;   // widest line the fitting decoder stores
constexpr int RUN_MAX = 63;          // longest run a count byte can give
constexpr int COUNT_FLAG = 0xC0;

void put16(uint8_t *p, int16_t v) { put_le16(p, uint16_t(v)); }
int16_t get16(const uint8_t *p) { return int16_t(get_le16(p)); }

}  // namespace

void pcx_header_to_bytes(const PcxHeader *h, uint8_t out[PCX_HEADER_SIZE]) {
    std::memset(out, 0, PCX_HEADER_SIZE);
    out[0] = h->manufacturer;
    out[1] = h->version;
    out[2] = h->encoding;
    out[3] = h->bits_per_pixel;
    put16(out + 4, h->Xmin);
    put16(out + 6, h->Ymin);
    put16(out + 8, h->Xmax);
    put16(out + 10, h->Ymax);
    put16(out + 12, h->hres);
    put16(out + 14, h->vres);
    std::memcpy(out + 16, h->palette16, sizeof h->palette16);
    out[64] = h->reserved;
    out[65] = h->planes;
    put16(out + 66, h->bytes_per_line);
    put16(out + 68, h->palette_info);
    std::memcpy(out + 70, h->filler, sizeof h->filler);
}

void pcx_header_from_bytes(const uint8_t in[PCX_HEADER_SIZE], PcxHeader *h) {
    h->manufacturer = in[0];
    h->version = in[1];
    h->encoding = in[2];
    h->bits_per_pixel = in[3];
    h->Xmin = get16(in + 4);
    h->Ymin = get16(in + 6);
    h->Xmax = get16(in + 8);
    h->Ymax = get16(in + 10);
    h->hres = get16(in + 12);
    h->vres = get16(in + 14);
    std::memcpy(h->palette16, in + 16, sizeof h->palette16);
    h->reserved = in[64];
    h->planes = in[65];
    h->bytes_per_line = get16(in + 66);
    h->palette_info = get16(in + 68);
    std::memcpy(h->filler, in + 70, sizeof h->filler);
}

void pcx_screen_header(PcxHeader *h) {
    std::memset(h, 0, sizeof *h);
    h->manufacturer = 10;
    h->version = 5;
    h->encoding = 1;
    h->bits_per_pixel = 8;
    h->Xmax = SCREEN_W - 1;
    h->Ymax = SCREEN_H - 1;
    h->hres = SCREEN_W;
    h->vres = SCREEN_H;
    h->planes = 1;
    h->bytes_per_line = SCREEN_W;
    h->palette_info = 1;
}

int writepcxline(const uint8_t *line, FILE *file) {
    int pos = 0;
    while (pos < SCREEN_W) {
        const uint8_t value = line[pos];
        int run = 1;
        while (pos + run < SCREEN_W && line[pos + run] == value && run < RUN_MAX) run++;
        if (run > 1 || value >= COUNT_FLAG) {
            if (std::fputc(COUNT_FLAG | run, file) == EOF) return 0;
        }
        if (std::fputc(value, file) == EOF) return 0;
        pos += run;
    }
    return 1;
}

int quickreadpcxline(uint8_t *destination, FILE *file) {
    const int width = header.Xmax + 1;
    int produced = 0;
    while (produced < width) {
        int c = std::fgetc(file);
        if (c == EOF) {
            std::memset(destination + produced, 0, size_t(width - produced));
            return 1;
        }
        int count = 1;
        if ((c & COUNT_FLAG) == COUNT_FLAG) {
            count = c & RUN_MAX;
            c = std::fgetc(file);
            if (c == EOF) {
                std::memset(destination + produced, 0, size_t(width - produced));
                return 1;
            }
        }
        if (count > width - produced) count = width - produced;   // a run never spills into the next line
        std::memset(destination + produced, c, size_t(count));
        produced += count;
    }
    return 0;
}

int quickunpackpcxfile(FILE *file, uint8_t *destination) {
    for (int i = 0; i < FLI_COLORS_SIZE; i++) aa_colors[i] = uint8_t(aa_colors[i] >> 2);
    aa_set_colors(0, 256, aa_colors);
    const int width = header.Xmax + 1, height = header.Ymax + 1;
    // The sizes come from the file: only what fits the 320 x 200 destination is decoded.
    if (width < 1 || width > LINE_MAX || height < 1 || height > SCREEN_H) return 1;
    for (int row = 0; row < height; row++) {
        if (quickreadpcxline(destination + SCREEN_W * row, file) != 0) {
            // The file ended: the rows left are 0.
            for (int r = row + 1; r < height; r++) std::memset(destination + SCREEN_W * r, 0, size_t(width));
            break;
        }
    }
    return 0;
}

int writepcxpicture(FILE *file, const uint8_t *pixels, const uint8_t *levels) {
    PcxHeader h;
    pcx_screen_header(&h);
    uint8_t head[PCX_HEADER_SIZE];
    pcx_header_to_bytes(&h, head);
    if (std::fwrite(head, 1, sizeof head, file) != sizeof head) return 0;
    for (int row = 0; row < SCREEN_H; row++)
        if (!writepcxline(pixels + SCREEN_W * row, file)) return 0;
    uint8_t trailer[PCX_TRAILER_SIZE];
    trailer[0] = PCX_PALETTE_MARKER;
    for (int i = 0; i < FLI_COLORS_SIZE; i++) trailer[1 + i] = uint8_t((levels[i] & 63) << 2);
    return std::fwrite(trailer, 1, sizeof trailer, file) == sizeof trailer ? 1 : 0;
}
