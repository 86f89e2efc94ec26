// The drawing subset of the display layer. The pixel rules are written out in
// bgi.h; this file keeps to them. Coordinates arrive as int and are worked in
// 64-bit (128-bit where products of two spans occur), so no argument can
// overflow the arithmetic. Lines, fills and blocks loop over their on-screen
// part only; ellipses walk their whole outline, which the radius limit keeps
// short.
#include "platform/bgi.h"
#include "platform/le.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/platform.h"

namespace {

using i64 = int64_t;
using i128 = __int128;

int draw_color = 255;   // palette index of lines and outlines
int fill_color = 255;   // palette index of fillpoly and fillellipse interiors
linesettingstype line_settings = {SOLID_LINE, 0xFFFF, NORM_WIDTH};  // as setlinestyle left it
int cp_x = 0;           // current position across, moved by moveto and lineto
int cp_y = 0;           // current position down
int last_error = grOk;  // what the next graphresult() reports
bool started = false;   // graph_init succeeded and graph_close has not run yet
int mode_before = -1;   // video mode graph_init switched away from, -1 when it switched none

bool on_screen(i64 x, i64 y) { return x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H; }

void plot(i64 x, i64 y, int color) {
    if (on_screen(x, y)) vga_memory()[y * SCREEN_W + x] = uint8_t(color);
}

// Floor of num / den for den > 0.
i128 floor_div(i128 num, i128 den) {
    i128 q = num / den;
    if ((num % den != 0) && (num < 0)) --q;
    return q;
}

i128 ceil_div(i128 num, i128 den) { return -floor_div(-num, den); }

// The pattern that is in force: solid lines ignore the stored user pattern.
uint16_t active_pattern() {
    return line_settings.linestyle == USERBIT_LINE ? uint16_t(line_settings.upattern) : 0xFFFF;
}

void draw_line(i64 x0, i64 y0, i64 x1, i64 y1, uint16_t pattern, int color) {
    const bool xmajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    // Work along the major axis in increasing order, so that both directions
    // of a line pick the same pixels; k counts steps from the lower end.
    i64 ma = xmajor ? x0 : y0, na = xmajor ? y0 : x0;
    i64 mb = xmajor ? x1 : y1, nb = xmajor ? y1 : x1;
    const bool reversed = mb < ma;
    if (reversed) {
        std::swap(ma, mb);
        std::swap(na, nb);
    }
    const i64 D = mb - ma;
    const i64 d = std::llabs(nb - na);
    const i64 s = nb < na ? -1 : 1;

    const i64 major_hi = (xmajor ? SCREEN_W : SCREEN_H) - 1;
    const i64 kmin = std::max<i64>(0, -ma);
    const i64 kmax = std::min<i64>(D, major_hi - ma);
    if (kmin > kmax) return;

    // Minor offset at step k: the nearest integer to k * d / D, halves down;
    // e is Bresenham's error term at that step.
    i128 m = 0, e = 0;
    if (D > 0) {
        m = floor_div(i128(2) * kmin * d + D - 1, i128(2) * D);
        e = i128(2) * d * (kmin + 1) - D - i128(2) * D * m;
    }
    for (i64 k = kmin; k <= kmax; ++k) {
        const i64 from_start = reversed ? D - k : k;
        if (pattern & (0x8000u >> (from_start & 15))) {
            const i64 minor = na + s * i64(m);
            if (xmajor)
                plot(ma + k, minor, color);
            else
                plot(minor, ma + k, color);
        }
        if (e > 0) {
            ++m;
            e -= 2 * D;
        }
        e += 2 * d;
    }
}

// The outline of the ellipse in the quadrant x >= 0, y >= 0, as offsets
// from the centre. Every row 0..ry gets at least one point.
std::vector<std::pair<i64, i64>> quadrant_points(i64 rx, i64 ry) {
    std::vector<std::pair<i64, i64>> pts;
    const i128 a2 = i128(rx) * rx, b2 = i128(ry) * ry;
    i64 x = 0, y = ry;
    // Upper region: the slope is shallower than 45 degrees, step x.
    i128 d1 = 4 * b2 - 4 * a2 * ry + a2;
    while (b2 * x < a2 * y) {
        pts.emplace_back(x, y);
        if (d1 < 0) {
            d1 += 4 * b2 * (2 * x + 3);
        } else {
            d1 += 4 * b2 * (2 * x + 3) + 4 * a2 * (2 - 2 * y);
            --y;
        }
        ++x;
    }
    // Lower region: step y down to the horizontal axis.
    i128 d2 = b2 * i128(2 * x + 1) * (2 * x + 1) + 4 * a2 * i128(y - 1) * (y - 1) - 4 * a2 * b2;
    while (y >= 0) {
        if (y == 0) {
            // Thin ellipses reach row 0 before x reaches rx; finish the run
            // so the tips are there.
            for (i64 xx = x; xx <= std::max(x, rx); ++xx) pts.emplace_back(xx, 0);
            break;
        }
        pts.emplace_back(x, y);
        if (d2 > 0) {
            d2 += 4 * a2 * (3 - 2 * y);
        } else {
            d2 += 4 * b2 * (2 * x + 2) + 4 * a2 * (3 - 2 * y);
            ++x;
        }
        --y;
    }
    return pts;
}

i64 radius(int r) { return std::min<i64>(std::llabs(i64(r)), 65535); }

// Direction of the offset (dx, dy) in screen coordinates, degrees 0..360,
// counter-clockwise from 3 o'clock.
double direction(i64 dx, i64 dy) {
    double a = std::atan2(double(-dy), double(dx)) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
}

void draw_ellipse_outline(i64 cx, i64 cy, i64 rx, i64 ry, int stangle, int endangle,
                          int color) {
    const i64 span = i64(endangle) - stangle;
    const bool full = std::llabs(span) >= 360;
    const double s = double(((i64(stangle) % 360) + 360) % 360);
    const double len = double(((span % 360) + 360) % 360);
    auto in_arc = [&](i64 dx, i64 dy) {
        if (full) return true;
        double off = direction(dx, dy) - s;
        if (off < 0) off += 360.0;
        return off <= len;
    };
    for (auto [x, y] : quadrant_points(rx, ry)) {
        const i64 dxs[2] = {x, -x}, dys[2] = {y, -y};
        for (i64 dy : dys)
            for (i64 dx : dxs)
                if (in_arc(dx, dy)) plot(cx + dx, cy + dy, color);
    }
}

// Size of a block for a w x h rectangle, or -1 when a 16-bit size cannot hold it.
i64 block_size(i64 w, i64 h) {
    if (w >= 65536 || h >= 65536) return -1;  // keeps the product in range
    const i64 size = i64(block_bytes(size_t(w), size_t(h)));
    return size >= 65536 ? -1 : size;
}

}  // namespace

bool graph_vga_present() { return platform_display_available(); }

int graph_init(int (*detect)()) {
    last_error = grOk;
    if (!graph_vga_present() || (detect && detect() < 0)) {
        last_error = grNotDetected;
        return last_error;
    }
    if (platform_get_vmode() != VMODE_VGA256) {
        const int before = platform_get_vmode();
        if (platform_set_vmode(VMODE_VGA256) != 0) {
            last_error = grNotDetected;
            return last_error;
        }
        mode_before = before;
    }
    draw_color = 255;
    fill_color = 255;
    line_settings = {SOLID_LINE, 0xFFFF, NORM_WIDTH};
    cp_x = cp_y = 0;
    started = true;
    return grOk;
}

void graph_close() {
    if (!started) return;
    started = false;
    if (mode_before >= 0) platform_set_vmode(mode_before);
    mode_before = -1;
}

int graphresult() {
    const int r = last_error;
    last_error = grOk;
    return r;
}

const char *grapherrormsg(int errorcode) {
    switch (errorcode) {
    case grOk: return "No error";
    case grNotDetected: return "No 320 x 200 x 256 colour display found";
    case grError: return "Drawing call given an argument it cannot use";
    default: return "Unknown graphics error";
    }
}

void setcolor(int color) { draw_color = color & 0xFF; }

int getcolor() { return draw_color; }

void setfillstyle(int pattern, int color) {
    if (pattern != SOLID_FILL) {
        last_error = grError;
        return;
    }
    fill_color = color & 0xFF;
}

void getfillsettings(fillsettingstype *fillinfo) { *fillinfo = {SOLID_FILL, fill_color}; }

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
    if ((linestyle != SOLID_LINE && linestyle != USERBIT_LINE) || thickness != NORM_WIDTH) {
        last_error = grError;
        return;
    }
    line_settings = {linestyle, upattern & 0xFFFF, thickness};
}

void getlinesettings(linesettingstype *lineinfo) {
    if (lineinfo) *lineinfo = line_settings;
}

void moveto(int x, int y) {
    cp_x = x;
    cp_y = y;
}

int getx() { return cp_x; }
int gety() { return cp_y; }

void lineto(int x, int y) {
    draw_line(cp_x, cp_y, x, y, active_pattern(), draw_color);
    cp_x = x;
    cp_y = y;
}

void line(int x0, int y0, int x1, int y1) { draw_line(x0, y0, x1, y1, active_pattern(), draw_color); }

void rectangle(int x0, int y0, int x1, int y1) {
    const uint16_t p = active_pattern();
    draw_line(x0, y0, x1, y0, p, draw_color);
    draw_line(x1, y0, x1, y1, p, draw_color);
    draw_line(x1, y1, x0, y1, p, draw_color);
    draw_line(x0, y1, x0, y0, p, draw_color);
}

void fillpoly(int n, const int *points) {
    if (n < 1 || !points) {
        last_error = grError;
        return;
    }
    i64 ylo = points[1], yhi = points[1];
    for (int i = 1; i < n; ++i) {
        ylo = std::min<i64>(ylo, points[2 * i + 1]);
        yhi = std::max<i64>(yhi, points[2 * i + 1]);
    }
    ylo = std::max<i64>(ylo, 0);
    yhi = std::min<i64>(yhi, SCREEN_H - 1);

    // A crossing at x = num / den, den > 0.
    struct Crossing {
        i128 num;
        i64 den;
    };
    std::vector<Crossing> xs;
    uint8_t *mem = vga_memory();
    for (i64 y = ylo; y <= yhi; ++y) {
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            i64 xa = points[2 * i], ya = points[2 * i + 1];
            i64 xb = points[2 * j], yb = points[2 * j + 1];
            if (ya == yb) continue;
            if (ya > yb) {
                std::swap(xa, xb);
                std::swap(ya, yb);
            }
            if (y < ya || y >= yb) continue;
            const i64 den = yb - ya;
            xs.push_back({i128(xa) * den + i128(y - ya) * (xb - xa), den});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing &a, const Crossing &b) {
            return a.num * b.den < b.num * a.den;
        });
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            const i128 left = std::max<i128>(ceil_div(xs[k].num, xs[k].den), 0);
            const i128 right = std::min<i128>(floor_div(xs[k + 1].num, xs[k + 1].den), SCREEN_W - 1);
            for (i128 x = left; x <= right; ++x) mem[y * SCREEN_W + i64(x)] = uint8_t(fill_color);
        }
    }

    const uint16_t p = active_pattern();
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        draw_line(points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1], p, draw_color);
    }
}

void ellipse(int cx, int cy, int stangle, int endangle, int rx, int ry) {
    draw_ellipse_outline(cx, cy, radius(rx), radius(ry), stangle, endangle, draw_color);
}

void fillellipse(int cx, int cy, int rx, int ry) {
    const i64 rxa = radius(rx), rya = radius(ry);
    std::vector<i64> row_extent(size_t(rya) + 1, 0);
    for (auto [x, y] : quadrant_points(rxa, rya)) row_extent[size_t(y)] = std::max(row_extent[size_t(y)], x);
    uint8_t *mem = vga_memory();
    for (i64 y = 0; y <= rya; ++y) {
        const i64 left = std::max<i64>(i64(cx) - row_extent[size_t(y)], 0);
        const i64 right = std::min<i64>(i64(cx) + row_extent[size_t(y)], SCREEN_W - 1);
        for (i64 sy : {i64(cy) - y, i64(cy) + y}) {
            if (sy < 0 || sy >= SCREEN_H) continue;
            for (i64 x = left; x <= right; ++x) mem[sy * SCREEN_W + x] = uint8_t(fill_color);
        }
    }
    draw_ellipse_outline(cx, cy, rxa, rya, 0, 360, draw_color);
}

void putpixel(int x, int y, int color) { plot(x, y, color & 0xFF); }

int getpixel(int x, int y) { return on_screen(x, y) ? vga_memory()[y * SCREEN_W + x] : 0; }

int imagesize(int x0, int y0, int x1, int y1) {
    const i64 size = block_size(std::llabs(i64(x1) - x0) + 1, std::llabs(i64(y1) - y0) + 1);
    if (size < 0) last_error = grError;
    return int(size);
}

void getimage(int x0, int y0, int x1, int y1, void *block) {
    const i64 left = std::min(x0, x1), top = std::min(y0, y1);
    const i64 w = std::llabs(i64(x1) - x0) + 1, h = std::llabs(i64(y1) - y0) + 1;
    if (!block || block_size(w, h) < 0) {
        last_error = grError;
        return;
    }
    uint8_t *out = static_cast<uint8_t *>(block);
    set_block_size(out, int(w), int(h));
    out += BLOCK_HEAD;
    const uint8_t *mem = vga_memory();
    for (i64 r = 0; r < h; ++r)
        for (i64 c = 0; c < w; ++c)
            *out++ = on_screen(left + c, top + r) ? mem[(top + r) * SCREEN_W + left + c] : 0;
}

void putimage(int x, int y, const void *block, int op) {
    if (!block || (op != COPY_PUT && op != XOR_PUT)) {
        last_error = grError;
        return;
    }
    const uint8_t *in = static_cast<const uint8_t *>(block);
    const i64 w = block_width(in), h = block_height(in);
    const uint8_t *pix = in + BLOCK_HEAD;
    const i64 c0 = std::max<i64>(0, -i64(x)), c1 = std::min<i64>(w, SCREEN_W - i64(x));
    const i64 r0 = std::max<i64>(0, -i64(y)), r1 = std::min<i64>(h, SCREEN_H - i64(y));
    uint8_t *mem = vga_memory();
    for (i64 r = r0; r < r1; ++r) {
        const i64 row = (y + r) * SCREEN_W + x;
        const uint8_t *src = pix + r * w;
        for (i64 c = c0; c < c1; ++c)
            mem[row + c] = op == XOR_PUT ? uint8_t(mem[row + c] ^ src[c]) : src[c];
    }
}

void setrgbpalette(int colornum, int red, int green, int blue) {
    if (colornum < 0 || colornum > 255) {
        last_error = grError;
        return;
    }
    dac_set(colornum, uint8_t(red & 63), uint8_t(green & 63), uint8_t(blue & 63));
}
