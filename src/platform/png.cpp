// PNG output for snapshots, flitool's frames and the icon.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

// 8-bit RGB (3 channels) or RGBA (4 channels), rows top to bottom.
bool write_png(const std::string &path, int w, int h, const uint8_t *pixels, int channels) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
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
    for (int y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * w * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

bool write_png_rgb(const std::string &path, int w, int h, const uint8_t *rgb) { return write_png(path, w, h, rgb, 3); }

bool write_png_rgba(const std::string &path, int w, int h, const uint8_t *rgba) { return write_png(path, w, h, rgba, 4); }

bool snap_screen(const std::string &path) {
    std::vector<uint8_t> rgb(size_t(SCREEN_BYTES) * 3);
    screen_to_rgb(rgb.data());
    return write_png_rgb(path, SCREEN_W, SCREEN_H, rgb.data());
}
