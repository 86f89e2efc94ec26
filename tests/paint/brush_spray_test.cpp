// The brush, wipe and the spray through scripted mouse input; the spray runs
// on the virtual clock with the headless layer's fixed seed.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "paint/paint.h"
#include "paint_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"

// Moves faster than one pixel a poll are joined by straight lines; holding
// still adds nothing; letting go ends the stroke.
TEST_F(PaintTest, BrushJoinsFastMoves) {
    start("move 10 10\npress left\nmove 60 20\nmove 60 20\nmove 65 70\nmove 12 95\nmove 13 96\nrelease\n"
          "move 100 50\n");
    press_and_run(draw_pixels);
    EXPECT_EQ(frame_modified, 1);
    expect_picture("brush_stroke", 0, 0, 80, 100);
}

TEST_F(PaintTest, WipeCoversEveryPixel) {
    start("");
    crnt_color = 201;
    WipeToolCall(0, 0);
    const auto s = screen_copy();
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](uint8_t p) { return p == 201; }));
    EXPECT_EQ(frame_modified, 1);
}

namespace {

struct Sprayed {
    std::vector<int> pixels;   // offsets of the pixels the spray changed
    uint32_t ticks;            // ticks the spray ran
};

}  // namespace

class SprayTest : public PaintTest {
protected:
    // Holds the button at each point for the given ticks, spraying with the
    // width, pressure and style given.
    Sprayed run(std::initializer_list<std::pair<int, int>> points, int ticks, int16_t rad, int16_t count,
                int16_t style = 0) {
        std::string s;
        bool first = true;
        for (auto [x, y] : points) {
            s += "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
            if (first) s += "press left\n";
            first = false;
            s += "wait " + std::to_string(ticks) + "\n";
        }
        start(s + "release\n");
        spray_rad = rad;
        spray_count = count;
        spray_style = style;
        const auto before = screen_copy();
        int x, y;
        wait_for_press(&x, &y);
        const uint32_t t0 = bios_ticks();
        spray(x, y);
        const uint32_t t1 = bios_ticks();
        return {changed_pixels(before, screen_copy()), t1 - t0};
    }
};

// Every dot lies within spray_rad of the pointer it was sprayed round, in
// each axis and as a distance; the spread fills the disc, not only its
// middle.
TEST_F(SprayTest, DotsStayInsideTheRadius) {
    const int rads[] = {1, 5, 40};
    for (int rad : rads) {
        SCOPED_TRACE(rad);
        const Sprayed out = run({{100, 100}, {220, 60}}, 20, int16_t(rad), 45);
        ASSERT_FALSE(out.pixels.empty());
        int farthest = 0;
        for (int p : out.pixels) {
            const int x = p % SCREEN_W, y = p / SCREEN_W;
            const int d1 = (x - 100) * (x - 100) + (y - 100) * (y - 100);
            const int d2 = (x - 220) * (x - 220) + (y - 60) * (y - 60);
            const int d = std::min(d1, d2);
            EXPECT_LE(d, rad * rad) << x << "," << y;
            farthest = std::max(farthest, d);
            EXPECT_EQ(vga_memory()[p], 60);
        }
        if (rad == 1) {
            EXPECT_EQ(out.pixels.size(), 2u) << "radius 1 sprays on the pointer only";
        }
        if (rad == 40) {
            EXPECT_GT(farthest, 30 * 30);
        }
        EXPECT_EQ(frame_modified, 1);
        finish();
    }
}

// Width and pressure 0 cannot divide: a width of 0 sprays on the pointer
// itself, a pressure of 0 pauses after every dot group, as 1 does.
TEST_F(SprayTest, ZeroWidthAndPressure) {
    struct Case {
        int16_t rad, count;
    };
    const Case cases[] = {{0, 45}, {0, 0}, {40, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rad) + " " + std::to_string(c.count));
        const Sprayed zero = run({{150, 90}}, 20, c.rad, c.count);
        if (c.rad == 0) {
            ASSERT_EQ(zero.pixels.size(), 1u);
            EXPECT_EQ(zero.pixels[0], 90 * SCREEN_W + 150);
        }
        if (c.count == 0) {
            finish();
            EXPECT_EQ(run({{150, 90}}, 20, c.rad, 1).pixels, zero.pixels) << "pressure 0 differs from pressure 1";
        }
        finish();
    }
}

// A pause of one tick follows every spray_count accepted dot groups, so over
// the same time a low pressure sets few dots and a high one many.
TEST_F(SprayTest, PressurePauses) {
    const Sprayed low = run({{160, 100}}, 40, 40, 1);
    finish();
    // At most four dots a group, one group a tick.
    EXPECT_LE(low.pixels.size(), 4u * (low.ticks + 1));
    EXPECT_GE(low.ticks, 40u);
    const Sprayed high = run({{160, 100}}, 40, 40, 100);
    EXPECT_GT(high.pixels.size(), 8u * low.pixels.size());
}

// Confetti draws a fresh colour before each dot, and the drawing colour is
// crnt_color again afterwards. The seed is fixed, so the picture is too.
TEST_F(SprayTest, Confetti) {
    const Sprayed out = run({{40, 40}}, 10, 12, 10, 1);
    std::set<int> colours;
    for (int p : out.pixels) colours.insert(vga_memory()[p]);
    EXPECT_GT(colours.size(), out.pixels.size() / 2);
    EXPECT_EQ(getcolor(), 60);
    expect_picture("spray_confetti", 20, 20, 40, 40);
}
