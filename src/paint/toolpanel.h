// The tool panel and the spray set-up panel: the buttons that choose the
// drawing tool, filled shapes, the text tool's font and the spray's
// pressure, width and confetti mode. Every routine here only sets the
// settings (draw_tool, fill_flag, font_size, spray_count, spray_rad,
// spray_style in paint/paint.h, and the buttons' state variables below); the
// tools read them the next time they run.
#pragma once

#include <cstdint>

#include "ui/panel.h"

extern Panel *ToolPanel;        // "TOOLS", opened by F6 and the main panel's TOOLS button
extern Panel *SetupPanel;       // "SPRAY TOOL SETUP", opened by the tool panel's SETUP button
extern Control *CountSlider;    // the air pressure slider, follows spray_count
extern Control *RadiusSlider;   // the spray width slider, follows spray_rad

// The state bytes of the tool panel's radio and check buttons: 1 selected.
extern uint8_t brush_tool, line_tool, wipe_tool, fill_tool, text_tool, circle_tool,
    rectangle_tool, ellipse_tool, spray_tool;   // the tool group, one of them 1
extern uint8_t spray_type;      // the CONFETTI check button, follows spray_style
extern uint8_t fill_state;      // the FILLED check button, follows fill_flag
extern uint8_t fnt_small, fnt_large;   // the SM and LG font buttons, follow font_size

// Build the panels once at start-up. Neither is drawn.
void MakeToolPanel();
void MakeSetupPanel();
// At shut-down; nothing when not made.
void DestroyToolPanel();
void DestroySetupPanel();

// The radio buttons of the tool group: draw_tool 2, 3, 5, 6, 8, 1, 4, 0, 7.
void BrushRoutine();
void LineRoutine();
void PaintRoutine();
void FillToolRoutine();
void TextToolRoutine();
void CircleRoutine();
void EllipseRoutine();
void RectRoutine();
void SprayRoutine();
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
