// Screens, the display's colour table, the animation clock, the video mode
// and the library's allocator.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fli/fli.h"
#include "platform/platform.h"

uint8_t aa_colors[FLI_COLORS_SIZE];

namespace {

void (*nomem_hook)() = nullptr;   // the program's clean-up before an out-of-memory end

// The display as a screen: display memory with aa_colors as its map.
Vscreen display_screen = {0, 0, SCREEN_W, SCREEN_H, SCREEN_W, vga_memory(), aa_colors, SCREEN_BYTES, 0};

// The colours a fresh program starts with: a grey ramp,
// rings of hues over six levels, a few dark cyans and blues, and the five
// interface greys and red at 251..255.
const char hue_rings[] =  // entries 32..247: r, g, b as two hex digits each
    "3F33333F3F33333F33333F3F33333F3F333F3F27273F3327"
    "3F3F27333F27273F27273F33273F3F27333F27273F33273F"
    "3F273F3F27333F1B1B3F271B3F331B3F3F1B333F1B273F1B"
    "1B3F1B1B3F271B3F331B3F3F1B333F1B273F1B1B3F271B3F"
    "331B3F3F1B3F3F1B333F1B273F0F0F3F1B0F3F270F3F330F"
    "3F3F0F333F0F273F0F1B3F0F0F3F0F0F3F1B0F3F270F3F33"
    "0F3F3F0F333F0F273F0F1B3F0F0F3F1B0F3F270F3F330F3F"
    "3F0F3F3F0F333F0F273F0F1B3F030F3F03033F0F033F1B03"
    "3F27033F33033F3F03333F03273F031B3F030F3F03033F03"
    "033F0F033F1B033F27033F33033F3F03333F03273F031B3F"
    "030F3F03033F0F033F1B033F27033F33033F3F033F3F0333"
    "3F03273F031B33030F330303330F03331B03332703333303"
    "2733031B33030F330303330303330F03331B033327033333"
    "032733031B33030F330303330F03331B0333270333330333"
    "33032733031B27030F270303270F03271B032727031B2703"
    "0F270303270303270F03271B032727031B27030F27030327"
    "0F03271B032727032727031B1B030F1B03031B0F031B1B03"
    "0F1B03031B03031B0F031B1B030F1B03031B0F031B1B031B"
    "0F03030F0F03030F03030F0F03030F0F030F1B0F0F1B1B0F"
    "0F1B0F0F1B1B0F0F1B1B0F1B270F0F271B0F27270F1B270F"
    "0F270F0F271B0F27270F1B270F0F271B0F27270F27270F1B"
    "330F0F331B0F33270F33330F27330F1B330F0F330F0F331B"
    "0F33270F33330F27330F1B330F0F331B0F33270F33330F33"
    "330F27330F1B331B1B33271B33331B27331B1B331B1B3327"
    "1B33331B27331B1B33271B33331B33331B27332727333327"
    "273327273333272733332733271B1B27271B1B271B1B2727"
    "1B1B27271B270303030F0F0F1B1B1B2727273333333F3F3F";

void make_default_map(uint8_t *map) {
    // One grey ramp in two halves: 0, 2 .. 30, then 33, 35 .. 63.
    for (int i = 0; i < 32; i++) std::memset(map + i * 3, i < 16 ? 2 * i : 2 * i + 1, 3);
    auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (int k = 0; k < 216 * 3; k++) map[32 * 3 + k] = uint8_t(hex(hue_rings[2 * k]) * 16 + hex(hue_rings[2 * k + 1]));
    static const uint8_t top[8][3] = {{0, 21, 21}, {0, 21, 63}, {0, 63, 63}, {42, 0, 0},
                                      {20, 20, 20}, {25, 25, 25}, {27, 27, 27}, {35, 35, 35}};
    std::memcpy(map + 248 * 3, top, sizeof top);
}

struct DefaultMapInit {
    DefaultMapInit() {
        make_default_map(aa_colors);
        dac_load(0, 256, aa_colors);
    }
} default_map_init;   // fills aa_colors and the DAC before main runs

}  // namespace

Vscreen *aa_screen = &display_screen;

void fli_set_nomem_hook(void (*hook)()) { nomem_hook = hook; }

void *fli_alloc(size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p) {
        if (nomem_hook) nomem_hook();
        std::fflush(stdout);
        std::printf("ERROR - Insufficient memory\n");
        std::fflush(stdout);
        std::exit(3);
    }
    return p;
}

Vscreen *aa_alloc_mem_screen() {
    auto *s = static_cast<Vscreen *>(fli_alloc(sizeof(Vscreen)));
    s->x = 0;
    s->y = 0;
    s->w = SCREEN_W;
    s->h = SCREEN_H;
    s->bpr = SCREEN_W;
    s->psize = SCREEN_BYTES;
    s->p = static_cast<uint8_t *>(fli_alloc(SCREEN_BYTES));
    s->cmap = static_cast<uint8_t *>(fli_alloc(FLI_COLORS_SIZE));
    s->allocedp = 1;
    std::memset(s->p, 0, SCREEN_BYTES);
    std::memset(s->cmap, 0, FLI_COLORS_SIZE);
    return s;
}

void aa_free_mem_screen(Vscreen *screen) {
    if (!screen || screen == aa_screen) return;
    if (screen->allocedp) {
        std::free(screen->p);
        std::free(screen->cmap);
    }
    std::free(screen);
}

void aa_copy_screen(const Vscreen *from, Vscreen *to) {
    if (!from || !to || from == to) return;
    int w = from->w < to->w ? from->w : to->w;
    int h = from->h < to->h ? from->h : to->h;
    for (int y = 0; y < h; y++) std::memmove(to->p + y * to->bpr, from->p + y * from->bpr, size_t(w));
    std::memmove(to->cmap, from->cmap, FLI_COLORS_SIZE);
    if (to->cmap == aa_colors) dac_load(0, 256, aa_colors);   // the table never differs from the DAC
}

void aa_clear_screen(Vscreen *screen) {
    if (!screen) return;
    for (int y = 0; y < screen->h; y++) std::memset(screen->p + y * screen->bpr, 0, size_t(screen->w));
}

void aa_set_colors(int first, int count, const uint8_t *rgb) {
    if (first < 0) {
        rgb -= first * 3;
        count += first;
        first = 0;
    }
    if (count > 256 - first) count = 256 - first;
    if (count <= 0) return;
    // The DAC keeps 6 bits; the table keeps what the DAC holds.
    uint8_t levels[FLI_COLORS_SIZE];
    for (int i = 0; i < count * 3; i++) levels[i] = rgb[i] & 63;
    std::memcpy(aa_colors + first * 3, levels, size_t(count) * 3);
    dac_load(first, count, levels);
}

void aa_goclock() { clock_restart(); }
uint32_t aa_getclock() { return fli_clock(); }


uint8_t fli_level6(uint8_t v) {
    int lo = (v >> 2) > 0 ? (v >> 2) - 1 : 0, best = lo;
    for (int l = lo + 1; l <= (v >> 2) + 1 && l < 64; l++)
        if (std::abs(dac_expand(uint8_t(l)) - v) < std::abs(dac_expand(uint8_t(best)) - v)) best = l;
    return uint8_t(best);
}
