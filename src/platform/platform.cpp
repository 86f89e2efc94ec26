// The core of the display and input layer: display memory, the DAC, the
// keyboard buffer, the mouse driver's state, the clocks and the pacing of
// presentation. The backend below only shows pictures and reports input.
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/backend.h"

namespace {

std::unique_ptr<Backend> backend;          // the window or the script runner
PlatformOptions options;                   // what platform_init was given
std::string error_text;                    // why platform_init failed
void (*exit_hook)() = nullptr;             // the program's clean-up before a forced end

uint8_t display[SCREEN_BYTES];             // display memory
uint8_t dac[768];                          // 6-bit levels, r g b per entry
int vmode = VMODE_TEXT;                    // the BIOS video mode in force
bool display_open = false;                 // the backend shows graphics

constexpr size_t KEY_BUFFER_SIZE = 32;     // keys beyond this are dropped, as the BIOS does
std::deque<int> keys;                      // keyboard buffer
bool close_requested = false;              // the user closed the window

bool mouse_present = false;                // mouse_reset has been called
int mouse_x = 0, mouse_y = 0;              // driver units: x 0..639, y 0..199
int mouse_buttons = 0;                     // 1 left, 2 right
bool buttons_seen = true;                  // the program has read the current button state
int limit_x0 = 0, limit_x1 = 639;          // horizontal window, driver units
int limit_y0 = 0, limit_y1 = 199;          // vertical window
int hide_level = 1;                        // the cursor shows only at level 0
int cursor_hot_x = 0, cursor_hot_y = 0;    // hot spot: driver units across, pixels down
uint16_t cursor_masks[32];                 // 16 screen-mask words, 16 cursor-mask words
unsigned feed_count = 0;                   // input events delivered so far

uint64_t start_us = 0;                     // when the layer started
uint64_t clock_base_us = 0;                // zero of the animation clock
uint64_t last_present_us = 0;              // when the picture was last shown
constexpr uint64_t PRESENT_INTERVAL_US = 1000000 / 70;

FILE *present_log = nullptr;               // CELO_PRESENT_LOG, for tests

// The driver's arrow until a program installs its own shape.
const uint16_t default_arrow[32] = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000,
};

uint32_t crc32_of(const uint8_t *data, size_t n) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint64_t now() { return backend ? backend->now_us() : 0; }

void clamp_mouse() {
    mouse_x = std::clamp(mouse_x, limit_x0, limit_x1);
    mouse_y = std::clamp(mouse_y, limit_y0, limit_y1);
}

void present_now() {
    static uint8_t frame[SCREEN_BYTES];
    std::memcpy(frame, display, SCREEN_BYTES);
    composite_cursor(frame);
    backend->present(frame, dac);
    last_present_us = now();
}

// Shows the picture when the last showing is more than a 70th of a second
// old; the headless backend shows nothing, so it is skipped there.
void maybe_present() {
    if (!display_open || platform_headless()) return;
    if (now() - last_present_us >= PRESENT_INTERVAL_US) present_now();
}

// One poll of the input devices.
void poll_input() {
    if (!backend) return;
    unsigned before = feed_count;
    backend->poll_events();
    if (feed_count == before) backend->idle_poll();
    maybe_present();
}

void read_clock() {
    if (!backend) return;
    backend->on_clock_read();
    maybe_present();
}

}  // namespace

// ---- life cycle -----------------------------------------------------------

int platform_init(const PlatformOptions &opts) {
    options = opts;
    error_text.clear();
    if (!opts.script.empty()) {
        backend = make_headless_backend(opts.script, error_text);
        if (!backend) return 1;
    } else {
        backend = make_sdl_backend();
    }
    start_us = clock_base_us = last_present_us = backend->now_us();
    keys.clear();
    close_requested = false;
    mouse_present = false;
    mouse_buttons = 0;
    buttons_seen = true;
    limit_x0 = 0, limit_x1 = 639, limit_y0 = 0, limit_y1 = 199;
    mouse_x = 320, mouse_y = 100;
    hide_level = 1;
    cursor_hot_x = cursor_hot_y = 0;
    std::memcpy(cursor_masks, default_arrow, sizeof cursor_masks);
    if (const char *log = std::getenv("CELO_PRESENT_LOG"); log && *log) present_log = std::fopen(log, "w");
    return 0;
}

void platform_shutdown() {
    if (display_open) platform_set_vmode(VMODE_TEXT);
    if (present_log) std::fclose(present_log);
    present_log = nullptr;
    backend.reset();
}

const std::string &platform_error() { return error_text; }
bool platform_headless() { return !options.script.empty(); }
void platform_set_exit_hook(void (*hook)()) { exit_hook = hook; }
bool platform_display_available() { return backend && backend->display_available(); }
bool platform_host_is_player() { return options.host == HostKind::Player; }

int platform_get_vmode() { return vmode; }

int platform_set_vmode(int mode) {
    if (!backend) return 1;
    if (mode == VMODE_VGA256) {
        if (!display_open) {
            if (backend->open_display(options.window_title) != 0) return 1;
            display_open = true;
        }
        std::memset(display, 0, sizeof display);  // a mode set clears the screen
        vmode = mode;
        present_now();
    } else {
        if (display_open) backend->close_display();
        display_open = false;
        vmode = mode;
    }
    return 0;
}

[[noreturn]] void platform_script_ended() {
    std::fflush(stdout);
    std::fprintf(stderr, "script ended while the program was waiting for input\n");
    if (exit_hook) exit_hook();
    if (present_log) std::fclose(present_log);
    present_log = nullptr;
    std::exit(99);
}

// ---- display memory and palette -------------------------------------------

uint8_t *vga_memory() { return display; }

void dac_set(int index, uint8_t r, uint8_t g, uint8_t b) {
    if (index < 0 || index > 255) return;
    dac[index * 3] = r & 63;
    dac[index * 3 + 1] = g & 63;
    dac[index * 3 + 2] = b & 63;
}

void dac_get(int index, uint8_t *r, uint8_t *g, uint8_t *b) {
    index &= 255;
    *r = dac[index * 3];
    *g = dac[index * 3 + 1];
    *b = dac[index * 3 + 2];
}

void dac_load(int first, int count, const uint8_t *rgb) {
    for (int i = 0; i < count && first + i < 256; i++)
        if (first + i >= 0) dac_set(first + i, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
}

const uint8_t *dac_table() { return dac; }

void screen_to_rgb(uint8_t *rgb_out) {
    uint8_t shown[768];
    for (int i = 0; i < 768; i++) shown[i] = dac_expand(dac[i]);
    for (int i = 0; i < SCREEN_BYTES; i++) std::memcpy(rgb_out + i * 3, shown + display[i] * 3, 3);
}

void platform_screen_rgb(uint8_t *rgb_out) { screen_to_rgb(rgb_out); }

void wait_retrace() {
    if (present_log) {
        std::fprintf(present_log, "%08x %08x\n", crc32_of(display, SCREEN_BYTES), crc32_of(dac, sizeof dac));
        std::fflush(present_log);
    }
    maybe_present();
}

// ---- keyboard ---------------------------------------------------------------

void platform_feed_key(int code) {
    feed_count++;
    if (keys.size() < KEY_BUFFER_SIZE) keys.push_back(code);
}

bool platform_keyboard_empty() { return keys.empty(); }

bool kb_hit() {
    poll_input();
    return !keys.empty();
}

int kb_read() {
    while (keys.empty()) {
        poll_input();
        if (!backend) return KEY_ESC;
        if (keys.empty() && backend->script_done()) platform_script_ended();
    }
    int code = keys.front();
    keys.pop_front();
    return code;
}

void platform_feed_close() {
    feed_count++;
    close_requested = true;
    // The player leaves on Esc wherever it waits, even while paused.
    if (platform_host_is_player()) {
        keys.clear();
        keys.push_back(KEY_ESC);
    }
}

bool platform_close_requested() { return close_requested; }
void platform_clear_close_request() { close_requested = false; }

// ---- mouse driver -----------------------------------------------------------

int mouse_reset() {
    // CELO_MOUSE=none: a machine without a mouse driver.
    if (const char *m = std::getenv("CELO_MOUSE"); m && std::strcmp(m, "none") == 0) {
        mouse_present = false;
        return 0;
    }
    mouse_present = true;
    limit_x0 = 0, limit_x1 = 639, limit_y0 = 0, limit_y1 = 199;
    mouse_x = 320, mouse_y = 100;
    hide_level = 1;
    cursor_hot_x = cursor_hot_y = 0;
    std::memcpy(cursor_masks, default_arrow, sizeof cursor_masks);
    if (backend) backend->warp_mouse(mouse_x / 2, mouse_y);
    return 2;
}

void mouse_show() {
    if (hide_level > 0) hide_level--;
}

void mouse_hide() { hide_level++; }

bool mouse_cursor_visible() { return mouse_present && hide_level == 0; }

int mouse_status(int *x, int *y) {
    poll_input();
    *x = mouse_x;
    *y = mouse_y;
    buttons_seen = true;
    return mouse_buttons;
}

void mouse_set_pos(int x, int y) {
    mouse_x = x;
    mouse_y = y;
    clamp_mouse();
    if (backend) backend->warp_mouse(mouse_x / 2, mouse_y);
}

void mouse_set_hlimits(int x0, int x1) {
    if (x0 > x1) std::swap(x0, x1);
    limit_x0 = std::clamp(x0, 0, 639);
    limit_x1 = std::clamp(x1, 0, 639);
    clamp_mouse();
}

void mouse_set_vlimits(int y0, int y1) {
    if (y0 > y1) std::swap(y0, y1);
    limit_y0 = std::clamp(y0, 0, 199);
    limit_y1 = std::clamp(y1, 0, 199);
    clamp_mouse();
}

void mouse_set_cursor(int hot_x, int hot_y, const uint16_t masks[32]) {
    cursor_hot_x = hot_x;
    cursor_hot_y = hot_y;
    std::memcpy(cursor_masks, masks, sizeof cursor_masks);
}

void platform_feed_mouse_pixel(int px, int py) {
    feed_count++;
    mouse_x = px * 2;
    mouse_y = py;
    clamp_mouse();
}

void platform_feed_buttons(int bits) {
    feed_count++;
    if ((bits & 3) != mouse_buttons) buttons_seen = false;
    mouse_buttons = bits & 3;
}

bool platform_buttons_seen() { return buttons_seen; }

void composite_cursor(uint8_t *indices) {
    if (!mouse_cursor_visible()) return;
    // The shape is 16 screen pixels wide; the hot spot is in driver units.
    int left = mouse_x / 2 - cursor_hot_x / 2;
    int top = mouse_y - cursor_hot_y;
    for (int row = 0; row < 16; row++) {
        int y = top + row;
        if (y < 0 || y >= SCREEN_H) continue;
        for (int col = 0; col < 16; col++) {
            int x = left + col;
            if (x < 0 || x >= SCREEN_W) continue;
            uint16_t bit = uint16_t(0x8000 >> col);
            uint8_t &p = indices[y * SCREEN_W + x];
            uint8_t and_mask = (cursor_masks[row] & bit) ? 0xFF : 0x00;
            uint8_t xor_mask = (cursor_masks[16 + row] & bit) ? 0xFF : 0x00;
            p = uint8_t((p & and_mask) ^ xor_mask);
        }
    }
}

// ---- time -------------------------------------------------------------------

uint32_t bios_ticks() {
    read_clock();
    return uint32_t(double(now() - start_us) * BIOS_TICKS_PER_SECOND / 1e6);
}

uint32_t fli_clock() {
    read_clock();
    return uint32_t(double(now() - clock_base_us) * BIOS_TICKS_PER_SECOND * 256.0 / 1e6);
}

void clock_restart() { clock_base_us = now(); }

uint32_t rand_seed_from_time() {
    // Headless runs must repeat exactly, so their seed is fixed.
    if (platform_headless()) return 1;
    return uint32_t(std::time(nullptr));
}
