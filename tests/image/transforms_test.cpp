// The raster transforms against models of what they must do: resampling
// runs, sizing, rotation, flips, overlay and underlay, and the whole-screen
// effects on a noise picture and pictures with structure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fli/fli.h"
#include "image/image.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

using Pixels = std::vector<uint8_t>;

// The destination index of source element i of a run of n onto m (or the
// source index of destination element i of a run of m from n): the error
// term e0 + i * S, counted in whole L. Beyond four to one the index would
// pass the shorter run's end; it is held on its last element.
int run_index(int i, int n, int m) {
    // Both terms are doubled lengths. For 10 onto 5, L = 20, S = 10 and e0 = -15, so elements 0,
    // 1, 2, 3, 4 give -15, -5, 5, 15, 25 and the indices 0, 0, 1, 1, 2.
    const int L = 2 * std::max(n, m), S = 2 * std::min(n, m);
    const int e0 = L / 4 - L;
    const int v = e0 + i * S;
    const int index = v <= 0 ? 0 : (v + L - 1) / L;   // ceil(v / L), never below 0
    // For 10 onto 1, the last element has v = -15 + 9 x 2 = 3, whose index would be 1; it is held
    // on 0, the only element there is.
    return std::min(index, std::min(n, m) - 1);
}

// Pushes each source element to its place. Where several meet, the last one that is not 0 stays,
// since 0 never overwrites: of 1 and 2 meeting on element 0, 2 is kept.
Pixels model_squeeze(const Pixels &src, int m) {
    Pixels out(size_t(m), 0);
    for (int i = 0; i < int(src.size()); i++) {
        const int d = run_index(i, int(src.size()), m);
        EXPECT_GE(d, 0);
        EXPECT_LT(d, m);
        // The EXPECTs above record a bad index but go on, so the range is tested again before the
        // write.
        if (d >= 0 && d < m && src[size_t(i)] != 0) out[size_t(d)] = src[size_t(i)];
    }
    return out;
}

// Pulls a source element for each destination element, so zeros are copied like any other colour.
// For 4 into 5 the source indices are 0, 0, 1, 2, 3.
Pixels model_stretch(const Pixels &src, int m) {
    Pixels out(size_t(m), 0);
    for (int j = 0; j < m; j++) {
        const int s = run_index(j, int(src.size()), m);
        EXPECT_GE(s, 0);
        EXPECT_LT(s, int(src.size()));
        out[size_t(j)] = src[size_t(std::clamp(s, 0, int(src.size()) - 1))];
    }
    return out;
}

// Equal lengths go to the squeezing model here and to StretchRow in run_row. Either way the result
// must be a plain copy, as each index is then the element's own.
Pixels model_run(const Pixels &src, int m) {
    return int(src.size()) >= m ? model_squeeze(src, m) : model_stretch(src, m);
}

// Each value is one more than its position, so an output shows which source element it came from.
// None is 0, as long as n stays within a byte's 255.
Pixels seq(int n) {
    Pixels p;
    for (int i = 1; i <= n; i++) p.push_back(uint8_t(i));
    return p;
}

// The seed fixes the sequence, so a failure can be repeated. With zero_percent 0 no pixel is 0,
// and a 0 in a result then cannot have come from the picture.
Pixels noise(size_t count, unsigned seed, int zero_percent) {
    std::mt19937 rng(seed);
    Pixels p(count);
    for (uint8_t &v : p) v = int(rng() % 100) < zero_percent ? 0 : uint8_t(1 + rng() % 255);
    return p;
}

// The run through the library, in a row with guard bytes on both sides.
Pixels run_row(const Pixels &src, int m) {
    Pixels out(size_t(m) + 2, 0xEE);
    const int n = int(src.size());
    if (n > m)
        SqueezeRow(src.data(), out.data() + 1, int16_t(n), int16_t(m));
    else
        StretchRow(src.data(), out.data() + 1, int16_t(n), int16_t(m));
    EXPECT_EQ(out.front(), 0xEE) << "wrote in front of the run";
    EXPECT_EQ(out.back(), 0xEE) << "wrote behind the run, " << n << " into " << m;
    return Pixels(out.begin() + 1, out.end() - 1);
}

TEST(Resampling, ExamplesOfTheRuns) {
    struct Case {
        int n, m;
        Pixels expected;
    };
    // Worked for 3 into 10: L = 20, S = 6, e0 = -15, so v runs -15, -9, -3, 3, 9, 15, 21, 27, 33,
    // 39. That is index 0 three times, 1 three times and 2 four times.
    const Case cases[] = {
        {10, 5, {2, 4, 6, 8, 10}},
        {5, 4, {2, 3, 4, 5}},
        {5, 10, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
        {4, 5, {1, 1, 2, 3, 4}},
        {3, 10, {1, 1, 1, 2, 2, 2, 3, 3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " into " + std::to_string(c.m));
        EXPECT_EQ(run_row(seq(c.n), c.m), c.expected);
    }
}

TEST(Resampling, EveryLengthUpTo64MatchesTheModelInRowsAndColumns) {
    for (int n = 1; n <= 64; n++) {
        for (int m = 1; m <= 64; m++) {
            SCOPED_TRACE(std::to_string(n) + " into " + std::to_string(m));
            // m stays below 100, so each pair of lengths has a seed of its own. The 40 percent of
            // zeros exercise the rule that 0 does not overwrite when squeezing.
            const Pixels src = noise(size_t(n), unsigned(n * 100 + m), 40);
            const Pixels expected = model_run(src, m);
            ASSERT_EQ(run_row(src, m), expected);

            // The same run down a column: elements 3 bytes apart in, 5 out.
            Pixels col_in(size_t(n) * 3, 0x55), col_out(size_t(m) * 5 + 1, 0xEE);
            // The bytes between the elements stay 0x55, so a wrong source step brings a foreign
            // value into the result.
            for (int i = 0; i < n; i++) col_in[size_t(i) * 3] = src[size_t(i)];
            if (n > m)
                SqueezeCol(col_in.data(), col_out.data(), int16_t(n), 3, int16_t(m), 5);
            else
                StretchCol(col_in.data(), col_out.data(), int16_t(n), 3, int16_t(m), 5);
            for (int j = 0; j < m; j++) ASSERT_EQ(col_out[size_t(j) * 5], expected[size_t(j)]) << "element " << j;
            // The buffer has one byte more than m x 5. That byte is at a multiple of 5 but has k /
            // 5 equal to m, so it is checked too, as the guard behind the last element.
            for (size_t k = 0; k < col_out.size(); k++)
                if (k % 5 != 0 || k / 5 >= size_t(m)) {
                    ASSERT_EQ(col_out[k], 0xEE) << "wrote between elements";
                }
        }
    }
}

TEST(Resampling, SqueezingKeepsALonePixelAndStretchingDropsNone) {
    for (int n = 2; n <= 64; n++) {
        for (int m = 1; m < n; m++)
            for (int at : {0, n / 2, n - 1}) {
                Pixels src(size_t(n), 0);
                src[size_t(at)] = 9;
                const Pixels out = run_row(src, m);
                // Exactly one: the pixel may neither vanish among the zeros around it nor be
                // written twice, even at 64 into 1.
                EXPECT_EQ(std::count(out.begin(), out.end(), 9), 1) << n << " into " << m << ", pixel at " << at;
            }
        for (int m = n + 1; m <= 64; m++) {
            const Pixels out = run_row(seq(n), m);
            for (int v = 1; v <= n; v++)
                EXPECT_NE(std::find(out.begin(), out.end(), uint8_t(v)), out.end()) << n << " into " << m;
        }
    }
}

// Three whole-screen blocks, as the editor's buffers are.
class Transforms : public ::testing::Test {
protected:
    // The library's functions reach the buffers through global pointers, so these are turned to
    // blocks of the test's own and the old ones remembered. Each block starts zeroed, its four
    // header bytes included.
    void SetUp() override {
        saved_[0] = image_buffer;
        saved_[1] = restore_buffer;
        saved_[2] = object_buffer;
        for (Pixels &b : blocks_) b.assign(FULL_IMAGE_SIZE, 0);
        image_buffer = blocks_[0].data();
        restore_buffer = blocks_[1].data();
        object_buffer = blocks_[2].data();
    }
    void TearDown() override {
        // Has to happen before the fixture is destroyed, or the globals would point into freed
        // vectors.
        image_buffer = saved_[0];
        restore_buffer = saved_[1];
        object_buffer = saved_[2];
    }
    Pixels blocks_[3];
    uint8_t *saved_[3];
};

// A picture of w x h at stride, from a model row by row.
Pixels model_size(const Pixels &src, int sw, int sh, int sstride, int dw, int dh) {
    // Rows go first, then columns, and the order shows when squeezing. For the rows {a, b} and {c,
    // 0} put into one pixel, rows first gives b and c, then c; columns first would give c and b,
    // then b.
    Pixels rows;   // the intermediate, packed dw wide
    for (int r = 0; r < sh; r++) {
        // Only sw bytes are taken from each stride; what lies between the row's end and the next
        // row never enters the result.
        const Pixels row(src.begin() + r * sstride, src.begin() + r * sstride + sw);
        const Pixels out = sw == dw ? row : model_run(row, dw);
        rows.insert(rows.end(), out.begin(), out.end());
    }
    Pixels out(size_t(dw) * size_t(dh));
    for (int c = 0; c < dw; c++) {
        Pixels col;
        for (int r = 0; r < sh; r++) col.push_back(rows[size_t(r * dw + c)]);
        const Pixels res = sh == dh ? col : model_run(col, dh);
        for (int r = 0; r < dh; r++) out[size_t(r * dw + c)] = res[size_t(r)];
    }
    return out;
}

TEST_F(Transforms, SizeImageResamplesBothWaysAtTheGivenStrides) {
    struct Case {
        int sw, sh, sstride, dw, dh, dstride;
    };
    // Strides are the distance in bytes between row starts. A source stride of 320 with a width of
    // 100 or 30 is a part of a screen-wide block; the destinations are packed, with stride and
    // width equal.
    const Case cases[] = {
        {40, 30, 40, 40, 30, 40},       // equal sizes: a copy
        {40, 30, 40, 20, 10, 20},       // both smaller
        {17, 9, 17, 60, 45, 60},        // both larger
        {64, 20, 64, 30, 50, 30},       // narrower and taller
        {25, 50, 25, 80, 12, 80},       // wider and lower
        {100, 60, 320, 33, 77, 33},     // the screen's stride in, packed out
        {320, 200, 320, 320, 200, 320}, // the whole screen unchanged
        {320, 200, 320, 1, 200, 1},     // one pixel wide
        {30, 30, 30, 30, 55, 30},       // equal widths, taller
        {30, 30, 320, 30, 12, 30},      // equal widths at different strides
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        // Noise fills the whole stride, so reading beyond a row's width would bring in wrong
        // colours.
        const Pixels pic = noise(size_t(c.sstride) * size_t(c.sh), unsigned(c.sw * 7 + c.dh), 30);
        std::memset(object_buffer, 0, FULL_IMAGE_SIZE);
        std::memset(image_buffer, 0x77, FULL_IMAGE_SIZE);
        // A block begins with width - 1 and height - 1 as little-endian words, and its pixels
        // follow at byte 4.
        put_le16(object_buffer, uint16_t(c.sw - 1));
        put_le16(object_buffer + 2, uint16_t(c.sh - 1));
        std::memcpy(object_buffer + 4, pic.data(), pic.size());
        SizeImage(object_buffer, image_buffer, int16_t(c.sw), int16_t(c.sh), int16_t(c.sstride), int16_t(c.dw),
                  int16_t(c.dh), int16_t(c.dstride));
        const Pixels expected = model_size(pic, c.sw, c.sh, c.sstride, c.dw, c.dh);
        for (int r = 0; r < c.dh; r++)
            ASSERT_EQ(Pixels(image_buffer + 4 + r * c.dstride, image_buffer + 4 + r * c.dstride + c.dw),
                      Pixels(expected.begin() + r * c.dw, expected.begin() + (r + 1) * c.dw))
                << "row " << r;
        EXPECT_EQ(get_le16(object_buffer), c.sw - 1) << "headers are not touched";
        // The destination keeps its fill of 0x77 in the header: SizeImage writes pixels only, and
        // a caller that needs the new size there has to store it.
        EXPECT_EQ(get_le16(image_buffer), 0x7777);
        if (c.sw == c.dw && c.sh == c.dh && c.sstride == c.dstride) {
            EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + pic.size()), pic);
        }
    }
}

TEST_F(Transforms, SizeImageToOnePixelKeepsTheLastNonZeroPixelOfEachRow) {
    const Pixels pic = noise(size_t(50) * 20, 3, 70);
    std::memcpy(object_buffer + 4, pic.data(), pic.size());
    // The object block's header is still 0 from SetUp, so the sizes used are those of the
    // arguments. The height stays at 20, which leaves the squeezing of the rows alone to be seen.
    SizeImage(object_buffer, image_buffer, 50, 20, 50, 1, 20, 1);
    for (int r = 0; r < 20; r++) {
        // A row with nothing but zeros must come out as 0, which this start value covers.
        uint8_t last = 0;
        for (int x = 0; x < 50; x++)
            if (pic[size_t(r * 50 + x)]) last = pic[size_t(r * 50 + x)];
        EXPECT_EQ(image_buffer[4 + r], last) << "row " << r;
    }
}

TEST_F(Transforms, SizeImageRefusesSizesOutsideTheBuffers) {
    std::memset(image_buffer, 0x33, FULL_IMAGE_SIZE);
    const Pixels before = blocks_[0];
    // Three refusals: a destination 321 wide, a source of width 0, and a source stride of 5 for
    // rows of 10. The comparison takes in the whole block, header and pixels.
    SizeImage(object_buffer, image_buffer, 320, 200, 320, 321, 200, 321);
    SizeImage(object_buffer, image_buffer, 0, 200, 320, 10, 10, 10);
    SizeImage(object_buffer, image_buffer, 10, 10, 5, 10, 10, 10);
    EXPECT_EQ(blocks_[0], before);
}

struct Rotated {
    int w = 0, h = 0;
    Pixels px;
};

Rotated rotate(const Pixels &src, int w, int h, int degrees) {
    Rotated r;
    r.px.assign(SCREEN_BYTES, 0xEE);
    // RotateImage takes the old size through these two and returns the new one in them, so copies
    // are passed and w and h stay as given.
    int16_t rw = int16_t(w), rh = int16_t(h);
    RotateImage(src.data(), r.px.data(), &rw, &rh, int16_t(degrees));
    r.w = rw;
    r.h = rh;
    // The result is packed, r.w bytes a row, so what follows r.w x r.h must still be the fill.
    EXPECT_TRUE(std::all_of(r.px.begin() + r.w * r.h, r.px.end(), [](uint8_t v) { return v == 0xEE; }))
        << "wrote past the new picture";
    r.px.resize(size_t(r.w) * size_t(r.h));
    return r;
}

TEST(Rotation, ExamplesOfSizesAndPixels) {
    const Pixels six = {1, 2, 3, 4, 5, 6};
    Rotated r = rotate(six, 3, 2, 90);
    EXPECT_EQ(r.w, 2);
    EXPECT_EQ(r.h, 3);
    // The turn is about w / 2 and h / 2 rounded down, here 1 and 1. The upper row 1 2 3 would land
    // in column 2 of a picture two wide and drops out, while column 0 looks up row 2, which does
    // not exist, and gets 0.
    EXPECT_EQ(r.px, (Pixels{0, 4, 0, 5, 0, 6}));
    r = rotate(six, 3, 2, 180);
    EXPECT_EQ(r.w, 3);
    EXPECT_EQ(r.h, 2);
    EXPECT_EQ(r.px, (Pixels{0, 0, 0, 6, 5, 4}));

    struct Size {
        int w, h, degrees, rw, rh;
    };
    // At 45 degrees both sides become (w + h) x 0.7071: 150 gives 106, and 450 gives 318. The
    // height of 318 is then held to the screen's 200.
    const Size sizes[] = {{100, 50, 0, 100, 50}, {100, 50, 90, 50, 100}, {7, 3, 90, 3, 7},
                          {100, 50, 45, 106, 106}, {300, 150, 45, 318, 200}, {100, 50, 360, 100, 50}};
    for (const Size &s : sizes) {
        const Rotated o = rotate(noise(size_t(s.w) * size_t(s.h), 1, 0), s.w, s.h, s.degrees);
        EXPECT_EQ(o.w, s.rw) << s.w << "x" << s.h << " by " << s.degrees;
        EXPECT_EQ(o.h, s.rh) << s.w << "x" << s.h << " by " << s.degrees;
    }
}

TEST(Rotation, QuarterTurnsAreExactAndOtherAnglesFollowTheTurn) {
    struct Size {
        int w, h;
    };
    for (const Size sz : {Size{7, 3}, Size{31, 17}, Size{100, 50}, Size{64, 64}, Size{300, 150}, Size{1, 1}}) {
        const int w = sz.w, h = sz.h;
        const Pixels src = noise(size_t(w) * size_t(h), unsigned(w + h), 0);
        // Stands for the source with 0 all around it. The noise has no zeros, so a 0 in the result
        // means a point outside.
        auto at = [&](int x, int y) -> uint8_t { return x >= 0 && x < w && y >= 0 && y < h ? src[size_t(y * w + x)] : 0; };
        const int hw = w / 2, hh = h / 2;
        for (int degrees : {0, 90, 180, 270, 45, 359, 365, 720, 5}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " by " + std::to_string(degrees));
            const Rotated r = rotate(src, w, h, degrees);
            if (degrees == 365) {
                const Rotated five = rotate(src, w, h, 5);
                EXPECT_EQ(r.px, five.px) << "365 acts as 5";
            }
            const int n = degrees % 360;
            for (int Y = 0; Y < r.h; Y++) {
                for (int X = 0; X < r.w; X++) {
                    const uint8_t got = r.px[size_t(Y * r.w + X)];
                    // Offsets are taken from the new picture's centre and applied to the old
                    // one's, each half rounded down on its own. This keeps the turn centred when
                    // the sizes differ.
                    const int dx = X - r.w / 2, dy = Y - r.h / 2;
                    if (n == 0) {
                        ASSERT_EQ(got, at(X, Y));
                    }
                    if (n == 90) {
                        ASSERT_EQ(got, at(hw + dy, hh - dx));
                    }
                    if (n == 180) {
                        ASSERT_EQ(got, at(hw - dx, hh - dy));
                    }
                    if (n == 270) {
                        ASSERT_EQ(got, at(hw - dy, hh + dx));
                    }
                    // The quarter turns have been compared exactly above; only the other angles
                    // get the tolerance below.
                    if (n % 90 == 0) continue;
                    // Clockwise on the screen: the source point is the
                    // destination point turned back, to within the rounding.
                    const double t = n * 3.14159265358979 / 180;
                    const double sx = std::cos(t) * dx + std::sin(t) * dy + hw;
                    const double sy = -std::sin(t) * dx + std::cos(t) * dy + hh;
                    // Accepts the colour of the source point's pixel or of its eight neighbours,
                    // since a rounding different from this model's may choose the next pixel.
                    bool near = false;
                    for (int ox = -1; ox <= 1 && !near; ox++)
                        for (int oy = -1; oy <= 1 && !near; oy++)
                            near = at(int(std::floor(sx)) + ox, int(std::floor(sy)) + oy) == got;
                    if (sx < -1 || sy < -1 || sx > w || sy > h) near = near || got == 0;
                    ASSERT_TRUE(near) << "at " << X << "," << Y;
                    // The neighbour search alone is too lenient at the right and bottom edges.
                    // With sx = w + 0.7 the floor is w, and its left neighbour w - 1 is still in
                    // the picture, so a colour could pass as near; this far out only 0 will do.
                    if (sx < -1.5 || sy < -1.5 || sx > w + 0.5 || sy > h + 0.5) {
                        ASSERT_EQ(got, 0) << "corners are transparent";
                    }
                }
            }
        }
    }
}

TEST_F(Transforms, FlipsTurnTheObjectBlockInPlace) {
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{1, 1}, Size{7, 3}, Size{8, 5}, Size{320, 200}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const Pixels pic = noise(size_t(s.w) * size_t(s.h), unsigned(s.w), 20);
        for (bool vertical : {true, false}) {
            // The flips change the block they are given, so header and pixels are written afresh
            // for each direction.
            put_le16(object_buffer, uint16_t(s.w - 1));
            put_le16(object_buffer + 2, uint16_t(s.h - 1));
            std::memcpy(object_buffer + 4, pic.data(), pic.size());
            vertical ? VFlip(object_buffer) : HFlip(object_buffer);
            EXPECT_EQ(get_le16(object_buffer), s.w - 1);
            EXPECT_EQ(get_le16(object_buffer + 2), s.h - 1);
            for (int y = 0; y < s.h; y++)
                for (int x = 0; x < s.w; x++) {
                    // With a width of 7, HFlip brings column 6 to column 0 and leaves column 3 in
                    // place; with an even width no column stays.
                    const int sx = vertical ? x : s.w - 1 - x, sy = vertical ? s.h - 1 - y : y;
                    ASSERT_EQ(object_buffer[4 + y * s.w + x], pic[size_t(sy * s.w + sx)]) << x << "," << y;
                }
        }
    }
}

TEST(Combine, OverlayAndUnderlayTakeColourZeroAsNothing) {
    // Half of each picture is 0 and the seeds differ, so the four combinations of empty and
    // coloured pixels all come up.
    const Pixels a = noise(SCREEN_BYTES, 1, 50), b = noise(SCREEN_BYTES, 2, 50);
    Pixels over = a, under = a;
    Overlay(over.data(), b.data());
    Underlay(under.data(), b.data());
    for (size_t i = 0; i < a.size(); i++) {
        // Both change their first argument. Overlay lets the second picture win wherever it has a
        // colour, Underlay only where the first is 0.
        ASSERT_EQ(over[i], b[i] ? b[i] : a[i]);
        ASSERT_EQ(under[i], a[i] ? a[i] : b[i]);
    }
}

// ---- the whole-screen effects -------------------------------------------------------

uint8_t *screen() { return vga_memory(); }
Pixels screen_pixels() { return Pixels(screen(), screen() + SCREEN_BYTES); }
void set_screen(const Pixels &p) { std::memcpy(screen(), p.data(), SCREEN_BYTES); }

// Pictures the effects are tried on: noise, colour by column, colour by row.
struct Picture {
    const char *name;
    Pixels px;
};
std::vector<Picture> pictures() {
    Pixels cols(SCREEN_BYTES), rows(SCREEN_BYTES);
    for (int i = 0; i < SCREEN_BYTES; i++) {
        // Column colours run 1..160, two columns sharing one, and row colours 1..200. Both fit in
        // a byte and avoid 0.
        cols[size_t(i)] = uint8_t(1 + (i % SCREEN_W) / 2);
        rows[size_t(i)] = uint8_t(1 + i / SCREEN_W);
    }
    return {{"noise", noise(SCREEN_BYTES, 7, 10)}, {"columns", cols}, {"rows", rows}};
}

class Effects : public Transforms {
protected:
    // Runs the effect and checks that the undo picture is what was there.
    Pixels run(void (*effect)(), const Pixels &picture) {
        set_screen(picture);
        // Cleared so that an undo picture left by an earlier run cannot satisfy the checks when
        // the effect saves none.
        std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
        effect();
        EXPECT_EQ(get_le16(restore_buffer), SCREEN_W - 1);
        EXPECT_EQ(get_le16(restore_buffer + 2), SCREEN_H - 1);
        EXPECT_EQ(Pixels(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES), picture) << "undo picture";
        return screen_pixels();
    }
};

TEST_F(Effects, MirrorsCopyOneHalfOntoTheOther) {
    for (const Picture &p : pictures()) {
        SCOPED_TRACE(p.name);
        const Pixels left = run(MirrorLeft, p.px), right = run(MirrorRight, p.px);
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++) {
                const uint8_t here = p.px[size_t(y * SCREEN_W + x)];
                const uint8_t mirrored = p.px[size_t(y * SCREEN_W + SCREEN_W - 1 - x)];
                // Column x is paired with 319 - x, so 159 and 160 are partners and no column is
                // its own mirror.
                ASSERT_EQ(left[size_t(y * SCREEN_W + x)], x < 160 ? here : mirrored) << x << "," << y;
                ASSERT_EQ(right[size_t(y * SCREEN_W + x)], x >= 160 ? here : mirrored) << x << "," << y;
            }
    }
}

TEST_F(Effects, PixelateGivesEachSquareItsTopLeftColour) {
    for (const Picture &p : pictures()) {
        // 3 and 49 do not divide the screen evenly: 320 is 6 x 49 + 26 and 200 is 4 x 49 + 4, so
        // the squares at the right and bottom are cut and still take their top-left colour.
        for (int block : {1, 2, 3, 49, 50}) {
            SCOPED_TRACE(std::string(p.name) + ", block " + std::to_string(block));
            PixelBlock = int16_t(block);
            const Pixels &pic = p.px;
            const Pixels out = run(Pixelate, pic);
            if (block == 1) {
                EXPECT_EQ(out, pic);
            }
            // With blocks of 3, the pixel at 5,4 takes its colour from 3,3.
            for (int y = 0; y < SCREEN_H; y++)
                for (int x = 0; x < SCREEN_W; x++)
                    ASSERT_EQ(out[size_t(y * SCREEN_W + x)], pic[size_t((y - y % block) * SCREEN_W + x - x % block)])
                        << x << "," << y;
        }
    }
    PixelBlock = 2;
}

TEST_F(Effects, BMapWrapsRows0To180OntoTheDisc) {
    // Pictures that tell, for every pixel of the disc, which source row and
    // column it came from: its row, half its column, its column's parity.
    Pixels rows(SCREEN_BYTES), halves(SCREEN_BYTES), parity(SCREEN_BYTES);
    // A byte cannot hold columns up to 319, so the column is split in two: 319 has half 160 and
    // parity 2, and 2 x 159 + 1 gives it back. Each value is at least 1, so 0 in a result means
    // that nothing was drawn.
    for (int i = 0; i < SCREEN_BYTES; i++) {
        rows[size_t(i)] = uint8_t(1 + i / SCREEN_W);
        halves[size_t(i)] = uint8_t(1 + (i % SCREEN_W) / 2);
        parity[size_t(i)] = uint8_t(1 + (i % SCREEN_W) % 2);
    }
    const Pixels by_row = run(BMap, rows), by_half = run(BMap, halves), by_parity = run(BMap, parity);
    const Pixels pic = noise(SCREEN_BYTES, 11, 10), out = run(BMap, pic);
    for (int y = 0; y < SCREEN_H; y++) {
        int first = -1, last = -1, cols[SCREEN_W];
        for (int x = 0; x < SCREEN_W; x++) {
            const size_t at = size_t(y * SCREEN_W + x);
            const double d = std::hypot(x - 160, y - 100);
            // The disc has its centre at 160,100 and a radius of 90, with one pixel of tolerance
            // at the rim: undrawn pixels must be farther than 89 and drawn ones nearer than 91.
            if (by_row[at] == 0) {
                ASSERT_GT(d, 89) << "a hole in the disc at " << x << "," << y;
                ASSERT_EQ(out[at], 0) << x << "," << y;
                continue;
            }
            ASSERT_LT(d, 91) << "outside the disc at " << x << "," << y;
            if (first < 0) first = x;
            last = x;
            // Source row k lands on row k + 10; the columns are spread
            // evenly across the disc's width on that row.
            const int src_row = by_row[at] - 1, src_col = 2 * (by_half[at] - 1) + (by_parity[at] - 1);
            ASSERT_EQ(src_row, y - 10) << x << "," << y;
            // Checks with the noise picture that the place found from the three marker pictures
            // does not depend on the colours.
            ASSERT_EQ(out[at], pic[size_t(src_row * SCREEN_W + src_col)]) << x << "," << y;
            cols[x] = src_col;
        }
        for (int x = first; first >= 0 && x <= last; x++) {
            // Columns 0 to 319 are spread linearly from first to last. Where these are 180 apart,
            // a step is about 1.8 source columns, and the tolerance is one such step plus one.
            const double expected = double(x - first) * 319 / (last - first);
            ASSERT_NEAR(cols[x], expected, 319.0 / (last - first) + 1) << x << "," << y;
        }
        if (y < 10 || y > 190) {
            ASSERT_EQ(first, -1) << "row " << y;
        } else {
            // Equal distances on both sides of column 160 make the sum 320. The two checks below
            // also need first and last to differ, so rows 10 and 190 hold at least two pixels.
            ASSERT_EQ(first + last, 320) << "row " << y << " is centred";
            // Half value 1 stands for source columns 0 and 1, and 160 for 318 and 319, so the ends
            // are checked to within one column.
            ASSERT_EQ(by_half[size_t(y * SCREEN_W + first)], 1) << "row " << y << " starts at column 0";
            ASSERT_EQ(by_half[size_t(y * SCREEN_W + last)], 160) << "row " << y << " ends at column 319";
        }
    }
}

}  // namespace
