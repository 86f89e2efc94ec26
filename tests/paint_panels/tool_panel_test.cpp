// The tool panel and the spray set-up panel under scripted clicks: what each
// button selects, the font pair, FILLED and CONFETTI, SETUP refused without
// the spray, the two sliders, and the panels as they look.
#include <initializer_list>
#include <string>

#include "paint/paint.h"
#include "paint/toolpanel.h"
#include "panels_fixture.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

// A drag of a slider knob along row y through the given x positions.
std::string drag(int y, std::initializer_list<int> xs) {
    std::string s;
    bool first = true;
    for (int x : xs) {
        s += "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\n";
        if (first) s += "press left\nwait 1\n";
        first = false;
    }
    return s + "release\nwait 1\n";
}

class ToolPanelTest : public PanelsTest {
protected:
    void TearDown() override {
        DestroySetupPanel();
        DestroyToolPanel();
        PanelsTest::TearDown();
    }
    // The state a fresh editor starts in, then both panels built.
    void build() {
        ResetVariables();
        ResetTools();
        MakeToolPanel();
        MakeSetupPanel();
    }
};

uint8_t *const TOOL_VARS[] = {&brush_tool,  &line_tool,    &wipe_tool,      &fill_tool, &text_tool,
                              &circle_tool, &ellipse_tool, &rectangle_tool, &spray_tool};

struct ToolCase {
    const char *label;
    uint8_t *var;
    int16_t tool;
};

TEST_F(ToolPanelTest, ToolSurvivesClosingAndEachPressSetsItsCode) {
    const ToolCase cases[] = {
        {"LINE", &line_tool, 3},       {"WIPE", &wipe_tool, 5},         {"FILL", &fill_tool, 6},
        {"TEXT", &text_tool, 8},       {"CIRCLE", &circle_tool, 1},     {"ELLIPSE", &ellipse_tool, 4},
        {"RECT", &rectangle_tool, 0}, {"SPRAY", &spray_tool, 7},
    };
    std::string script;
    for (const ToolCase &c : cases) script += std::string("press ") + c.label + "\nkey Esc\nwait 1\n";
    start(script);
    build();
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.label);
        PanelHandler(ToolPanel);
        EXPECT_EQ(draw_tool, c.tool);
        for (uint8_t *var : TOOL_VARS) EXPECT_EQ(*var, var == c.var ? 1 : 0);
        // The font pair is a group of its own.
        EXPECT_EQ(fnt_small, 1);
    }
}

TEST_F(ToolPanelTest, FontButtonsChangeOnlyTheFont) {
    start("press LG\nkey Esc\nwait 1\npress SM\nkey Esc\nwait 1\n");
    build();
    draw_tool = 8;
    PanelHandler(ToolPanel);
    EXPECT_EQ(font_size, 3);
    EXPECT_EQ(fnt_large, 1);
    EXPECT_EQ(fnt_small, 0);
    EXPECT_EQ(draw_tool, 8);
    PanelHandler(ToolPanel);
    EXPECT_EQ(font_size, 2);
    EXPECT_EQ(fnt_small, 1);
    EXPECT_EQ(fnt_large, 0);
}

TEST_F(ToolPanelTest, PressingTheSelectedButtonRunsNothing) {
    start("press BRUSH\nkey Esc\nwait 1\n");
    build();
    // BRUSH is selected; a routine that ran would set draw_tool back to 2.
    draw_tool = 4;
    PanelHandler(ToolPanel);
    EXPECT_EQ(draw_tool, 4);
}

TEST_F(ToolPanelTest, FilledFlipsTheFlagWithItsButton) {
    start("press FILLED\nkey Esc\nwait 1\npress FILLED\nkey Esc\nwait 1\n");
    build();
    PanelHandler(ToolPanel);
    EXPECT_EQ(fill_flag, 1);
    EXPECT_EQ(fill_state, 1);
    PanelHandler(ToolPanel);
    EXPECT_EQ(fill_flag, 0);
    EXPECT_EQ(fill_state, 0);
}

TEST_F(ToolPanelTest, SetupWithoutTheSpraySaysSoAndOpensNothing) {
    const std::string message = temp("message.png");
    const std::string after = temp("after.png");
    snaps_ = {message, after};
    // SETUP, the message, OK; then a click where the set-up panel's CONFETTI
    // would be, which must reach nothing.
    start("press SETUP\nwait 1\nsnap " + message + "\nkey Enter\nwait 1\nsnap " + after +
          "\nclick 205 152\nkey Esc\nwait 1\n");
    build();
    const auto before = screen();
    const auto background = screen_crop(95, 75, 135, 93);
    PanelHandler(ToolPanel);
    EXPECT_EQ(spray_style, 0);
    EXPECT_EQ(spray_type, 0);
    EXPECT_EQ(draw_tool, 2);
    EXPECT_EQ(screen(), before);
    expect_picture(EXPECTED_DIR, "spray_not_selected", snap_crop(message, 95, 75, 131, 51), 131, 51);
    // With the message answered the tool panel is back and nothing else:
    // neither the message nor the set-up panel is left on the picture.
    EXPECT_EQ(snap_crop(after, 95, 75, 135, 93), background);
}

TEST_F(ToolPanelTest, SetupPanelWithTheSprayAndItsControls) {
    const std::string shown = temp("setup.png");
    snaps_ = {shown};
    // SPRAY, SETUP; drag the width knob (40, at x 194) 10 pixels right, the
    // pressure knob (45, at x 199) 60 pixels left (stops at 0), CONFETTI.
    start("press SPRAY\npress SETUP\nwait 1\nsnap " + shown + "\n" + drag(129, {194, 199, 204}) +
          drag(109, {199, 169, 139}) + "press CONFETTI\nkey Esc\nwait 1\nkey Esc\nwait 1\n");
    build();
    PanelHandler(ToolPanel);
    EXPECT_EQ(draw_tool, 7);
    EXPECT_EQ(spray_rad, 50);
    EXPECT_EQ(spray_count, 0);
    EXPECT_EQ(spray_style, 1);
    EXPECT_EQ(spray_type, 1);
    EXPECT_EQ(SliderValue(RadiusSlider), 50);
    expect_picture(EXPECTED_DIR, "setup_panel", snap_crop(shown, 140, 90, 130, 78), 130, 78);
}

TEST_F(ToolPanelTest, WidthSliderStopsAtOneHundred) {
    start("press SPRAY\npress SETUP\nwait 1\n" +
          drag(129, {194, 224, 254, 274}) + "key Esc\nwait 1\nkey Esc\nwait 1\n");
    build();
    PanelHandler(ToolPanel);
    EXPECT_EQ(spray_rad, 100);
}

TEST_F(ToolPanelTest, ToolPanelPictureFollowsTheSettings) {
    const std::string fresh = temp("fresh.png");
    const std::string chosen = temp("chosen.png");
    snaps_ = {fresh, chosen};
    // As built: BRUSH and SM. Then ELLIPSE, LG and FILLED, closed and opened
    // again: the panel shows them from the state variables.
    start("wait 1\nsnap " + fresh + "\npress ELLIPSE\npress LG\npress FILLED\nkey Esc\nwait 1\nwait 1\nsnap " + chosen + "\nkey Esc\nwait 1\n");
    build();
    PanelHandler(ToolPanel);
    PanelHandler(ToolPanel);
    expect_picture(EXPECTED_DIR, "tool_panel", snap_crop(fresh, 230, 3, 68, 194), 68, 194);
    expect_picture(EXPECTED_DIR, "tool_panel_chosen", snap_crop(chosen, 230, 3, 68, 194), 68, 194);
}

}  // namespace
