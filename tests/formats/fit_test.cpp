// Fitting and filling pictures of other sizes into the screen: where the
// picture lands, that its edges and middle lines land there, and that the
// border is the border colour.
#include <gtest/gtest.h>

#include <vector>

#include "formats/fit.h"

namespace {

// A picture of known lines: its outermost tx columns and ty rows colour 1,
// its middle columns colour 2 and middle rows colour 3, the rest 4 (lines
// as thick as the scale needs for one screen pixel to fall on them).
std::vector<uint8_t> lines(int w, int h, int tx, int ty) {
    std::vector<uint8_t> p(size_t(w) * size_t(h), 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t &v = p[size_t(y) * size_t(w) + size_t(x)];
            if (x >= w / 2 && x < w / 2 + tx) v = 2;
            if (y >= h / 2 && y < h / 2 + ty) v = 3;
            if (x < tx || y < ty || x >= w - tx || y >= h - ty) v = 1;
        }
    return p;
}

struct Case {
    int w, h;
    FitMode mode;
    Placement want;   // worked out by hand
};

}  // namespace

TEST(Fit, PicturesLandWhereTheirScaleSaysWithTheirLines) {
    const Case cases[] = {
        {640, 480, FitMode::FIT, {26, 0, 267, 200}},
        {640, 480, FitMode::FILL, {0, -20, 320, 240}},
        {100, 100, FitMode::FIT, {60, 0, 200, 200}},
        {100, 100, FitMode::FILL, {0, -60, 320, 320}},
        {1000, 50, FitMode::FIT, {0, 92, 320, 16}},
        {1000, 50, FitMode::FILL, {-1840, 0, 4000, 200}},
        {321, 199, FitMode::FIT, {0, 1, 320, 198}},
        {160, 100, FitMode::FIT, {0, 0, 320, 200}},
        {1, 1, FitMode::FIT, {60, 0, 200, 200}},
        {320, 200, FitMode::FILL, {0, 0, 320, 200}},
    };
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + (c.mode == FitMode::FIT ? " fit" : " fill");
        const Placement p = place_picture(c.w, c.h, 320, 200, c.mode);
        EXPECT_EQ(p.x, c.want.x) << what;
        EXPECT_EQ(p.y, c.want.y) << what;
        EXPECT_EQ(p.w, c.want.w) << what;
        EXPECT_EQ(p.h, c.want.h) << what;
        const std::vector<uint8_t> src = lines(c.w, c.h, c.w / c.want.w + 1, c.h / c.want.h + 1);
        std::vector<uint8_t> screen(64000, 99);
        const uint8_t border = 0;
        scale_nearest(src.data(), c.w, c.h, screen.data(), 320, 200, c.mode, 1, &border);
        auto at = [&](int x, int y) { return screen[size_t(y) * 320 + size_t(x)]; };
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
                if (!inside) ASSERT_EQ(at(x, y), 0) << what << " border at " << x << "," << y;
            }
        // The picture's edges, where they are on the screen.
        const int top = p.y, bottom = p.y + p.h - 1, left = p.x, right = p.x + p.w - 1;
        const int midx = std::clamp(160, std::max(left, 0), std::min(right, 319));
        if (top >= 0 && c.h > 2) EXPECT_EQ(at(midx, top), 1) << what << " top edge";
        if (bottom < 200 && c.h > 2) EXPECT_EQ(at(midx, bottom), 1) << what << " bottom edge";
        if (left >= 0 && c.w > 2) EXPECT_EQ(at(left, 100), 1) << what << " left edge";
        if (right < 320 && c.w > 2) EXPECT_EQ(at(right, 100), 1) << what << " right edge";
        if (c.w > 2 && c.h > 2) {
            // The middle lines cross at the middle of the scaled picture,
            // within the one pixel a scaled line may move by.
            const int cx = p.x + p.w / 2, cy = p.y + p.h / 2;
            bool col = false, row = false;
            for (int d = -2; d <= 2; d++) {
                if (cx + d >= 0 && cx + d < 320 && at(cx + d, std::clamp(cy + p.h / 4, 0, 199)) == 2) col = true;
                if (cy + d >= 0 && cy + d < 200 && at(std::clamp(cx + p.w / 4, 0, 319), cy + d) == 3) row = true;
            }
            EXPECT_TRUE(col) << what << " middle column";
            EXPECT_TRUE(row) << what << " middle row";
        }
        // Every pixel inside is one of the picture's.
        for (int y = std::max(top, 0); y <= std::min(bottom, 199); y++)
            for (int x = std::max(left, 0); x <= std::min(right, 319); x++) ASSERT_GE(at(x, y), 1) << what;
    }
}

TEST(Fit, SmoothScalingAveragesAndKeepsTheGeometry) {
    // Halving a chequer of black and white gives grey everywhere; doubling
    // a picture half black, half white keeps each half and blends only
    // across the seam.
    std::vector<uint8_t> chequer(size_t(640) * 400 * 4);
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            uint8_t *px = &chequer[(size_t(y) * 640 + size_t(x)) * 4];
            px[0] = px[1] = px[2] = (x + y) % 2 ? 255 : 0;
            px[3] = 255;
        }
    std::vector<uint8_t> out(64000 * 4);
    const uint8_t border[4] = {9, 9, 9, 255};
    scale_smooth(chequer.data(), 640, 400, out.data(), 320, 200, FitMode::FIT, border);
    for (size_t k = 0; k < 64000; k++) ASSERT_NEAR(out[k * 4], 128, 1) << k;
    std::vector<uint8_t> halves(size_t(80) * 100 * 4);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 80; x++) {
            uint8_t *px = &halves[(size_t(y) * 80 + size_t(x)) * 4];
            px[0] = px[1] = px[2] = x < 40 ? 0 : 200;
            px[3] = 255;
        }
    scale_smooth(halves.data(), 80, 100, out.data(), 320, 200, FitMode::FIT, border);
    // 160 x 200 at x 80: the seam at x 160.
    EXPECT_EQ(out[(100 * 320 + 10) * 4], 9);
    EXPECT_EQ(out[(100 * 320 + 80) * 4], 0);
    EXPECT_EQ(out[(100 * 320 + 157) * 4], 0);
    EXPECT_EQ(out[(100 * 320 + 162) * 4], 200);
    EXPECT_EQ(out[(100 * 320 + 239) * 4], 200);
    EXPECT_EQ(out[(100 * 320 + 240) * 4], 9);
    const int seam = out[(100 * 320 + 159) * 4];
    EXPECT_GT(seam, 0);
    EXPECT_LT(seam, 200);
}
