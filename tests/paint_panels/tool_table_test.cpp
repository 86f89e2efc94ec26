// The tool table and what is made from it: the checks that refuse a row
// missing a field, out of its place or out of order, the tool panel's
// controls as they come out of the two tables, and the main loop's dispatch.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "paint/paint.h"
#include "platform/platform.h"
#include "platform/bgi.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "paint/toolpanel.h"
#include "panels_fixture.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

using Tools = std::vector<ToolRow>;
using Buttons = std::vector<ButtonSpec>;

struct FaultCase {
    const char *what;
    std::function<void(Tools &, Buttons &)> change;
    ToolTableFault expected;
};

ToolRow &row(Tools &tools, const char *label) {
    for (ToolRow &t : tools)
        if (std::strcmp(t.label, label) == 0) return t;
    throw std::string("no row ") + label;
}

TEST(ToolTable, EachFaultOfARowOrAButtonIsFound) {
    using F = ToolTableFault;
    const FaultCase cases[] = {
        {"as in use", [](Tools &, Buttons &) {}, F::NONE},
        {"no label", [](Tools &t, Buttons &) { t[3].label = nullptr; }, F::NO_LABEL},
        {"an empty label", [](Tools &t, Buttons &) { t[0].label = ""; }, F::NO_LABEL},
        {"no press", [](Tools &t, Buttons &) { row(t, "SPRAY").press = nullptr; }, F::NO_PRESS},
        {"numbers swapped", [](Tools &t, Buttons &) { std::swap(t[1].number, t[2].number); }, F::NUMBER},
        {"a row missing in the middle", [](Tools &t, Buttons &) { t.erase(t.begin() + 4); }, F::NUMBER},
        {"a number twice", [](Tools &t, Buttons &) { t[6].number = 5; }, F::NUMBER},
        {"a row twice", [](Tools &t, Buttons &) { t.push_back(t[2]); t.back().number = int16_t(t.size() - 1); },
         F::DUPLICATE_LABEL},
        {"a tool labelled as another button",
         [](Tools &t, Buttons &) { row(t, "WIPE").label = "SETUP"; }, F::DUPLICATE_LABEL},
        {"a tool in the font group", [](Tools &t, Buttons &) { row(t, "TEXT").group = 2; }, F::GROUP},
        {"a tool in no group", [](Tools &t, Buttons &) { row(t, "LINE").group = 0; }, F::GROUP},
        {"left of the border", [](Tools &t, Buttons &) { row(t, "BRUSH").x = 1; }, F::OUTSIDE_PANEL},
        {"past the right border", [](Tools &t, Buttons &) { row(t, "BRUSH").width = 58; }, F::OUTSIDE_PANEL},
        {"on the title", [](Tools &t, Buttons &) { row(t, "BRUSH").y = 10; }, F::OUTSIDE_PANEL},
        {"past the bottom border", [](Tools &t, Buttons &) { row(t, "SPRAY").y = 181; }, F::OUTSIDE_PANEL},
        {"no width", [](Tools &t, Buttons &) { row(t, "FILL").width = 0; }, F::OUTSIDE_PANEL},
        {"one row over another tool", [](Tools &t, Buttons &) { row(t, "RECT").y = 123; }, F::OVERLAP},
        {"over FILLED", [](Tools &t, Buttons &) { row(t, "RECT").y = 127; }, F::OVERLAP},
        {"over the font pair", [](Tools &t, Buttons &) { row(t, "TEXT").y = 70; }, F::OVERLAP},
        // Edge to edge is no overlap: ELLIPSE ends on row 123, FILLED starts on 138.
        {"edge to edge", [](Tools &t, Buttons &) { row(t, "RECT").y = 124; }, F::NONE},
        {"the default tool's row lost", [](Tools &t, Buttons &) { t.resize(DEFAULT_TOOL); }, F::NO_DEFAULT},
        {"another radio button in the tool group", [](Tools &, Buttons &b) { b[0].group = TOOL_GROUP; }, F::GROUP},
        {"a button without a label", [](Tools &, Buttons &b) { b[2].label = nullptr; }, F::NO_LABEL},
        {"two buttons over each other", [](Tools &, Buttons &b) { b[1].x = 30; }, F::OVERLAP},
        {"a button off the panel", [](Tools &, Buttons &b) { b[3].y = 190; }, F::OUTSIDE_PANEL},
    };
    for (const FaultCase &c : cases) {
        Tools tools(std::begin(TOOLS), std::end(TOOLS));
        Buttons buttons(std::begin(TOOL_PANEL_BUTTONS), std::end(TOOL_PANEL_BUTTONS));
        c.change(tools, buttons);
        EXPECT_EQ(CheckToolTable(tools, buttons), c.expected) << c.what;
    }
}

class ToolPanelTables : public PanelsTest {
protected:
    void TearDown() override {
        DestroyToolPanel();
        PanelsTest::TearDown();
    }
};

// The panel's controls in the order they are made, with their places, kinds
// and groups; each tool's button selects its row and mirrors its state byte.
TEST_F(ToolPanelTables, ThePanelIsMadeFromBothTablesInTheOrderOfThePlaces) {
    start("");
    ResetVariables();
    ResetTools();
    MakeToolPanel();
    struct Expected {
        const char *label;
        int x, y, width, kind, group, tool;
    };
    const Expected expected[] = {
        {"BRUSH", 9, 13, 50, RADIO_BUTTON, 1, 2},     {"LINE", 9, 26, 50, RADIO_BUTTON, 1, 3},
        {"WIPE", 9, 39, 50, RADIO_BUTTON, 1, 5},      {"FILL", 9, 52, 50, RADIO_BUTTON, 1, 6},
        {"TEXT", 9, 65, 50, RADIO_BUTTON, 1, 8},      {"SM", 9, 78, 24, RADIO_BUTTON, 2, -1},
        {"LG", 35, 78, 24, RADIO_BUTTON, 2, -1},      {"CIRCLE", 9, 99, 50, RADIO_BUTTON, 1, 1},
        {"ELLIPSE", 9, 112, 50, RADIO_BUTTON, 1, 4},  {"RECT", 9, 125, 50, RADIO_BUTTON, 1, 0},
        {"FILLED", 9, 138, 50, TOGGLE_BUTTON, 0, -1}, {"SPRAY", 9, 160, 50, RADIO_BUTTON, 1, 7},
        {"SETUP", 9, 173, 50, PUSH_BUTTON, 0, -1},
    };
    const Control *c = ToolPanel->controls;
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.label);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->label, e.label);
        EXPECT_EQ(c->x, e.x);
        EXPECT_EQ(c->y, e.y);
        EXPECT_EQ(c->width, e.width);
        EXPECT_EQ(c->height, 12);
        EXPECT_EQ(c->kind, e.kind);
        EXPECT_EQ(c->group, e.group);
        EXPECT_EQ(c->state, e.tool == DEFAULT_TOOL || std::strcmp(e.label, "SM") == 0 ? 1 : 0);
        if (e.tool >= 0) {
            EXPECT_EQ(c->state_var, &tool_buttons[size_t(e.tool)]);
            draw_tool = -1;
            c->routine();
            EXPECT_EQ(draw_tool, e.tool);
        }
        c = c->next;
    }
    EXPECT_EQ(c, nullptr) << "more controls than the panel has";
    ResetVariables();
}

// The main loop runs the current row: a tool that takes the undo picture
// leaves the screen from before its press in restore_buffer; the text tool's
// press only places its cursor, and its key routine takes the undo picture
// for the character typed.
TEST_F(ToolPanelTables, TheMainLoopRunsTheCurrentRow) {
    start("move 100 50\npress left\nwait 2\nrelease\nwait 2\nmove 200 100\npress left\nwait 2\nrelease\nwait 2\n"
          "type A\nwait 2\n");
    ResetVariables();
    const std::vector<uint8_t> before = screen();
    const auto undo_picture = [] { return std::vector<uint8_t>(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES); };
    // Passes until the condition holds (at most 1000: the script moves on
    // with the clock, not with the passes).
    const auto passes_until = [](const std::function<bool()> &done) {
        for (int i = 0; i < 1000 && !done(); i++) MainLoopPass();
    };
    passes_until([] { return vga_memory()[50 * SCREEN_W + 100] == DEFAULT_COLOR; });
    EXPECT_EQ(vga_memory()[50 * SCREEN_W + 100], DEFAULT_COLOR) << "the brush did not paint";
    EXPECT_EQ(undo_picture(), before);

    draw_tool = TOOL_TEXT;
    std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
    const std::vector<uint8_t> brushed = screen();
    passes_until([] { return TextX != 0; });
    EXPECT_EQ(TextX, 200);
    EXPECT_EQ(undo_picture(), std::vector<uint8_t>(SCREEN_BYTES, 0)) << "the text tool's press took an undo picture";
    passes_until([] { return TextX != 200; });
    EXPECT_EQ(TextX, 200 + TextFontWidth() + 1) << "the typed character was not drawn";
    EXPECT_EQ(undo_picture(), brushed);
    MouseOff();
    EraseCursor();
    MouseOn();
    ResetVariables();
    TextX = TextY = 0;
    setcolor(7);
}

}  // namespace
