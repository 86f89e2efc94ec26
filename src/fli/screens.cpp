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

// The colours a fresh program starts with: sixteen basic colours, a grey
// ramp, a 6 x 6 x 6 colour cube and a few fine greys at the top.
void make_default_map(uint8_t *map) {
    int i = 0;
    auto put = [&](int r, int g, int b) {
        map[i * 3] = uint8_t(r);
        map[i * 3 + 1] = uint8_t(g);
        map[i * 3 + 2] = uint8_t(b);
        i++;
    };
    for (int c = 0; c < 16; c++) {
        int hi = (c & 8) ? 21 : 0;
        int lo = 42;
        int r = (c & 4) ? lo + hi : hi, g = (c & 2) ? lo + hi : hi, b = (c & 1) ? lo + hi : hi;
        if (c == 6) g = 21;  // dark yellow reads better as brown
        put(r, g, b);
    }
    for (int k = 0; k < 16; k++) put(k * 63 / 15, k * 63 / 15, k * 63 / 15);
    static const int level[6] = {0, 12, 25, 38, 51, 63};
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++) put(level[r], level[g], level[b]);
    for (int k = 0; k < 8; k++) put(6 + k * 7, 6 + k * 7, 6 + k * 7);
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

int dos_get_vmode() { return platform_get_vmode(); }
void dos_set_vmode(int mode) { platform_set_vmode(mode); }
