// The tool panel: one radio group of tools, the text tool's two font
// buttons, FILLED, and SETUP, which opens the spray set-up panel only while
// the spray is the current tool.
#include "paint/toolpanel.h"

#include "paint/paint.h"
#include "shell/state.h"
#include "ui/mouse.h"

Panel *ToolPanel = nullptr;

int16_t fill_flag = 0, spray_style = 0;
int16_t spray_count = 45, spray_rad = 40;
uint8_t brush_tool = 1, line_tool = 0, wipe_tool = 0, fill_tool = 0, text_tool = 0, circle_tool = 0,
        rectangle_tool = 0, ellipse_tool = 0, spray_tool = 0, spray_type = 0, fill_state = 0;
uint8_t fnt_small = 1, fnt_large = 0;

namespace {

struct ToolButton {
    const char *label;
    uint8_t kind;
    uint16_t group;
    int16_t x, y, width;
    uint8_t *state;         // the button's state variable, or null
    PanelRoutine routine;
    VerifyRoutine verify;
};

// The controls in creation order, positions relative to the panel.
const ToolButton TOOL_BUTTONS[] = {
    {"BRUSH", RADIO_BUTTON, 1, 9, 13, 50, &brush_tool, BrushRoutine, nullptr},
    {"LINE", RADIO_BUTTON, 1, 9, 26, 50, &line_tool, LineRoutine, nullptr},
    {"WIPE", RADIO_BUTTON, 1, 9, 39, 50, &wipe_tool, PaintRoutine, nullptr},
    {"FILL", RADIO_BUTTON, 1, 9, 52, 50, &fill_tool, FillToolRoutine, nullptr},
    {"TEXT", RADIO_BUTTON, 1, 9, 65, 50, &text_tool, TextToolRoutine, nullptr},
    {"SM", RADIO_BUTTON, 2, 9, 78, 24, &fnt_small, FontSmall, nullptr},
    {"LG", RADIO_BUTTON, 2, 35, 78, 24, &fnt_large, FontLarge, nullptr},
    {"CIRCLE", RADIO_BUTTON, 1, 9, 99, 50, &circle_tool, CircleRoutine, nullptr},
    {"ELLIPSE", RADIO_BUTTON, 1, 9, 112, 50, &ellipse_tool, EllipseRoutine, nullptr},
    {"RECT", RADIO_BUTTON, 1, 9, 125, 50, &rectangle_tool, RectRoutine, nullptr},
    {"FILLED", TOGGLE_BUTTON, 0, 9, 138, 50, &fill_state, FilledRoutine, nullptr},
    {"SPRAY", RADIO_BUTTON, 1, 9, 160, 50, &spray_tool, SprayRoutine, nullptr},
    {"SETUP", PUSH_BUTTON, 0, 9, 173, 50, nullptr, SetupRoutine, SprayVerify},
};

}  // namespace

int16_t MakeToolPanel() {
    ToolPanel = MakePanel(230, 3, 68, 194, 2, "TOOLS", MODAL_PANEL, ToolInit, nullptr, nullptr,
                          HandCursor);
    if (!ToolPanel) return 0;
    for (const ToolButton &b : TOOL_BUTTONS) {
        // A control writes its initial state into its variable, so the
        // variable's own value is what it starts with.
        uint8_t *var = b.state;
        const uint8_t state = var ? uint8_t(*var != 0) : 0;
        if (!MakeControl(ToolPanel, b.routine, b.verify, b.x, b.y, b.width, 12, 0, 0, 0, var, b.label,
                         b.group, b.kind, 0, state))
            return 0;
    }
    return 1;
}

void DestroyToolPanel() {
    DestroyPanel(ToolPanel);
    ToolPanel = nullptr;
}

void ToolInit() {
    const int16_t x = ToolPanel->x, y = ToolPanel->y;
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 61), int16_t(y + 91), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 97), int16_t(x + 61), int16_t(y + 151), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 158), int16_t(x + 61), int16_t(y + 186), 1, 0);
}

void RectRoutine() { draw_tool = 0; }
void CircleRoutine() { draw_tool = 1; }
void BrushRoutine() { draw_tool = 2; }
void LineRoutine() { draw_tool = 3; }
void EllipseRoutine() { draw_tool = 4; }
void PaintRoutine() { draw_tool = 5; }
void FillToolRoutine() { draw_tool = 6; }
void SprayRoutine() { draw_tool = 7; }
void TextToolRoutine() { draw_tool = 8; }

void FontSmall() { font_size = 2; }
void FontLarge() { font_size = 3; }

void FilledRoutine() { fill_flag = int16_t((fill_flag + 1) % 2); }

int16_t SprayVerify() {
    if (draw_tool == 7) return 1;
    // Either answer only closes the message.
    MessagePanel("SPRAY TOOL NOT", "SELECTED", 0);
    return 0;
}

void SetupRoutine() { PanelHandler(SetupPanel); }
