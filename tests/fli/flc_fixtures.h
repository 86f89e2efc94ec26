// FLC files made by the tests from the format's description: pictures of
// any size, and an animation whose frames hold every pixel and colour chunk
// kind FLC writers use, with a prefix frame and a postage stamp.
#pragma once

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "fli_test_util.h"

namespace flitest {

// Picture k of an animation; with steady_edge (for ffmpeg) its last column
// never changes, so that no word delta sets the last pixel of an odd line
// (which ffmpeg puts elsewhere).
inline Canvas flc_picture(int w, int h, int k, bool steady_edge = false) {
    Canvas c(w, h);
    for (int i = 0; i < 768; i++) c.rgb[size_t(i)] = uint8_t(i * 37 + k * 11);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) c.p[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x / 6 + y / 4 + k * 5) & 255);
    // A block that moves, and a line of single pixels that the runs cannot take.
    for (int y = 10; y < 30 && y < h; y++)
        for (int x = 8 * k; x < 8 * k + 24 && x < w; x++) c.p[size_t(y) * size_t(w) + size_t(x)] = uint8_t(250 - k);
    for (int x = 0; x < w; x += 3) c.p[size_t(h / 2) * size_t(w) + size_t(x)] = uint8_t(x + k);
    if (steady_edge)
        for (int y = 0; y < h; y++) c.p[size_t(y) * size_t(w) + size_t(w - 1)] = uint8_t(y);
    return c;
}

inline std::vector<uint8_t> prefix_frame() {
    std::vector<uint8_t> f = frame_of(chunk_of(3, {1, 0, 2, 0}), 1);
    put_le16(&f[4], FLC_PREFIX_MAGIC);
    return f;
}

// The line-compressed change from was to now, at any width: lines from the
// first that changed to the last, column skips over 255 as packets that copy
// nothing, runs of a repeated byte and literals between.
inline std::vector<uint8_t> lc_chunk(const Canvas &was, const Canvas &now) {
    const int w = now.w;
    auto same_line = [&](int y) { return std::memcmp(&now.p[size_t(y) * size_t(w)], &was.p[size_t(y) * size_t(w)], size_t(w)) == 0; };
    int top = 0, bottom = now.h;
    while (top < now.h && same_line(top)) top++;
    while (bottom > top && same_line(bottom - 1)) bottom--;
    if (top == now.h) top = bottom = 0;   // no line changed: none skipped either
    std::vector<uint8_t> d = cat({le16(top), le16(bottom - top)});
    for (int y = top; y < bottom; y++) {
        const uint8_t *a = &now.p[size_t(y) * size_t(w)], *b = &was.p[size_t(y) * size_t(w)];
        std::vector<uint8_t> packets;
        int count = 0, x = 0;
        for (int i = 0; i < w;) {
            if (a[i] == b[i]) {
                i++;
                continue;
            }
            while (i - x > 255) packets.insert(packets.end(), {255, 0}), x += 255, count++;
            packets.push_back(uint8_t(i - x));
            int r = 1;
            while (i + r < w && r < 127 && a[i + r] == a[i]) r++;
            if (r >= 3) {
                packets.insert(packets.end(), {uint8_t(-r), a[i]});
                i += r;
            } else {
                int n = 1;
                while (i + n < w && n < 127 && a[i + n] != b[i + n]) n++;
                packets.push_back(uint8_t(n));
                packets.insert(packets.end(), a + i, a + i + n);
                i += n;
            }
            x = i;
            count++;
        }
        EXPECT_LT(count, 256) << "a line too busy for one packet count";
        d.push_back(uint8_t(count));
        d.insert(d.end(), packets.begin(), packets.end());
    }
    return padded_chunk(FLI_LC, d);
}

// Frames of every pixel and colour chunk kind FLC writers use: 1 byte-run
// with 8-bit colours and a stamp, 2 a word delta, 3 uncompressed with new
// colours, 4 a word delta, 5 black, 6 a line-compressed change with 6-bit
// colours, then the ring frame (a word delta with colours).
struct FlcAnim {
    HandFile file;
    std::vector<Canvas> pictures;
};

inline FlcAnim flc_anim(int w, int h, bool steady_edge = false) {
    FlcAnim a;
    a.file.type = FLCH_MAGIC;
    a.file.w = w;
    a.file.h = h;
    a.file.speed = 70;
    a.file.prefix.push_back(prefix_frame());
    auto picture = [&](int k) { return flc_picture(w, h, k, steady_edge); };
    std::vector<Canvas> &p = a.pictures;
    p.push_back(picture(0));
    p.push_back(picture(1)), p[1].rgb = p[0].rgb;
    p.push_back(picture(2));
    p.push_back(picture(3)), p[3].rgb = p[2].rgb;
    p.push_back(Canvas(w, h)), p[4].rgb = p[3].rgb;
    p.push_back(picture(5));
    for (uint8_t &v : p[5].rgb) v = dac_expand(uint8_t(v >> 2));   // what 6-bit levels show
    auto &fr = a.file.frames;
    fr.push_back(frame_of(cat({colour_chunk(p[0].rgb, FLC_COLOR256), chunk_of(FLC_PSTAMP, {9, 9, 9, 9}), brun_chunk(p[0])}), 3));
    fr.push_back(frame_of(ss2_chunk(p[0], p[1]), 1));
    // ffmpeg takes an uncompressed picture only of exactly its size, so an
    // odd one, which writers pad, goes as a byte run where ffmpeg must read it.
    const bool odd_copy = (size_t(w) * size_t(h)) % 2 == 1 && steady_edge;
    fr.push_back(frame_of(cat({colour_chunk(p[2].rgb, FLC_COLOR256), odd_copy ? brun_chunk(p[2]) : copy_chunk(p[2])}), 2));
    fr.push_back(frame_of(ss2_chunk(p[2], p[3]), 1));
    fr.push_back(frame_of(chunk_of(FLI_BLACK, {}), 1));
    fr.push_back(frame_of(cat({colour_chunk(p[5].rgb, FLI_COLOR), lc_chunk(p[4], p[5])}), 2));
    fr.push_back(frame_of(cat({colour_chunk(p[0].rgb, FLC_COLOR256), ss2_chunk(p[5], p[0])}), 2));
    return a;
}

}  // namespace flitest
