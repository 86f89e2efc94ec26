// The display and input layer: what the programs see of the machine.
//
// Display memory is a 320 x 200 array of palette indices; the DAC holds 256
// entries of 6-bit levels; the mouse driver speaks in driver units (x 0..639,
// y 0..199); the keyboard delivers characters, or 256 + scan code for the
// extended keys; two clocks (BIOS ticks and the animation clock, 256 counts a
// tick) run from one monotonic source. Below it sits one of two backends: an
// SDL2 window, or the headless backend driven by a script with a virtual
// clock. Nothing above this header knows which one is running.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 200;
constexpr int SCREEN_BYTES = SCREEN_W * SCREEN_H;

// Video modes as the BIOS numbers them.
constexpr int VMODE_TEXT = 0x03;
constexpr int VMODE_VGA256 = 0x13;

// Which program runs on the layer; it decides when a used-up script ends
// the run (see DESIGN: the editor after 10 virtual seconds of idle polling,
// the player at a blocking key read).
enum class HostKind { Editor, Player };

struct PlatformOptions {
    HostKind host = HostKind::Editor;
    std::string script;       // non-empty: headless backend driven by this script file
    std::string window_title = "celorama";
};

// ---- life cycle -----------------------------------------------------------

// Chooses and starts the backend. Returns 0, or a positive code with a
// message in platform_error() (script unreadable or malformed: 1).
int platform_init(const PlatformOptions &opts);
void platform_shutdown();
const std::string &platform_error();
bool platform_headless();

// Runs before the layer ends the program on its own (a used-up script):
// the program's clean-up, so no work files are left behind.
void platform_set_exit_hook(void (*hook)());

// True when a graphics display can be shown at all (always true headless).
bool platform_display_available();

// BIOS video mode: VMODE_VGA256 shows the window (or starts headless
// graphics); anything else returns to "text mode" (the window is closed).
int platform_get_vmode();
int platform_set_vmode(int mode);  // 0 on success

// ---- display memory and palette -------------------------------------------

uint8_t *vga_memory();             // SCREEN_BYTES bytes, row-major

// The DAC: 6-bit levels, values are masked to 0..63.
void dac_set(int index, uint8_t r, uint8_t g, uint8_t b);
void dac_get(int index, uint8_t *r, uint8_t *g, uint8_t *b);
void dac_load(int first, int count, const uint8_t *rgb);  // count entries, 3 bytes each
const uint8_t *dac_table();        // 768 bytes

// The shown 8-bit level of a 6-bit DAC level: (v << 2) | (v >> 4).
inline uint8_t dac_expand(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Display memory through the palette as 8-bit RGB (SCREEN_BYTES * 3 bytes);
// the mouse cursor is left out.
void screen_to_rgb(uint8_t *rgb_out);

// Vertical retrace. In the window it waits for the next showing of the
// 70 Hz display and shows the picture then, so every picture a program shows
// this way is seen once; headless it costs nothing (virtual time). With
// CELO_PRESENT_LOG=FILE set, each call appends "<crc32 of the pixels>
// <crc32 of the DAC table>" (8 hex digits each) to FILE, so tests can see
// which pictures were shown in which order.
void wait_retrace();

// ---- the view's onion skin ---------------------------------------------------

// A second picture (SCREEN_BYTES indices through its own 768-byte map of
// 6-bit levels) that the window shows faintly where display memory shows its
// ground (see view_set_onion_ground) and the onion's picture something else:
// there the shown pixel is 70 % the display's colour and 30 % the onion's,
// blended in 8-bit RGB; everywhere else the display's colour is shown
// exactly. Null indices take it away. It lives in the view alone: display
// memory, the DAC, screen_to_rgb, snap_screen and the presentation log never
// see it. Copies what it is given.
void view_set_onion(const uint8_t *indices, const uint8_t *cmap);
// A second onion, the frame after, tinted halfway to a blue (each channel
// at half, green lifted by 64 and blue by 128 of 255): where both show, the
// picture's share is 40 %, each onion's 30 %.
void view_set_onion_after(const uint8_t *indices, const uint8_t *cmap);
// The ground of the onions: SCREEN_BYTES indices, the picture a frame shows
// where nothing is drawn on it; null (the start) is colour 0 everywhere.
// Copies what it is given.
void view_set_onion_ground(const uint8_t *indices);
// The colours the window shows for SCREEN_BYTES indices through a DAC table,
// onion skin in, as 0xAARRGGBB with alpha 0xFF. While the view is zoomed
// (below) it shows display memory magnified instead, and the frame strip
// goes over the bottom rows; the cursor is drawn over those in the picture
// the layer is presenting.
void view_compose_argb(const uint8_t *indices, const uint8_t *dac, uint32_t *argb);
// Writes what the window presents (overlays in, mouse cursor left out) as a PNG.
bool view_screen_png(const std::string &path);

// ---- the view's zoom and strip -------------------------------------------------

// The window can show a part of the picture magnified, 1x, 2x, 4x or 8x.
// Like the onion skin it lives in the view alone: display memory, the DAC,
// screen_to_rgb and snap_screen never see it (view_screen_png does). While
// the view is zoomed the pointer the program reads (mouse_status) is the
// picture pixel under the pointer on the window, the cursor is drawn at the
// middle of that pixel, and mouse_set_pos moves the view when the pixel is
// out of sight. The view follows the pointer when it rests near an edge of
// the window, and the middle button (never seen by the program) drags it.
constexpr int VIEW_ZOOM_MAX = 8;
// Each step doubles (up) or halves (down) the zoom, within 1x .. 8x, keeping
// the picture pixel under the pointer where it is.
void view_zoom_step(int steps);
void view_zoom_reset();                 // back to 1x
int view_zoom();                        // the zoom set, also while the view shows plain
void view_origin(int *x, int *y);       // the picture pixel at the window's top-left corner
// Reasons for the view to show at 1x, the zoom and the strip put aside, until
// every reason set is cleared again: panels up, the animation playing.
constexpr unsigned VIEW_PLAIN_PANELS = 1, VIEW_PLAIN_PLAYBACK = 2;
void view_set_plain(unsigned reason, bool on);
bool view_plain();
// Where the pointer is on the window, in screen pixels (x 0..319, y 0..199).
void view_pointer_screen(int *sx, int *sy);
// Notches of the mouse wheel since the last call, positive away from the
// user; turned while the view shows plain they are dropped.
int view_take_wheel();
// rows x SCREEN_W pixels (0xAARRGGBB) shown over the bottom rows of the
// window, over the picture, while the view is not plain; null takes it away.
// Copies what it is given.
void view_set_strip(const uint32_t *argb, int rows);
// The pointer is over the strip (and the strip shows).
bool view_over_strip();

// ---- keyboard ---------------------------------------------------------------

// Key codes: characters as themselves, extended keys 256 + scan code.
constexpr int KEY_ENTER = 13, KEY_ESC = 27, KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_SPACE = 32;
constexpr int KEY_F1 = 256 + 59, KEY_F2 = 256 + 60, KEY_F3 = 256 + 61, KEY_F4 = 256 + 62,
              KEY_F5 = 256 + 63, KEY_F6 = 256 + 64, KEY_F7 = 256 + 65, KEY_F8 = 256 + 66,
              KEY_F9 = 256 + 67, KEY_F10 = 256 + 68;
constexpr int KEY_HOME = 256 + 71, KEY_UP = 256 + 72, KEY_PGUP = 256 + 73, KEY_LEFT = 256 + 75,
              KEY_RIGHT = 256 + 77, KEY_END = 256 + 79, KEY_DOWN = 256 + 80, KEY_PGDN = 256 + 81,
              KEY_INSERT = 256 + 82, KEY_DELETE = 256 + 83;
// Ctrl+letter: the control character, Ctrl+A 1 ... Ctrl+Z 26.
constexpr int KEY_CTRL_E = 5, KEY_CTRL_L = 12, KEY_CTRL_N = 14, KEY_CTRL_O = 15, KEY_CTRL_Q = 17, KEY_CTRL_S = 19,
              KEY_CTRL_T = 20, KEY_CTRL_Y = 25, KEY_CTRL_Z = 26;
// Ctrl with =, - and 0 (the PC gives no code of its own for them): 256 and
// the key's scan code. Ctrl with + (on the keypad too) is Ctrl+=.
constexpr int KEY_CTRL_ZERO = 256 + 11, KEY_CTRL_MINUS = 256 + 12, KEY_CTRL_EQUALS = 256 + 13;

bool kb_hit();     // a key is waiting (a poll)
int kb_read();     // waits for a key and returns its code (a poll while it waits)

// Set when the user closed the window; the program decides what that means.
bool platform_close_requested();
void platform_clear_close_request();
// A program that asks before it ends sets this: the hook then runs at the
// first input poll after a close request, wherever the program waits, and
// the request is used up. Closes that come while the hook runs are dropped.
void platform_set_close_hook(void (*hook)());

// Files dropped onto the window, oldest first, until the program takes
// them: true with the next one's path (at most 16 wait; more are dropped).
bool platform_take_drop(std::string &path);

// ---- the window's title -------------------------------------------------------

// The title of the window, shown at once when it is open and when it opens
// (the options' window_title until this is called). Headless it is only kept.
void platform_set_window_title(const std::string &title);
const std::string &platform_window_title();
// A program whose title follows its state sets this: the hook runs at every
// input poll, wherever the program waits (a panel, a message box, playback),
// before the poll's input and script steps are taken, so a title step sees
// the state as it is. It should be cheap when nothing changed.
void platform_set_title_hook(void (*hook)());

// ---- mouse driver -----------------------------------------------------------

int mouse_reset();                              // number of buttons, 0 when absent
void mouse_show();                              // the driver counts hides
void mouse_hide();
int mouse_status(int *x, int *y);               // driver x 0..639, y 0..199; button bits 1 left, 2 right
void mouse_set_pos(int x, int y);
void mouse_set_hlimits(int x0, int x1);         // driver units
void mouse_set_vlimits(int y0, int y1);
// 16 screen-mask words then 16 cursor-mask words, bit 15 leftmost; hot spot
// in driver units horizontally (half pixels), pixels vertically.
void mouse_set_cursor(int hot_x, int hot_y, const uint16_t masks[32]);
bool mouse_cursor_visible();

// The driver's state as its save and restore calls keep it: position,
// window limits, show/hide counter, cursor shape and hot spot.
struct MouseDriverState {
    int x, y;
    int x0, x1, y0, y1;
    int hide_level;
    int hot_x, hot_y;
    uint16_t masks[32];
};
void mouse_save_state(MouseDriverState *state);
void mouse_restore_state(const MouseDriverState *state);  // moves the pointer back too

// Composites the cursor (if shown) into a copy of display memory: each
// covered pixel becomes (screen AND screen mask) XOR cursor mask, per byte.
void composite_cursor(uint8_t *indices);        // SCREEN_BYTES indices, modified in place

// ---- the script's controls by label ------------------------------------------

// How the headless script's `press LABEL` finds its control, asked at the
// mouse reads while that step is next. The layer knows no panels: the panel
// toolkit registers this when it makes one. It gives the screen pixel at the
// middle of the control labelled `label` on the topmost open panel that
// shows one, or false with why not (no open panel shows it, that panel shows
// more than one, or a panel over it covers it).
using ControlFinder = bool (*)(const std::string &label, int *x, int *y, std::string *why);
void platform_set_control_finder(ControlFinder finder);

// ---- time -------------------------------------------------------------------

constexpr double BIOS_TICKS_PER_SECOND = 18.2065;
uint32_t bios_ticks();       // since the layer started
uint32_t fli_clock();        // 256 counts a BIOS tick
void clock_restart();        // the animation clock starts again from 0
// The program has nothing to do until the animation clock reads `count`:
// in the window this sleeps until then, or until input comes (a key, the
// pointer, a button, a close), whichever is first, showing a changed
// picture meanwhile at the display's pace. It reads no input and no clock
// for the program, so a loop that polls, reads the clock and calls this
// between its tests does just what it did without it, only without
// spinning. Returns at once when the count has come (counts compare across
// the clock's wrap) and, headless, always (virtual time moves with polls).
void fli_clock_wait(uint32_t count);
uint32_t rand_seed_from_time();

// ---- snapshots --------------------------------------------------------------

// Writes the screen (through the palette, cursor left out) as a PNG.
bool snap_screen(const std::string &path);
// Writes an 8-bit RGB picture as PNG; false with errno-style failure.
bool write_png_rgb(const std::string &path, int w, int h, const uint8_t *rgb);
// The same with an alpha channel: 4 bytes a pixel, not premultiplied.
bool write_png_rgba(const std::string &path, int w, int h, const uint8_t *rgba);
// w x h palette indices as an 8-bit palette PNG in memory (out replaced):
// the palette (8-bit levels, 3 bytes an entry) up to the highest index
// used, compressed for speed. False when libpng fails.
bool encode_png_indexed(int w, int h, const uint8_t *pixels, const uint8_t *palette, std::vector<uint8_t> &out);
