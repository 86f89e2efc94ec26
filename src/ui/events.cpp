// The modal event loop of a panel, click dispatch and the tracking of every
// button and slider kind. The editor has no event queue: each interaction is
// a polling loop over the mouse status and the keyboard.
#include <string_view>

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"
#include "ui/panel_internal.h"

namespace {

// Set by repeat_button, slider and TrackPushButton for the length of a press and still set while
// the control's routine runs, so the routine can ask for the value or state. Toggle and radio
// buttons leave it alone.
Control *ActiveControl = nullptr;   // the control whose press is being tracked

// The control's rectangle on the screen holds the point.
bool in_box(const Panel *p, const Control *c, int x, int y) {
    // The far edges are outside: X = 10 with width 20 holds x from 10 to 29.
    const int X = p->x + c->x, Y = p->y + c->y;
    return x >= X && x < X + c->width && y >= Y && y < Y + c->height;
}

// Sliders are hit on their knob only; kinds above the text field never.
bool hits(Panel *p, Control *c, int x, int y) {
    switch (c->kind) {
    case TOGGLE_BUTTON:
    case REPEAT_BUTTON:
    case PUSH_BUTTON:
    case RADIO_BUTTON:
    case TEXT_FIELD:
        return in_box(p, c, x, y);
    case HORIZ_SLIDER:
    case VERT_SLIDER: {
        // R is half the slider's thickness, and the knob centre lies R in from the corner, moved
        // along the slider by KnobOffset. Both ends count: a thickness of 11 gives R = 5 and a
        // target of 11 by 11 pixels.
        const int R = (c->kind == VERT_SLIDER ? c->width : c->height) / 2;
        const int off = KnobOffset(c);
        const int kx = p->x + c->x + R + (c->kind == VERT_SLIDER ? 0 : off);
        const int ky = p->y + c->y + R + (c->kind == VERT_SLIDER ? off : 0);
        return x >= kx - R && x <= kx + R && y >= ky - R && y <= ky + R;
    }
    default:
        return false;
    }
}

void draw_button(Panel *p, Control *c, int pressed) {
    const PointerHidden hidden;
    DrawButton(p, c, pressed);
}

void set_state(Control *c, uint8_t state) {
    // The control and the variable bound to it change together, before any routine runs that may
    // read either.
    c->state = state;
    if (c->state_var) *c->state_var = state;
}

void toggle_button(Panel *p, Control *c) {
    // Acts on the press itself, with no tracking until release.
    set_state(c, c->state ? 0 : 1);
    draw_button(p, c, c->state);
    FlushMouse();
    if (c->routine) c->routine();
}

// The routine runs about six times a second while the button is held.
void repeat_button(Panel *p, Control *c) {
    ActiveControl = c;
    // The state stays 1 for the whole press, even with the pointer off the button; only the
    // drawing follows the pointer.
    set_state(c, 1);
    bool inside = false;
    int mx, my;
    // A button already up at this first poll ends the loop before the routine has run once.
    while (MouseStat(&mx, &my) & 1) {
        // The mouse's x counts two units to a screen pixel, so 300 means column 150; y needs no
        // halving.
        const bool on = in_box(p, c, mx / 2, my);
        if (on) {
            if (!inside) {
                inside = true;
                draw_button(p, c, 1);
            }
            if (c->routine) c->routine();
            pause(3);
        } else if (inside) {
            inside = false;
            draw_button(p, c, 0);
        }
    }
    draw_button(p, c, 0);
    set_state(c, 0);
    ActiveControl = nullptr;
}

void radio_button(Panel *p, Control *c) {
    // Pressing the chosen button again neither redraws it nor runs its routine.
    if (c->state == 1) return;
    draw_button(p, c, 1);
    // The button is only drawn pressed so far, so a refusal needs no state undone and the group
    // keeps its old choice.
    if (c->verify && !c->verify()) {
        draw_button(p, c, 0);
        return;
    }
    set_state(c, 1);
    for (Control *o = p->controls; o; o = o->next) {
        if (o != c && o->kind == RADIO_BUTTON && o->group == c->group && o->state == 1) {
            draw_button(p, o, 0);
            set_state(o, 0);
        }
    }
    FlushMouse();
    if (c->routine) c->routine();
}

// One value unit per pixel of mouse travel along the slider, whatever its
// length, clamped to its range.
void slider(Panel *p, Control *c, int x, int y) {
    const bool vert = c->kind == VERT_SLIDER;
    ActiveControl = c;
    int last = vert ? y : x;
    PointerHidden hidden;
    DrawKnob(p, c, 1);
    int mx, my;
    while (MouseStat(&mx, &my) & 1) {
        const int pos = vert ? my : mx / 2;
        if (pos == last) continue;
        const int16_t old = c->value;
        // Movement counts from the last poll, not from the knob. With a range of 0..50 and value
        // 40, moving 15 pixels gives 55, clamped to 50; moving 5 back then gives 45, though the
        // pointer is still past the old limit.
        int value = old + (pos - last);
        if (value < c->min) value = c->min;
        if (value > c->max) value = c->max;
        c->value = int16_t(value);
        last = pos;
        // verify judges the new value in place. After a refusal the old one returns, but last has
        // already moved, so that travel is not made up later.
        if (c->verify && !c->verify()) {
            c->value = old;
            continue;
        }
        const int16_t now = c->value;
        // ClearKnob must see the old value to work where the knob was last drawn; the track and
        // the new knob need the new one.
        c->value = old;
        ClearKnob(p, c);
        c->value = now;
        DrawSliderTrack(p, c);
        DrawKnob(p, c, 1);
        if (c->routine) c->routine();
    }
    DrawKnob(p, c, 0);
    hidden.Show();
    ActiveControl = nullptr;
}

// Hands a left press at (x, y) to the first control of the panel it hits.
void dispatch_click(Panel *p, int x, int y) {
    for (Control *c = p->controls; c; c = c->next) {
        if (!hits(p, c, x, y)) continue;
        // Drawing and text editing change the current colour, so it is put back for the caller.
        const int colour = getcolor();
        switch (c->kind) {
        case TOGGLE_BUTTON: toggle_button(p, c); break;
        case REPEAT_BUTTON: repeat_button(p, c); break;
        case PUSH_BUTTON: TrackPushButton(p, c, 0); break;
        case RADIO_BUTTON: radio_button(p, c); break;
        case HORIZ_SLIDER:
        case VERT_SLIDER: slider(p, c, x, y); break;
        case TEXT_FIELD: EditTextField(p, c, x); break;
        }
        setcolor(colour);
        return;
    }
    FlushMouse();
}

}  // namespace

// With answer_mode 0 a release on the button runs its routine and the result is -1. Otherwise no
// routine runs: "OK" gives 1, "CANCEL" 0, and another label or a release outside -1.
int16_t TrackPushButton(Panel *p, Control *c, int answer_mode) {
    ActiveControl = c;
    bool inside = false;
    int16_t result = -1;
    int mx, my;
    for (;;) {
        const int b = MouseStat(&mx, &my);
        const bool on = in_box(p, c, mx / 2, my);
        if (!(b & 1)) {
            // The release position decides, even if the pointer crossed the edge since the last
            // poll.
            inside = on;
            break;
        }
        if (on != inside) {
            inside = on;
            draw_button(p, c, inside);
        }
    }
    draw_button(p, c, 0);
    if (inside) {
        if (!answer_mode) {
            // verify is asked only when there is a routine to hold back.
            if (c->routine && (!c->verify || c->verify())) c->routine();
        } else if (c->label) {
            if (std::string_view(c->label) == "CANCEL") result = 0;
            else if (std::string_view(c->label) == "OK") result = 1;
        }
    }
    ActiveControl = nullptr;
    FlushMouse();
    return result;
}

int16_t PanelHandler(Panel *panel) {
    if (!panel) return 1;
    FlushMouse();
    PointerHidden hidden;
    int home_x, home_y;   // where the mouse goes back to, driver units
    GetMouseLoc(&home_x, &home_y);
    if (OpenPanel(panel) != 0) return 1;
    ConfineMouseToPanel(panel);
    if (panel->cursor_routine) panel->cursor_routine();
    hidden.Show();

    bool enter = false;
    // A process_routine replaces the whole polling loop; enter then stays false, so no default
    // control is run.
    if (panel->process_routine) {
        panel->process_routine();
    } else {
        int last_key = 0;
        for (;;) {
            int mx, my;
            const int b = MouseStat(&mx, &my);
            if (b == 1) {
                dispatch_click(panel, mx / 2, my);
            } else if (b == 2 || last_key == KEY_ESC) {
                // Esc is acted on one pass after it was read, and a left press found on that pass
                // is dispatched first.
                FlushMouse();
                break;
            } else if (kb_hit()) {
                last_key = GetKey();
                if (last_key == KEY_ENTER) {
                    enter = true;
                    break;
                }
            }
        }
    }

    hidden.Hide();
    RemovePanel(panel);
    hidden.Show();
    // The default routine runs after the panel is off the screen, so it may draw there. Only the
    // first default control counts, and its verify is not asked.
    if (enter) {
        for (Control *c = panel->controls; c; c = c->next) {
            if (c->is_default) {
                if (c->routine) c->routine();
                break;
            }
        }
    }
    // Takes screen pixels, hence the halving, while SetMouseLoc below takes driver units.
    ReturnToPanelBelow(home_x / 2, home_y);
    hidden.Hide();
    SetMouseLoc(home_x, home_y);
    hidden.Show();
    return 0;
}

int16_t MouseHandler(int *x, int *y) {
    int mx, my;
    const int b = MouseStat(&mx, &my);
    *x = mx / 2;
    *y = my;
    // Runs on every poll, pressed or not, and before the static panels are searched.
    TrackHoverPanel(*x, *y);
    if (b & 1) {
        if (Panel *p = StaticPanelAt(*x, *y)) {
            dispatch_click(p, *x, *y);
            return -1;
        }
    }
    return int16_t(b);
}

Control *GetCurrentControl() { return ActiveControl; }
void SetCurrentControl(Control *control) { ActiveControl = control; }

void ForgetActiveControl(const Panel *panel) {
    // Clears the pointer if it refers to one of this panel's controls, so that later queries do
    // not reach into a panel that is gone.
    for (const Control *c = panel->controls; c; c = c->next)
        if (c == ActiveControl) ActiveControl = nullptr;
}

int16_t ActiveSliderValue(int16_t *value) {
    // With nothing tracked, *value is left as the caller had it.
    if (!ActiveControl) return 0;
    *value = ActiveControl->value;
    return 1;
}

int16_t ActiveButtonState(int16_t *state) {
    if (!ActiveControl) return 0;
    *state = ActiveControl->state;
    return 1;
}

// TextAccepts uses this for fields of group 1, so a dot or a space cannot be typed there.
int16_t isvalid(int character) {
    // "~" too, so that the short names the browser gives long ones can be typed.
    return character == '_' || character == '~' || (character >= 'A' && character <= 'Z') ||
           (character >= 'a' && character <= 'z') || (character >= '0' && character <= '9');
}
