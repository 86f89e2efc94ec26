// In-place editing of a text field: the edit cursor, selection with the
// mouse, the editing keys and the character classes of the field.
#include <algorithm>
#include <cstring>

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"
#include "ui/panel_internal.h"

namespace {

// One field being edited: its text, limits and where its text starts.
struct Field {
    Panel *panel;
    Control *control;
    char *T;       // the caller's buffer, max + 1 bytes
    int M;         // longest text allowed
    int X, Y, W, H;
    int TX, TY;    // origin of the text
    int tw, th;

    int len() const { return int(std::strlen(T)); }

    // The character position under screen x: never past the text, and never
    // before its start even when the pointer is dragged left of the field.
    int col(int x) const { return std::max(0, std::min(len(), (x - TX) / tw)); }

    bool holds(int x, int y) const { return x >= X && x < X + W && y >= Y && y < Y + H; }

    // The field inside its edges in the current colour, and the text on it.
    void redraw_text() const {
        const PointerHidden hidden;
        FillBox(X + 1, Y + 1, X + W - 2, Y + H - 2, getcolor());
        pstr(int16_t(TY), int16_t(TX), T, TextColors[0]);
    }

    // Characters before start and from end on normal, start..end-1 inverted.
    void draw_selection(int start, int end) const {
        const PointerHidden hidden;
        const int n = len();
        end = std::min(end, n);
        start = std::min(start, end);
        auto run = [&](int from, int to, int bg, int fg) {
            if (to > from)
                ptext(int16_t(TY), int16_t(TX + from * tw), int16_t(to - from), T + from, int16_t(bg),
                      int16_t(fg));
        };
        run(0, start, TextColors[1], TextColors[0]);
        run(start, end, TextColors[0], TextColors[1]);
        run(end, n, TextColors[1], TextColors[0]);
    }
};

void edit_cursor(int position, Panel *panel, Control *control, int colour) {
    const int tw = TextWidth(), th = TextHeight();
    const int x = panel->x + control->x + position * tw + 2;
    const int y = panel->y + control->y + th + 2;
    const int keep = getcolor();
    PointerHidden hidden;
    setcolor(colour);
    line(x, y, x + tw, y);
    hidden.Show();
    setcolor(keep);
}

}  // namespace

void SetEditCursor(int16_t position, Panel *panel, Control *control) {
    edit_cursor(position, panel, control, SliderColors[3]);
}

void ClearEditCursor(int16_t position, Panel *panel, Control *control) {
    edit_cursor(position, panel, control, getcolor());
}

void ZapHilitedRegion(int16_t start, int16_t end, Control *control) {
    if (!control || !control->label) return;
    char *T = control->label;
    const int M = control->max;
    const int s = std::clamp<int>(start, 0, M), e = std::clamp<int>(end, 0, M);
    if (s >= e) return;
    const int d = e - s;
    for (int i = e; i < M; i++) T[i - d] = T[i];
    for (int i = M - d; i < M; i++) T[i] = 0;
}

bool TextAccepts(uint16_t group, int key) {
    return group == 1 ? isvalid(key) != 0 : group == 0 ? key >= '0' && key <= '9' : false;
}

namespace {

// ZapHilitedRegion on the edit's own text.
void zap(TextEdit &e) {
    Control c{};
    c.label = e.text;
    c.max = uint16_t(e.max);
    ZapHilitedRegion(int16_t(e.start), int16_t(e.end), &c);
    e.end = e.start;
}

}  // namespace

bool TextBackspace(TextEdit &e) {
    if (e.start != e.end) {
        zap(e);
    } else if (e.start == 0) {
        return false;
    } else {
        for (int i = e.start; i <= e.max; i++) e.text[i - 1] = e.text[i];
        e.text[e.max] = 0;
        e.start--, e.end--;
    }
    return true;
}

bool TextDelete(TextEdit &e) {
    if (e.start != e.end) {
        zap(e);
    } else if (e.start >= e.max) {
        return false;
    } else {
        for (int i = e.start; i < e.max; i++) e.text[i] = e.text[i + 1];
        e.text[e.max] = 0;
        e.start = e.end = std::max(0, std::min(e.start, int(std::strlen(e.text)) - 1));
    }
    return true;
}

bool TextInsert(TextEdit &e, char c) {
    zap(e);
    const int n = int(std::strlen(e.text));
    if (e.start >= e.max || n >= e.max) return false;
    // Shift the text and its terminator one place right.
    for (int i = n; i >= e.start; i--) e.text[i + 1] = e.text[i];
    e.text[e.start] = c;
    e.start = e.end = std::min(e.start + 1, e.max - 1);
    return true;
}

void TextLeft(TextEdit &e) { e.start = e.end = std::max(e.start - 1, 0); }

void TextRight(TextEdit &e) { e.start = e.end = std::min(e.start + 1, int(std::strlen(e.text))); }

bool TextDrag(TextEdit &e, int &anchor, int c) {
    e.end = std::min(e.max, std::max(e.start, c));
    if (e.end == anchor) return false;
    e.start = std::min(e.start, c);
    anchor = e.end;
    return true;
}

void EditTextField(Panel *panel, Control *control, int x) {
    if (!control->label) {
        FlushMouse();
        return;
    }
    Field f{panel, control, control->label, control->max, panel->x + control->x,
            panel->y + control->y, control->width, control->height, 0, 0,
            TextWidth(), TextHeight()};
    f.TX = f.X + 2;
    f.TY = f.Y + (f.H - f.th) / 2;
    char *T = f.T;
    const int M = f.M;

    const int keep = getcolor();
    TextEdit e{T, M, f.col(x), 0};
    e.end = e.start;
    // The field face: the colour ClearEditCursor erases with.
    setcolor(TextColors[1]);
    SetEditCursor(int16_t(e.start), panel, control);

    for (bool done = false; !done;) {
        int mx, my;
        const int b = MouseStat(&mx, &my);
        if (b & 1) {
            // A press off the field ends the editing and stays down for
            // whatever lies under it.
            if (!f.holds(mx / 2, my)) break;
            ClearEditCursor(int16_t(e.start), panel, control);
            int anchor;
            e.start = e.end = anchor = f.col(mx / 2);
            f.draw_selection(e.start, e.end);
            while (MouseStat(&mx, &my) & 1)
                if (TextDrag(e, anchor, f.col(mx / 2))) f.draw_selection(e.start, e.end);
            f.draw_selection(e.start, e.end);
            SetEditCursor(int16_t(e.start), panel, control);
        } else if (b & 2) {
            FlushMouse();
            done = true;
        } else if (kb_hit()) {
            const int key = GetKey();
            switch (key) {
            case KEY_BACKSPACE:
                if (!TextBackspace(e)) break;
                f.redraw_text();
                SetEditCursor(int16_t(e.start), panel, control);
                break;
            case KEY_ENTER:
            case KEY_ESC:
                done = true;
                break;
            case KEY_LEFT:
            case KEY_RIGHT:
                ClearEditCursor(int16_t(e.start), panel, control);
                f.redraw_text();
                if (key == KEY_LEFT)
                    TextLeft(e);
                else
                    TextRight(e);
                SetEditCursor(int16_t(e.start), panel, control);
                break;
            case KEY_DELETE:
                ClearEditCursor(int16_t(e.start), panel, control);
                if (!TextDelete(e)) break;   // the cursor stays hidden until the next action
                f.redraw_text();
                SetEditCursor(int16_t(e.start), panel, control);
                break;
            default:
                if (!TextAccepts(control->group, key)) break;
                ClearEditCursor(int16_t(e.start), panel, control);
                if (TextInsert(e, char(key))) f.redraw_text();
                SetEditCursor(int16_t(e.start), panel, control);
                break;
            }
        }
    }

    PointerHidden hidden;
    FillBox(f.X + 1, f.Y + 1, f.X + f.W - 2, f.Y + f.H - 2, getcolor());
    pstr(int16_t(f.TY), int16_t(f.TX), T, TextColors[0]);
    hidden.Show();
    setcolor(keep);
    if (control->routine) control->routine();
}
