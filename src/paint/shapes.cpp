// The rubber-band tools: rectangle, circle, ellipse and the polyline.
//
// Before each new outline the pixels saved under the previous one go back,
// so the band never damages the picture. The saved pixels are kept as an
// image block in restore_buffer, which the main loop refills with the undo
// picture when the tool returns.
#include <algorithm>
#include <cstdlib>

#include "core/state.h"
#include "paint/paint.h"
#include "paint/paint_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

// The pixels under the rubber band and where they go back.
struct SavedArea {
    bool saved = false;   // restore_buffer holds a block that belongs on the screen
    int x = 0, y = 0;     // its top-left corner

    void save(int x0, int y0, int x1, int y1) {
        getimage(x0, y0, x1, y1, restore_buffer);
        x = x0;
        y = y0;
        saved = true;
    }
    void put_back() {
        if (saved) putimage(x, y, restore_buffer, COPY_PUT);
    }
};

// The box of the circle or ellipse with radii (rx, ry) around a, cut to the
// screen; true when it spans more than one column and more than one row.
bool clipped_area(int ax, int ay, int rx, int ry, int *x0, int *y0, int *x1, int *y1) {
    *x0 = std::max(ax - rx, 0);
    *x1 = std::min(ax + rx, SCREEN_W - 1);
    *y0 = std::max(ay - ry, 0);
    *y1 = std::min(ay + ry, SCREEN_H - 1);
    return *x1 > *x0 && *y1 > *y0;
}

// The circle and the ellipse share their gesture; the circle keeps one
// radius for both axes.
void elliptic_tool(int x, int y, bool circle) {
    const int ax = x / 2, ay = y;
    setcolor(crnt_color);
    SavedArea area;
    PointerHidden hidden;
    area.save(ax, ay, ax + 1, ay + 1);
    hidden.Show();
    int rx = 0, ry = 0;          // radii of what is on the screen now
    bool drawn = false;          // an outline of the radii rx, ry is on the screen
    int last_x = ax, last_y = ay;
    ClickGesture gesture;
    int status = 0;
    while (status == 0) {
        int px, py;
        const int buttons = ToolMouse(&px, &py);
        if (px != last_x || py != last_y) {
            last_x = px;
            last_y = py;
            int nrx = std::abs(px - ax), nry = std::abs(py - ay);
            if (circle) nrx = nry = std::max(nrx, nry);
            if (nrx != rx || nry != ry) {
                rx = nrx;
                ry = nry;
                int x0, y0, x1, y1;
                const bool wide = clipped_area(ax, ay, rx, ry, &x0, &y0, &x1, &y1);
                hidden.Hide();
                area.put_back();
                area.saved = false;
                // The circle keeps nothing for an area too small to draw in.
                if (wide || !circle) area.save(x0, y0, x1, y1);
                if (wide) _ellipse(0, int16_t(ax - rx), int16_t(ay - ry), int16_t(ax + rx), int16_t(ay + ry));
                hidden.Show();
                drawn = wide;
            }
        }
        status = gesture.status(buttons);
    }
    hidden.Hide();
    area.put_back();
    hidden.Show();
    if (!circle) WaitToolRelease();
    if (status == 1 && drawn) {
        PictureChanged();
        hidden.Hide();
        _ellipse(int16_t(fill_flag != 0), int16_t(ax - rx), int16_t(ay - ry), int16_t(ax + rx),
                 int16_t(ay + ry));
        hidden.Show();
    }
    if (circle) WaitToolRelease();
}

}  // namespace

void draw_rect(int x, int y) {
    const int ax = x / 2, ay = y;
    setcolor(crnt_color);
    SavedArea area;
    PointerHidden hidden;
    area.save(ax, ay, ax, ay);
    hidden.Show();
    int x0 = ax, y0 = ay, x1 = ax, y1 = ay;   // the last box
    int last_x = ax, last_y = ay;
    ClickGesture gesture;
    int status = 0;
    while (status == 0) {
        int px, py;
        const int buttons = ToolMouse(&px, &py);
        if (px != last_x || py != last_y) {
            last_x = px;
            last_y = py;
            x0 = std::min(ax, px);
            x1 = std::max(ax, px);
            y0 = std::min(ay, py);
            y1 = std::max(ay, py);
            hidden.Hide();
            area.put_back();
            area.save(x0, y0, x1, y1);
            rectangle(x0, y0, x1, y1);
            hidden.Show();
        }
        status = gesture.status(buttons);
    }
    hidden.Hide();
    area.put_back();
    if (status == 1) {
        PictureChanged();
        _rectangle(int16_t(fill_flag != 0), int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1));
    }
    hidden.Show();
    WaitToolRelease();
}

void draw_circle(int x, int y) { elliptic_tool(x, y, true); }

void draw_ellipse(int x, int y) { elliptic_tool(x, y, false); }

void draw_line(int x, int y) {
    int ax = x / 2, ay = y;
    setcolor(crnt_color);
    SavedArea area;
    PointerHidden hidden;
    area.save(ax, ay, ax, ay);
    hidden.Show();
    int last_x = ax, last_y = ay;
    bool band = false;     // a rubber-band segment from A is on the screen
    bool fixed = false;    // at least one segment stays on the picture
    ClickGesture gesture;
    for (;;) {
        int px, py;
        const int buttons = ToolMouse(&px, &py);
        if (px != last_x || py != last_y) {
            last_x = px;
            last_y = py;
            hidden.Hide();
            area.put_back();
            area.save(std::min(ax, px), std::min(ay, py), std::max(ax, px), std::max(ay, py));
            line(ax, ay, px, py);
            hidden.Show();
            band = true;
        }
        const int status = gesture.status(buttons);
        if (status == 2) break;
        if (status == 1) {
            // The segment stays; the next one starts where the pointer is.
            fixed = fixed || band;
            band = false;
            ax = last_x;
            ay = last_y;
            hidden.Hide();
            area.save(ax, ay, ax, ay);
            hidden.Show();
            gesture.released = false;
        }
    }
    WaitToolRelease();
    hidden.Hide();
    area.put_back();
    hidden.Show();
    if (fixed) PictureChanged();
}
