// Any bytes as a PCX file: the reader refuses them or decodes a picture
// that stays inside the 320 x 200 destination, within the part the
// picture's size (reduced or not) gives it, and never reads past the file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "image/pcx.h"
#include "platform/le.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t UNTOUCHED = 0xA5;

// A few files our writer makes, and variations of their headers.
void write_seeds(const std::string &dir) {
    std::vector<uint8_t> pixels(SCREEN_BYTES), levels(FLI_COLORS_SIZE);
    for (int i = 0; i < SCREEN_BYTES; i++) pixels[size_t(i)] = uint8_t((i / 320) ^ (i % 320) / 3);
    for (int i = 0; i < FLI_COLORS_SIZE; i++) levels[size_t(i)] = uint8_t(i & 63);
    FILE *f = std::tmpfile();
    if (writepcxpicture(f, pixels.data(), levels.data()) != PcxResult::Done) std::abort();
    std::vector<uint8_t> screen(size_t(std::ftell(f)));
    std::rewind(f);
    if (std::fread(screen.data(), 1, screen.size(), f) != screen.size()) std::abort();
    std::fclose(f);
    struct Change {
        const char *name;
        int offset, value;   // a 16-bit header field, or none
    };
    const Change changes[] = {{"screen", 0, 10}, {"wide", 8, 639}, {"tall", 10, 399}, {"small", 8, 99},
                              {"padded", 66, 330}, {"origin", 4, 5}, {"planes", 64, 0x0300}};
    for (const Change &c : changes) {
        std::vector<uint8_t> b = screen;
        if (c.offset > 0) put_le16(b.data() + c.offset, uint32_t(c.value));
        FILE *out = std::fopen((dir + "/" + c.name).c_str(), "wb");
        if (!out) std::abort();
        std::fwrite(b.data(), 1, b.size(), out);
        std::fclose(out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    for (int i = 1; i + 1 < *argc; i++)
        if (!std::strcmp((*argv)[i], "--seeds")) {
            write_seeds((*argv)[i + 1]);
            std::exit(0);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // fmemopen wants a writable buffer and refuses a size of 0.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    FILE *f = fmemopen(bytes.data(), size ? size : 1, "rb");
    if (!f) return 0;
    if (size == 0) std::fgetc(f);
    uint8_t palette[FLI_COLORS_SIZE];
    if (pcx_read_head(f, palette) != PcxResult::Done) {
        std::fclose(f);
        return 0;
    }
    const int w = pcx_width(&header), h = pcx_height(&header);
    if (w < 1 || h < 1 || header.bytes_per_line < w) std::abort();
    // Exactly the screen's size on the heap, so the sanitizer sees any
    // write past it.
    std::vector<uint8_t> destination(SCREEN_BYTES, UNTOUCHED);
    std::memcpy(aa_colors, palette, FLI_COLORS_SIZE);
    int cols = w, rows = h;
    if (w > SCREEN_W || h > SCREEN_H) {
        int row_step, column_step;
        pcx_reduction_steps(&header, &row_step, &column_step);
        cols = (w + column_step - 1) / column_step;
        rows = (h + row_step - 1) / row_step;
        if (unpackpcxfile(f, destination.data()) != PcxResult::Done) std::abort();
    } else if (quickunpackpcxfile(f, destination.data()) != PcxResult::Done) {
        std::abort();
    }
    std::fclose(f);
    if (cols > SCREEN_W) cols = SCREEN_W;
    if (rows > SCREEN_H) rows = SCREEN_H;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if ((x >= cols || y >= rows) && destination[size_t(y * SCREEN_W + x)] != UNTOUCHED) std::abort();
    // The palette became 6-bit levels.
    for (int i = 0; i < FLI_COLORS_SIZE; i++)
        if (aa_colors[i] != palette[i] >> 2) std::abort();
    return 0;
}
