// The modal event loop and in-place text editing (events.cpp,
// events_text.cpp).
#pragma once

#include <cstdint>

struct Panel;
struct Control;
using PanelRoutine = void (*)();

// Opens the panel, confines the mouse to it, handles it until closed (right
// button, Esc, Enter) and takes it off again. 0 normal end; 1 static panel,
// not opened.
int16_t PanelHandler(Panel *panel);
// One poll for loops outside PanelHandler: the halved x and y through the
// pointers; -1 when a left press went to a static panel, else the buttons.
int16_t MouseHandler(int *x, int *y);
// The cursor shape over the bare picture; installed at once.
void SetDefaultCursor(PanelRoutine routine);
// The control whose press is being tracked, or null.
Control *GetCurrentControl();
// The topmost open modal panel, or null.
Panel *GetCurrentPanel();
// While a control is tracked: its value / state and 1; otherwise 0.
int16_t ActiveSliderValue(int16_t *value);
int16_t ActiveButtonState(int16_t *state);
// 1 for the underscore and ASCII letters and digits (file-name characters).
int16_t isvalid(int character);
// Deletes characters start..end-1 of a text field, zero-filling the tail.
void ZapHilitedRegion(int16_t start, int16_t end, Control *control);
