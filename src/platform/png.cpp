// PNG output for snapshots, flitool's frames and the icon.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

// 8-bit RGB (3 channels) or RGBA (4 channels), rows top to bottom.
bool write_png(const std::string &path, int w, int h, const uint8_t *pixels, int channels) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Either creation may have failed; the destroy call copes with null structures, so one exit
    // serves both cases.
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    // libpng reports an error by jumping back here, so a failure in any call from png_init_io to
    // png_write_end leaves through this block, which releases the structures and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    const int type = channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row number is widened to size_t before multiplying, so large pictures do not overflow
    // int. Rows are packed without padding: at w 320 with 3 channels, row 2 starts at byte 1920.
    for (int y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * w * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio may hold the last bytes until the close, so a full disk can show up only here; success
    // therefore depends on fclose.
    return std::fclose(f) == 0;
}

}  // namespace

bool write_png_rgb(const std::string &path, int w, int h, const uint8_t *rgb) { return write_png(path, w, h, rgb, 3); }

bool write_png_rgba(const std::string &path, int w, int h, const uint8_t *rgba) { return write_png(path, w, h, rgba, 4); }

namespace {

// libpng delivers the file in pieces, in order; each is added to the vector that was registered as
// the I/O pointer.
void append_to_vector(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Has to exist although it does nothing: given a null flush function, libpng would use its own,
// which treats the I/O pointer as a FILE.
void no_flush(png_structp) {}

// libpng's complaints: the caller says what went wrong, once.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// zlib's fastest class of levels (1-3 share its quick matcher); 3 finds the
// most of them.
constexpr int INDEXED_LEVEL = 3;

// The result is 1 to 256, and 1 even for no pixels, so the palette chunk is never empty. Pixels 0,
// 7, 3 give 8.
int palette_entries_used(const uint8_t *pixels, size_t n) {
    uint8_t highest = 0;
    for (size_t k = 0; k < n; k++) highest = pixels[k] > highest ? pixels[k] : highest;
    return highest + 1;
}

}  // namespace

bool encode_png_indexed(int w, int h, const uint8_t *pixels, const uint8_t *palette, std::vector<uint8_t> &out) {
    out.clear();
    const int entries = palette_entries_used(pixels, size_t(w) * size_t(h));
    png_color plte[256];
    for (int i = 0; i < entries; i++) plte[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp comes last because png_jmpbuf needs a valid png. Later errors return here with a
    // non-zero value; out may then hold part of a PNG.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append_to_vector, no_flush);
    // Palette pictures compress best unfiltered; a fast level costs little
    // size on pictures of few colours.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, INDEXED_LEVEL);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette goes in after the header fields and before png_write_info, which writes both
    // out.
    png_set_PLTE(png, info, plte, entries);
    png_write_info(png, info);
    for (int y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * size_t(w)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool snap_screen(const std::string &path) {
    if (platform_picture_mode()) {
        const int w = picture_width(), h = picture_height();
        const uint8_t *pixels = picture_memory(), *rgb = picture_colors();
        std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
        // The colour table's bytes are copied unscaled: index 5 takes bytes 15 to 17.
        for (size_t i = 0; i < size_t(w) * size_t(h); i++) std::memcpy(&out[i * 3], rgb + pixels[i] * 3, 3);
        return write_png_rgb(path, w, h, out.data());
    }
    std::vector<uint8_t> rgb(size_t(SCREEN_BYTES) * 3);
    screen_to_rgb(rgb.data());
    return write_png_rgb(path, SCREEN_W, SCREEN_H, rgb.data());
}
