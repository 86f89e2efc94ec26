// Inside the panel toolkit: what its own files (the event loop, the drawing,
// the message panel) share and no other folder calls.
#pragma once

#include <cstdint>

#include "ui/panel.h"

// Tracks a press on a push button until release. Action mode runs the
// routine after verify when released inside and returns -1; answer mode
// runs nothing and returns 1 for "OK", 0 for "CANCEL", -1 otherwise.
int16_t TrackPushButton(Panel *panel, Control *control, int answer_mode);
// Hover tracking of the static panels at screen point (x, y).
void TrackHoverPanel(int x, int y);
// The tracking state, given back after a question from anywhere.
Panel *GetHoverPanel();
void SetHoverPanel(Panel *panel);
void SetCurrentControl(Control *control);
// After a modal panel closed: confine the mouse to the one below and run its
// init_routine, or, with none left, track the hover at the screen point
// (x, y) and free the mouse to the whole screen.
void ReturnToPanelBelow(int x, int y);
// Confines the mouse to the panel's rectangle.
void ConfineMouseToPanel(const Panel *panel);
// The first static panel on the screen that holds the point, or null.
Panel *StaticPanelAt(int x, int y);
// Drops the tracked control when it belongs to a panel being destroyed.
void ForgetActiveControl(const Panel *panel);

// Drawing, each keeping the drawing colour.
void DrawPanel(Panel *panel);                 // face, decorations, title, bevel, controls
void DrawButton(Panel *panel, Control *control, int pressed);
void DrawSlider(Panel *panel, Control *control);               // box, track, frame, knob
void DrawSliderTrack(Panel *panel, Control *control);
void DrawKnob(Panel *panel, Control *control, int dragged);    // at the current value
void ClearKnob(Panel *panel, Control *control);                // at the current value
// A slider's knob offset along its track for its current value.
int16_t KnobOffset(const Control *control);
// In-place editing of a text field entered by a press at screen x.
void EditTextField(Panel *panel, Control *control, int x);

// ---- the text field's editing, without drawing ----------------------------------------

// A text field being edited: its text (the caller's buffer, max + 1 bytes),
// the longest text, and the selection start..end-1 (start == end: only the
// cursor, before character start).
struct TextEdit {
    char *text;
    int max;
    int start, end;
};
// Whether a key goes into a field of that group: file-name characters for 1,
// digits for 0, nothing for any other group.
bool TextAccepts(uint16_t group, int key);
// Backspace: the selection, else the character before the cursor. False
// when nothing changed (the cursor at the start).
bool TextBackspace(TextEdit &e);
// Delete: the selection, else the character under the cursor. False when
// nothing changed (the cursor at the last place).
bool TextDelete(TextEdit &e);
// Typing: the selection goes, then the character goes in at the cursor when
// there is room. True when it went in.
bool TextInsert(TextEdit &e, char c);
// The arrows: the cursor one place left or right, within the text, the
// selection dropped.
void TextLeft(TextEdit &e);
void TextRight(TextEdit &e);
// One step of a drag from the press at anchor to character position c: the
// selection grows to cover c. True when it changed (anchor follows its end).
bool TextDrag(TextEdit &e, int &anchor, int c);
