// The PCX codec: the header record, the line encoder, the line decoders
// and the two picture decoders (one for pictures that fit the screen, one
// that reduces larger ones), and the picture encoder.
//
// The pixel data is decoded as one stream: a line is bytes-per-line bytes
// of it, of which the first width are pixels. Writers that never let a run
// cross the end of a line and writers that do are both read right.
#include <cstring>

#include "core/state.h"
#include "fli/fli.h"
#include "image/pcx.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/panel.h"   // TextColors: the progress mark of packpcxfile

PcxHeader header = {};

namespace {

constexpr int RUN_MAX = 63;          // longest run a count byte can give
constexpr int COUNT_FLAG = 0xC0;

// The run being decoded: what is left of it carries over into the next line.
struct RunState {
    int count;        // pixels of the run not yet taken
    uint8_t value;    // their value
    bool ended;       // the file ended: every further pixel is 0
} run = {0, 0, false};

// Takes the next run from the file; false at the end of the data.
bool next_run(FILE *file) {
    while (run.count == 0) {
        if (run.ended) return false;
        int c = std::fgetc(file);
        int count = 1;
        if (c != EOF && (c & COUNT_FLAG) == COUNT_FLAG) {
            count = c & RUN_MAX;   // a count of 0 gives nothing
            c = std::fgetc(file);
        }
        if (c == EOF) {
            run.ended = true;
            return false;
        }
        run.count = count;
        run.value = uint8_t(c);
    }
    return true;
}

// One line through the stream: source pixel j (j < width) is stored when
// it is a multiple of step, until keep pixels are stored; destination may
// be null. What the file does not hold comes out as 0. Ended when the file
// ended inside the line.
PcxResult read_line(uint8_t *destination, FILE *file, int step, int keep) {
    const int width = pcx_width(&header), line = pcx_line_bytes(&header);
    int j = 0, stored = 0;
    while (j < line) {
        if (!next_run(file)) {
            if (destination && stored < keep) std::memset(destination + stored, 0, size_t(keep - stored));
            return PcxResult::Ended;
        }
        const int take = run.count < line - j ? run.count : line - j;
        if (destination) {
            for (int k = j; k < j + take && k < width && stored < keep; k++)
                if (k % step == 0) destination[stored++] = run.value;
        }
        run.count -= take;
        j += take;
    }
    return PcxResult::Done;
}

// The file's 8-bit palette in aa_colors to 6-bit levels, and on display.
void load_levels() {
    for (int i = 0; i < FLI_COLORS_SIZE; i++) aa_colors[i] = uint8_t(aa_colors[i] >> 2);
    aa_set_colors(0, 256, aa_colors);
}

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

int pcx_width(const PcxHeader *h) { return int(h->Xmax) - int(h->Xmin) + 1; }
int pcx_height(const PcxHeader *h) { return int(h->Ymax) - int(h->Ymin) + 1; }

int pcx_line_bytes(const PcxHeader *h) {
    const int width = pcx_width(h);
    return h->bytes_per_line >= width ? h->bytes_per_line : width;
}

int pcx_supported(const PcxHeader *h) {
    const int width = pcx_width(h), height = pcx_height(h);
    return h->manufacturer == 10 && h->version == 5 && h->encoding == 1 && h->bits_per_pixel == 8 &&
           h->planes == 1 && width >= 1 && height >= 1 && h->bytes_per_line >= width;
}

void pcx_start_pixels() { run = {0, 0, false}; }

PcxResult pcx_read_head(FILE *file, uint8_t palette[FLI_COLORS_SIZE]) {
    uint8_t bytes[PCX_HEADER_SIZE];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return PcxResult::ShortHeader;
    PcxHeader h;
    pcx_header_from_bytes(bytes, &h);
    if (!pcx_supported(&h)) return PcxResult::Unsupported;
    // The trailer lies behind the header, never over it.
    uint8_t marker = 0;
    if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) < PCX_HEADER_SIZE + PCX_TRAILER_SIZE ||
        std::fseek(file, -PCX_TRAILER_SIZE, SEEK_END) != 0 || std::fread(&marker, 1, 1, file) != 1 ||
        marker != PCX_PALETTE_MARKER || std::fread(palette, 1, FLI_COLORS_SIZE, file) != size_t(FLI_COLORS_SIZE))
        return PcxResult::NoPalette;
    if (std::fseek(file, PCX_HEADER_SIZE, SEEK_SET) != 0) return PcxResult::ShortHeader;
    header = h;
    return PcxResult::Done;
}

PcxResult quickreadpcxline(uint8_t *destination, FILE *file) {
    const int width = pcx_width(&header);
    return read_line(destination, file, 1, width > 0 ? width : 0);
}

PcxResult readpcxline(uint8_t *destination, FILE *file, int step) {
    const int width = pcx_width(&header);
    return read_line(destination, file, step < 1 ? 1 : step, width < SCREEN_W ? width : SCREEN_W);
}

PcxResult skippcxline(FILE *file) { return read_line(nullptr, file, 1, 0); }

// A file that ends early still decodes whole (the lines' Ended is not the
// picture's failure: what it lacks is 0).
PcxResult quickunpackpcxfile(FILE *file, uint8_t *destination) {
    load_levels();
    const int width = pcx_width(&header), height = pcx_height(&header);
    // The sizes come from the file: only what fits the 320 x 200 destination is decoded.
    if (width < 1 || width > SCREEN_W || height < 1 || height > SCREEN_H) return PcxResult::TooLarge;
    pcx_start_pixels();
    for (int row = 0; row < height; row++) (void)quickreadpcxline(destination + SCREEN_W * row, file);
    return PcxResult::Done;
}

void pcx_reduction_steps(const PcxHeader *h, int *row_step, int *column_step) {
    // A side that fits is kept whole (a step of 1), however large the other is.
    const int rs = pcx_height(h) / SCREEN_H, cs = pcx_width(h) / SCREEN_W;
    *row_step = rs < 1 ? 1 : rs;
    *column_step = cs < 1 ? 1 : cs;
}

PcxResult unpackpcxfile(FILE *file, uint8_t *destination) {
    load_levels();
    const int height = pcx_height(&header);
    if (pcx_width(&header) < 1 || height < 1) return PcxResult::Unsupported;
    int row_step, column_step;
    pcx_reduction_steps(&header, &row_step, &column_step);
    pcx_start_pixels();
    int rows = 0;
    for (int j = 0; j < height && rows < SCREEN_H; j++) {
        if (j % row_step == 0)
            (void)readpcxline(destination + SCREEN_W * rows++, file, column_step);
        else
            (void)skippcxline(file);
    }
    return PcxResult::Done;
}

PcxResult writepcxheader(FILE *file) {
    pcx_screen_header(&header);
    uint8_t head[PCX_HEADER_SIZE];
    pcx_header_to_bytes(&header, head);
    return std::fwrite(head, 1, sizeof head, file) == sizeof head ? PcxResult::Done : PcxResult::NotWritten;
}

PcxResult writepcxpixels(FILE *file, const uint8_t *pixels, const uint8_t *levels) {
    for (int row = 0; row < SCREEN_H; row++)
        if (!writepcxline(pixels + SCREEN_W * row, file)) return PcxResult::NotWritten;
    return writepcxtrailer(file, levels);
}

PcxResult writepcxtrailer(FILE *file, const uint8_t *levels) {
    uint8_t trailer[PCX_TRAILER_SIZE];
    trailer[0] = PCX_PALETTE_MARKER;
    for (int i = 0; i < FLI_COLORS_SIZE; i++) trailer[1 + i] = uint8_t((levels[i] & 63) << 2);
    return std::fwrite(trailer, 1, sizeof trailer, file) == sizeof trailer ? PcxResult::Done : PcxResult::NotWritten;
}

PcxResult writepcxpicture(FILE *file, const uint8_t *pixels, const uint8_t *levels) {
    if (writepcxheader(file) != PcxResult::Done) return PcxResult::NotWritten;
    return writepcxpixels(file, pixels, levels);
}

PcxResult packpcxfile(FILE *file) {
    uint8_t *screen = vga_memory();
    std::memcpy(image_buffer, screen, SCREEN_BYTES);
    bool ok = true;
    for (int row = 0; row < SCREEN_H && ok; row++) {
        // The line being written is marked on the screen, and unmarked after.
        setcolor(TextColors[1]);
        line(0, row, SCREEN_W - 1, row);
        ok = writepcxline(image_buffer + SCREEN_W * row, file) == 1;
        std::memcpy(screen + SCREEN_W * row, image_buffer + SCREEN_W * row, SCREEN_W);
    }
    if (ok) ok = writepcxtrailer(file, aa_colors) == PcxResult::Done;
    if (std::fclose(file) != 0) ok = false;
    setcolor(crnt_color);
    return ok ? PcxResult::Done : PcxResult::NotWritten;
}
