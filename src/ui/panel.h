// The panel toolkit: panels and their controls, the stack of open panels and
// the interface colour tables (panel.cpp); with them, as this header
// includes them, the modal event loop and text editing (ui/events.h), the
// message and notice panels (ui/message.h) and a few shared drawing helpers
// (ui/panel_draw.h, ui/panel_helpers.h).
// What only the toolkit's own files share is in ui/panel_internal.h.
//
// A panel is built once with MakePanel / MakeControl and lives for the run.
// A modal panel keeps the pixels it covers while it is open and gives them
// back when it closes, so panels nest and close in reverse order without the
// picture being redrawn. Static panels sit inside an open modal panel and
// are only drawn and hit-tested.
//
// All coordinates are screen pixels (x 0..319, y 0..199); the mouse driver's
// x (0..639) is halved on reading and doubled on setting. Panels always use
// the small font, so a text cell is 6 x 6.
#pragma once

#include <cstdint>

#include "ui/mouse.h"

using PanelRoutine = void (*)();        // init, process, exit, cursor, control actions
using VerifyRoutine = int16_t (*)();    // asked before an action; 0 refuses

struct Control;

// Panel types.
constexpr uint16_t MODAL_PANEL = 0;
constexpr uint16_t STATIC_PANEL = 1;
constexpr uint16_t MESSAGE_PANEL = 2;   // handled exactly like MODAL_PANEL

// Control kinds; codes above TEXT_FIELD are neither drawn nor hit.
constexpr uint8_t TOGGLE_BUTTON = 0;
constexpr uint8_t REPEAT_BUTTON = 1;
constexpr uint8_t PUSH_BUTTON = 2;
constexpr uint8_t RADIO_BUTTON = 3;
constexpr uint8_t HORIZ_SLIDER = 4;
constexpr uint8_t VERT_SLIDER = 5;
constexpr uint8_t TEXT_FIELD = 6;

struct Panel {
    int16_t x, y;                  // top-left corner on the screen
    int16_t width, height;
    uint16_t border;               // bevel rings drawn inside the edge
    uint16_t type;                 // MODAL_PANEL, STATIC_PANEL or MESSAGE_PANEL
    uint8_t shown;                 // 1 while on the screen
    char *title;                   // the toolkit's own copy, may be empty
    Control *controls;             // first control, or null
    uint8_t *saved_screen;         // image block of the covered pixels while open
    PanelRoutine init_routine;     // the panel's own decorations; may be null
    PanelRoutine process_routine;  // replaces the standard event loop; may be null
    PanelRoutine exit_routine;     // run each time the panel leaves the screen; may be null
    PanelRoutine cursor_routine;   // sets the cursor shape over the panel
};

struct Control {
    int16_t x, y;                  // top-left corner relative to the panel
    int16_t width, height;
    uint16_t min, max;             // slider range; a text field's max is its longest text
    int16_t value;                 // slider position in min..max
    uint16_t group;                // radio group; text field: 1 file-name characters, 0 digits
    PanelRoutine routine;          // the action; may be null
    VerifyRoutine verify;          // may be null
    uint8_t kind;
    uint8_t state;                 // 1 pressed / selected
    uint8_t is_default;            // the control Enter activates; label in the marker colour
    uint8_t *state_var;            // the caller's mirror of state, or null
    char *label;                   // own copy; a text field's is the caller's buffer (max + 1 bytes)
    Control *next;                 // next control of the panel, or null
};

// ---- colour tables (palette indices; refilled after every palette change) ----
// PanelColors: light edge, face, dark edge. ButtonColors: light edge, face
// (and a text field's light edge), dark edge. SliderColors: light edge, knob
// face, dark edge and track, marker (dragged knob, edit cursor, default
// label). TextColors: text and shadow, highlight and text-field face.
extern int16_t PanelColors[3];
extern int16_t ButtonColors[3];
extern int16_t SliderColors[4];
extern int16_t TextColors[2];

void SetPanelColors(int16_t light, int16_t face, int16_t dark);
void SetButtonColors(int16_t light, int16_t face, int16_t dark);
void SetSliderColors(int16_t light, int16_t face, int16_t dark, int16_t marker);
void SetTextColors(int16_t text, int16_t highlight);
void GetPanelColors(int16_t *light, int16_t *face, int16_t *dark);
void GetButtonColors(int16_t *light, int16_t *face, int16_t *dark);
void GetSliderColors(int16_t *light, int16_t *face, int16_t *dark, int16_t *marker);
void GetTextColors(int16_t *text, int16_t *highlight);

// ---- panels and controls ----------------------------------------------------

// The panel is not drawn. Never returns null (memory comes from amalloc).
Panel *MakePanel(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t border,
                 const char *title, uint16_t type, PanelRoutine init_routine,
                 PanelRoutine process_routine, PanelRoutine exit_routine,
                 PanelRoutine cursor_routine);
// Appends a control to the panel and returns it (null for a null panel). min and max are
// the smaller and larger of range_a, range_b. The label is copied, except for
// a text field, which edits the caller's buffer in place.
Control *MakeControl(Panel *panel, PanelRoutine routine, VerifyRoutine verify, int16_t x,
                     int16_t y, int16_t width, int16_t height, uint16_t range_a,
                     uint16_t range_b, int16_t value, uint8_t *state_var, const char *label,
                     uint16_t group, uint8_t kind, uint8_t is_default, uint8_t state);
// One button of a panel's table of buttons, all 12 pixels high.
struct ButtonSpec {
    const char *label;
    int16_t x, y, width;     // relative to the panel
    uint8_t kind;            // PUSH_BUTTON, RADIO_BUTTON or TOGGLE_BUTTON
    uint16_t group;          // radio group, 0 for none
    PanelRoutine routine;    // may be null
    VerifyRoutine verify;    // may be null
    uint8_t *state_var;      // the button's state variable, or null
};
// Makes the buttons in table order, each starting in the state its variable
// holds.
void MakeButtons(Panel *panel, const ButtonSpec *buttons, int count);
template <int N>
void MakeButtons(Panel *panel, const ButtonSpec (&buttons)[N]) {
    MakeButtons(panel, buttons, N);
}
// Frees the panel, its controls and the copies it owns; does not take the
// panel off the screen. Null does nothing.
void DestroyPanel(Panel *panel);

// 0 opened; 1 refused (static panel).
int16_t OpenPanel(Panel *panel);
// 0 shown; 3 refused (not a static panel).
int16_t ShowStaticPanel(Panel *panel);
// Draws a shown panel again in place; nothing when it is not shown.
void RedrawPanel(Panel *panel);
// Takes a panel off the screen: 1 for null, else 0.
int16_t RemovePanel(Panel *panel);
// Take every open modal panel down, and put them all back in the same
// stacking with the picture now on the screen under them. In pairs.
void ClearPanels();
void RestorePanels();
// The bracket of a command that works on the bare picture: the pointer
// hidden and the open panels taken off for as long as it lives, then the
// panels and the pointer back. With Pointer::Shown the pointer comes back
// as soon as the panels are off (a command waiting for a click on the
// picture), and is hidden again while they go back.
enum class Pointer { Hidden, Shown };
struct PanelsCleared {
    explicit PanelsCleared(Pointer pointer = Pointer::Hidden);
    ~PanelsCleared();
    PanelsCleared(const PanelsCleared &) = delete;
    PanelsCleared &operator=(const PanelsCleared &) = delete;

private:
    PointerHidden hidden_;   // hidden before the panels come off, shown after they are back
};


int16_t PanelULX(Panel *panel);
int16_t PanelULY(Panel *panel);

void SetSliderVal(Control *control, int16_t value);                       // no drawing
void SetDisplayedSliderVal(Panel *panel, Control *control, int16_t value);  // and draws it
int16_t SliderValue(Control *control);    // -1 for null
int16_t ButtonState(Control *control);    // -1 for null

// Palette entries, 6-bit components.
void SetPaletteColor(int16_t index, int16_t red, int16_t green, int16_t blue);
void GetRGBComponents(int16_t index, int16_t *red, int16_t *green, int16_t *blue);
int32_t RGB(int32_t red, int32_t green, int32_t blue);   // red + 256 green + 65536 blue

// The rest of the toolkit, declared beside the files that define it.
#include "ui/events.h"
#include "ui/message.h"
#include "ui/panel_draw.h"
#include "ui/panel_helpers.h"
