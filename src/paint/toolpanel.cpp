// The tool panel: one radio group of tools, a button for each row of the
// tool table; the text tool's two font buttons, FILLED, and SETUP, which
// opens the spray set-up panel only while the spray is the current tool.
#include "paint/toolpanel.h"

#include <algorithm>
#include <utility>

#include "core/state.h"
#include "paint/paint.h"
#include "ui/mouse.h"

Panel *ToolPanel = nullptr;

int16_t fill_flag = 0, spray_style = 0;
int16_t spray_count = DEFAULT_SPRAY_COUNT, spray_rad = DEFAULT_SPRAY_RADIUS;
uint8_t spray_type = 0, fill_state = 0;
uint8_t fnt_small = 1, fnt_large = 0;

static_assert(CheckToolTable(TOOLS, TOOL_PANEL_BUTTONS) == ToolTableFault::NONE,
              "the tool table or the tool panel's buttons: see CheckToolTable");

namespace {

constexpr std::array<uint8_t, TOOL_COUNT> default_tool_buttons() {
    std::array<uint8_t, TOOL_COUNT> states{};
    states[DEFAULT_TOOL] = 1;
    return states;
}

}  // namespace

std::array<uint8_t, TOOL_COUNT> tool_buttons = default_tool_buttons();
uint8_t &brush_tool = tool_buttons[ToolNumber("BRUSH")];
uint8_t &line_tool = tool_buttons[ToolNumber("LINE")];
uint8_t &wipe_tool = tool_buttons[ToolNumber("WIPE")];
uint8_t &fill_tool = tool_buttons[ToolNumber("FILL")];
uint8_t &text_tool = tool_buttons[ToolNumber("TEXT")];
uint8_t &circle_tool = tool_buttons[ToolNumber("CIRCLE")];
uint8_t &rectangle_tool = tool_buttons[ToolNumber("RECT")];
uint8_t &ellipse_tool = tool_buttons[ToolNumber("ELLIPSE")];
uint8_t &spray_tool = tool_buttons[ToolNumber("SPRAY")];

namespace {

// The routine of the tool group's button of row N.
template <int16_t N>
void select_tool() {
    draw_tool = N;
}

template <size_t... N>
constexpr std::array<PanelRoutine, sizeof...(N)> tool_selectors(std::index_sequence<N...>) {
    return {select_tool<int16_t(N)>...};
}

constexpr auto SELECT_TOOL = tool_selectors(std::make_index_sequence<TOOL_COUNT>());

// Every button of the panel, from the two tables, in the order of their
// places: by row, then from the left.
constexpr size_t BUTTON_COUNT = TOOL_COUNT + std::size(TOOL_PANEL_BUTTONS);
std::array<ButtonSpec, BUTTON_COUNT> panel_buttons() {
    std::array<ButtonSpec, BUTTON_COUNT> buttons{};
    size_t n = 0;
    for (const ToolRow &tool : TOOLS)
        buttons[n++] = {tool.label, tool.x, tool.y, tool.width, RADIO_BUTTON, tool.group,
                        SELECT_TOOL[size_t(tool.number)], nullptr, &tool_buttons[size_t(tool.number)]};
    for (const ButtonSpec &button : TOOL_PANEL_BUTTONS) buttons[n++] = button;
    std::stable_sort(buttons.begin(), buttons.end(), [](const ButtonSpec &a, const ButtonSpec &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return buttons;
}

// The sunken frames around the button groups, corners relative to the panel.
struct Frame {
    int16_t left, top, right, bottom;
};
constexpr Frame TOOL_PANEL_FRAMES[] = {
    {6, 11, 61, 91},     // BRUSH to LG
    {6, 97, 61, 151},    // CIRCLE to FILLED
    {6, 158, 61, 186},   // SPRAY and SETUP
};

}  // namespace

void MakeToolPanel() {
    ToolPanel = MakePanel(230, 3, TOOL_PANEL_W, TOOL_PANEL_H, TOOL_PANEL_BORDER, "TOOLS", MODAL_PANEL, ToolInit,
                          nullptr, nullptr, HandCursor);
    const auto buttons = panel_buttons();
    MakeButtons(ToolPanel, buttons.data(), int(buttons.size()));
}

void DestroyToolPanel() {
    DestroyPanel(ToolPanel);
    ToolPanel = nullptr;
}

void ToolInit() {
    const int16_t x = ToolPanel->x, y = ToolPanel->y;
    for (const Frame &f : TOOL_PANEL_FRAMES)
        MakeRect(int16_t(x + f.left), int16_t(y + f.top), int16_t(x + f.right), int16_t(y + f.bottom), 1, 0);
}

void ResetToolButtons() {
    for (size_t n = 0; n < tool_buttons.size(); n++) tool_buttons[n] = uint8_t(int(n) == DEFAULT_TOOL);
    spray_type = fill_state = 0;
    font_size = 2;
    fnt_small = 1;
    fnt_large = 0;
    if (CountSlider) SetSliderVal(CountSlider, spray_count);
    if (RadiusSlider) SetSliderVal(RadiusSlider, spray_rad);
}

void ResetToolSettings() {
    draw_tool = DEFAULT_TOOL;
    fill_flag = 0;
    for (const ToolRow &tool : TOOLS)
        if (tool.reset) tool.reset();
}

// The font buttons form radio group 2, apart from the tools' group 1, so choosing a size leaves
// draw_tool alone.
void FontSmall() { font_size = 2; }
void FontLarge() { font_size = 3; }

void FilledRoutine() { fill_flag = int16_t((fill_flag + 1) % 2); }

int16_t SprayVerify() {
    if (draw_tool == ToolNumber("SPRAY")) return 1;
    // Either answer only closes the message.
    MessagePanel("SPRAY TOOL NOT", "SELECTED", 0);
    return 0;
}

// Checks nothing itself: the condition on the current tool lies in SprayVerify, paired with this
// routine in TOOL_BUTTONS. SetupPanel must have been made before.
void SetupRoutine() { PanelHandler(SetupPanel); }
