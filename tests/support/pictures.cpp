/*
 * Reads PNG files into packed RGB bytes, cuts rectangles out of 320 x 200 pictures and compares
 * pictures with stored ones. A snapshot goes through read_png and then crop, and message_text
 * reduces such a crop to text and background. Failures are reported to the running test from in
 * here, so callers need not check again. The last functions run shell commands and return their
 * output as bytes, which is how ffmpeg serves as a second decoder.
 */
#include "pictures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool read_png(const std::string &path, int *w, int *h, std::vector<uint8_t> &rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format: 320 x 200 in
    // RGB takes 192,000 bytes.
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    *w = int(image.width);
    *h = int(image.height);
    return true;
}

// The rectangle must lie within the picture, as nothing is clipped. Pixel (101, 81) starts at byte
// (81 * 320 + 101) * 3 = 78,063.
std::vector<uint8_t> crop(const std::vector<uint8_t> &rgb, int x, int y, int w, int h) {
    std::vector<uint8_t> out;
    for (int r = y; r < y + h; r++)
        out.insert(out.end(), rgb.begin() + (r * SCREEN_W + x) * 3, rgb.begin() + (r * SCREEN_W + x + w) * 3);
    return out;
}

std::vector<uint8_t> screen_crop(int x, int y, int w, int h) {
    std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
    screen_to_rgb(rgb.data());
    return crop(rgb, x, y, w, h);
}

std::vector<bool> message_text(const std::string &snapshot) {
    // The message box's inner area, inside its sunken frame (ui/message.cpp).
    constexpr int X = 101, Y = 81, W = 123, H = 24;
    const std::vector<uint8_t> rgb = snap_crop(snapshot, X, Y, W, H);
    std::vector<bool> text;
    if (rgb.empty()) return text;
    // Index W + 3 is column 3 of the second row, which is (104, 82) on the screen.
    const auto face = rgb.begin() + 3 * (W + 3);   // a pixel of the face above the first line
    for (size_t p = 0; p + 2 < rgb.size(); p += 3) text.push_back(!std::equal(face, face + 3, rgb.begin() + long(p)));
    return text;
}

std::vector<uint8_t> snap_crop(const std::string &path, int x, int y, int w, int h) {
    int sw = 0, sh = 0;
    std::vector<uint8_t> rgb;
    // crop steps by SCREEN_W pixels a row, so a picture of another size must not reach it.
    if (!read_png(path, &sw, &sh, rgb) || sw != SCREEN_W || sh != SCREEN_H) {
        ADD_FAILURE() << "no snapshot " << path;
        return {};
    }
    return crop(rgb, x, y, w, h);
}

void expect_picture(const std::string &dir, const std::string &name, const std::vector<uint8_t> &rgb, int w,
                    int h, int x0, int y0) {
    const std::string path = dir + "/" + name + ".png";
    // Only the exact value "1" writes the picture; with anything else the comparison runs.
    if (const char *u = std::getenv("UPDATE_EXPECTED"); u && std::string(u) == "1") {
        ASSERT_TRUE(write_png_rgb(path, w, h, rgb.data())) << path;
        return;
    }
    int ew = 0, eh = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(read_png(path, &ew, &eh, expected)) << "cannot read " << path;
    ASSERT_EQ(ew, w);
    ASSERT_EQ(eh, h);
    if (expected == rgb) return;
    // The process id keeps test programs that run side by side from overwriting each other's
    // picture.
    const std::string actual = ::testing::TempDir() + "actual_" + std::to_string(getpid()) + "_" + name + ".png";
    write_png_rgb(actual, w, h, rgb.data());
    for (size_t i = 0; i < rgb.size() && i < expected.size(); i++) {
        if (rgb[i] != expected[i]) {
            // Three bytes a pixel: byte 1000 is pixel 333, which in a picture 320 wide is (13, 1)
            // before the offset is added.
            const size_t px = i / 3;
            ADD_FAILURE() << name << ": first difference at (" << px % size_t(w) + size_t(x0) << ", "
                          << px / size_t(w) + size_t(y0) << "); the picture drawn is in " << actual;
            return;
        }
    }
    // Reached when the bytes agree as far as the shorter buffer goes and only the lengths differ.
    ADD_FAILURE() << name << " differs from " << path << "; the picture drawn is in " << actual;
}

std::vector<uint8_t> command_output(const std::string &cmd) {
    std::vector<uint8_t> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

std::vector<uint8_t> ffmpeg_rgb(const std::string &path) {
    // Passthrough hands on the frames as decoded, with none repeated or dropped to suit a frame
    // rate, so frame n starts at byte n * 192,000.
    return command_output("ffmpeg -v error -f flic -i '" + path +
                          "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -");
}
