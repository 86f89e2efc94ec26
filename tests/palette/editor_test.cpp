// The palette editor under scripted drags and clicks: the mixing modes at
// the limits of 0..63, the live display, the interface colours bound again
// on closing, RESET COLOR and RESET PALETTE from over the strip and from MIX.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "palette/palette.h"
#include "palette_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

// Screen centres of the editor's buttons.
const char *const RESET_COLOR = "press RESET COLOR\n";
const char *const RESET_PALETTE = "press RESET PALETTE\n";

// Each level lives in several places: the palette, RedVal/GreenVal/BlueVal and the slider
// positions. edit brings them into step before a routine is opened, and shown, vals and sliders
// read them back separately, so a routine that updates one and forgets another is caught.
class Editor : public PaletteTest {
protected:
    // crnt_color at levels, as the COLORS panel leaves it before MIX.
    void edit(int c, Levels levels) {
        // crnt_color comes first because the component lookup below is keyed on it, and the
        // palette entry must hold the new levels before they are read back into the three values
        // that place the sliders.
        crnt_color = int16_t(c);
        set_levels(c, levels);
        GetRGBComponents(crnt_color, &RedVal, &GreenVal, &BlueVal);
        SetSliderVal(RedSlider, RedVal);
        SetSliderVal(GreenSlider, GreenVal);
        SetSliderVal(BlueSlider, BlueVal);
    }
    static Levels sliders() { return {SliderValue(RedSlider), SliderValue(GreenSlider), SliderValue(BlueSlider)}; }
    static Levels vals() { return {RedVal, GreenVal, BlueVal}; }
};

// In the linked modes the partner moves by the same amount, and the whole move is refused if
// either would leave 0..63. With RG and {10, 60, 5}, red +3 gives {13, 63, 5}, but +4 would need
// green at 64, so nothing changes. In mode 4 the dragged level moves alone and stops at the limit:
// blue 60 + 10 ends at 63.
TEST_F(Editor, MixingModesMoveLinkedLevelsAndRefuseLeavingTheRange) {
    struct Case {
        const char *name;
        uint8_t mode;
        Levels from;
        int slider, dx;
        Levels want;
    } cases[] = {
        {"RG red up to 63", 0, {10, 60, 5}, 0, 3, {13, 63, 5}},
        {"RG red past 63", 0, {10, 60, 5}, 0, 4, {10, 60, 5}},
        {"RG green down to 0", 0, {7, 30, 40}, 1, -7, {0, 23, 40}},
        {"RG blue alone", 0, {7, 30, 40}, 2, 5, {7, 30, 45}},
        {"RB blue past 63 via red", 1, {5, 10, 63}, 0, 1, {5, 10, 63}},
        {"RB red down", 1, {5, 10, 63}, 0, -5, {0, 10, 58}},
        {"RB blue down past 0", 1, {2, 10, 40}, 2, -3, {2, 10, 40}},
        {"GB green up past 63", 2, {0, 63, 0}, 2, 1, {0, 63, 0}},
        {"GB blue up", 2, {0, 50, 0}, 2, 13, {0, 63, 13}},
        {"RGB green down past 0", 3, {3, 30, 30}, 1, -5, {3, 30, 30}},
        {"RGB green down to 0", 3, {3, 30, 30}, 1, -3, {0, 27, 27}},
        {"RGB blue up to 63", 3, {10, 33, 60}, 2, 3, {13, 36, 63}},
        {"IND red to 63", 4, {0, 0, 0}, 0, 63, {63, 0, 0}},
        {"IND green to 0", 4, {63, 63, 63}, 1, -63, {63, 0, 63}},
        {"IND blue past 63 stops there", 4, {0, 0, 60}, 2, 10, {0, 0, 63}},
    };
    std::string script;
    // One script serves all the cases, so its sections must stay in the order of the loop below.
    // Each drag is given the level its slider starts from, and Esc ends that case's MixRoutine.
    for (const Case &c : cases) script += "wait 1\n" + drag_slider(c.slider, c.from[size_t(c.slider)], c.dx) + "key Esc\n";
    begin(script);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mix_mode = c.mode;
        edit(100, c.from);
        // Cleared after edit, so that a 1 seen afterwards comes from the routine and not from the
        // preparation.
        frame_modified = 0;
        MixRoutine();
        EXPECT_EQ(shown(100), c.want);
        EXPECT_EQ(vals(), c.want);
        EXPECT_EQ(sliders(), c.want);
        // A move was tried, refused or not.
        EXPECT_EQ(frame_modified, 1);
    }
}

// Red already stands at 63, so dragging it further right changes nothing, not even the slider. In
// the refused moves of the test above the dragged level itself had room and only its partner did
// not, and those do mark the frame.
TEST_F(Editor, ADragWithNoChangeLeavesTheFrameUnmarked) {
    begin("wait 1\n" + drag_slider(0, 63, 5) + "key Esc\n");
    edit(100, {63, 1, 2});
    frame_modified = 0;
    MixRoutine();
    EXPECT_EQ(shown(100), (Levels{63, 1, 2}));
    EXPECT_EQ(frame_modified, 0);
}

TEST_F(Editor, TheModeButtonsSetTheModeAndItStays) {
    // RG, RB, GB and RGB, RGB last; then reopened.
    begin("wait 1\npress RG\npress RB\npress GB\npress RGB\nkey Esc\nwait 1\n" +
          drag_slider(1, 20, 2) + "key Esc\n");
    edit(100, {10, 20, 30});
    MixRoutine();
    EXPECT_EQ(mix_mode, 3);
    // The second opening presses no mode button. Green dragged from 20 to 22 takes red and blue
    // along by 2, which only the RGB mode left by the first opening would do.
    MixRoutine();
    EXPECT_EQ(shown(100), (Levels{12, 22, 32}));
}

TEST_F(Editor, TheDisplayFollowsTheDragWhileItLasts) {
    const std::string during = temp("during.png");
    snaps_ = {during};
    // The snapshot is taken before the release. The knob goes from x 44 to x 60, and a pixel is
    // one level, hence red 16.
    begin("wait 1\nmove 44 81\npress left\nwait 1\nmove 60 81\nwait 1\nsnap " + during + "\nrelease\nkey Esc\n");
    edit(100, {0, 0, 0});
    // One pixel painted in the edited colour gives the snapshot a place where that entry can be
    // seen as displayed.
    vga_memory()[5 * SCREEN_W + 5] = 100;
    MixRoutine();
    // Red went from 0 to 16 while the button was still down.
    EXPECT_EQ(snap_crop(during, 5, 5, 1, 1), (std::vector<uint8_t>{dac_expand(16), 0, 0}));
}

TEST_F(Editor, ClosingBindsTheInterfaceAgainOnlyForAnInterfaceColour) {
    begin("wait 1\n" + drag_slider(0, 0, 10) + "key Esc\nwait 1\n" + drag_slider(0, 25, 10) + "key Esc\n");
    const auto start = bound();
    // 100 is none of the five.
    edit(100, {0, 0, 0});
    SelRedVal = SelGreenVal = SelBlueVal = 0;
    MixRoutine();
    EXPECT_EQ(bound(), start);
    // 253, the panel face, is.
    edit(253, {25, 25, 25});
    // The selected levels are set to match the entry, as edit does not touch them; after closing
    // they must have followed the drag to {35, 25, 25}.
    SelRedVal = SelGreenVal = SelBlueVal = 25;
    MixRoutine();
    EXPECT_EQ(shown(253), (Levels{35, 25, 25}));
    EXPECT_NE(bound(), start);
    // Role 2 supplies the panel face. Its target is (25, 25, 25), and once 253 holds (35, 25, 25)
    // the start-up palette has closer entries, such as (27, 27, 27), so the role has to leave 253.
    EXPECT_EQ(PanelColors[1], interface_index[2]);
    EXPECT_NE(PanelColors[1], 253) << "the panel face moved off the changed entry";
    EXPECT_EQ((Levels{SelRedVal, SelGreenVal, SelBlueVal}), (Levels{35, 25, 25}));
}

// Each way of opening: over the strip (Enter on the current colour) and
// over the picture (MIX).
struct Way {
    const char *name;
    bool strip;
};
const Way WAYS[] = {{"over the strip", true}, {"from MIX", false}};

// Over the strip, Enter opens the editor, the first Esc closes it and the second closes the strip.
// From MIX there is only the editor, so one Esc is enough. The script must be paired with open for
// the same way, or the keys left over would reach the next case.
std::string through(const Way &w, const std::string &inside) {
    return w.strip ? "wait 1\nkey Enter\nwait 1\n" + inside + "key Esc\nwait 1\nkey Esc\n" : "wait 1\n" + inside + "key Esc\n";
}

void open(const Way &w) {
    if (w.strip)
        PaletteRoutine();
    else
        MixRoutine();
}

TEST_F(Editor, ResetColorPutsBackTheDefaultAndBindsTheInterface) {
    std::string script;
    // The drag takes red from 25 to 35 first, so that RESET COLOR has a change to undo.
    for (const Way &w : WAYS) script += through(w, drag_slider(0, 25, 10) + RESET_COLOR);
    begin(script);
    for (const Way &w : WAYS) {
        SCOPED_TRACE(w.name);
        // Screen memory holds palette indices, not colours, so this comparison is unaffected by
        // palette changes and shows only whether the panels put back what they covered.
        const std::vector<uint8_t> before(vga_memory(), vga_memory() + SCREEN_BYTES);
        edit(253, {25, 25, 25});
        frame_modified = 0;
        // A deliberately wrong binding: finding 253 in the slot afterwards proves that the routine
        // bound the interface again, since the entry itself ends where it began.
        SetPanelColors(1, 1, 1);
        open(w);
        EXPECT_EQ(shown(253), (Levels{25, 25, 25}));
        EXPECT_EQ(vals(), (Levels{25, 25, 25}));
        EXPECT_EQ(sliders(), (Levels{25, 25, 25}));
        EXPECT_EQ(PanelColors[1], 253) << "the interface was bound again";
        EXPECT_EQ(frame_modified, 1);
        EXPECT_EQ(std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES), before);
    }
}

TEST_F(Editor, ResetPaletteRestoresTheMapAndEmptiesTheForwardList) {
    std::string script;
    for (const Way &w : WAYS) script += through(w, RESET_PALETTE);
    begin(script);
    // The reset palette is whatever was loaded last: here a darker copy.
    for (int i = 0; i < FLI_COLORS_SIZE; i++) default_map[i] = uint8_t(aa_colors[i] / 2);
    for (const Way &w : WAYS) {
        SCOPED_TRACE(w.name);
        const std::vector<uint8_t> before(vga_memory(), vga_memory() + SCREEN_BYTES);
        edit(200, {1, 2, 3});
        set_levels(5, {60, 60, 60});
        set_levels(253, {50, 0, 0});   // the panel face
        forward_list[0] = 7;
        forward_list[1] = 200;
        // The list starts with two entries, one of them the current colour, so a count of 0
        // afterwards can only come from the reset.
        forward_count = 2;
        frame_modified = 0;
        open(w);
        EXPECT_EQ(std::memcmp(aa_colors, default_map, FLI_COLORS_SIZE), 0);
        // The palette in memory and the display's own table are separate copies, and the reset has
        // to reach both.
        EXPECT_EQ(std::memcmp(dac_table(), default_map, FLI_COLORS_SIZE), 0);
        EXPECT_EQ(forward_count, 0);
        // Three bytes an entry: the current colour 200 starts at 3 * 200 = 600.
        const Levels want = {default_map[600], default_map[601], default_map[602]};
        EXPECT_EQ(vals(), want);
        EXPECT_EQ(sliders(), want);
        // Half of every start-up level: the interface entries hold none of
        // the targets now, so the roles moved.
        EXPECT_EQ(PanelColors[1], interface_index[2]);
        EXPECT_NE(bound(), (std::array<int16_t, 5>{251, 252, 253, 254, 255}));
        EXPECT_EQ(frame_modified, 1);
        EXPECT_EQ(std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES), before);
        std::memcpy(aa_colors, default_map, FLI_COLORS_SIZE);
        // The roles go back to their start-up entries so that the second way must move them
        // itself; otherwise the inequality above would already hold from the first pass.
        const int16_t start_index[INTERFACE_ROLES] = {251, 252, 253, 254, 255};
        std::memcpy(interface_index, start_index, sizeof start_index);
    }
}

TEST_F(Editor, ResetPaletteOverTheStripTakesTheForwardRingsAway) {
    const std::string after = temp("after.png");
    snaps_ = {after};
    // The snapshot falls between the two Esc keys: the editor is closed by then, but the strip is
    // still open and its grid can be examined.
    begin("wait 1\nkey Enter\nwait 1\n" + std::string(RESET_PALETTE) + "key Esc\nwait 1\nsnap " + after + "\nkey Esc\n");
    forward_list[0] = 7;
    forward_count = 1;
    crnt_color = 40;
    PaletteRoutine();
    EXPECT_EQ(forward_count, 0);
    // Entry 7 begins at byte 3 * 7 = 21. The loop checks eight pixels along the top and eight down
    // the left side of its cell, where leftover ring pixels would differ from the cell's own
    // colour.
    const std::vector<uint8_t> seven = {dac_expand(aa_colors[21]), dac_expand(aa_colors[22]), dac_expand(aa_colors[23])};
    for (int k = 1; k <= 8; k++) {
        EXPECT_EQ(snap_crop(after, GridCellX(7) + k, GridCellY(7) + 1, 1, 1), seven) << k;
        EXPECT_EQ(snap_crop(after, GridCellX(7) + 1, GridCellY(7) + k, 1, 1), seven) << k;
    }
}

}  // namespace
