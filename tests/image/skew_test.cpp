// The interactive shear: the arrows choose the amplitude within 1..50, Enter
// or a click keeps the shear, Esc puts the picture back exactly.
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "panels_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Each row turned right by a triangle wave of amplitude n and period 2n.
Pixels sheared(const Pixels &pic, int n) {
    Pixels out(pic.size());
    for (int y = 0; y < SCREEN_H; y++) {
        // For n = 3 the shift b runs 0 1 2 3 2 1 and starts again at row 6. Pixels pushed past the
        // right edge come back in on the left of the same row.
        const int t = y % (2 * n), b = t <= n ? t : 2 * n - t;
        for (int x = 0; x < SCREEN_W; x++)
            out[size_t(y * SCREEN_W + (x + b) % SCREEN_W)] = pic[size_t(y * SCREEN_W + x)];
    }
    return out;
}

// The newline after each copy lets the caller append the next script command directly.
std::string repeat(const std::string &line, int times) {
    std::string s;
    for (int i = 0; i < times; i++) s += line + "\n";
    return s;
}

class SkewTest : public PanelsTest {};

TEST_F(SkewTest, ArrowsChooseTheAmplitudeAndTheEndKeepsOrRestores) {
    struct Case {
        const char *name;
        std::string script;
        int n;   // 0: the picture comes back
    };
    // The shear starts at amplitude 1, so two presses of Right give 3, and 60 presses would reach
    // 61 if it were not held at 50.
    const Case cases[] = {
        {"Enter keeps the first shear", "key Enter", 1},
        {"noise", "key Right\nkey Right\nkey Right\nkey Right\nkey Enter", 5},
        {"Right twice", "key Right\nkey Right\nkey Enter", 3},
        {"Left at 1 stays at 1", "key Left\nkey Left\nkey Enter", 1},
        {"Right at 50 stays at 50", repeat("key Right", 60) + "key Enter", 50},
        {"back down", "key Right\nkey Right\nkey Right\nkey Left\nkey Enter", 3},
        {"other keys are ignored", "key a\nkey Right\nkey F3\nkey Enter", 2},
        {"a click keeps the shear", "key Right\nkey Right\nclick 100 100", 3},
        {"Esc restores", "key Right\nkey Right\nkey Esc", 0},
        {"Esc at once", "key Esc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.script);
        crnt_color = 7;
        // Filled after start and before the copy below, so that the expected shear is made from
        // the noise. Scattered colours show a row shifted by the wrong amount.
        if (std::string(c.name) == "noise")
            for (int i = 0; i < SCREEN_BYTES; i++) vga_memory()[i] = uint8_t((i * 2654435761u) >> 13);
        const Pixels before = screen();
        Skew();
        EXPECT_EQ(screen(), c.n ? sheared(before, c.n) : before);
        EXPECT_EQ(Pixels(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES), before) << "the undo picture";
        EXPECT_FALSE(kb_hit()) << "keys left unread";
        // Each case starts and ends the fixture itself. The framework calls TearDown once more
        // after the test, so it must bear being run twice.
        TearDown();
    }
}

TEST_F(SkewTest, TheAmplitudeIsShownTopLeftWhileChoosing) {
    const std::string one = temp("one.png"), two = temp("two.png");
    snaps_ = {one, two};
    // The first snap comes before any arrow and shows amplitude 1, the second after one Right and
    // shows 2.
    start("snap " + one + "\nkey Right\nwait 1\nsnap " + two + "\nkey Enter");
    crnt_color = 7;
    const Pixels before = screen();
    Skew();
    const std::vector<uint8_t> box_one = snap_crop(one, 0, 0, 17, 11), box_two = snap_crop(two, 0, 0, 17, 11);
    // Must stop the test here, since the first three bytes of the crop are read below.
    ASSERT_FALSE(box_one.empty());
    EXPECT_NE(box_one, box_two) << "the number changed";
    // The box is the slider's dark colour with the digits in its light colour.
    uint8_t r, g, b;
    dac_get(252, &r, &g, &b);
    EXPECT_EQ(box_one[0], dac_expand(r));
    EXPECT_EQ(box_one[1], dac_expand(g));
    EXPECT_EQ(box_one[2], dac_expand(b));
    dac_get(255, &r, &g, &b);
    bool digits = false;
    // The crop is RGB triples, so the search moves by three and looks for one pixel that matches
    // in all three channels.
    for (size_t i = 0; i + 2 < box_one.size(); i += 3)
        digits = digits || (box_one[i] == dac_expand(r) && box_one[i + 1] == dac_expand(g) && box_one[i + 2] == dac_expand(b));
    EXPECT_TRUE(digits);
    EXPECT_EQ(screen(), sheared(before, 2)) << "the box is gone afterwards";
}

}  // namespace
