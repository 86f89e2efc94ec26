// The FRAME panel's commands as its buttons run them: each changes the
// picture, marks the frame as changed and keeps the picture before it, so
// that UNDO brings it back; the pixel-block slider from end to end.
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "objects/objects.h"
#include "panels_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

using Pixels = std::vector<uint8_t>;

class FramePanel : public PanelsTest {
protected:
    // Runs once for each case rather than once for each test, because the script differs. The
    // panel is made only after start().
    void begin(const std::string &script) {
        start(script);
        crnt_color = int16_t(getcolor());
        MakeImagePanel();
    }
    // The panel goes before the base fixture it was made on. The tests also call this by hand
    // after each case, so after the last one the framework runs it a second time.
    void TearDown() override {
        DestroyImagePanel();
        PanelsTest::TearDown();
    }
};

// A multiplicative hash in wrapping 32-bit arithmetic, the same on every run: pixel 0 is 0, pixel
// 1 is 239. Neighbours differ, so a pixel taken from the wrong place shows.
Pixels noise() {
    Pixels p(SCREEN_BYTES);
    for (int i = 0; i < SCREEN_BYTES; i++) p[size_t(i)] = uint8_t((uint32_t(i) * 2654435761u) >> 11);
    return p;
}

TEST_F(FramePanel, EveryEffectIsUndone) {
    struct Case {
        const char *name;
        PanelRoutine routine;
        const char *script;
        int (*source)(int x, int y);   // where each pixel comes from, or null
    };
    // Each source gives an index into the picture before. SKEW moves odd rows right by one and
    // wraps: (0, 1) comes from x = (0 + 320 - 1) % 320 = 319. PXLTE takes the top left of a 2 x 2
    // block, (5, 3) from (4, 2), so it needs PixelBlock to be 2.
    const Case cases[] = {
        {"B MAP", BMapRoutine, "", nullptr},
        {"L MIRR", LMirrorRoutine, "", [](int x, int y) { return y * SCREEN_W + (x < 160 ? x : 319 - x); }},
        {"R MIRR", RMirrorRoutine, "", [](int x, int y) { return y * SCREEN_W + (x >= 160 ? x : 319 - x); }},
        {"PXLTE", PixelateRoutine, "", [](int x, int y) { return (y & ~1) * SCREEN_W + (x & ~1); }},
        {"SKEW", SkewRoutine, "key Enter", [](int x, int y) { return y * SCREEN_W + (x + SCREEN_W - y % 2) % SCREEN_W; }},
        {"H FLIP", HFlipFrame, "", [](int x, int y) { return y * SCREEN_W + 319 - x; }},
        {"V FLIP", VFlipFrame, "", [](int x, int y) { return (199 - y) * SCREEN_W + x; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin(c.script);
        const Pixels before = noise();
        std::memcpy(vga_memory(), before.data(), SCREEN_BYTES);
        // Cleared so that the 1 checked below can only come from the routine.
        frame_modified = 0;
        c.routine();
        const Pixels after = screen();
        EXPECT_NE(after, before);
        EXPECT_EQ(frame_modified, 1);
        if (c.source) {
            for (int y = 0; y < SCREEN_H; y++)
                for (int x = 0; x < SCREEN_W; x++)
                    ASSERT_EQ(after[size_t(y * SCREEN_W + x)], before[size_t(c.source(x, y))]) << x << "," << y;
        }
        UndoRoutine();
        EXPECT_EQ(screen(), before) << "UNDO brings the picture back";
        UndoRoutine();
        EXPECT_EQ(screen(), after) << "and a second UNDO the effect";
        TearDown();
    }
}

TEST_F(FramePanel, TheSliderSetsThePixelBlockFrom1To50) {
    // The knob dragged past each end of the slider (at 214..263, 169..176),
    // then the panel closed.
    struct Case {
        int to_x;
        int16_t block;
        const char *picture;
    };
    const Case cases[] = {{300, 50, "frame_panel_50"}, {150, 1, "frame_panel_1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string snap = temp(std::string(c.picture) + ".png");
        snaps_.push_back(snap);
        // Starts between the two ends, so either drag has to change it.
        PixelBlock = 25;
        begin("move 239 172\nwait 1\npress left\nwait 1\nmove " + std::to_string(c.to_x) +
              " 172\nwait 1\nrelease\nwait 1\nsnap " + snap + "\nkey Esc\n");
        // Position 24 stands for a block of 25.
        SetSliderVal(PixelSlider, 24);
        ImageRoutine();
        EXPECT_EQ(PixelBlock, c.block);
        expect_picture(EXPECTED_DIR, c.picture, snap_crop(snap, 210, 15, 68, 177), 68, 177, 210, 15);
        TearDown();
    }
    // Back to the block size the PXLTE case counts on.
    PixelBlock = 2;
}

}  // namespace
