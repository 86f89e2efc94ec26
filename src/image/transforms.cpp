// Pixel transforms on 256-colour pictures: resampling by error-term runs,
// rotation by whole degrees, flips, overlay and underlay. Colour 0 is
// "nothing" throughout. Everything works in the caller's buffers; nothing is
// allocated.
#include <cmath>
#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "platform/bgi.h"
#include "platform/platform.h"

namespace {

constexpr int PIXEL_AREA = SCREEN_BYTES;   // pixel area of every whole-screen work buffer

// One resampling run of n elements onto m. Elements are `sstep` bytes apart
// in the source and `dstep` in the destination. Squeeze (n > m): each
// destination element keeps the last non-zero source element that fell on
// it. Stretch (n < m): each destination element copies the source element it
// falls on. The error term starts at L / 4 - L (L twice the longer length,
// S twice the shorter) and the counter runs from L down by 2. Neither run
// ever steps outside its n source or m destination elements.
void squeeze_run(const uint8_t *src, uint8_t *dst, int n, int sstep, int m, int dstep) {
    if (n < 1 || m < 1) return;
    const int32_t L = 2 * n, S = 2 * m;
    int32_t error = (L >> 2) - L;
    int d = 0;
    dst[0] = 0;
    for (int32_t counter = L; counter > 0; counter -= 2) {
        if (*src != 0) dst[d * dstep] = *src;
        src += sstep;
        error += S;
        if (error > 0) {
            error -= L;
            // Beyond four to one the last source elements would fall past
            // the run's end: they are held on its last element instead.
            if (d < m - 1) {
                d++;
                dst[d * dstep] = 0;
            }
        }
    }
}

void stretch_run(const uint8_t *src, uint8_t *dst, int n, int sstep, int m, int dstep) {
    if (n < 1 || m < 1) return;
    const int32_t L = 2 * m, S = 2 * n;
    int32_t error = (L >> 2) - L;
    int s = 0;
    for (int32_t counter = L; counter > 0;) {
        *dst = src[s * sstep];
        dst += dstep;
        error += S;
        counter -= 2;
        if (error > 0 || counter == 0) {
            error -= L;
            // Beyond four to one the source would run out before the
            // destination: its last element is held.
            if (s < n - 1) s++;
        }
    }
}

// Rows of `count` runs side by side; equal lengths leave the destination alone.
void resample_rows(const uint8_t *src, uint8_t *dst, int n, int sstride, int m, int dstride, int rows) {
    if (n == m) return;
    for (int r = 0; r < rows; r++) {
        if (n > m)
            squeeze_run(src + r * sstride, dst + r * dstride, n, 1, m, 1);
        else
            stretch_run(src + r * sstride, dst + r * dstride, n, 1, m, 1);
    }
}

void resample_cols(const uint8_t *src, uint8_t *dst, int n, int sstride, int m, int dstride, int cols) {
    if (n == m) return;
    for (int c = 0; c < cols; c++) {
        if (n > m)
            squeeze_run(src + c, dst + c, n, sstride, m, dstride);
        else
            stretch_run(src + c, dst + c, n, sstride, m, dstride);
    }
}

// A picture of rows x width at stride lies inside one pixel area.
bool fits(int width, int rows, int stride) {
    return width >= 1 && rows >= 1 && stride >= width && int32_t(stride) * (rows - 1) + width <= PIXEL_AREA;
}

// 1.15 fixed-point products with an arithmetic shift: floor division by 32768.
int32_t from_fixed(int32_t v) { return v >> 15; }

}  // namespace

void SqueezeRow(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t destination_length) {
    squeeze_run(source, destination, source_length, 1, destination_length, 1);
}

void StretchRow(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t destination_length) {
    stretch_run(source, destination, source_length, 1, destination_length, 1);
}

void SqueezeCol(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t source_step,
                int16_t destination_length, int16_t destination_step) {
    squeeze_run(source, destination, source_length, source_step, destination_length, destination_step);
}

void StretchCol(const uint8_t *source, uint8_t *destination, int16_t source_length, int16_t source_step,
                int16_t destination_length, int16_t destination_step) {
    stretch_run(source, destination, source_length, source_step, destination_length, destination_step);
}

void SizeImage(uint8_t *source, uint8_t *destination, int16_t source_width, int16_t source_height,
               int16_t source_stride, int16_t destination_width, int16_t destination_height,
               int16_t destination_stride) {
    // Every stage must stay inside the two pixel areas.
    if (!fits(source_width, source_height, source_stride) ||
        !fits(destination_width, source_height, destination_stride) ||
        !fits(destination_width, destination_height, destination_stride))
        return;
    uint8_t *src = source + BLOCK_HEAD, *dst = destination + BLOCK_HEAD;
    if (source_width == destination_width) {
        if (source_stride == destination_stride)
            std::memcpy(dst, src, PIXEL_AREA);
        else
            for (int r = 0; r < source_height; r++)
                std::memcpy(dst + r * destination_stride, src + r * source_stride, size_t(source_width));
    } else {
        resample_rows(src, dst, source_width, source_stride, destination_width, destination_stride, source_height);
    }
    // The intermediate (new width, old height) is now in both.
    std::memcpy(src, dst, PIXEL_AREA);
    resample_cols(src, dst, source_height, destination_stride, destination_height, destination_stride,
                  destination_width);
}

void RotateImage(const uint8_t *source, uint8_t *destination, int16_t *width, int16_t *height, int16_t degrees) {
    int n = degrees;
    while (n >= 360) n -= 360;
    while (n < 0) n += 360;   // a turn the other way is the same turn clockwise
    const int32_t W = *width, H = *height;
    if (W < 1 || H < 1) return;
    const double theta = n * (-3.1415926) / 180;
    const double kc = (n <= 90 || n > 270) ? 1e-6 : -1e-6;
    const double ks = n <= 180 ? -1e-6 : 1e-6;
    const int32_t c = int32_t(std::trunc((std::cos(theta) + kc) * 32768));
    const int32_t s = int32_t(std::trunc((std::sin(theta) + ks) * 32768));

    int32_t cx[4] = {0, W - 1, W - 1, 0}, cy[4] = {0, 0, H - 1, H - 1};
    int32_t rx[4], ry[4];
    for (int i = 0; i < 4; i++) {
        const int32_t x = cx[i] - W / 2, y = cy[i] - H / 2;
        rx[i] = std::abs(from_fixed(c * x - s * y));
        ry[i] = std::abs(from_fixed(c * y + s * x));
    }
    int32_t w2, h2;
    if (n <= 90) {
        w2 = rx[2] + rx[0] + 1;
        h2 = ry[1] + ry[3] + 1;
    } else if (n <= 180) {
        w2 = rx[3] + rx[1] + 1;
        h2 = ry[2] + ry[0] + 1;
    } else if (n <= 270) {
        w2 = rx[0] + rx[2] + 1;
        h2 = ry[3] + ry[1] + 1;
    } else {
        w2 = rx[1] + rx[3] + 1;
        h2 = ry[0] + ry[2] + 1;
    }
    if (w2 > SCREEN_W) w2 = SCREEN_W;
    if (h2 > SCREEN_H) h2 = SCREEN_H;

    for (int32_t Y = 0; Y < h2; Y++) {
        const int32_t dy = Y - h2 / 2;
        uint8_t *out = destination + Y * w2;
        for (int32_t X = 0; X < w2; X++) {
            const int32_t dx = X - w2 / 2;
            const int32_t sx = from_fixed(c * dx - s * dy) + W / 2;
            const int32_t sy = from_fixed(c * dy + s * dx) + H / 2;
            out[X] = (sx >= 0 && sx < W && sy >= 0 && sy < H) ? source[sy * W + sx] : 0;
        }
    }
    *width = int16_t(w2);
    *height = int16_t(h2);
}

namespace {

// Flips a block through image_buffer: each destination row i is made by
// `row` from the block's rows, then the pixels go back into the block.
template <typename MakeRow>
void flip_block(uint8_t *block, MakeRow row) {
    const int w = block_width(block), h = block_height(block);
    std::memset(image_buffer, 0, FULL_IMAGE_MOVE);
    if (int32_t(w) * h > PIXEL_AREA) return;   // not a block of the screen's size
    const uint8_t *src = block + BLOCK_HEAD;
    uint8_t *dst = image_buffer + BLOCK_HEAD;
    for (int i = 0; i < h; i++) row(dst + i * w, src, i, w, h);
    std::memcpy(block + BLOCK_HEAD, dst, size_t(w) * size_t(h));
}

}  // namespace

void VFlip(uint8_t *block) {
    flip_block(block, [](uint8_t *out, const uint8_t *src, int i, int w, int h) {
        std::memcpy(out, src + (h - 1 - i) * w, size_t(w));
    });
}

void HFlip(uint8_t *block) {
    flip_block(block, [](uint8_t *out, const uint8_t *src, int i, int w, int) {
        const uint8_t *in = src + i * w;
        for (int x = 0; x < w; x++) out[x] = in[w - 1 - x];
    });
}

void Overlay(uint8_t *destination, const uint8_t *source) {
    for (int i = 0; i < PIXEL_AREA; i++)
        if (source[i] != 0) destination[i] = source[i];
}

void Underlay(uint8_t *destination, const uint8_t *source) {
    for (int i = 0; i < PIXEL_AREA; i++)
        if (destination[i] == 0) destination[i] = source[i];
}
