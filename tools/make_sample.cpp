// make_sample OUT.fli: writes a short demonstration animation with the
// library's own writer: a shaded ball bouncing over a chequered floor that
// seems to roll towards the viewer (colour cycling) under a sky that slowly
// turns from day to dusk.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fli/fli.h"

namespace {

constexpr int W = 320, H = 200;
constexpr int FRAMES = 280;          // about 4 seconds at speed 1
constexpr int SPEED = 1;
constexpr int HORIZON = 100;
constexpr int SKY0 = 1, SKY_N = 50;  // sky rows, two lines an entry
constexpr int FLOOR0 = 64;           // 4 fog bands x 2 columns x 16 phases
constexpr int SHADOW = 60;
constexpr int BALL0 = 192, BALL_N = 64;
constexpr int RADIUS = 24;

void set(uint8_t *map, int i, double r, double g, double b) {
    auto lv = [](double v) { return uint8_t(v < 0 ? 0 : v > 63 ? 63 : std::lround(v)); };
    map[i * 3] = lv(r);
    map[i * 3 + 1] = lv(g);
    map[i * 3 + 2] = lv(b);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// The floor's colour entry of a pixel below the horizon.
int floor_index(int x, int y) {
    int dy = y - HORIZON + 1;   // the horizon row is the farthest, not infinitely far
    double z = 2400.0 / dy;
    double wx = (x - W / 2) * z / 200.0;
    int xpar = int(std::floor(wx / 40.0)) & 1;
    int phase = int(std::floor(z / 40.0 * 8.0)) & 15;
    int band = dy > 50 ? 0 : dy > 24 ? 1 : dy > 10 ? 2 : 3;
    return FLOOR0 + band * 32 + xpar * 16 + phase;
}

void draw_background(uint8_t *p) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int c;
            if (y < HORIZON) {
                c = SKY0 + y / 2;
                double sx = x - 250, sy = y - 70;
                if (sx * sx + sy * sy < 14 * 14) c = 56;   // the sun
            } else {
                c = floor_index(x, y);
            }
            p[y * W + x] = uint8_t(c);
        }
}

void make_palette(uint8_t *map, int t) {
    std::memset(map, 0, FLI_COLORS_SIZE);
    double dusk = double(t) / FRAMES;
    double hr = mix(40, 63, dusk), hg = mix(52, 30, dusk), hb = mix(63, 20, dusk);   // horizon
    for (int i = 0; i < SKY_N; i++) {
        double k = double(i) / (SKY_N - 1);
        set(map, SKY0 + i, mix(mix(8, 10, dusk), hr, k), mix(mix(20, 4, dusk), hg, k), mix(mix(52, 24, dusk), hb, k));
    }
    set(map, 56, 63, mix(60, 40, dusk), mix(40, 10, dusk));
    set(map, SHADOW, 6, 8, 10);
    for (int band = 0; band < 4; band++)
        for (int xpar = 0; xpar < 2; xpar++)
            for (int phase = 0; phase < 16; phase++) {
                bool light = (((phase + t) & 15) < 8) != (xpar == 1);
                double r = light ? 60 : 6, g = light ? 56 : 30, b = light ? 44 : 34;
                double fog = band / 3.5;
                set(map, FLOOR0 + band * 32 + xpar * 16 + phase, mix(r, hr, fog), mix(g, hg, fog), mix(b, hb, fog));
            }
    // The ball: a ramp from shadow to its colour, then to a white highlight;
    // its colour wanders round the hues.
    double hue = 6.2831853 * t / FRAMES;
    double br = 32 + 31 * std::cos(hue), bg = 32 + 31 * std::cos(hue - 2.094), bb = 32 + 31 * std::cos(hue + 2.094);
    for (int i = 0; i < 48; i++) {
        double k = 0.12 + 0.88 * i / 47.0;
        set(map, BALL0 + i, br * k, bg * k, bb * k);
    }
    for (int i = 0; i < 16; i++) {
        double k = (i + 1) / 16.0;
        set(map, BALL0 + 48 + i, mix(br, 63, k), mix(bg, 63, k), mix(bb, 63, k));
    }
}

void draw_ball(uint8_t *p, int t) {
    // Back and forth across the screen, bouncing on the floor.
    double span = W - 2 * RADIUS - 20;
    double u = std::fmod(t * 2.3, 2 * span);
    double cx = RADIUS + 10 + (u < span ? u : 2 * span - u);
    double height = 95 * std::fabs(std::sin(3.14159265 * t / 40.0));
    double ground = 186;
    double cy = ground - RADIUS - height;
    // Shadow, smaller as the ball rises.
    double rx = RADIUS * (1.1 - height / 190), ry = 4.5 * (1.1 - height / 190);
    for (int y = int(ground - ry); y <= int(ground + ry) + 1; y++)
        for (int x = int(cx - rx); x <= int(cx + rx) + 1; x++) {
            if (x < 0 || x >= W || y < 0 || y >= H) continue;
            double a = (x - cx) / rx, b = (y - ground) / ry;
            if (a * a + b * b <= 1) p[y * W + x] = SHADOW;
        }
    const double lx = -0.5, ly = -0.6, lz = 0.62;
    for (int y = int(cy) - RADIUS - 1; y <= int(cy) + RADIUS + 1; y++)
        for (int x = int(cx) - RADIUS - 1; x <= int(cx) + RADIUS + 1; x++) {
            if (x < 0 || x >= W || y < 0 || y >= H) continue;
            double nx = (x - cx) / RADIUS, ny = (y - cy) / RADIUS, d = nx * nx + ny * ny;
            if (d > 1) continue;
            double nz = std::sqrt(1 - d);
            double diffuse = std::fmax(0, nx * lx + ny * ly + nz * lz);
            double rz = 2 * nz * (nx * lx + ny * ly + nz * lz) - lz;   // reflected light towards the eye
            double shine = std::pow(std::fmax(0, rz), 24);
            int c = shine > 0.08 ? 48 + int(shine * 15.99) : int((0.1 + 0.9 * diffuse) * 47.99);
            p[y * W + x] = uint8_t(BALL0 + (c > BALL_N - 1 ? BALL_N - 1 : c));
        }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUT.fli\n");
        return 2;
    }
    std::string out = argv[1];
    std::string temp = out + ".part";
    Fli_head head;
    Jfile file = fli_create(temp.c_str(), &head, SPEED);
    if (file < 0) {
        std::fprintf(stderr, "make_sample: cannot create %s\n", temp.c_str());
        return 1;
    }
    Vscreen *now = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    static uint8_t background[W * H];
    draw_background(background);
    int err = 0;
    for (int t = 0; t < FRAMES && err >= 0; t++) {
        std::memcpy(now->p, background, sizeof background);
        make_palette(now->cmap, t);
        draw_ball(now->p, t);
        err = fli_write_next(file, &head, now, last);
        aa_copy_screen(now, last);
    }
    if (err >= 0) err = fli_end(file, &head, last, first);
    dos_close(file);
    aa_free_mem_screen(now);
    aa_free_mem_screen(last);
    aa_free_mem_screen(first);
    if (err < 0 || std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "make_sample: writing %s failed (%d)\n", out.c_str(), err);
        return 1;
    }
    std::printf("%s: %d frames, %d bytes\n", out.c_str(), head.frame_count, head.size);
    return 0;
}
