// Pictures in tests: PNG files read back, crops of 320 x 200 RGB pictures
// and of the screen, and the comparison with a reviewed picture kept in the
// tree (UPDATE_EXPECTED=1 writes the picture instead: look at it before
// checking it in).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads an 8-bit RGB PNG; false when it cannot.
bool read_png(const std::string &path, int *w, int *h, std::vector<uint8_t> &rgb);
// The crop x..x+w-1, y..y+h-1 of a 320 x 200 RGB picture.
std::vector<uint8_t> crop(const std::vector<uint8_t> &rgb, int x, int y, int w, int h);
// The screen as it shows now (through the palette), cropped.
std::vector<uint8_t> screen_crop(int x, int y, int w, int h);
// A crop of a 320 x 200 snapshot PNG; empty, and a failure, when there is none.
std::vector<uint8_t> snap_crop(const std::string &path, int x, int y, int w, int h);
// Compares the w x h RGB picture with dir/NAME.png. A difference fails with
// the first differing pixel (offset by x0, y0, where the crop was taken) and
// leaves the picture drawn in the temporary folder.
void expect_picture(const std::string &dir, const std::string &name, const std::vector<uint8_t> &rgb, int w,
                    int h, int x0 = 0, int y0 = 0);

// The two lines of the message box in a 320 x 200 snapshot: for each pixel
// of the box's text area, whether it differs from the box's face, so that
// boxes shown under different palettes compare equal when their texts do.
// Empty, and a failure, when there is no snapshot.
std::vector<bool> message_text(const std::string &snapshot);

// ---- outside readers -----------------------------------------------------------------

// Everything a shell command writes to its standard output.
std::vector<uint8_t> command_output(const std::string &cmd);
// True when ffmpeg can be run.
bool have_ffmpeg();
// Every frame of an FLI file as ffmpeg decodes it (the ring frame too),
// 320 x 200 RGB each, one after the other.
std::vector<uint8_t> ffmpeg_rgb(const std::string &path);
