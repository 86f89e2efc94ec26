// The palette strip under scripted input: the grid as it is read, choosing
// by arrows and clicks, the selection ring, forward colours from the keys,
// pick-up and drop, and the colour pick from the screen.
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

std::vector<uint8_t> screen_now() { return std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES); }

class Strip : public PaletteTest {};

TEST_F(Strip, TheGridIsReadIntoTheLowerRowsAndTheCurrentColourRinged) {
    // Every poll takes a step: the rest lets the strip open before the snapshot.
    begin("wait 1\nsnap " + temp("strip.png") + "\nkey Esc\n");
    snaps_.push_back(temp("strip.png"));
    const std::vector<uint8_t> before = screen_now();
    crnt_color = 77;
    PaletteRoutine();
    // Open, the strip showed every cell inside in its own colour, lines in 253.
    const std::vector<uint8_t> rgb = snap_crop(temp("strip.png"), 0, 0, SCREEN_W, SCREEN_H);
    ASSERT_FALSE(rgb.empty());
    auto index_at = [&](int x, int y) {
        // Every grid colour of the start-up palette that the test reads is unique enough to check by RGB.
        const uint8_t *p = &rgb[size_t(y * SCREEN_W + x) * 3];
        return std::vector<uint8_t>(p, p + 3);
    };
    auto rgb_of = [](int c) {
        return std::vector<uint8_t>{dac_expand(aa_colors[3 * c]), dac_expand(aa_colors[3 * c + 1]),
                                    dac_expand(aa_colors[3 * c + 2])};
    };
    for (int c : {0, 31, 32, 100, 224, 255}) {
        const int x = GridCellX(int16_t(c)), y = GridCellY(int16_t(c));
        EXPECT_EQ(index_at(x + 1, y + 1), rgb_of(c)) << c;
        EXPECT_EQ(index_at(x + 8, y + 8), rgb_of(c)) << c;
        EXPECT_EQ(index_at(x, y + 5), rgb_of(c == 77 ? 251 : 253)) << c;
    }
    EXPECT_EQ(index_at(GridCellX(77) + 9, GridCellY(77) + 9), rgb_of(251)) << "the selection ring";
    // Closed, the picture is back and the panel no longer shown.
    EXPECT_EQ(screen_now(), before);
    EXPECT_EQ(crnt_color, 77);
}

TEST_F(Strip, ArrowKeysWrapAtEveryEdge) {
    struct Case {
        const char *key;
        int16_t from, want;
    } cases[] = {
        {"Up", 5, 229},     {"Down", 229, 5},   {"Left", 0, 255},  {"Right", 255, 0},  {"Up", 37, 5},
        {"Down", 5, 37},    {"Up", 0, 224},     {"Down", 255, 31}, {"Up", 31, 255},    {"Down", 224, 0},
        {"Left", 32, 31},   {"Right", 31, 32},  {"Left", 1, 0},    {"Right", 254, 255},
    };
    std::string script;
    for (const Case &c : cases) script += std::string("key ") + c.key + "\nkey Esc\n";
    begin(script);
    for (const Case &c : cases) {
        crnt_color = c.from;
        PaletteRoutine();
        EXPECT_EQ(crnt_color, c.want) << c.key << " from " << c.from;
    }
}

// The RGB a snapshot shows for palette entry c.
std::vector<uint8_t> rgb_of(int c) {
    return {dac_expand(aa_colors[3 * c]), dac_expand(aa_colors[3 * c + 1]), dac_expand(aa_colors[3 * c + 2])};
}

// The 36 outline pixels of c's cell in a snapshot, each compared with entry want.
void expect_outline(const std::string &snap, int c, int want) {
    const std::vector<uint8_t> ring = snap_crop(snap, GridCellX(int16_t(c)), GridCellY(int16_t(c)), 10, 10);
    ASSERT_EQ(ring.size(), 300u);
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++) {
            if (i != 0 && i != 9 && j != 0 && j != 9) continue;
            const uint8_t *p = &ring[size_t(j * 10 + i) * 3];
            ASSERT_EQ(std::vector<uint8_t>(p, p + 3), rgb_of(want)) << "cell " << c << " at " << i << ", " << j;
        }
}

TEST_F(Strip, TheRingMovesWithTheSelectionAndTheLevelsFollow) {
    const std::string a = temp("a.png"), b = temp("b.png");
    snaps_ = {a, b};
    // The right button leaves the strip as Esc does.
    begin("key Right\nwait 1\nsnap " + a + "\nkey Down\nwait 1\nsnap " + b + "\nrclick 100 150\n");
    crnt_color = 10;
    PaletteRoutine();
    expect_outline(a, 10, GRID_LINE_COLOR);
    expect_outline(a, 11, 251);
    expect_outline(b, 11, GRID_LINE_COLOR);
    expect_outline(b, 43, 251);
    ASSERT_EQ(crnt_color, 43);
    const Levels want = shown(43);
    EXPECT_EQ((Levels{RedVal, GreenVal, BlueVal}), want);
    EXPECT_EQ((Levels{SelRedVal, SelGreenVal, SelBlueVal}), want);
    EXPECT_EQ((Levels{SliderValue(RedSlider), SliderValue(GreenSlider), SliderValue(BlueSlider)}), want);
}

TEST_F(Strip, PositionsToColoursAtTheCornersAndOnTheLines) {
    // The grid line on a cell's left and top belongs to the cell before it.
    struct Case {
        int16_t x, y, want;
    } cases[] = {
        {0, 120, 0},    {9, 129, 0},     {10, 120, 0},    {11, 121, 1},    {319, 120, 31},   {0, 199, 224},
        {319, 199, 255}, {310, 190, 222}, {311, 191, 255}, {1, 130, 0},    {1, 131, 32},     {160, 160, 15 + 32 * 3},
    };
    for (const Case &c : cases) EXPECT_EQ(pos2pal(c.x, c.y), c.want) << c.x << ", " << c.y;
}

TEST_F(Strip, ClickChoosesAndAClickOnTheCurrentColourOpensTheEditor) {
    const std::string chosen = temp("chosen.png"), editor = temp("editor.png");
    snaps_ = {chosen, editor};
    // Cell 200 is column 8, row 6; 319, 199 is the last cell's corner.
    begin("wait 1\nclick 85 185\nwait 1\nsnap " + chosen + "\nclick 319 199\nclick 319 199\nwait 1\nsnap " + editor + "\nkey Esc\nkey Esc\n");
    crnt_color = 3;
    PaletteRoutine();
    expect_outline(chosen, 200, 251);
    expect_outline(chosen, 3, GRID_LINE_COLOR);
    EXPECT_EQ(crnt_color, 255);
    // The editor stood over the rows above the strip, the strip still under it.
    int16_t light, face, dark;
    GetPanelColors(&light, &face, &dark);
    const std::vector<uint8_t> panel = snap_crop(editor, 40, 67 + 50, 1, 1);
    EXPECT_EQ(panel, rgb_of(face));
    expect_outline(editor, 255, 251);
}

TEST_F(Strip, ForwardColoursFromTheKeysAndTheirMarksOnReopening) {
    const std::string open = temp("open.png"), cleared = temp("cleared.png");
    snaps_ = {open, cleared};
    begin("key f\nkey Right\nkey f\nkey Right\nkey F\nkey Left\nkey f\nkey Esc\n"
          "wait 1\nsnap " + open + "\nkey c\nwait 1\nsnap " + cleared + "\nkey Esc\n");
    crnt_color = 10;
    PaletteRoutine();
    EXPECT_EQ(std::vector<uint8_t>(forward_list, forward_list + forward_count), (std::vector<uint8_t>{10, 12}));
    crnt_color = 40;
    PaletteRoutine();
    EXPECT_EQ(forward_count, 0);
    // Reopened, the strip marks 10 and 12 again; C takes the marks away.
    auto inner_corner = [&](const std::string &snap, int c) {
        return snap_crop(snap, GridCellX(int16_t(c)) + 2, GridCellY(int16_t(c)) + 1, 1, 1);
    };
    for (int c : {10, 12}) {
        EXPECT_NE(inner_corner(open, c), rgb_of(c)) << c;
        EXPECT_EQ(inner_corner(cleared, c), rgb_of(c)) << c;
    }
    EXPECT_EQ(inner_corner(open, 11), rgb_of(11));
}

TEST_F(Strip, PickUpAndDropChangeOneEntryOnly) {
    begin("key p\nkey Right\nkey Right\nkey d\nkey Esc\n");
    crnt_color = 20;
    const Levels held = shown(20);
    std::vector<uint8_t> table(aa_colors, aa_colors + FLI_COLORS_SIZE);
    const std::vector<uint8_t> before = screen_now();
    const auto binding = bound();
    PaletteRoutine();
    EXPECT_EQ(crnt_color, 22);
    EXPECT_EQ(shown(22), held);
    for (int k = 0; k < 3; k++) table[3 * 22 + k] = uint8_t(held[size_t(k)]);
    EXPECT_EQ(std::vector<uint8_t>(aa_colors, aa_colors + FLI_COLORS_SIZE), table);
    EXPECT_EQ(screen_now(), before);
    EXPECT_EQ(bound(), binding) << "a drop does not bind the interface colours again";
    EXPECT_EQ(frame_modified, 0);
}

TEST_F(Strip, DropWithoutAPickUpInThisOpeningIsRefused) {
    const std::string message = temp("message.png");
    snaps_ = {message};
    // P in the first opening does not carry over into the second.
    begin("key p\nkey Esc\nkey Right\nkey d\nwait 1\nsnap " + message + "\nkey Enter\nkey Esc\n");
    crnt_color = 20;
    PaletteRoutine();
    const std::vector<uint8_t> table(aa_colors, aa_colors + FLI_COLORS_SIZE);
    PaletteRoutine();
    EXPECT_EQ(crnt_color, 21);
    EXPECT_EQ(std::vector<uint8_t>(aa_colors, aa_colors + FLI_COLORS_SIZE), table);
    expect_picture(EXPECTED_DIR, "pick_up_first", snap_crop(message, 80, 70, 160, 60), 160, 60);
}

// ---- the colour pick ------------------------------------------------------------------

TEST_F(Strip, GetTakesThePixelUnderTheDropperEvenUnderAPanel) {
    struct Case {
        const char *name;
        std::string input;
        int16_t want;
    } cases[] = {
        {"left click", "move 30 40\npress left\nwait 1\nrelease\n", 0},
        {"colour 0", "move 12 13\npress left\nwait 1\nrelease\n", 0},
        {"Esc", "key Esc\n", 60},
        {"right button", "move 30 40\npress right\nwait 1\nrelease\n", 60},
        {"other keys wait", "key a\nkey Enter\nmove 240 50\npress left\nwait 1\nrelease\n", 0},
    };
    // Each pick starts with a rest, as a hand does: until the panels are
    // down the mouse stays inside the COLORS panel.
    std::string script;
    for (const Case &c : cases) script += "wait 1\n" + c.input;
    begin(script);
    vga_memory()[13 * SCREEN_W + 12] = 0;
    const int16_t want[] = {int16_t(vga_memory()[40 * SCREEN_W + 30]), 0, 60, 60,
                            int16_t(vga_memory()[50 * SCREEN_W + 240])};
    ASSERT_NE(want[0], 0);
    // The COLORS panel covers (240, 50); the pick sees the picture under it.
    ASSERT_EQ(OpenPanel(ColorPanel), 0);
    int k = 0;
    for (const Case &c : cases) {
        crnt_color = 60;
        GetColorRoutine();
        EXPECT_EQ(crnt_color, want[k++]) << c.name;
        EXPECT_EQ(GetCurrentPanel(), ColorPanel) << c.name << ": the panels are back";
    }
    RemovePanel(ColorPanel);
}

// ---- the pictures, pixel for pixel ----------------------------------------------------

TEST_F(Strip, ThePanelsAsTheyAreDrawn) {
    const std::string strip = temp("strip.png"), over_grid = temp("over_grid.png"), over_picture = temp("over_picture.png");
    snaps_ = {strip, over_grid, over_picture};
    begin("wait 1\nkey f\nkey Right\nkey Right\nkey f\nkey Down\nwait 1\nsnap " + strip + "\nkey Enter\nwait 1\nsnap " +
          over_grid + "\nkey Esc\nwait 1\nkey Esc\nwait 1\nsnap " + over_picture + "\nkey Esc\n");
    crnt_color = 60;
    PaletteRoutine();
    // Forward rings on 60 and 62, the selection on 94.
    expect_picture(EXPECTED_DIR, "strip", snap_crop(strip, 0, 120, 320, 80), 320, 80);
    expect_picture(EXPECTED_DIR, "editor_over_strip", snap_crop(over_grid, 0, 67, 320, 133), 320, 133);
    MixRoutine();
    expect_picture(EXPECTED_DIR, "editor_over_picture", snap_crop(over_picture, 0, 60, 320, 67), 320, 67);
    forward_count = 0;

    ASSERT_EQ(OpenPanel(ColorPanel), 0);
    expect_picture(EXPECTED_DIR, "colors_panel", screen_crop(210, 32, 68, 72), 68, 72);
    RemovePanel(ColorPanel);
    ASSERT_EQ(OpenPanel(PalFilesPanel), 0);
    expect_picture(EXPECTED_DIR, "files_panel", screen_crop(165, 90, 81, 74), 81, 74);
    RemovePanel(PalFilesPanel);
}

}  // namespace
