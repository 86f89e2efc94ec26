// Panel and control records, the colour tables, and the lists of panels on
// the screen: the stack of open modal panels, the static panels, the panels
// taken down by ClearPanels, and the hover tracking over the static panels.
#include "ui/panel.h"
#include "ui/panel_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/history.h"
#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"

int16_t PanelColors[3] = {255, 253, 252};
int16_t ButtonColors[3] = {255, 254, 252};
int16_t SliderColors[4] = {255, 254, 252, 251};
int16_t TextColors[2] = {252, 255};

namespace {

struct PanelNode {
    Panel *panel;
    PanelNode *next;
    unsigned long stacked;   // when it went on the screen: later ones lie over earlier ones
};

PanelNode *OpenPanels = nullptr;      // open modal panels, topmost first
PanelNode *StaticPanels = nullptr;    // static panels on the screen, newest first
PanelNode *ClearedPanels = nullptr;   // taken down by ClearPanels, bottom-most on top
Panel *HoverPanel = nullptr;          // the static panel last found under the mouse
PanelRoutine DefaultCursor = nullptr; // cursor shape over the bare picture
int RestoreX = 0, RestoreY = 0;       // mouse position kept by ClearPanels, driver units
Panel *thispanel = nullptr;           // the panel being cleared or restored
unsigned long StackCount = 0;         // panels put on the screen so far

// The window shows panels at 1x: its zoom and strip wait while any panel is
// on the screen or taken off it for a while by ClearPanels.
void tell_view() { view_set_plain(VIEW_PLAIN_PANELS, OpenPanels || StaticPanels || ClearedPanels); }

char *copy_text(const char *text) {
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(amalloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

void push(PanelNode **list, Panel *panel) {
    PanelNode *node = static_cast<PanelNode *>(amalloc(sizeof(PanelNode)));
    node->panel = panel;
    node->next = *list;
    node->stacked = ++StackCount;
    *list = node;
}

// Unlinks the first node holding the panel; false when it is not listed.
bool unlink(PanelNode **list, const Panel *panel) {
    for (PanelNode **at = list; *at; at = &(*at)->next) {
        if ((*at)->panel == panel) {
            PanelNode *node = *at;
            *at = node->next;
            afree(node);
            return true;
        }
    }
    return false;
}

bool listed(const PanelNode *list, const Panel *panel) {
    for (; list; list = list->next)
        if (list->panel == panel) return true;
    return false;
}

bool holds(const Panel *p, int x, int y) {
    return x >= p->x && x < p->x + p->width && y >= p->y && y < p->y + p->height;
}

// The script's `press LABEL`: the control with that label on the topmost
// panel on the screen that shows one (the open modal panels and the static
// panels inside them, by when they went up). Only buttons carry labels:
// sliders have none and a text field's is its text.
bool find_labelled_control(const std::string &label, int *x, int *y, std::string *why) {
    std::vector<const PanelNode *> stack;
    for (const PanelNode *n = OpenPanels; n; n = n->next) stack.push_back(n);
    for (const PanelNode *n = StaticPanels; n; n = n->next) stack.push_back(n);
    std::sort(stack.begin(), stack.end(), [](const PanelNode *a, const PanelNode *b) { return a->stacked > b->stacked; });
    for (size_t i = 0; i < stack.size(); i++) {
        const Panel *p = stack[i]->panel;
        const Control *found = nullptr;
        int count = 0;
        for (const Control *c = p->controls; c; c = c->next) {
            if (c->kind > RADIO_BUTTON || !c->label || label != c->label) continue;
            if (!found) found = c;
            count++;
        }
        if (!found) continue;
        if (count > 1) {
            *why = "the panel shows " + std::to_string(count) + " controls labelled " + label +
                   "; click the one meant by its place";
            return false;
        }
        *x = p->x + found->x + found->width / 2;
        *y = p->y + found->y + found->height / 2;
        for (size_t above = 0; above < i; above++) {
            if (holds(stack[above]->panel, *x, *y)) {
                *why = "the control labelled " + label + " is covered by a panel over it";
                return false;
            }
        }
        return true;
    }
    *why = "no open panel shows a control labelled " + label;
    return false;
}

}  // namespace

// ---- colour tables ----------------------------------------------------------------

void SetPanelColors(int16_t light, int16_t face, int16_t dark) {
    PanelColors[0] = light, PanelColors[1] = face, PanelColors[2] = dark;
}
void SetButtonColors(int16_t light, int16_t face, int16_t dark) {
    ButtonColors[0] = light, ButtonColors[1] = face, ButtonColors[2] = dark;
}
void SetSliderColors(int16_t light, int16_t face, int16_t dark, int16_t marker) {
    SliderColors[0] = light, SliderColors[1] = face, SliderColors[2] = dark, SliderColors[3] = marker;
}
void SetTextColors(int16_t text, int16_t highlight) { TextColors[0] = text, TextColors[1] = highlight; }

void GetPanelColors(int16_t *light, int16_t *face, int16_t *dark) {
    *light = PanelColors[0], *face = PanelColors[1], *dark = PanelColors[2];
}
void GetButtonColors(int16_t *light, int16_t *face, int16_t *dark) {
    *light = ButtonColors[0], *face = ButtonColors[1], *dark = ButtonColors[2];
}
void GetSliderColors(int16_t *light, int16_t *face, int16_t *dark, int16_t *marker) {
    *light = SliderColors[0], *face = SliderColors[1], *dark = SliderColors[2], *marker = SliderColors[3];
}
void GetTextColors(int16_t *text, int16_t *highlight) { *text = TextColors[0], *highlight = TextColors[1]; }

void SetPaletteColor(int16_t index, int16_t red, int16_t green, int16_t blue) {
    setrgbpalette(index, red, green, blue);
}

void GetRGBComponents(int16_t index, int16_t *red, int16_t *green, int16_t *blue) {
    uint8_t r, g, b;
    dac_get(index, &r, &g, &b);
    *red = r, *green = g, *blue = b;
}

int32_t RGB(int32_t red, int32_t green, int32_t blue) { return red + 256 * green + 65536 * blue; }

// ---- records --------------------------------------------------------------------------

Panel *MakePanel(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t border,
                 const char *title, uint16_t type, PanelRoutine init_routine,
                 PanelRoutine process_routine, PanelRoutine exit_routine,
                 PanelRoutine cursor_routine) {
    // A program with panels lets its script work their controls by label.
    platform_set_control_finder(find_labelled_control);
    Panel *p = static_cast<Panel *>(amalloc(sizeof(Panel)));
    p->x = x, p->y = y, p->width = width, p->height = height;
    p->border = border;
    p->type = type;
    p->shown = 0;
    p->title = copy_text(title);
    p->controls = nullptr;
    p->saved_screen = nullptr;
    p->init_routine = init_routine;
    p->process_routine = process_routine;
    p->exit_routine = exit_routine;
    p->cursor_routine = cursor_routine;
    return p;
}

Control *MakeControl(Panel *panel, PanelRoutine routine, VerifyRoutine verify, int16_t x,
                     int16_t y, int16_t width, int16_t height, uint16_t range_a,
                     uint16_t range_b, int16_t value, uint8_t *state_var, const char *label,
                     uint16_t group, uint8_t kind, uint8_t is_default, uint8_t state) {
    if (!panel) return nullptr;
    Control *c = static_cast<Control *>(amalloc(sizeof(Control)));
    c->x = x, c->y = y, c->width = width, c->height = height;
    c->min = range_a < range_b ? range_a : range_b;
    c->max = range_a < range_b ? range_b : range_a;
    c->value = value;
    c->group = group;
    c->routine = routine;
    c->verify = verify;
    c->kind = kind;
    c->state = state;
    c->is_default = is_default;
    c->state_var = state_var;
    // A text field edits the caller's buffer in place.
    c->label = kind == TEXT_FIELD ? const_cast<char *>(label) : copy_text(label);
    c->next = nullptr;
    if (state_var) *state_var = state;
    Control **end = &panel->controls;
    while (*end) end = &(*end)->next;
    *end = c;
    return c;
}

void MakeButtons(Panel *panel, const ButtonSpec *buttons, int count) {
    for (int i = 0; i < count; i++) {
        const ButtonSpec &b = buttons[i];
        // A control writes its initial state into its variable, so the
        // variable's own value is what it starts with.
        const uint8_t state = b.state_var ? uint8_t(*b.state_var != 0) : 0;
        MakeControl(panel, b.routine, b.verify, b.x, b.y, b.width, 12, 0, 0, 0, b.state_var, b.label, b.group, b.kind,
                    0, state);
    }
}

void DestroyPanel(Panel *panel) {
    if (!panel) return;
    unlink(&StaticPanels, panel);
    // Nothing may keep pointing at the freed record: an open panel stays
    // drawn on the screen, but leaves the lists.
    while (unlink(&OpenPanels, panel)) {}
    while (unlink(&ClearedPanels, panel)) {}
    if (HoverPanel == panel) HoverPanel = nullptr;
    if (thispanel == panel) thispanel = nullptr;
    ForgetActiveControl(panel);
    for (Control *c = panel->controls; c;) {
        Control *next = c->next;
        if (c->kind != TEXT_FIELD) afree(c->label);
        afree(c);
        c = next;
    }
    afree(panel->saved_screen);
    afree(panel->title);
    afree(panel);
}

int16_t PanelULX(Panel *panel) { return panel->x; }
int16_t PanelULY(Panel *panel) { return panel->y; }

void SetSliderVal(Control *control, int16_t value) {
    if (control) control->value = value;
}

void SetDisplayedSliderVal(Panel *panel, Control *control, int16_t value) {
    if (!control) return;
    control->value = value;
    if (panel) DrawSlider(panel, control);
}

int16_t SliderValue(Control *control) { return control ? control->value : -1; }
int16_t ButtonState(Control *control) { return control ? control->state : -1; }

// ---- on and off the screen ---------------------------------------------------------------

int16_t OpenPanel(Panel *panel) {
    if (!panel) return 1;
    if (panel->type == STATIC_PANEL) return 1;
    int x1 = panel->x + panel->width - 1, y1 = panel->y + panel->height - 1;
    int size = imagesize(panel->x, panel->y, x1, y1);
    graphresult();   // a panel too large to keep is drawn all the same, with nothing to give back
    panel->saved_screen = nullptr;
    if (size > 0) {
        panel->saved_screen = static_cast<uint8_t *>(amalloc(size_t(size)));
        getimage(panel->x, panel->y, x1, y1, panel->saved_screen);
    }
    push(&OpenPanels, panel);
    tell_view();
    panel->shown = 1;
    DrawPanel(panel);
    return 0;
}

int16_t ShowStaticPanel(Panel *panel) {
    if (!panel || panel->type != STATIC_PANEL) return 3;
    if (!listed(StaticPanels, panel)) push(&StaticPanels, panel);
    tell_view();
    panel->shown = 1;
    DrawPanel(panel);
    return 0;
}

void RedrawPanel(Panel *panel) {
    if (panel && panel->shown) DrawPanel(panel);
}

int16_t RemovePanel(Panel *panel) {
    if (!panel) return 1;
    panel->shown = 0;
    if (panel->type == STATIC_PANEL) {
        unlink(&StaticPanels, panel);
    } else if (unlink(&OpenPanels, panel)) {
        // Only a panel that is open has pixels to give back.
        HoverPanel = panel;
        if (panel->init_routine) panel->init_routine();
        if (panel->saved_screen) {
            putimage(panel->x, panel->y, panel->saved_screen, COPY_PUT);
            afree(panel->saved_screen);
            panel->saved_screen = nullptr;
        }
    }
    if (panel->exit_routine) panel->exit_routine();
    tell_view();
    return 0;
}

void ClearPanels() {
    GetMouseLoc(&RestoreX, &RestoreY);
    while (OpenPanels) {
        thispanel = OpenPanels->panel;
        push(&ClearedPanels, thispanel);
        RemovePanel(thispanel);
    }
    SetMouseWindow(0, 0, 639, 199);
    if (DefaultCursor) DefaultCursor();
    tell_view();
}

void RestorePanels() {
    // With every panel off, the screen is the picture: what the operation
    // done meanwhile changed of it is one change in the undo history.
    if (ClearedPanels && !OpenPanels) HistoryNote();
    while (ClearedPanels) {
        PanelNode *node = ClearedPanels;
        thispanel = node->panel;
        ClearedPanels = node->next;
        afree(node);
        OpenPanel(thispanel);
        ConfineMouseToPanel(thispanel);
        if (thispanel->cursor_routine) thispanel->cursor_routine();
    }
    tell_view();
    SetMouseLoc(RestoreX, RestoreY);
}

Panel *GetCurrentPanel() { return OpenPanels ? OpenPanels->panel : nullptr; }

void ConfineMouseToPanel(const Panel *panel) {
    SetMouseWindow(2 * panel->x, panel->y, 2 * (panel->x + panel->width) - 1,
                   panel->y + panel->height - 1);
}

// ---- hover tracking and the default cursor ---------------------------------------------------

void SetDefaultCursor(PanelRoutine routine) {
    DefaultCursor = routine;
    if (!routine) return;
    const PointerHidden hidden;
    routine();
}

void TrackHoverPanel(int x, int y) {
    Panel *p = StaticPanelAt(x, y);
    if (p == HoverPanel) return;
    if (p) {
        if (p->init_routine) p->init_routine();
        if (p->cursor_routine) p->cursor_routine();
    } else if (!OpenPanels && DefaultCursor) {
        DefaultCursor();
    }
    HoverPanel = p;
}

Panel *GetHoverPanel() { return HoverPanel; }
void SetHoverPanel(Panel *panel) { HoverPanel = panel; }

Panel *StaticPanelAt(int x, int y) {
    for (PanelNode *n = StaticPanels; n; n = n->next)
        if (holds(n->panel, x, y)) return n->panel;
    return nullptr;
}

void ReturnToPanelBelow(int x, int y) {
    if (Panel *below = GetCurrentPanel()) {
        ConfineMouseToPanel(below);
        if (below->init_routine) below->init_routine();
    } else {
        TrackHoverPanel(x, y);
        SetMouseWindow(0, 0, 639, 199);
    }
}

PanelsCleared::PanelsCleared(Pointer pointer) {
    ClearPanels();
    if (pointer == Pointer::Shown) hidden_.Show();
}

PanelsCleared::~PanelsCleared() {
    hidden_.Hide();
    RestorePanels();
}
