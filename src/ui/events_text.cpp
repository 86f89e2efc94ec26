// In-place editing of a text field: the edit cursor, selection with the
// mouse, the editing keys and the character classes of the field.
#include <algorithm>
#include <cstring>

#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/state.h"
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
        MouseOff();
        FillBox(X + 1, Y + 1, X + W - 2, Y + H - 2, getcolor());
        pstr(int16_t(TY), int16_t(TX), T, TextColors[0]);
        MouseOn();
    }

    // Characters before start and from end on normal, start..end-1 inverted.
    void draw_selection(int start, int end) const {
        MouseOff();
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
        MouseOn();
    }
};

void edit_cursor(int position, Panel *panel, Control *control, int colour) {
    const int tw = TextWidth(), th = TextHeight();
    const int x = panel->x + control->x + position * tw + 2;
    const int y = panel->y + control->y + th + 2;
    const int keep = getcolor();
    MouseOff();
    setcolor(colour);
    line(x, y, x + tw, y);
    MouseOn();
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
    int start = f.col(x), end = start;
    // The field face: the colour ClearEditCursor erases with.
    setcolor(TextColors[1]);
    SetEditCursor(int16_t(start), panel, control);

    for (bool done = false; !done;) {
        int mx, my;
        const int b = MouseStat(&mx, &my);
        if (b & 1) {
            // A press off the field ends the editing and stays down for
            // whatever lies under it.
            if (!f.holds(mx / 2, my)) break;
            ClearEditCursor(int16_t(start), panel, control);
            int anchor;
            start = end = anchor = f.col(mx / 2);
            f.draw_selection(start, end);
            while (MouseStat(&mx, &my) & 1) {
                const int c = f.col(mx / 2);
                end = std::min(M, std::max(start, c));
                if (end != anchor) {
                    start = std::min(start, c);
                    anchor = end;
                    f.draw_selection(start, end);
                }
            }
            f.draw_selection(start, end);
            SetEditCursor(int16_t(start), panel, control);
        } else if (b & 2) {
            FlushMouse();
            done = true;
        } else if (kb_hit()) {
            const int key = GetKey();
            switch (key) {
            case KEY_BACKSPACE:
                if (start != end) {
                    ZapHilitedRegion(int16_t(start), int16_t(end), control);
                    end = start;
                } else if (start == 0) {
                    break;
                } else {
                    for (int i = start; i <= M; i++) T[i - 1] = T[i];
                    T[M] = 0;
                    start--, end--;
                }
                f.redraw_text();
                SetEditCursor(int16_t(start), panel, control);
                break;
            case KEY_ENTER:
            case KEY_ESC:
                done = true;
                break;
            case KEY_LEFT:
                ClearEditCursor(int16_t(start), panel, control);
                f.redraw_text();
                start = end = std::max(start - 1, 0);
                SetEditCursor(int16_t(start), panel, control);
                break;
            case KEY_RIGHT:
                ClearEditCursor(int16_t(start), panel, control);
                f.redraw_text();
                start = end = std::min(start + 1, f.len());
                SetEditCursor(int16_t(start), panel, control);
                break;
            case KEY_DELETE:
                ClearEditCursor(int16_t(start), panel, control);
                if (start != end) {
                    ZapHilitedRegion(int16_t(start), int16_t(end), control);
                    end = start;
                } else if (start >= M) {
                    break;   // the cursor stays hidden until the next action
                } else {
                    for (int i = start; i < M; i++) T[i] = T[i + 1];
                    T[M] = 0;
                    start = end = std::max(0, std::min(start, f.len() - 1));
                }
                f.redraw_text();
                SetEditCursor(int16_t(start), panel, control);
                break;
            default: {
                const bool accepted = control->group == 1 ? isvalid(key) != 0
                                      : control->group == 0 ? key >= '0' && key <= '9'
                                                            : false;
                if (!accepted) break;
                ZapHilitedRegion(int16_t(start), int16_t(end), control);
                end = start;
                ClearEditCursor(int16_t(start), panel, control);
                const int n = f.len();
                if (start < M && n < M) {
                    // Shift the text and its terminator one place right.
                    for (int i = n; i >= start; i--) T[i + 1] = T[i];
                    T[start] = char(key);
                    f.redraw_text();
                    start = end = std::min(start + 1, M - 1);
                }
                SetEditCursor(int16_t(start), panel, control);
                break;
            }
            }
        }
    }

    MouseOff();
    FillBox(f.X + 1, f.Y + 1, f.X + f.W - 2, f.Y + f.H - 2, getcolor());
    pstr(int16_t(f.TY), int16_t(f.TX), T, TextColors[0]);
    MouseOn();
    setcolor(keep);
    if (control->routine) control->routine();
}
