// The stored background: what the next frame starts from after a shot,
// laying it over and under the picture, and the buttons that need one.
#include <cstring>
#include <string>
#include <vector>

#include "frames_fixture.h"
#include "objects/background.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "ui/panel.h"

namespace {

using Pixels = std::vector<uint8_t>;

Pixels screen_pixels() { return Pixels(vga_memory(), vga_memory() + SCREEN_BYTES); }
void set_screen(const Pixels &p) { std::memcpy(vga_memory(), p.data(), SCREEN_BYTES); }
// The undo picture's pixels (behind its 4-byte header).
Pixels undo_pixels() { return Pixels(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES); }

bool key_left() {
    for (int i = 0; i < 3; i++) {
        if (kb_hit()) {
            kb_read();
            return true;
        }
    }
    return false;
}

// Left half one colour, right half zero; or stripes of zero and colour.
Pixels halves(uint8_t colour) {
    Pixels p(SCREEN_BYTES, 0);
    for (int i = 0; i < SCREEN_BYTES; i++)
        if (i % SCREEN_W < SCREEN_W / 2) p[size_t(i)] = colour;
    return p;
}
Pixels stripes(uint8_t colour) {
    Pixels p(SCREEN_BYTES, 0);
    for (int i = 0; i < SCREEN_BYTES; i++)
        if ((i / SCREEN_W) % 4 < 2) p[size_t(i)] = colour;
    return p;
}

class Background : public FramesTest {
protected:
    void capture(const Pixels &p) {
        set_screen(p);
        StoreRoutine();
    }
};

TEST_F(Background, TheNextFrameStartsFromTheChosenPicture) {
    struct Case {
        const char *name;
        PanelRoutine choose;
        bool background_next;   // else: empty with NONE, the shot picture with CARRY
    };
    const Case cases[] = {{"NONE", NoneRoutine, false}, {"CARRY", CarryRoutine, false}, {"PRELOAD", PreloadRoutine, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin("");
        const Pixels back = halves(9);
        capture(back);
        EXPECT_EQ(frame_modified, 0) << "capturing changes no frame";
        c.choose();
        const Pic shot = paint(3);
        (void)ShootIt();
        const Pixels expected = c.background_next ? back : c.choose == CarryRoutine ? shot.px : Pixels(SCREEN_BYTES, 0);
        EXPECT_EQ(screen_pixels(), expected);
        EXPECT_EQ(undo_pixels(), shot.px) << "the undo picture is the frame just shot";
        // The scratch frame on disk starts as the screen does.
        crnt_frame = int16_t(fliheader.frame_count + 1);
        std::memset(vga_memory(), 77, SCREEN_BYTES);
        NextRoutine();   // to frame 1
        PrevRoutine();   // and back to the scratch frame
        EXPECT_EQ(screen_pixels(), expected);
        TearDown();
    }
}

TEST_F(Background, OverlayAndUnderlayTreatColourZeroAsClear) {
    struct Case {
        const char *name;
        PanelRoutine routine;
        Pixels back, picture, result;
    };
    const Pixels h = halves(9), s = stripes(4);
    Pixels over_hs = s, under_hs = s;
    for (int i = 0; i < SCREEN_BYTES; i++) {
        if (h[size_t(i)]) over_hs[size_t(i)] = h[size_t(i)];
        if (!s[size_t(i)]) under_hs[size_t(i)] = h[size_t(i)];
    }
    const Case cases[] = {
        {"OVERL", OverlayRoutine, h, s, over_hs},
        {"UNDERL", UnderlayRoutine, h, s, under_hs},
        {"OVERL of an empty background", OverlayRoutine, Pixels(SCREEN_BYTES, 0), s, s},
        {"UNDERL of an empty picture", UnderlayRoutine, h, Pixels(SCREEN_BYTES, 0), h},
        {"PUT", PutRoutine, h, s, h},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin("");
        capture(c.back);
        set_screen(c.picture);
        c.routine();
        EXPECT_EQ(screen_pixels(), c.result);
        EXPECT_EQ(undo_pixels(), c.picture);
        EXPECT_EQ(frame_modified, 1);
        TearDown();
    }
}

TEST_F(Background, WithoutABackgroundTheButtonsSaySoAndChangeNothing) {
    // Through the panel: PUT, UNDERL, OVERL and PRELOAD each answered with OK.
    std::string script;
    for (const char *button : {"PUT", "UNDERL", "OVERL", "PRELOAD"})
        script += std::string("press ") + button + "\nwait 1\nkey Enter\nwait 1\n";
    script += "rclick 100 100\n";
    begin(script);
    const Pixels picture = stripes(5);
    set_screen(picture);
    EffectsRoutine();
    EXPECT_FALSE(key_left()) << "every button asked BACKGROUND / NOT DEFINED";
    EXPECT_EQ(screen_pixels(), picture);
    EXPECT_EQ(frame_modified, 0);
    EXPECT_EQ(background_flag, BACKGROUND_NONE);
    EXPECT_EQ(preload_state, 0);
    EXPECT_EQ(none_state, 1) << "the radio group keeps its choice";
}

TEST_F(Background, ResetAllForgetsTheBackground) {
    begin("key Enter\nkey Enter\n");
    capture(halves(9));
    ASSERT_EQ(LoadVerifyRoutine(), 1);
    ResetAllRoutine();
    EXPECT_EQ(LoadVerifyRoutine(), 0);
    EXPECT_FALSE(key_left());
    // The palette reset leaves the drawing colour on the current colour.
    setcolor(7);
}

TEST_F(Background, ThePanelAsItOpens) {
    begin("");
    ASSERT_EQ(OpenPanel(EffectsPanel), 0);
    expect_picture(EXPECTED_DIR, "background_panel", screen_crop(210, 80, 68, 120), 68, 120);
    RemovePanel(EffectsPanel);
}

}  // namespace
