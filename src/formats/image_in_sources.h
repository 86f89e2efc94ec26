// The sources of each kind, for image_in.cpp's opening only.
#pragma once

#include "formats/image_in.h"

// Each takes the file's bytes or, for GIF, reads through read(ctx, buf, n).
std::unique_ptr<ImageSource> make_png_source(std::vector<uint8_t> bytes, std::string &why);
std::unique_ptr<ImageSource> make_webp_source(std::vector<uint8_t> bytes, std::string &why);
std::unique_ptr<ImageSource> make_gif_source(std::vector<uint8_t> bytes, int fd, std::string &why);
