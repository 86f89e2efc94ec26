// The view's onion skin over display memory: where it shows, what it leaves
// exact, and the frame after's tint on dark and light colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
Rgb rgb(uint32_t argb) { return {int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255)}; }

// Colours: 0 black, 1 white, 2 a dark grey, 3 a red, 4 a light grey.
constexpr int BLACK = 0, WHITE = 1, DARK = 2, RED = 3, LIGHT = 4;
struct Onions : ::testing::Test {
    uint8_t dac[768] = {};
    std::vector<uint8_t> picture = std::vector<uint8_t>(SCREEN_BYTES, BLACK);
    std::vector<uint8_t> before = picture, after = picture, ground = picture;
    std::vector<uint32_t> shown = std::vector<uint32_t>(SCREEN_BYTES);

    void SetUp() override {
        const uint8_t levels[5][3] = {{0, 0, 0}, {63, 63, 63}, {8, 8, 8}, {50, 5, 5}, {52, 52, 52}};
        for (int c = 0; c < 5; c++)
            for (int k = 0; k < 3; k++) dac[3 * c + k] = levels[c][k];
    }
    void TearDown() override {
        view_set_onion(nullptr, nullptr);
        view_set_onion_after(nullptr, nullptr);
        view_set_onion_ground(nullptr);
    }
    // What the window shows of colour c without an onion.
    Rgb colour(int c) const { return {dac_expand(dac[3 * c]), dac_expand(dac[3 * c + 1]), dac_expand(dac[3 * c + 2])}; }
    Rgb at(int i) {
        view_compose_argb(picture.data(), dac, shown.data());
        return rgb(shown[size_t(i)]);
    }
};

TEST_F(Onions, ShowOnlyWhereThePictureShowsItsGroundAndDrawnPixelsStayExact) {
    before[0] = WHITE;                     // over the ground: blended
    picture[1] = RED, before[1] = WHITE;   // over a drawn pixel: the picture exact
    picture[2] = RED;                      // drawn, nothing under it
    view_set_onion(before.data(), dac);
    EXPECT_EQ(at(0), (Rgb{255 * 77 >> 8, 255 * 77 >> 8, 255 * 77 >> 8}));
    EXPECT_EQ(at(1), colour(RED));
    EXPECT_EQ(at(2), colour(RED));
    EXPECT_EQ(at(3), colour(BLACK)) << "ground over ground stays the ground";

    // With a background picture as the ground, its colour there is the
    // ground: colour 0 drawn over it is a drawn pixel and stays exact.
    for (int i = 0; i < 8; i++) ground[size_t(i)] = LIGHT;
    picture[4] = LIGHT, before[4] = WHITE;
    picture[5] = BLACK, before[5] = WHITE;
    view_set_onion(before.data(), dac);   // the view keeps a copy
    view_set_onion_ground(ground.data());
    EXPECT_NE(at(4), colour(LIGHT)) << "the onion shows over the background picture";
    EXPECT_EQ(at(5), colour(BLACK));
    EXPECT_EQ(at(1), colour(RED));
    view_set_onion_ground(nullptr);
    EXPECT_EQ(at(5), (Rgb{255 * 77 >> 8, 255 * 77 >> 8, 255 * 77 >> 8})) << "colour 0 is the ground again";
}

// The frame after reads as blue whatever its colour and the ground's: on a
// black ground and on a white one, for its dark and its light pixels, and
// apart from the frame before shown over the same.
TEST_F(Onions, TheFrameAftersTintStaysVisibleOnDarkAndLight) {
    struct Case {
        const char *name;
        int ground, drawn;
    };
    const Case cases[] = {
        {"dark on black", BLACK, DARK}, {"white on black", BLACK, WHITE},
        {"black on white", WHITE, BLACK}, {"light on white", WHITE, LIGHT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(ground.begin(), ground.end(), uint8_t(c.ground));
        std::fill(picture.begin(), picture.end(), uint8_t(c.ground));
        std::fill(after.begin(), after.end(), uint8_t(c.drawn));
        view_set_onion_ground(ground.data());
        view_set_onion_after(after.data(), dac);
        const Rgb tinted = at(0);
        view_set_onion_after(nullptr, nullptr);
        view_set_onion(after.data(), dac);
        const Rgb plain = at(0);
        view_set_onion(nullptr, nullptr);
        const Rgb bare = colour(c.ground);
        EXPECT_GE(tinted.b - tinted.r, 30) << "blue against red";
        EXPECT_GE(std::abs(tinted.b - bare.b) + std::abs(tinted.r - bare.r), 30) << "apart from the ground";
        EXPECT_GE(std::abs(tinted.b - plain.b) + std::abs(tinted.r - plain.r), 30) << "apart from the frame before";
    }
}

}  // namespace
