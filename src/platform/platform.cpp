// The core of the display and input layer: display memory, the DAC, the
// keyboard buffer, the mouse driver's state, the clocks and the pacing of
// presentation. The backend below only shows pictures and reports input.
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>
#include <thread>

#include "platform/backend.h"
#include "platform/view_internal.h"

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
void (*close_hook)() = nullptr;            // what the program does about a close
void (*title_hook)() = nullptr;            // keeps the window's title up to date
ControlFinder control_finder = nullptr;    // the panels' lookup of a label, for the script
bool in_close_hook = false;                // the close hook is running
constexpr size_t DROP_QUEUE_SIZE = 16;     // dropped files beyond this are not kept
std::deque<std::string> drops;             // dropped files the program has not taken

bool mouse_present = false;                // mouse_reset has been called
int mouse_x = 0, mouse_y = 0;              // driver units: x 0..639, y 0..199
int mouse_buttons = 0;                     // 1 left, 2 right
int limit_x0 = 0, limit_x1 = 639;          // horizontal window, driver units
int limit_y0 = 0, limit_y1 = 199;          // vertical window
int hide_level = 1;                        // the cursor shows only at level 0
int cursor_hot_x = 0, cursor_hot_y = 0;    // hot spot: driver units across, pixels down
uint16_t cursor_masks[32];                 // 16 screen-mask words, 16 cursor-mask words
unsigned feed_count = 0;                   // input events delivered so far

uint64_t start_us = 0;                     // when the layer started
uint64_t clock_base_us = 0;                // zero of the animation clock
uint64_t last_present_us = 0;              // when the picture was last shown
uint64_t last_compare_us = 0;              // when it was last found unchanged
bool cursor_changed = false;               // the cursor moved, showed, hid or changed shape since
constexpr uint64_t PRESENT_INTERVAL_US = 1000000 / 70;
uint8_t shown[SCREEN_BYTES];               // the picture last shown, cursor included
const uint8_t *presented = nullptr;        // the picture going up now (its cursor is drawn over the strip too)
uint8_t shown_dac[768];                    // and its palette
bool shown_valid = false;                  // the two above hold a shown picture

// Waiting in the window. A program that polls again and again with nothing
// new coming in, doing next to nothing in between and changing nothing on
// the screen, is waiting for input: its poll then blocks on the window
// system until input comes or until the next thing that can change what it
// does is due (a clock tick it reads, the showing of a changed picture).
constexpr int IDLE_BURST = 16;                      // empty polls before a poll blocks
constexpr uint64_t IDLE_GAP_US = 100;               // most the program may do between them
constexpr uint64_t MAX_IDLE_WAIT_US = 100000;       // longest single block
constexpr uint64_t FINE_CLOCK_WAIT_US = 1000;       // block while the animation clock is watched
constexpr uint64_t CLOCK_IN_USE_US = 250000;        // a clock read this recently is still watched
int idle_polls = 0;                        // empty polls in a row that changed nothing
uint64_t edge_due_us = 0;                  // the zoomed view follows the pointer to an edge then
uint64_t last_poll_end_us = 0;             // when the previous poll returned
uint64_t ticks_read_us = 0;                // last read of the BIOS tick count
uint64_t fine_clock_read_us = 0;           // last read of the animation clock
bool ticks_read = false, fine_clock_read = false;  // those clocks were read at all
uint8_t idle_display[SCREEN_BYTES];        // display memory at the previous empty poll
uint8_t idle_dac[768];                     // and the DAC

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
    const int x = mouse_x, y = mouse_y;
    mouse_x = std::clamp(mouse_x, limit_x0, limit_x1);
    mouse_y = std::clamp(mouse_y, limit_y0, limit_y1);
    if (x != mouse_x || y != mouse_y) cursor_changed = true;
}

void composite_cursor_shown(uint8_t *indices);
void composite_cursor_argb(uint32_t *argb, int first_row);

// The picture as the window would show it now, cursor composited; true
// when it differs from the one last shown.
bool compose(uint8_t *frame) {
    view_zoomed_indices(display, frame);
    composite_cursor_shown(frame);
    return !shown_valid || std::memcmp(frame, shown, SCREEN_BYTES) != 0 ||
           std::memcmp(dac, shown_dac, sizeof dac) != 0;
}

// Shows the picture when it changed. A retrace wait (force) takes up its
// 70th of a second even when nothing changed, so the beat holds; the window
// already shows that picture then and is not drawn again.
void present_now(bool force) {
    static uint8_t frame[SCREEN_BYTES];
    cursor_changed = false;
    if (!compose(frame)) {
        last_compare_us = now();
        if (force) last_present_us = last_compare_us;
        return;
    }
    std::memcpy(shown, frame, SCREEN_BYTES);
    std::memcpy(shown_dac, dac, sizeof dac);
    shown_valid = true;
    presented = frame;
    backend->present(frame, dac);
    presented = nullptr;
    last_present_us = now();
}

bool window_shown() { return display_open && !platform_headless(); }

// When a changed picture may go up next: a 70th of a second after the last
// showing. Display memory is written directly, so only a comparison tells
// whether it changed; it is made at most once in that time, unless the
// cursor changed.
uint64_t next_showing_us() {
    const uint64_t shown_at = last_present_us + PRESENT_INTERVAL_US;
    return cursor_changed ? shown_at : std::max(shown_at, last_compare_us + PRESENT_INTERVAL_US);
}

// Shows a changed picture when it may go up; the headless backend shows
// nothing, so it is skipped there.
void maybe_present() {
    if (window_shown() && now() >= next_showing_us()) present_now(false);
}

// The first moment after t at which the BIOS tick count moves on.
uint64_t next_tick_us(uint64_t t) {
    const double ticks = std::floor(double(t - start_us) * BIOS_TICKS_PER_SECOND / 1e6) + 1;
    return start_us + uint64_t(std::ceil(ticks * 1e6 / BIOS_TICKS_PER_SECOND)) + 1;
}

// After a poll that found nothing new: blocks when the program is waiting
// (see IDLE_BURST above) until input comes or something is due.
void idle_wait(uint64_t gap_us) {
    if (gap_us > IDLE_GAP_US || std::memcmp(display, idle_display, SCREEN_BYTES) != 0 ||
        std::memcmp(dac, idle_dac, sizeof dac) != 0) {
        std::memcpy(idle_display, display, SCREEN_BYTES);
        std::memcpy(idle_dac, dac, sizeof dac);
        idle_polls = 0;
        return;
    }
    if (idle_polls < IDLE_BURST) {
        idle_polls++;
        return;
    }
    const uint64_t t = now();
    uint64_t until = t + MAX_IDLE_WAIT_US;
    if (ticks_read && t - ticks_read_us < CLOCK_IN_USE_US) until = std::min(until, next_tick_us(t));
    if (fine_clock_read && t - fine_clock_read_us < CLOCK_IN_USE_US) until = std::min(until, t + FINE_CLOCK_WAIT_US);
    if (edge_due_us) until = std::min(until, edge_due_us);
    static uint8_t frame[SCREEN_BYTES];
    if (display_open && compose(frame)) until = std::min(until, next_showing_us());
    if (until > t) backend->wait_events(until - t);
}

// Animation clock counts since its zero at time t.
uint32_t clock_counts_at(uint64_t t) {
    return uint32_t(double(t - clock_base_us) * BIOS_TICKS_PER_SECOND * 256.0 / 1e6);
}

// What the program does about a close request, run at most once at a time.
void serve_close_request() {
    if (!close_requested || !close_hook) return;
    close_requested = false;
    if (in_close_hook) return;  // asked already
    in_close_hook = true;
    close_hook();
    in_close_hook = false;
    close_requested = false;
}

// One poll of the input devices.
void poll_input(PollKind kind) {
    if (!backend) return;
    if (title_hook) title_hook();
    const uint64_t start = now();
    const unsigned before = feed_count;
    backend->poll_events(kind);
    if (view_follow_edge(now(), &edge_due_us)) feed_count++;
    const bool fed = feed_count != before;
    serve_close_request();
    maybe_present();
    if (window_shown()) {
        if (fed) idle_polls = 0;
        else idle_wait(start - last_poll_end_us);
        last_poll_end_us = now();
    }
}

void read_clock(bool fine) {
    if (!backend) return;
    backend->on_clock_read();
    if (fine) fine_clock_read = true, fine_clock_read_us = now();
    else ticks_read = true, ticks_read_us = now();
    maybe_present();
}

}  // namespace

// ---- life cycle -----------------------------------------------------------

namespace {
std::unique_ptr<Backend> (*window_backend)() = nullptr;   // set by sdl_backend.cpp when linked
}  // namespace

void register_window_backend(std::unique_ptr<Backend> (*make)()) { window_backend = make; }

void Backend::sleep(uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

int platform_init(const PlatformOptions &opts) {
    options = opts;
    error_text.clear();
    if (!opts.script.empty()) {
        backend = make_headless_backend(opts.script, error_text);
        if (!backend) return 1;
    } else {
        if (!window_backend) {
            error_text = "this program has no window system";
            return 1;
        }
        backend = window_backend();
    }
    start_us = clock_base_us = last_present_us = last_compare_us = last_poll_end_us = backend->now_us();
    cursor_changed = false;
    keys.clear();
    close_requested = false;
    close_hook = nullptr;
    title_hook = nullptr;
    in_close_hook = false;
    drops.clear();
    shown_valid = false;
    idle_polls = 0;
    ticks_read = fine_clock_read = false;
    mouse_present = false;
    mouse_buttons = 0;
    limit_x0 = 0, limit_x1 = 639, limit_y0 = 0, limit_y1 = 199;
    mouse_x = 320, mouse_y = 100;
    view_reset();
    edge_due_us = 0;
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
        present_now(true);
    } else {
        if (display_open) backend->close_display();
        display_open = false;
        shown_valid = false;
        vmode = mode;
    }
    return 0;
}

[[noreturn]] void platform_script_ended(const char *why) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", why);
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

// ---- onion skin ---------------------------------------------------------------

namespace {

constexpr uint32_t ONION_WEIGHT = 77;   // of 256: about 30 %
// Each onion: its frame's indices, and its share of a shown pixel for each
// index, per channel, packed as 0x00RRGGBB: the frame before, and the frame
// after (tinted). With the picture's share rounded down too, no channel sum
// passes 255, so the shares add as whole words.
std::vector<uint8_t> onion_indices[2];
uint32_t onion_share[2][256];
// What the picture shows where nothing is drawn, pixel by pixel (empty:
// colour 0 everywhere).
std::vector<uint8_t> onion_ground;

uint32_t weighted(uint8_t r6, uint8_t g6, uint8_t b6, uint32_t weight) {
    auto part = [&](uint8_t v) { return uint32_t(dac_expand(v & 63)) * weight >> 8; };
    return part(r6) << 16 | part(g6) << 8 | part(b6);
}

// The frame after, tinted: halfway to a blue, so that it reads as the frame
// after on black and on white alike (white shows as 128,192,255, black as
// 0,64,128).
uint32_t tinted(uint8_t r6, uint8_t g6, uint8_t b6, uint32_t weight) {
    auto part = [&](uint8_t v, uint32_t lift) { return ((uint32_t(dac_expand(v & 63)) >> 1) + lift) * weight >> 8; };
    return part(r6, 0) << 16 | part(g6, 64) << 8 | part(b6, 128);
}

void set_share(int slot, const uint8_t *indices, const uint8_t *cmap) {
    shown_valid = false;   // the window shows it at the next showing
    std::vector<uint8_t> &out = onion_indices[slot];
    if (!indices || !cmap) {
        out.clear();
        return;
    }
    for (int i = 0; i < 256; i++)
        onion_share[slot][i] = slot ? tinted(cmap[3 * i], cmap[3 * i + 1], cmap[3 * i + 2], ONION_WEIGHT)
                                    : weighted(cmap[3 * i], cmap[3 * i + 1], cmap[3 * i + 2], ONION_WEIGHT);
    out.assign(indices, indices + SCREEN_BYTES);
}

}  // namespace

void view_set_onion(const uint8_t *indices, const uint8_t *cmap) { set_share(0, indices, cmap); }
void view_set_onion_after(const uint8_t *indices, const uint8_t *cmap) { set_share(1, indices, cmap); }

void view_set_onion_ground(const uint8_t *indices) {
    if (!indices) {
        if (!onion_ground.empty()) shown_valid = false;
        onion_ground.clear();
        return;
    }
    if (!onion_ground.empty() && std::memcmp(onion_ground.data(), indices, SCREEN_BYTES) == 0) return;
    onion_ground.assign(indices, indices + SCREEN_BYTES);
    shown_valid = false;
}

namespace {

// The colours of SCREEN_BYTES picture pixels with the onion skin in.
void compose_picture(const uint8_t *indices, const uint8_t *dac_levels, uint32_t *argb) {
    const uint8_t *before = onion_indices[0].empty() ? nullptr : onion_indices[0].data();
    const uint8_t *after = onion_indices[1].empty() ? nullptr : onion_indices[1].data();
    uint32_t full[256], one[256], two[256];   // the picture's share: alone, beside one onion, beside two
    for (int i = 0; i < 256; i++) {
        const uint8_t *c = dac_levels + 3 * i;
        full[i] = 0xFF000000u | weighted(c[0], c[1], c[2], 256);
        one[i] = 0xFF000000u | weighted(c[0], c[1], c[2], 256 - ONION_WEIGHT);
        two[i] = 0xFF000000u | weighted(c[0], c[1], c[2], 256 - 2 * ONION_WEIGHT);
    }
    if (!before && !after) {
        for (int i = 0; i < SCREEN_BYTES; i++) argb[i] = full[indices[i]];
        return;
    }
    // An onion shows only where the picture shows its ground and the onion's
    // frame has something else there: what is drawn stays exact.
    const uint8_t *ground = onion_ground.empty() ? nullptr : onion_ground.data();
    for (int i = 0; i < SCREEN_BYTES; i++) {
        const uint8_t p = indices[i], g = ground ? ground[i] : 0;
        const bool b = before && p == g && before[i] != g;
        const bool a = after && p == g && after[i] != g;
        if (b && a) argb[i] = two[p] + onion_share[0][before[i]] + onion_share[1][after[i]];
        else if (b) argb[i] = one[p] + onion_share[0][before[i]];
        else if (a) argb[i] = one[p] + onion_share[1][after[i]];
        else argb[i] = full[p];
    }
}

}  // namespace

void view_compose_argb(const uint8_t *indices, const uint8_t *dac_levels, uint32_t *argb) {
    int cursor_from = SCREEN_H;   // the rows the cursor is drawn into here
    if (const int *map = view_source_map()) {
        // Zoomed: the picture composed as at 1x, then each window pixel the
        // picture pixel it shows, and the cursor over it at its own size.
        static std::vector<uint32_t> picture(SCREEN_BYTES);
        compose_picture(display, dac_levels, picture.data());
        for (int i = 0; i < SCREEN_BYTES; i++) argb[i] = picture[size_t(map[i])];
        cursor_from = 0;
    } else {
        compose_picture(indices, dac_levels, argb);
    }
    if (const int rows = view_strip_rows()) {
        const size_t first = size_t(SCREEN_H - rows) * SCREEN_W;
        std::memcpy(argb + first, view_strip_pixels(), size_t(rows) * SCREEN_W * sizeof(uint32_t));
        cursor_from = std::min(cursor_from, SCREEN_H - rows);
    }
    if (indices == presented && cursor_from < SCREEN_H) composite_cursor_argb(argb, cursor_from);
}

bool view_screen_png(const std::string &path) {
    std::vector<uint32_t> argb(SCREEN_BYTES);
    view_compose_argb(display, dac, argb.data());
    std::vector<uint8_t> rgb(size_t(SCREEN_BYTES) * 3);
    for (int i = 0; i < SCREEN_BYTES; i++) {
        rgb[size_t(i) * 3] = uint8_t(argb[size_t(i)] >> 16);
        rgb[size_t(i) * 3 + 1] = uint8_t(argb[size_t(i)] >> 8);
        rgb[size_t(i) * 3 + 2] = uint8_t(argb[size_t(i)]);
    }
    return write_png_rgb(path, SCREEN_W, SCREEN_H, rgb.data());
}

void wait_retrace() {
    if (present_log) {
        std::fprintf(present_log, "%08x %08x\n", crc32_of(display, SCREEN_BYTES), crc32_of(dac, sizeof dac));
        std::fflush(present_log);
    }
    if (!window_shown()) return;
    backend->on_retrace();
    // The next retrace comes a 70th of a second after the last showing.
    const uint64_t due = last_present_us + PRESENT_INTERVAL_US;
    if (now() < due) backend->sleep(due - now());
    present_now(true);
    // Kept on the 70 Hz beat while the program keeps up with it.
    if (last_present_us - due < PRESENT_INTERVAL_US) last_present_us = due;
}

// ---- keyboard ---------------------------------------------------------------

void platform_feed_key(int code) {
    feed_count++;
    if (keys.size() < KEY_BUFFER_SIZE) keys.push_back(code);
}

bool platform_keyboard_empty() { return keys.empty(); }

bool kb_hit() {
    poll_input(PollKind::Keyboard);
    return !keys.empty();
}

int kb_read() {
    while (keys.empty()) {
        poll_input(PollKind::Keyboard);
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
void platform_set_close_hook(void (*hook)()) { close_hook = hook; }

void platform_feed_drop(const std::string &path) {
    feed_count++;
    if (drops.size() < DROP_QUEUE_SIZE) drops.push_back(path);
}

bool platform_take_drop(std::string &path) {
    if (drops.empty()) return false;
    path = std::move(drops.front());
    drops.pop_front();
    return true;
}

void platform_set_window_title(const std::string &title) {
    options.window_title = title;
    if (backend && display_open) backend->set_title(title);
}

const std::string &platform_window_title() { return options.window_title; }

void platform_set_title_hook(void (*hook)()) { title_hook = hook; }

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
    cursor_changed = true;
    int sx = 0, sy = 0;
    view_place_pointer(mouse_x / 2, mouse_y, &sx, &sy);
    mouse_x = 320, mouse_y = 100;
    if (backend) backend->warp_mouse(sx, sy);
    return 2;
}

void mouse_show() {
    if (hide_level > 0) hide_level--;
    cursor_changed = true;
}

void mouse_hide() {
    hide_level++;
    cursor_changed = true;
}

bool mouse_cursor_visible() { return mouse_present && hide_level == 0; }

int mouse_status(int *x, int *y) {
    poll_input(PollKind::Mouse);
    *x = mouse_x;
    *y = mouse_y;
    return mouse_buttons;
}

void mouse_set_pos(int x, int y) {
    mouse_x = x;
    mouse_y = y;
    clamp_mouse();
    cursor_changed = true;
    // The view moves first when the pixel is out of its sight.
    const int set_x = mouse_x, set_y = mouse_y;
    int sx = 0, sy = 0;
    view_place_pointer(mouse_x / 2, mouse_y, &sx, &sy);
    mouse_x = set_x, mouse_y = set_y;
    if (backend) backend->warp_mouse(sx, sy);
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
    cursor_changed = true;
}

void platform_set_control_finder(ControlFinder finder) { control_finder = finder; }

bool platform_find_control(const std::string &label, int *px, int *py, std::string *why) {
    if (!control_finder) {
        *why = "this program shows no panels";
        return false;
    }
    return control_finder(label, px, py, why);
}

bool platform_pointer_reaches(int px, int py) {
    return 2 * px >= limit_x0 && 2 * px <= limit_x1 && py >= limit_y0 && py <= limit_y1;
}

namespace {

// The pointer the program reads: the picture pixel under the pointer on the
// window, within the driver's limits.
void pointer_from_view() {
    int px = 0, py = 0;
    view_picture_point(&px, &py);
    mouse_x = px * 2;
    mouse_y = py;
    clamp_mouse();
    cursor_changed = true;
}

}  // namespace

void platform_feed_mouse_pixel(int px, int py) {
    feed_count++;
    view_pointer_at(px, py);
    pointer_from_view();
}

void platform_feed_buttons(int bits) {
    feed_count++;
    // The middle button belongs to the view; the program knows two buttons.
    view_middle((bits & 4) != 0);
    mouse_buttons = bits & 3;
}

void platform_feed_wheel(int notches) {
    feed_count++;
    view_wheel_add(notches);
}

void platform_feed_pointer_left() { view_pointer_left(); }

void platform_view_changed(bool mapping) {
    shown_valid = false;
    cursor_changed = true;
    if (mapping) pointer_from_view();
}

void mouse_save_state(MouseDriverState *state) {
    *state = {mouse_x, mouse_y, limit_x0, limit_x1, limit_y0, limit_y1, hide_level, cursor_hot_x, cursor_hot_y, {}};
    std::memcpy(state->masks, cursor_masks, sizeof cursor_masks);
}

void mouse_restore_state(const MouseDriverState *state) {
    limit_x0 = state->x0, limit_x1 = state->x1, limit_y0 = state->y0, limit_y1 = state->y1;
    hide_level = state->hide_level;
    cursor_hot_x = state->hot_x, cursor_hot_y = state->hot_y;
    std::memcpy(cursor_masks, state->masks, sizeof cursor_masks);
    mouse_set_pos(state->x, state->y);
}

namespace {

// The cursor's hot spot on the window: at the pointer's picture pixel, in
// the middle of it while the view is zoomed.
void cursor_spot(int *x, int *y) {
    const int z = view_effective_zoom();
    int ox = 0, oy = 0;
    view_effective_origin(&ox, &oy);
    *x = (mouse_x / 2 - ox) * z + (z > 1 ? z / 2 : 0);
    *y = (mouse_y - oy) * z + (z > 1 ? z / 2 : 0);
}

void composite_cursor_at(uint8_t *indices, int spot_x, int spot_y) {
    if (!mouse_cursor_visible()) return;
    // The shape is 16 screen pixels wide; the hot spot is in driver units.
    int left = spot_x - cursor_hot_x / 2;
    int top = spot_y - cursor_hot_y;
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

// The cursor over the strip, which has colours rather than indices: the
// screen mask keeps or clears each colour, the cursor mask inverts it.
void composite_cursor_argb(uint32_t *argb, int first_row) {
    if (!mouse_cursor_visible()) return;
    int spot_x = 0, spot_y = 0;
    cursor_spot(&spot_x, &spot_y);
    const int left = spot_x - cursor_hot_x / 2, top = spot_y - cursor_hot_y;
    for (int row = 0; row < 16; row++) {
        const int y = top + row;
        if (y < first_row || y >= SCREEN_H) continue;
        for (int col = 0; col < 16; col++) {
            const int x = left + col;
            if (x < 0 || x >= SCREEN_W) continue;
            const uint16_t bit = uint16_t(0x8000 >> col);
            uint32_t &p = argb[y * SCREEN_W + x];
            if (!(cursor_masks[row] & bit)) p = 0xFF000000u;
            if (cursor_masks[16 + row] & bit) p ^= 0x00FFFFFFu;
        }
    }
}

}  // namespace

void composite_cursor(uint8_t *indices) { composite_cursor_at(indices, mouse_x / 2, mouse_y); }

namespace {
void composite_cursor_shown(uint8_t *indices) {
    int x = 0, y = 0;
    cursor_spot(&x, &y);
    composite_cursor_at(indices, x, y);
}
}  // namespace

// ---- time -------------------------------------------------------------------

uint32_t bios_ticks() {
    read_clock(false);
    return uint32_t(double(now() - start_us) * BIOS_TICKS_PER_SECOND / 1e6);
}

uint32_t fli_clock() {
    read_clock(true);
    return clock_counts_at(now());
}

void fli_clock_wait(uint32_t count) {
    if (!backend || !window_shown()) return;
    for (;;) {
        const uint64_t t = now();
        const int32_t left = int32_t(count - clock_counts_at(t));
        if (left <= 0 || !keys.empty() || close_requested) return;
        // The moment the count is reached, a microsecond late rather than early.
        uint64_t until = t + uint64_t(std::ceil(double(left) * 1e6 / (BIOS_TICKS_PER_SECOND * 256.0))) + 1;
        static uint8_t frame[SCREEN_BYTES];
        if (compose(frame)) {
            // A changed picture goes up on time meanwhile.
            if (t >= next_showing_us()) {
                present_now(false);
                continue;
            }
            until = std::min(until, next_showing_us());
        }
        // Input came (or may have): the program's poll reads it.
        if (backend->wait_events(until - t)) return;
    }
}

void clock_restart() { clock_base_us = now(); }

uint32_t rand_seed_from_time() {
    // Headless runs must repeat exactly, so their seed is fixed.
    if (platform_headless()) return 1;
    return uint32_t(std::time(nullptr));
}
