// make_icon DIR SIZE...: draws the programs' icon, a frame of film holding a picture
// of the sample animation (a shaded ball bouncing over a chequered floor,
// its two earlier positions faint behind it), and writes it at each SIZE
// (pixels a side) as DIR/celorama-SIZE.png, with an alpha channel. The drawing is made of
// shapes in a unit square and sampled 8 x 8 times a pixel, so every size is
// drawn afresh, not scaled from another.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int SUB = 8;   // samples a pixel along each side

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;   // straight (not premultiplied), 0..1
};

Rgba rgb(int hex, double a = 1) {
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0, a};
}

Rgba mix(const Rgba &p, const Rgba &q, double t) {
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// top over bottom, straight alpha.
Rgba over(const Rgba &top, const Rgba &bottom) {
    double a = top.a + bottom.a * (1 - top.a);
    if (a <= 0) return {};
    auto ch = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {ch(top.r, bottom.r), ch(top.g, bottom.g), ch(top.b, bottom.b), a};
}

bool in_rounded_rect(double x, double y, double x0, double y0, double x1, double y1, double radius) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    double cx = std::clamp(x, x0 + radius, x1 - radius), cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The film: a dark strip with a row of sprocket holes along its top and
// bottom edges, punched through; the picture window between the rows.
constexpr double FILM_X0 = 0.03, FILM_X1 = 0.97, FILM_Y0 = 0.12, FILM_Y1 = 0.88;
constexpr double WIN_X0 = 0.09, WIN_X1 = 0.91, WIN_Y0 = 0.27, WIN_Y1 = 0.73;
constexpr int HOLES = 7;
constexpr double HOLE_W = 0.075, HOLE_H = 0.065;
constexpr double HORIZON = 0.56;

bool in_hole(double x, double y) {
    for (int i = 0; i < HOLES; i++) {
        double cx = 0.11 + (0.89 - 0.11) * i / (HOLES - 1);
        for (double cy : {0.195, 0.805})
            if (in_rounded_rect(x, y, cx - HOLE_W / 2, cy - HOLE_H / 2, cx + HOLE_W / 2, cy + HOLE_H / 2, 0.018))
                return true;
    }
    return false;
}

// The sky, from blue overhead to a warm haze at the horizon, and the floor,
// a chequer seen in perspective that fades into the haze.
Rgba scenery(double x, double y) {
    if (y < HORIZON) return mix(rgb(0x3d7fd6), rgb(0xf2c28a), (y - WIN_Y0) / (HORIZON - WIN_Y0));
    double depth = 0.06 / (y - HORIZON + 0.012);   // far at the horizon, near at the bottom
    double across = (x - 0.5) * depth * 16;
    bool light = (int(std::floor(across)) + int(std::floor(depth * 12))) & 1;
    Rgba tile = light ? rgb(0xe6e2f2) : rgb(0x3b3f8f);
    return mix(tile, rgb(0xf2c28a), std::min(1.0, depth / 2.2));
}

struct Ball {
    double x, y, r, alpha;
};
// Where the ball was two and one frames ago (faint), and where it is now.
const Ball BALLS[] = {{0.25, 0.385, 0.085, 0.30}, {0.42, 0.50, 0.085, 0.55}, {0.66, 0.45, 0.115, 1.0}};

// A ball lit from the upper left: red, darker away from the light, with a
// white highlight.
Rgba ball_shade(const Ball &b, double x, double y) {
    double nx = (x - b.x) / b.r, ny = (y - b.y) / b.r;
    double d2 = nx * nx + ny * ny;
    if (d2 > 1) return {};
    double nz = std::sqrt(1 - d2);
    const double lx = -0.5, ly = -0.6, lz = 0.62;   // towards the light, unit length
    double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    double h = std::max(0.0, 2 * nz * (nx * lx + ny * ly + nz * lz) - lz);   // reflection towards the viewer
    double spec = std::pow(h, 24);
    Rgba base = rgb(0xe8402a);
    Rgba lit = {base.r * (0.28 + 0.72 * diffuse), base.g * (0.28 + 0.72 * diffuse), base.b * (0.28 + 0.72 * diffuse), 1};
    Rgba c = mix(lit, rgb(0xffffff), spec);
    c.a = b.alpha;
    return c;
}

// The shadow the current ball casts on the floor, straight below it.
double shadow(double x, double y) {
    const Ball &b = BALLS[2];
    double dx = (x - b.x) / (b.r * 1.1), dy = (y - 0.655) / (b.r * 0.28);
    double d2 = dx * dx + dy * dy;
    return d2 < 1 ? 0.45 * (1 - d2) : 0;
}

Rgba sample(double x, double y) {
    if (!in_rounded_rect(x, y, FILM_X0, FILM_Y0, FILM_X1, FILM_Y1, 0.05) || in_hole(x, y)) return {};
    // The strip's edge is a shade lighter than its body, so it reads on a dark desktop too.
    bool edge = !in_rounded_rect(x, y, FILM_X0 + 0.012, FILM_Y0 + 0.012, FILM_X1 - 0.012, FILM_Y1 - 0.012, 0.04);
    if (!in_rounded_rect(x, y, WIN_X0, WIN_Y0, WIN_X1, WIN_Y1, 0.015)) return edge ? rgb(0x55555f) : rgb(0x1c1c22);
    Rgba c = scenery(x, y);
    if (y >= HORIZON) c = over({0, 0, 0, shadow(x, y)}, c);
    for (const Ball &b : BALLS) c = over(ball_shade(b, x, y), c);
    return c;
}

std::vector<uint8_t> draw(int size) {
    std::vector<uint8_t> out(size_t(size) * size * 4);
    for (int py = 0; py < size; py++)
        for (int px = 0; px < size; px++) {
            double r = 0, g = 0, b = 0, a = 0;   // premultiplied sums
            for (int sy = 0; sy < SUB; sy++)
                for (int sx = 0; sx < SUB; sx++) {
                    Rgba s = sample((px + (sx + 0.5) / SUB) / size, (py + (sy + 0.5) / SUB) / size);
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            uint8_t *p = &out[(size_t(py) * size + px) * 4];
            auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            p[0] = a > 0 ? byte(r / a) : 0;
            p[1] = a > 0 ? byte(g / a) : 0;
            p[2] = a > 0 ? byte(b / a) : 0;
            p[3] = byte(a / (SUB * SUB));
        }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icon DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; i++) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 4096) {
            std::fprintf(stderr, "make_icon: %s is not a size\n", argv[i]);
            return 2;
        }
        std::string path = std::string(argv[1]) + "/celorama-" + std::to_string(size) + ".png";
        if (!write_png_rgba(path, size, size, draw(size).data())) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
