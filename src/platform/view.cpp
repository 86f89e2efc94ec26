// The window's zoom, the pointer's place on the window and the strip over
// the bottom of the view. Display memory is never touched here: the view
// only decides which of its pixels each window pixel shows and where on the
// picture the pointer the program reads stands.
#include "platform/view_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

int zoom = 1;                       // 1, 2, 4 or 8
int origin_x = 0, origin_y = 0;     // picture pixel at the window's top-left corner
unsigned plain = 0;                 // the reasons the view shows at 1x now (VIEW_PLAIN_*)
int pointer_x = SCREEN_W / 2, pointer_y = SCREEN_H / 2;   // on the window, screen pixels
bool pointer_inside = true;         // the pointer is over the window
bool dragging = false;              // the middle button is down
int drag_x = 0, drag_y = 0;         // where the drag started on the window
int drag_origin_x = 0, drag_origin_y = 0;
int wheel = 0;                      // notches the program has not taken
std::vector<uint32_t> strip;        // the strip's rows, ARGB
int strip_rows = 0;
uint64_t next_edge_us = 0;          // the next step of following an edge may come then
std::vector<int> source_map;        // window pixel -> display pixel, while zoomed
bool map_made = false;

constexpr int EDGE_BAND = 8;                          // screen pixels from the window's edge
constexpr uint64_t EDGE_STEP_US = 1000000 / 35;       // one step of following an edge

int effective_zoom() { return plain ? 1 : zoom; }

int clamp_origin_x(int x) { return std::clamp(x, 0, SCREEN_W - SCREEN_W / zoom); }
int clamp_origin_y(int y) { return std::clamp(y, 0, SCREEN_H - SCREEN_H / zoom); }

// The view now shows another part or size of the picture.
void moved(int x, int y) {
    x = clamp_origin_x(x), y = clamp_origin_y(y);
    if (x == origin_x && y == origin_y) return;
    origin_x = x, origin_y = y;
    map_made = false;
    if (!plain) platform_view_changed(true);
}

void set_zoom(int z, int keep_x, int keep_y) {
    // The picture pixel under window pixel (keep_x, keep_y) stays under it.
    const int px = origin_x + keep_x / zoom, py = origin_y + keep_y / zoom;
    zoom = z;
    map_made = false;
    origin_x = clamp_origin_x(px - keep_x / zoom);
    origin_y = clamp_origin_y(py - keep_y / zoom);
    if (!plain) platform_view_changed(true);
}

}  // namespace

void view_reset() {
    zoom = 1;
    origin_x = origin_y = 0;
    plain = 0;
    pointer_x = SCREEN_W / 2, pointer_y = SCREEN_H / 2;
    pointer_inside = true;
    dragging = false;
    wheel = 0;
    strip.clear();
    strip_rows = 0;
    next_edge_us = 0;
    map_made = false;
}

// ---- what the program asks --------------------------------------------------

void view_zoom_step(int steps) {
    int z = zoom;
    for (; steps > 0 && z < VIEW_ZOOM_MAX; steps--) z *= 2;
    for (; steps < 0 && z > 1; steps++) z /= 2;
    if (z != zoom) set_zoom(z, pointer_x, pointer_y);
}

void view_zoom_reset() {
    if (zoom != 1) set_zoom(1, 0, 0);
}

int view_zoom() { return zoom; }

void view_origin(int *x, int *y) {
    *x = origin_x;
    *y = origin_y;
}

void view_set_plain(unsigned reason, bool on) {
    const unsigned before = plain;
    plain = on ? plain | reason : plain & ~reason;
    if (!before == !plain) return;
    if (!plain) wheel = 0;   // what was turned while a panel was up is not for the picture
    platform_view_changed(zoom != 1);
}

bool view_plain() { return plain != 0; }

void view_pointer_screen(int *sx, int *sy) {
    *sx = pointer_x;
    *sy = pointer_y;
}

int view_take_wheel() {
    const int n = wheel;
    wheel = 0;
    return n;
}

void view_set_strip(const uint32_t *argb, int rows) {
    rows = argb ? std::clamp(rows, 0, SCREEN_H) : 0;
    if (rows == strip_rows &&
        (rows == 0 || std::memcmp(strip.data(), argb, size_t(rows) * SCREEN_W * sizeof(uint32_t)) == 0))
        return;
    strip_rows = rows;
    strip.assign(argb, argb + size_t(rows) * SCREEN_W);
    platform_view_changed(false);
}

bool view_over_strip() {
    const int rows = view_strip_rows();
    return rows > 0 && pointer_y >= SCREEN_H - rows;
}

// ---- what the rest of the layer asks ------------------------------------------

int view_effective_zoom() { return effective_zoom(); }

void view_effective_origin(int *x, int *y) {
    *x = plain ? 0 : origin_x;
    *y = plain ? 0 : origin_y;
}

void view_pointer_at(int sx, int sy) {
    pointer_x = std::clamp(sx, 0, SCREEN_W - 1);
    pointer_y = std::clamp(sy, 0, SCREEN_H - 1);
    pointer_inside = true;
    if (dragging && !plain && zoom > 1) {
        // The picture moves with the pointer, as a sheet of paper would.
        auto div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        moved(drag_origin_x + div(drag_x - pointer_x, zoom), drag_origin_y + div(drag_y - pointer_y, zoom));
    }
}

void view_pointer_left() { pointer_inside = false; }

void view_picture_point(int *px, int *py) {
    const int z = effective_zoom();
    int ox = 0, oy = 0;
    view_effective_origin(&ox, &oy);
    *px = ox + pointer_x / z;
    *py = oy + pointer_y / z;
}

void view_place_pointer(int px, int py, int *sx, int *sy) {
    px = std::clamp(px, 0, SCREEN_W - 1);
    py = std::clamp(py, 0, SCREEN_H - 1);
    const int z = effective_zoom();
    if (z > 1) {
        const int w = SCREEN_W / z, h = SCREEN_H / z;
        if (px < origin_x || px >= origin_x + w || py < origin_y || py >= origin_y + h)
            moved(px - w / 2, py - h / 2);
    }
    int ox = 0, oy = 0;
    view_effective_origin(&ox, &oy);
    // A pointer already over that pixel stays where it is on it.
    if (ox + pointer_x / z != px || oy + pointer_y / z != py) {
        pointer_x = (px - ox) * z + z / 2;
        pointer_y = (py - oy) * z + z / 2;
    }
    *sx = pointer_x;
    *sy = pointer_y;
}

void view_middle(bool down) {
    if (down == dragging) return;
    dragging = down;
    drag_x = pointer_x, drag_y = pointer_y;
    drag_origin_x = origin_x, drag_origin_y = origin_y;
}

void view_wheel_add(int notches) {
    if (!plain) wheel = std::clamp(wheel + notches, -64, 64);
}

bool view_follow_edge(uint64_t now_us, uint64_t *due_us) {
    *due_us = 0;
    if (plain || zoom == 1 || dragging || !pointer_inside) return false;
    const int step = std::max(1, VIEW_ZOOM_MAX / zoom);
    int dx = 0, dy = 0;
    if (pointer_x < EDGE_BAND) dx = -step;
    else if (pointer_x >= SCREEN_W - EDGE_BAND) dx = step;
    if (pointer_y < EDGE_BAND) dy = -step;
    else if (pointer_y >= SCREEN_H - EDGE_BAND && view_strip_rows() == 0) dy = step;
    const int x = clamp_origin_x(origin_x + dx), y = clamp_origin_y(origin_y + dy);
    if (x == origin_x && y == origin_y) {
        next_edge_us = 0;
        return false;
    }
    if (next_edge_us == 0) next_edge_us = now_us + EDGE_STEP_US;   // a pointer passing by does not move it
    if (now_us < next_edge_us) {
        *due_us = next_edge_us;
        return false;
    }
    next_edge_us = now_us + EDGE_STEP_US;
    *due_us = next_edge_us;
    moved(x, y);
    return true;
}

const int *view_source_map() {
    const int z = effective_zoom();
    if (z == 1) return nullptr;
    if (!map_made) {
        source_map.resize(SCREEN_BYTES);
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++)
                source_map[size_t(y * SCREEN_W + x)] = (origin_y + y / z) * SCREEN_W + origin_x + x / z;
        map_made = true;
    }
    return source_map.data();
}

void view_zoomed_indices(const uint8_t *display, uint8_t *out) {
    const int *map = view_source_map();
    if (!map) {
        std::memcpy(out, display, SCREEN_BYTES);
        return;
    }
    for (int i = 0; i < SCREEN_BYTES; i++) out[i] = display[map[i]];
}

int view_strip_rows() { return plain ? 0 : strip_rows; }
const uint32_t *view_strip_pixels() { return view_strip_rows() ? strip.data() : nullptr; }
