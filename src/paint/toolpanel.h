// The tool panel and the spray set-up panel: the buttons that choose the
// drawing tool, filled shapes, the text tool's font and the spray's
// pressure, width and confetti mode. Every routine here only sets the
// settings (draw_tool, fill_flag, font_size, spray_count, spray_rad,
// spray_style in paint/paint.h, and the buttons' state variables below); the
// tools read them the next time they run.
//
// The tool panel is made from two tables: the tool group's radio buttons
// from the tool table (TOOLS in paint/paint.h), each selecting its row's
// number, and the panel's other buttons from TOOL_PANEL_BUTTONS below; its
// controls are made in the order of their places, top to bottom and left to
// right. CheckToolTable holds both tables to what the panel needs, at
// compile time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "paint/paint.h"
#include "ui/panel.h"

extern Panel *ToolPanel;        // "TOOLS", opened by F6 and the main panel's TOOLS button
extern Panel *SetupPanel;       // "SPRAY TOOL SETUP", opened by the tool panel's SETUP button
extern Control *CountSlider;    // the air pressure slider, follows spray_count
extern Control *RadiusSlider;   // the spray width slider, follows spray_rad

// The state bytes of the tool panel's radio and check buttons: 1 selected.
// The tool group's are one a row, by number (one of them 1), also by name.
extern std::array<uint8_t, TOOL_COUNT> tool_buttons;
extern uint8_t &brush_tool, &line_tool, &wipe_tool, &fill_tool, &text_tool, &circle_tool,
    &rectangle_tool, &ellipse_tool, &spray_tool;
extern uint8_t spray_type;      // the CONFETTI check button, follows spray_style
extern uint8_t fill_state;      // the FILLED check button, follows fill_flag
extern uint8_t fnt_small, fnt_large;   // the SM and LG font buttons, follow font_size

// Build the panels once at start-up. Neither is drawn.
void MakeToolPanel();
void MakeSetupPanel();
// At shut-down; nothing when not made.
void DestroyToolPanel();
void DestroySetupPanel();

// The buttons' state variables at their defaults (the default tool's button
// selected, the small font, FILLED and CONFETTI off; font_size 2) and the
// set-up panel's sliders, when made, at spray_count and spray_rad.
void ResetToolButtons();

// The text tool's font buttons: font_size 2 (small) and 3 (large).
void FontSmall();
void FontLarge();
// fill_flag and spray_style between 0 and 1.
void FilledRoutine();
void ConfettiRoutine();
// The SETUP button: 1 when the spray is the current tool; otherwise says
// "SPRAY TOOL NOT" / "SELECTED" and gives 0.
int16_t SprayVerify();
void SetupRoutine();
// While a slider is dragged: its value into spray_count, spray_rad.
void CountRoutine();
void RadiusRoutine();
// The panels' decorations.
void ToolInit();
void SetupInit();

// ---- the tool panel's tables ----------------------------------------------------

// The panel's size, and the face its buttons must lie in: inside the border
// and below the title.
constexpr int16_t TOOL_PANEL_W = 68, TOOL_PANEL_H = 194, TOOL_PANEL_BORDER = 2;
constexpr int16_t TOOL_PANEL_TOP = 11;       // the first row below the title
constexpr int16_t TOOL_BUTTON_H = 12;        // every button's height (MakeButtons)

// The buttons of the panel that are not tools: the font pair (a radio group
// of its own), FILLED and SETUP.
inline constexpr ButtonSpec TOOL_PANEL_BUTTONS[] = {
    {"SM", 9, 78, 24, RADIO_BUTTON, 2, FontSmall, nullptr, &fnt_small},
    {"LG", 35, 78, 24, RADIO_BUTTON, 2, FontLarge, nullptr, &fnt_large},
    {"FILLED", 9, 138, 50, TOGGLE_BUTTON, 0, FilledRoutine, nullptr, &fill_state},
    {"SETUP", 9, 173, 50, PUSH_BUTTON, 0, SetupRoutine, SprayVerify, nullptr},
};

// What CheckToolTable finds first, row by row.
enum class ToolTableFault {
    NONE,
    NUMBER,           // a row's number is not its index (a row missing, out of order or twice)
    NO_LABEL,         // a button without a label
    DUPLICATE_LABEL,  // two buttons of the panel with one label
    NO_PRESS,         // a tool without its press routine
    GROUP,            // a tool outside the tool group, or another radio button in it
    OUTSIDE_PANEL,    // a button not wholly on the panel's face
    OVERLAP,          // two buttons sharing a pixel
    NO_DEFAULT,       // DEFAULT_TOOL is no row's number
};

namespace tool_panel_detail {

constexpr bool on_face(int x, int y, int width) {
    return width > 0 && x >= TOOL_PANEL_BORDER && x + width <= TOOL_PANEL_W - TOOL_PANEL_BORDER &&
           y >= TOOL_PANEL_TOP && y + TOOL_BUTTON_H <= TOOL_PANEL_H - TOOL_PANEL_BORDER;
}

constexpr bool overlap(int ax, int ay, int aw, int bx, int by, int bw) {
    return ax < bx + bw && bx < ax + aw && ay < by + TOOL_BUTTON_H && by < ay + TOOL_BUTTON_H;
}

constexpr bool same_label(const char *a, const char *b) { return std::string_view(a) == std::string_view(b); }

}  // namespace tool_panel_detail

// The faults that would make the panel or the dispatch wrong; NONE for the
// tables in use (asserted in paint/toolpanel.cpp).
constexpr ToolTableFault CheckToolTable(std::span<const ToolRow> tools, std::span<const ButtonSpec> others) {
    using namespace tool_panel_detail;
    for (size_t i = 0; i < tools.size(); i++) {
        const ToolRow &t = tools[i];
        if (t.number != int(i)) return ToolTableFault::NUMBER;
        if (!t.label || !*t.label) return ToolTableFault::NO_LABEL;
        for (size_t j = 0; j < i; j++)
            if (same_label(t.label, tools[j].label)) return ToolTableFault::DUPLICATE_LABEL;
        if (!t.press) return ToolTableFault::NO_PRESS;
        if (t.group != TOOL_GROUP) return ToolTableFault::GROUP;
        if (!on_face(t.x, t.y, t.width)) return ToolTableFault::OUTSIDE_PANEL;
        for (size_t j = 0; j < i; j++)
            if (overlap(t.x, t.y, t.width, tools[j].x, tools[j].y, tools[j].width)) return ToolTableFault::OVERLAP;
    }
    for (size_t i = 0; i < others.size(); i++) {
        const ButtonSpec &b = others[i];
        if (!b.label || !*b.label) return ToolTableFault::NO_LABEL;
        for (const ToolRow &t : tools)
            if (t.label && same_label(b.label, t.label)) return ToolTableFault::DUPLICATE_LABEL;
        for (size_t j = 0; j < i; j++)
            if (same_label(b.label, others[j].label)) return ToolTableFault::DUPLICATE_LABEL;
        if (b.kind == RADIO_BUTTON && b.group == TOOL_GROUP) return ToolTableFault::GROUP;
        if (!on_face(b.x, b.y, b.width)) return ToolTableFault::OUTSIDE_PANEL;
        for (const ToolRow &t : tools)
            if (overlap(b.x, b.y, b.width, t.x, t.y, t.width)) return ToolTableFault::OVERLAP;
        for (size_t j = 0; j < i; j++)
            if (overlap(b.x, b.y, b.width, others[j].x, others[j].y, others[j].width)) return ToolTableFault::OVERLAP;
    }
    if (DEFAULT_TOOL < 0 || DEFAULT_TOOL >= int(tools.size())) return ToolTableFault::NO_DEFAULT;
    return ToolTableFault::NONE;
}
