// Drawing of panels and of every control kind, pixel for pixel, through the
// drawing subset. Every routine keeps the caller's drawing colour.
#include <cstring>

#include "platform/bgi.h"
#include "ui/font.h"
#include "ui/panel.h"
#include "ui/panel_internal.h"

namespace {

// Puts the drawing colour back when the drawing routine ends.
struct KeepColour {
    // Read when the guard is constructed, so the guard must be declared before the first setcolor
    // or FillBox of a routine. Nested guards, as in DrawSlider calling DrawKnob, each put back the
    // colour they found.
    int colour = getcolor();
    ~KeepColour() { setcolor(colour); }
};

// A line from the current position to (x, y) in colour.
void line_to(int colour, int x, int y) {
    // lineto leaves the current position at the end of the line, so one moveto followed by several
    // calls traces a connected outline. Where two edges share a corner pixel, the later call
    // decides its colour.
    setcolor(colour);
    lineto(x, y);
}

// W and H are sizes, so the last column is X + W - 1 and the last row Y + H - 1.
struct Box {
    int X, Y, W, H;   // the control's rectangle on the screen
};

Box box_of(const Panel *p, const Control *c) {
    return {p->x + c->x, p->y + c->y, c->width, c->height};
}

// A button's label: shadow pass and highlight pass in style 0, one pass in
// the highlight colour otherwise. A pressed label starts one pixel further
// down and right.
void button_label(const Box &b, const Control *c, int pressed) {
    if (!c->label || !*c->label) return;
    const int tw = TextWidth(), th = TextHeight();
    const int len = int(std::strlen(c->label));
    // In the 6 x 6 font "OK" is 12 pixels wide, so a 60 by 12 button gives cx = 24 and cy = 3.
    const int cx = (b.W - len * tw) / 2, cy = (b.H - th) / 2;
    const int shift = pressed ? 1 : 0;
    if (FontStyle() == 0) {
        pstr(b.Y + cy + shift, b.X + cx + shift, c->label, TextColors[0]);
        // Drawn second so that it lies over the shadow pass. The default control takes the marker
        // colour here in place of the highlight.
        pstr(b.Y + cy - 1, b.X + cx - 1, c->label, c->is_default ? SliderColors[3] : TextColors[1]);
    } else {
        pstr(b.Y + cy + shift, b.X + cx + shift, c->label, TextColors[1]);
    }
}

// Half the slider's thickness, and the centre of the start of its track.
void slider_geometry(const Panel *p, const Control *c, int *R, int *cx, int *cy) {
    // The thickness is measured across the track: a horizontal slider 9 pixels high gives R = 4,
    // and the track starts 4 pixels in from the corner on both axes.
    const Box b = box_of(p, c);
    *R = (c->kind == VERT_SLIDER ? b.W : b.H) / 2;
    *cx = b.X + *R;
    *cy = b.Y + *R;
}

// The knob's centre for the current value.
void knob_centre(const Panel *p, const Control *c, int *kx, int *ky, int *R) {
    int cx, cy;
    slider_geometry(p, c, R, &cx, &cy);
    const int off = KnobOffset(c);
    *kx = c->kind == VERT_SLIDER ? cx : cx + off;
    *ky = c->kind == VERT_SLIDER ? cy + off : cy;
}

}  // namespace

// Both corners are inclusive. The filled _rectangle takes its colour from getcolor(), so setcolor
// has to come first. The drawing colour stays changed afterwards, which is why the callers here
// hold a KeepColour.
void FillBox(int x0, int y0, int x1, int y1, int colour) {
    setcolor(colour);
    _rectangle(1, int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1));
}

// Scales the value to pixels along the track. With min 0, max 50 and an extent of 100, value 25
// gives 2500 / 50 = 50 and value 50 gives 100, the far end.
int16_t KnobOffset(const Control *c) {
    const int extent = c->kind == VERT_SLIDER ? c->height : c->width;
    const int16_t range = int16_t(c->max - c->min);
    // An empty range would divide by zero: the knob stays at the start.
    if (range == 0) return 0;
    const int16_t product = int16_t(extent * c->value);
    return int16_t(product / range);
}

// The face is filled first and the edges are traced over it from the bottom left corner. A pressed
// button gets dark left and top edges while its right and bottom keep the face colour. On a raised
// one the last line stops at X + 1, leaving the corner pixel light.
void DrawButton(Panel *p, Control *c, int pressed) {
    KeepColour keep;
    const Box b = box_of(p, c);
    FillBox(b.X, b.Y, b.X + b.W - 1, b.Y + b.H - 1, ButtonColors[1]);
    moveto(b.X, b.Y + b.H - 1);
    if (pressed) {
        line_to(ButtonColors[2], b.X, b.Y);
        line_to(ButtonColors[2], b.X + b.W - 1, b.Y);
    } else {
        line_to(ButtonColors[0], b.X, b.Y);
        line_to(ButtonColors[0], b.X + b.W - 1, b.Y);
        line_to(ButtonColors[2], b.X + b.W - 1, b.Y + b.H - 1);
        line_to(ButtonColors[2], b.X + 1, b.Y + b.H - 1);
    }
    button_label(b, c, pressed);
}

static void DrawTextField(Panel *p, Control *c) {
    KeepColour keep;
    const Box b = box_of(p, c);
    FillBox(b.X, b.Y, b.X + b.W - 1, b.Y + b.H - 1, TextColors[1]);
    moveto(b.X, b.Y + b.H - 1);
    line_to(ButtonColors[2], b.X, b.Y);
    line_to(ButtonColors[2], b.X + b.W - 1, b.Y);
    line_to(ButtonColors[1], b.X + b.W - 1, b.Y + b.H - 1);
    line_to(ButtonColors[1], b.X, b.Y + b.H - 1);
    // The label is the caller's own buffer, so each redraw shows its present text. It starts 2
    // pixels in from the left edge and is centred vertically only.
    if (c->label) pstr(int16_t(b.Y + (b.H - TextHeight()) / 2), int16_t(b.X + 2), c->label, TextColors[0]);
}

// Runs between the knob's centres at offset 0 and at the full extent, so the knob stays centred on
// the line over its whole travel.
void DrawSliderTrack(Panel *p, Control *c) {
    KeepColour keep;
    int R, cx, cy;
    slider_geometry(p, c, &R, &cx, &cy);
    setcolor(SliderColors[2]);
    if (c->kind == VERT_SLIDER)
        line(cx, cy, cx, cy + c->height);
    else
        line(cx, cy, cx + c->width, cy);
}

// The knob is a square of 2R + 1 pixels a side, found from the control's present value, so the
// value must be set before the call.
void DrawKnob(Panel *p, Control *c, int dragged) {
    KeepColour keep;
    int kx, ky, R;
    knob_centre(p, c, &kx, &ky, &R);
    FillBox(kx - R, ky - R, kx + R, ky + R, dragged ? SliderColors[3] : SliderColors[1]);
    moveto(kx - R, ky + R);
    line_to(SliderColors[0], kx - R, ky - R);
    line_to(SliderColors[0], kx + R, ky - R);
    line_to(SliderColors[2], kx + R, ky + R);
    line_to(SliderColors[2], kx - R, ky + R);
}

// Finds the knob from the control's present value, so it must run before that value changes, or
// the old knob stays on the screen. It also wipes the piece of track under the knob, which
// DrawSliderTrack can put back.
void ClearKnob(Panel *p, Control *c) {
    KeepColour keep;
    int kx, ky, R;
    knob_centre(p, c, &kx, &ky, &R);
    FillBox(kx - R, ky - R, kx + R, ky + R, PanelColors[1]);
}

void DrawSlider(Panel *p, Control *c) {
    KeepColour keep;
    const Box b = box_of(p, c);
    int R, cx, cy;
    slider_geometry(p, c, &R, &cx, &cy);
    // The vertical slider is the horizontal one mirrored along the diagonal.
    const bool vert = c->kind == VERT_SLIDER;
    // The width is the knob centre's travel, so the frame needs room for half a knob at both ends
    // plus its own line. With W = 100 and R = 4 the knob reaches X + 108 at most and the frame
    // stands at X + 109, beyond the control's own rectangle.
    const int right = vert ? b.X + 2 * R + 1 : b.X + b.W + 2 * R + 1;
    const int bottom = vert ? b.Y + b.H + 2 * R + 1 : b.Y + 2 * R + 1;
    if (vert)
        FillBox(b.X, b.Y - 1, right, bottom, PanelColors[1]);
    else
        FillBox(b.X - 1, b.Y, right, bottom, PanelColors[1]);
    DrawSliderTrack(p, c);
    // Dark left and top edges with light right and bottom ones make the frame look sunken. It lies
    // one pixel outside the knob's reach, so moving the knob does not damage it.
    moveto(b.X - 1, bottom);
    line_to(SliderColors[2], b.X - 1, b.Y - 1);
    line_to(SliderColors[2], right, b.Y - 1);
    line_to(SliderColors[0], right, bottom);
    line_to(SliderColors[0], b.X, bottom);
    DrawKnob(p, c, 0);
}

static void DrawControl(Panel *p, Control *c) {
    switch (c->kind) {
    case TOGGLE_BUTTON:
    case REPEAT_BUTTON:
    case PUSH_BUTTON:
    case RADIO_BUTTON:
        // The caller's variable wins over the stored state at each draw, so a change made to it
        // shows at the next redraw.
        if (c->state_var) c->state = *c->state_var;
        DrawButton(p, c, c->state == 1);
        break;
    case HORIZ_SLIDER:
    case VERT_SLIDER:
        DrawSlider(p, c);
        break;
    case TEXT_FIELD:
        DrawTextField(p, c);
        break;
    default:
        break;
    }
}

void DrawPanel(Panel *p) {
    KeepColour keep;
    const int x = p->x, y = p->y, w = p->width, h = p->height;
    FillBox(x, y, x + w - 1, y + h - 1, PanelColors[1]);
    // Runs after the face is filled, which would otherwise wipe the decorations, and before the
    // title, bevel and controls, which therefore lie on top of them.
    if (p->init_routine) p->init_routine();
    if (p->title && *p->title) {
        // A five-letter title in a panel 200 pixels wide gives (200 - 30) / 2 = 85.
        const int c = (w - int(std::strlen(p->title)) * TextWidth()) / 2;
        if (FontStyle() == 0) {
            pstr(int16_t(y + 4), int16_t(x + c + 1), p->title, TextColors[0]);
            pstr(int16_t(y + 3), int16_t(x + c), p->title, TextColors[1]);
        } else {
            pstr(int16_t(y + 4), int16_t(x + c + 1), p->title, TextColors[1]);
        }
    }
    // Ring i lies i pixels inside the edge, and a border of 0 draws none.
    for (int i = 0; i < p->border; i++) {
        moveto(x + i, y + h - 1 - i);
        line_to(PanelColors[0], x + i, y + i);
        line_to(PanelColors[0], x + w - 1 - i, y + i);
        line_to(PanelColors[2], x + w - 1 - i, y + h - 1 - i);
        line_to(PanelColors[2], x + i, y + h - 1 - i);
    }
    for (Control *c = p->controls; c; c = c->next) DrawControl(p, c);
}

// x1 and y1 are the last pixels, not sizes: corners 10, 10 and 29, 19 with count 2 put the second
// ring at 11, 11 to 28, 18. The bottom line stops one pixel short, so the bottom left corner keeps
// the left edge's colour.
void MakeRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t count, int16_t raised) {
    KeepColour keep;
    const int first = raised ? PanelColors[0] : PanelColors[2];
    const int second = raised ? PanelColors[2] : PanelColors[0];
    for (int i = 0; i < count; i++) {
        moveto(x0 + i, y1 - i);
        line_to(first, x0 + i, y0 + i);
        line_to(first, x1 - i, y0 + i);
        line_to(second, x1 - i, y1 - i);
        line_to(second, x0 + i + 1, y1 - i);
    }
}
