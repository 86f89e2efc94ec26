// The tool panel: one radio group of tools, the text tool's two font
// buttons, FILLED, and SETUP, which opens the spray set-up panel only while
// the spray is the current tool.
#include "paint/toolpanel.h"

#include "core/state.h"
#include "paint/paint.h"
#include "ui/mouse.h"

Panel *ToolPanel = nullptr;

// FILLED has two values: fill_state is the byte handed to its button, while the shape tools read
// fill_flag. Both start at 0 and have to start equal, because FilledRoutine flips fill_flag
// without looking at the button.
int16_t fill_flag = 0, spray_style = 0;
int16_t spray_count = DEFAULT_SPRAY_COUNT, spray_rad = DEFAULT_SPRAY_RADIUS;
// One byte of the tool group starts at 1, here brush_tool; a second 1 would show two tools
// selected.
uint8_t brush_tool = 1, line_tool = 0, wipe_tool = 0, fill_tool = 0, text_tool = 0, circle_tool = 0,
        rectangle_tool = 0, ellipse_tool = 0, spray_tool = 0, spray_type = 0, fill_state = 0;
uint8_t fnt_small = 1, fnt_large = 0;

namespace {

// The controls in creation order, positions relative to the panel.
const ButtonSpec TOOL_BUTTONS[] = {
    {"BRUSH", 9, 13, 50, RADIO_BUTTON, 1, BrushRoutine, nullptr, &brush_tool},
    {"LINE", 9, 26, 50, RADIO_BUTTON, 1, LineRoutine, nullptr, &line_tool},
    {"WIPE", 9, 39, 50, RADIO_BUTTON, 1, PaintRoutine, nullptr, &wipe_tool},
    {"FILL", 9, 52, 50, RADIO_BUTTON, 1, FillToolRoutine, nullptr, &fill_tool},
    {"TEXT", 9, 65, 50, RADIO_BUTTON, 1, TextToolRoutine, nullptr, &text_tool},
    {"SM", 9, 78, 24, RADIO_BUTTON, 2, FontSmall, nullptr, &fnt_small},
    {"LG", 35, 78, 24, RADIO_BUTTON, 2, FontLarge, nullptr, &fnt_large},
    {"CIRCLE", 9, 99, 50, RADIO_BUTTON, 1, CircleRoutine, nullptr, &circle_tool},
    {"ELLIPSE", 9, 112, 50, RADIO_BUTTON, 1, EllipseRoutine, nullptr, &ellipse_tool},
    {"RECT", 9, 125, 50, RADIO_BUTTON, 1, RectRoutine, nullptr, &rectangle_tool},
    {"FILLED", 9, 138, 50, TOGGLE_BUTTON, 0, FilledRoutine, nullptr, &fill_state},
    {"SPRAY", 9, 160, 50, RADIO_BUTTON, 1, SprayRoutine, nullptr, &spray_tool},
    {"SETUP", 9, 173, 50, PUSH_BUTTON, 0, SetupRoutine, SprayVerify, nullptr},
};

}  // namespace

void MakeToolPanel() {
    ToolPanel = MakePanel(230, 3, 68, 194, 2, "TOOLS", MODAL_PANEL, ToolInit, nullptr, nullptr,
                          HandCursor);
    MakeButtons(ToolPanel, TOOL_BUTTONS);
}

void DestroyToolPanel() {
    DestroyPanel(ToolPanel);
    ToolPanel = nullptr;
}

// The frames follow the rows in TOOL_BUTTONS, so moving a button there means changing the numbers
// here. With the panel at (230, 3), the first frame runs from (236, 14) to (291, 94), round BRUSH
// down to SM and LG; the others enclose CIRCLE to FILLED, and SPRAY with SETUP.
void ToolInit() {
    const int16_t x = ToolPanel->x, y = ToolPanel->y;
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 61), int16_t(y + 91), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 97), int16_t(x + 61), int16_t(y + 151), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 158), int16_t(x + 61), int16_t(y + 186), 1, 0);
}

void RectRoutine() { draw_tool = TOOL_RECTANGLE; }
void CircleRoutine() { draw_tool = TOOL_CIRCLE; }
void BrushRoutine() { draw_tool = TOOL_BRUSH; }
void LineRoutine() { draw_tool = TOOL_LINE; }
void EllipseRoutine() { draw_tool = TOOL_ELLIPSE; }
void PaintRoutine() { draw_tool = TOOL_WIPE; }
void FillToolRoutine() { draw_tool = TOOL_FILL; }
void SprayRoutine() { draw_tool = TOOL_SPRAY; }
void TextToolRoutine() { draw_tool = TOOL_TEXT; }

// The font buttons form radio group 2, apart from the tools' group 1, so choosing a size leaves
// draw_tool alone.
void FontSmall() { font_size = 2; }
void FontLarge() { font_size = 3; }

void FilledRoutine() { fill_flag = int16_t((fill_flag + 1) % 2); }

// The 0 keeps SETUP from opening its panel.
int16_t SprayVerify() {
    if (draw_tool == TOOL_SPRAY) return 1;
    // Either answer only closes the message.
    MessagePanel("SPRAY TOOL NOT", "SELECTED", 0);
    return 0;
}

// Checks nothing itself: the condition on the current tool lies in SprayVerify, paired with this
// routine in TOOL_BUTTONS. SetupPanel must have been made before.
void SetupRoutine() { PanelHandler(SetupPanel); }
