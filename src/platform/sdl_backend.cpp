// The real window: the 320 x 200 picture scaled up in an SDL2 window, and the
// keyboard and mouse of the desktop turned into what the layer expects (PC
// key codes, pointer positions in screen pixels, button bits).
//
// Settings, read when the window opens:
//   CELO_SCALE=N       whole-number scale factor instead of the largest that fits
//   CELO_ASPECT=0|1    1 (the default): show the picture 4:3, as a VGA monitor
//                      showed 320 x 200; 0: square pixels
//   CELO_FULLSCREEN=1  start full screen (Alt+Enter toggles it)
//
// The picture is scaled here, in one pass on one thread, straight into the
// window's own surface, which the window system shows as it is (shared
// memory on X). No graphics library is loaded for it: a 320 x 200 picture
// needs no graphics card, and starting one (or, on a virtual X server, a
// 3-D pipeline emulated on every core) costs the start most of its time.
// Only where the window system gives no such surface does the picture go up
// through an SDL renderer instead.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

// Room the window manager's frame and title bar take around the window.
constexpr int DECORATION_W = 16;
constexpr int DECORATION_H = 48;
constexpr int MAX_SCALE = 16;

// Shortest time a button state is kept before the next change is delivered.
constexpr uint64_t BUTTON_HOLD_US = 25000;

// The PC's codes for the grey keys: plain, with Ctrl, with Alt (256 + these).
struct NavKey {
    SDL_Scancode key, keypad;  // the grey key and its keypad twin (num lock off)
    int plain, ctrl, alt;
};
constexpr NavKey NAV_KEYS[] = {
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, 71, 119, 151},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, 72, 141, 152},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, 73, 132, 153},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, 75, 115, 155},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, 77, 116, 157},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, 79, 117, 159},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, 80, 145, 160},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, 81, 118, 161},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, 82, 146, 162},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, 83, 147, 163},
};

// The PC's scan codes of the letters a..z, for Alt+letter.
constexpr int LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The PC code of function key n (1..12) with the modifiers held.
int function_key_code(int n, bool shift, bool ctrl, bool alt) {
    if (n <= 10) {
        int base = alt ? 104 : ctrl ? 94 : shift ? 84 : 59;
        return 256 + base + n - 1;
    }
    int base = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;
    return 256 + base + n - 11;
}

// What a key press means to the program.
struct KeyMeaning {
    int code = 0;             // the key code to deliver, 0 for none
    bool block_text = false;  // the text the press also produces is not typing
};

KeyMeaning key_meaning(const SDL_Keysym &ks) {
    const SDL_Keymod mod = SDL_Keymod(ks.mod);
    const bool shift = mod & KMOD_SHIFT;
    // AltGr types characters on many layouts; only the left Alt is Alt.
    const bool altgr = mod & (KMOD_RALT | KMOD_MODE);
    const bool alt = (mod & KMOD_LALT) && !altgr;
    const bool ctrl = (mod & KMOD_CTRL) && !altgr;
    const bool numlock = mod & KMOD_NUM;
    const SDL_Scancode sc = ks.scancode;
    KeyMeaning m;
    // With Ctrl or Alt held a key is a command, never a typed character.
    m.block_text = ctrl || alt;

    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
        m.code = function_key_code(sc - SDL_SCANCODE_F1 + 1, shift, ctrl, alt);
        return m;
    }
    for (const NavKey &k : NAV_KEYS) {
        if (sc == k.key || (sc == k.keypad && !numlock)) {
            m.code = 256 + (alt ? k.alt : ctrl ? k.ctrl : k.plain);
            m.block_text = true;
            return m;
        }
    }
    switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: m.code = KEY_ENTER; m.block_text = true; return m;
    case SDL_SCANCODE_ESCAPE: m.code = KEY_ESC; m.block_text = true; return m;
    case SDL_SCANCODE_BACKSPACE: m.code = KEY_BACKSPACE; m.block_text = true; return m;
    case SDL_SCANCODE_TAB: m.code = KEY_TAB; m.block_text = true; return m;
    // Space comes from here only, so it is delivered exactly once.
    case SDL_SCANCODE_SPACE: m.code = KEY_SPACE; m.block_text = true; return m;
    default: break;
    }
    const SDL_Keycode sym = ks.sym;
    if (sym >= SDLK_a && sym <= SDLK_z) {
        if (alt) m.code = 256 + LETTER_SCAN[sym - SDLK_a];
        else if (ctrl && shift && sym == SDLK_z) m.code = 25;   // redo's second key, as Ctrl+Y
        else if (ctrl) m.code = int(sym - SDLK_a) + 1;
        return m;
    }
    // The view's zoom: Ctrl with = (or +), - and 0, on the keypad too.
    if (ctrl && !alt) {
        if (sym == SDLK_EQUALS || sym == SDLK_PLUS || sym == SDLK_KP_PLUS) m.code = KEY_CTRL_EQUALS;
        else if (sym == SDLK_MINUS || sym == SDLK_KP_MINUS) m.code = KEY_CTRL_MINUS;
        else if (sym == SDLK_0 || (sym == SDLK_KP_0 && numlock)) m.code = KEY_CTRL_ZERO;
        if (m.code) return m;
    }
    if (alt && sym >= SDLK_0 && sym <= SDLK_9) {
        // Alt+1 .. Alt+9, Alt+0 follow the digit row.
        m.code = 256 + (sym == SDLK_0 ? 129 : 120 + int(sym - SDLK_1));
        return m;
    }
    return m;  // an ordinary key: its character comes as text
}

// Counts the backend's calls into SDL that are under way. The X library
// ends the process with exit() from inside such a call when the display
// server goes away; the count then stays up, and the clean-up at exit knows
// not to talk to a server that is gone (it would wait for it for ever).
struct InSdl {
    explicit InSdl(int &depth) : depth_(depth) { ++depth_; }
    ~InSdl() { --depth_; }
    int &depth_;
};

class SdlBackend final : public Backend {
public:
    SdlBackend() : start_(std::chrono::steady_clock::now()) {}

    ~SdlBackend() override {
        if (in_sdl_ > 0) return;  // exit() came from inside SDL: the display is lost
        close_display();
        // Nothing else in the program uses SDL; SDL_Quit also lets go of
        // what SDL opened on its own (the session bus connection).
        if (video_up_) SDL_Quit();
    }

    bool display_available() override {
        InSdl guard(in_sdl_);
        if (!checked_) {
            checked_ = true;
            available_ = start_video();
        }
        return available_;
    }

    int open_display(const std::string &title) override {
        InSdl guard(in_sdl_);
        if (window_) return 0;
        if (!display_available()) return 1;
        read_settings();

        const int shape_h = aspect_ ? 240 : 200;
        int scale = scale_setting_;
        if (scale == 0) {
            SDL_Rect usable{0, 0, 640, 480};
            if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
            scale = std::min((usable.w - DECORATION_W) / SCREEN_W, (usable.h - DECORATION_H) / shape_h);
            scale = std::clamp(scale, 1, MAX_SCALE);
        }

        // Hidden until its first picture is in it.
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        auto make_window = [&] {
            window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       SCREEN_W * scale, shape_h * scale, flags);
            if (window_) SDL_SetWindowMinimumSize(window_, SCREEN_W, shape_h);
            return window_ != nullptr;
        };
        if (!make_window()) return 1;
        windowed_w_ = SCREEN_W * scale;
        windowed_h_ = shape_h * scale;

        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        // A window surface is drawn straight into the window, never through
        // a renderer of SDL's own (SDL decides that once, at the first one).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface *surface = SDL_GetWindowSurface(window_);
        use_surface_ = surface && surface->format->BytesPerPixel == 4;
        if (!use_surface_) {
            // A fresh window, which no surface has set up for itself.
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            if (!make_window()) return 1;
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
            if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!use_surface_ && (!renderer_ || !make_texture())) {
            close_display();
            return 1;
        }
        picture_.assign(SCREEN_BYTES, 0xFF000000u);
        upload();
        SDL_ShowWindow(window_);
        redraw();

        // The program draws its own cursor into the picture.
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        SDL_RaiseWindow(window_);
        buttons_ = 0;
        block_text_ = false;
#if defined(SDL_VIDEO_DRIVER_X11)
        x11_ = x11_display(window_);
#endif
        return 0;
    }

    void close_display() override {
        InSdl guard(in_sdl_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) {
            SDL_StopTextInput();
            SDL_ShowCursor(SDL_ENABLE);
            SDL_DestroyWindow(window_);
        }
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        use_surface_ = false;
#if defined(SDL_VIDEO_DRIVER_X11)
        x11_ = nullptr;
#endif
    }

    void present(const uint8_t *indices, const uint8_t *dac) override {
        InSdl guard(in_sdl_);
        if (!window_) return;
        view_compose_argb(indices, dac, picture_.data());
        upload();
        redraw();
    }

    void poll_events(PollKind) override {
        InSdl guard(in_sdl_);
        SDL_PumpEvents();
        SDL_Event ev;
        held_ = false;
        while (SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            // The program samples the buttons when it reads the mouse, as a
            // driver's status call does. A press and its release that arrive
            // close together (a quick tap) would fall between two readings,
            // so each button state lasts at least BUTTON_HOLD_US; what comes
            // after waits in the queue, in order.
            const bool is_button = ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP;
            if (is_button && changes_buttons(ev.button) && now_us() - button_change_us_ < BUTTON_HOLD_US) {
                held_ = true;
                break;
            }
            SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (is_button) handle_button(ev.button);
            else handle(ev);
        }
    }

    bool wait_events(uint64_t timeout_us) override {
        // A button change held back in the queue is due when its hold ends.
        if (held_) {
            const uint64_t left = button_change_us_ + BUTTON_HOLD_US - std::min(now_us(), button_change_us_ + BUTTON_HOLD_US);
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(timeout_us, left)));
            return left <= timeout_us;
        }
        timeout_us = std::min<uint64_t>(timeout_us, 1000000);
#if defined(SDL_VIDEO_DRIVER_X11)
        if (x11_) return wait_x11(timeout_us);
#endif
        // SDL waits in whole milliseconds; what is left below one is slept
        // (never busy), so a wait ends when it is due, not up to 1 ms late.
        if (timeout_us < 1000) {
            std::this_thread::sleep_for(std::chrono::microseconds(timeout_us));
            return false;
        }
        InSdl guard(in_sdl_);
        return SDL_WaitEventTimeout(nullptr, int(timeout_us / 1000)) == 1;
    }

    void set_title(const std::string &title) override {
        InSdl guard(in_sdl_);
        if (window_) SDL_SetWindowTitle(window_, title.c_str());
    }

    uint64_t now_us() override {
        return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start_)
                            .count());
    }

    void warp_mouse(int px, int py) override {
        px = std::clamp(px, 0, SCREEN_W - 1);
        py = std::clamp(py, 0, SCREEN_H - 1);
        // The layer holds this position now; the motion the warp causes comes
        // back to the same pixel and is not passed on, so the program reads
        // what it set (odd driver x included) until the pointer really moves.
        last_px_ = px;
        last_py_ = py;
        // Only a pointer that is over our window belongs to the program; one
        // that is busy elsewhere on the desktop is left alone.
        InSdl guard(in_sdl_);
        if (!window_ || SDL_GetMouseFocus() != window_) return;
        const SDL_Rect dst = picture_rect();
        const double ox = dst.x + (px + 0.5) * dst.w / SCREEN_W;
        const double oy = dst.y + (py + 0.5) * dst.h / SCREEN_H;
        SDL_WarpMouseInWindow(window_, int(ox * points_per_pixel_x()), int(oy * points_per_pixel_y()));
    }

private:
    bool start_video() {
        auto set = [](const char *name) {
            const char *v = std::getenv(name);
            return v && *v;
        };
        // Ctrl+C in the terminal keeps its usual meaning.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The first click into the window counts as a click.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // An explicit SDL_VIDEODRIVER is tried as given.
        if (set("SDL_VIDEODRIVER")) {
            video_up_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            return video_up_;
        }
        // Only the desktop drivers, and only for a server that is named: left
        // to itself SDL falls back to an invisible off-screen display, and the
        // player would play to nobody.
        const char *drivers[2];
        int count = 0;
        if (set("DISPLAY")) drivers[count++] = "x11";
        if (set("WAYLAND_DISPLAY")) drivers[count++] = "wayland";
        for (int i = 0; i < count && !video_up_; i++) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers[i]);
            video_up_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        return video_up_;
    }

#if defined(SDL_VIDEO_DRIVER_X11)
    // The X server's connection of an X window, where its input arrives;
    // null for other window systems.
    static Display *x11_display(SDL_Window *window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
        return info.info.x11.display;
    }

    // Waits on the X connection itself, as SDL_WaitEventTimeout does, but
    // without its wakeup: when an event arrives during SDL's wait, SDL also
    // sends the window a message to wake the wait, through a second
    // connection of its own. That message can still be on its way when the
    // program, reading the event (Esc), destroys the window through the
    // first one; the server then answers the second connection with a bad
    // window error, which the X library reads when SDL_Quit closes it, and
    // it ends the process with status 1. Nothing in the program pushes
    // events from another thread, so nothing needs waking: all that can end
    // the wait comes in on this connection.
    bool wait_x11(uint64_t timeout_us) {
        InSdl guard(in_sdl_);
        const uint64_t until = now_us() + timeout_us;
        for (;;) {
            // What the X library holds becomes SDL events.
            SDL_PumpEvents();
            if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
            const uint64_t t = now_us();
            if (t >= until) return false;
            // Requests still in the buffer go out (an answer they ask for
            // would never come otherwise), and what the library has read
            // meanwhile is taken first.
            XFlush(x11_);
            if (XEventsQueued(x11_, QueuedAlready) > 0) continue;
            const uint64_t left = until - t;
            pollfd fd{ConnectionNumber(x11_), POLLIN, 0};
            const timespec wait{time_t(left / 1000000), long(left % 1000000 * 1000)};
            const int ready = ppoll(&fd, 1, &wait, nullptr);
            // A broken connection: the program's next poll meets it (the X
            // library ends the process there).
            if ((ready < 0 && errno != EINTR) || (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL))))
                return true;
        }
    }
#endif

    void read_settings() {
        scale_setting_ = 0;
        if (const char *s = std::getenv("CELO_SCALE"); s && *s) {
            char *end = nullptr;
            long v = std::strtol(s, &end, 10);
            if (*end == '\0' && v >= 1 && v <= MAX_SCALE) scale_setting_ = int(v);
        }
        const char *a = std::getenv("CELO_ASPECT");
        aspect_ = !(a && std::strcmp(a, "0") == 0);
        const char *f = std::getenv("CELO_FULLSCREEN");
        fullscreen_ = f && std::strcmp(f, "1") == 0;
    }

    bool make_texture() {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     SCREEN_W, SCREEN_H);
        return texture_ != nullptr;
    }

    void upload() {
        if (texture_) SDL_UpdateTexture(texture_, nullptr, picture_.data(), SCREEN_W * 4);
    }

    // The size of what the picture is drawn into, in pixels.
    void output_size(int &w, int &h) const {
        w = SCREEN_W, h = SCREEN_H;
        if (renderer_) {
            SDL_GetRendererOutputSize(renderer_, &w, &h);
        } else if (window_) {
#if SDL_VERSION_ATLEAST(2, 26, 0)
            SDL_GetWindowSizeInPixels(window_, &w, &h);
#else
            SDL_GetWindowSize(window_, &w, &h);
#endif
        }
    }

    // The picture scaled into the window's surface (nearest pixel, as the
    // renderer scales it), black around it.
    void draw_surface() {
        SDL_Surface *surface = SDL_GetWindowSurface(window_);
        if (!surface || surface->format->BytesPerPixel != 4) return;
        const uint32_t *source = picture_.data();
        const SDL_PixelFormatEnum format = SDL_PixelFormatEnum(surface->format->format);
        if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) {
            converted_.resize(SCREEN_BYTES);
            SDL_ConvertPixels(SCREEN_W, SCREEN_H, SDL_PIXELFORMAT_ARGB8888, picture_.data(), SCREEN_W * 4, format,
                              converted_.data(), SCREEN_W * 4);
            source = converted_.data();
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const SDL_Rect dst = picture_rect();
        const int w = std::min(dst.w, surface->w - dst.x), h = std::min(dst.h, surface->h - dst.y);
        uint8_t *pixels = static_cast<uint8_t *>(surface->pixels);
        const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
        auto fill = [&](uint32_t *p, int n) { std::fill(p, p + std::max(n, 0), black); };
        columns_.resize(size_t(std::max(w, 0)));
        for (int x = 0; x < w; x++) columns_[size_t(x)] = int(int64_t(2 * x + 1) * SCREEN_W / (2 * int64_t(dst.w)));
        int last_source_row = -1;
        const uint32_t *last_row = nullptr;
        for (int y = 0; y < surface->h; y++) {
            uint32_t *row = reinterpret_cast<uint32_t *>(pixels + size_t(y) * size_t(surface->pitch));
            const int dy = y - dst.y;
            if (dy < 0 || dy >= h || w <= 0) {
                fill(row, surface->w);
                continue;
            }
            fill(row, dst.x);
            fill(row + dst.x + w, surface->w - dst.x - w);
            const int sy = int(int64_t(2 * dy + 1) * SCREEN_H / (2 * int64_t(dst.h)));
            if (sy == last_source_row) {
                std::memcpy(row + dst.x, last_row, size_t(w) * 4);
            } else {
                const uint32_t *from = source + sy * SCREEN_W;
                for (int x = 0; x < w; x++) row[dst.x + x] = from[columns_[size_t(x)]];
                last_source_row = sy;
                last_row = row + dst.x;
            }
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window_);
    }

    // Where the picture goes in the renderer's output: as large as fits,
    // keeping its shape, centred, the rest black.
    SDL_Rect picture_rect() const {
        int ow, oh;
        output_size(ow, oh);
        const double shape_w = SCREEN_W, shape_h = aspect_ ? 240 : 200;
        const double s = std::min(ow / shape_w, oh / shape_h);
        SDL_Rect r;
        r.w = std::max(1, int(std::lround(shape_w * s)));
        r.h = std::max(1, int(std::lround(shape_h * s)));
        r.x = (ow - r.w) / 2;
        r.y = (oh - r.h) / 2;
        return r;
    }

    // Window coordinates (points) to renderer output pixels; they differ on
    // high-density screens.
    double points_per_pixel_x() const {
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        output_size(ow, oh);
        return ow > 0 ? double(ww) / ow : 1.0;
    }
    double points_per_pixel_y() const {
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        output_size(ow, oh);
        return oh > 0 ? double(wh) / oh : 1.0;
    }

    void redraw() {
        if (use_surface_ && window_) {
            draw_surface();
            return;
        }
        if (!renderer_) return;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect dst = picture_rect();
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    void toggle_fullscreen() {
        fullscreen_ = !fullscreen_;
        if (fullscreen_) {
            SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(window_, 0);
            // Back to the size it had, also where no window manager did it.
            SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
        }
        redraw();
    }

    static int button_bit(Uint8 button) {
        if (button == SDL_BUTTON_LEFT) return 1;
        if (button == SDL_BUTTON_RIGHT) return 2;
        if (button == SDL_BUTTON_MIDDLE) return 4;   // the view's drag, never the program's
        return 0;
    }

    int buttons_after(const SDL_MouseButtonEvent &b) const {
        const int bit = button_bit(b.button);
        return b.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
    }
    bool changes_buttons(const SDL_MouseButtonEvent &b) const { return buttons_after(b) != buttons_; }

    void handle_button(const SDL_MouseButtonEvent &b) {
        if (button_bit(b.button) == 0) return;
        feed_pointer(b.x, b.y);
        if (!changes_buttons(b)) return;
        buttons_ = buttons_after(b);
        button_change_us_ = now_us();
        platform_feed_buttons(buttons_);
    }

    void feed_pointer(int wx, int wy) {
        if (!window_) return;
        const SDL_Rect dst = picture_rect();
        const double ox = wx / points_per_pixel_x(), oy = wy / points_per_pixel_y();
        int px = int(std::floor((ox - dst.x) * SCREEN_W / dst.w));
        int py = int(std::floor((oy - dst.y) * SCREEN_H / dst.h));
        px = std::clamp(px, 0, SCREEN_W - 1);
        py = std::clamp(py, 0, SCREEN_H - 1);
        if (px == last_px_ && py == last_py_) return;
        last_px_ = px;
        last_py_ = py;
        platform_feed_mouse_pixel(px, py);
    }

    void handle(const SDL_Event &ev) {
        switch (ev.type) {
        case SDL_QUIT: platform_feed_close(); break;
        case SDL_DROPFILE:
            // A file from the desktop; the program opens it between its commands.
            if (ev.drop.file) {
                platform_feed_drop(ev.drop.file);
                SDL_free(ev.drop.file);
            }
            break;
        case SDL_DROPTEXT: SDL_free(ev.drop.file); break;   // dragged text opens nothing
        case SDL_KEYDOWN: {
            const SDL_Keysym &ks = ev.key.keysym;
            if ((ks.scancode == SDL_SCANCODE_RETURN || ks.scancode == SDL_SCANCODE_KP_ENTER) &&
                (ks.mod & KMOD_ALT)) {
                // Alt+Enter belongs to the window.
                if (!ev.key.repeat) toggle_fullscreen();
                block_text_ = true;
                break;
            }
            const KeyMeaning m = key_meaning(ks);
            block_text_ = m.block_text;
            if (m.code) platform_feed_key(m.code);
            break;
        }
        case SDL_TEXTINPUT:
            if (block_text_) break;
            for (const char *p = ev.text.text; *p; p++) {
                const unsigned char c = static_cast<unsigned char>(*p);
                // Plain ASCII only; Space has come as its key already.
                if (c > 32 && c < 127) platform_feed_key(c);
            }
            break;
        case SDL_MOUSEMOTION:
            if (ev.motion.windowID == window_id()) feed_pointer(ev.motion.x, ev.motion.y);
            break;
        case SDL_MOUSEWHEEL:
            if (ev.wheel.windowID == window_id() && ev.wheel.y != 0)
                platform_feed_wheel(ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y);
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_LEAVE: platform_feed_pointer_left(); break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: redraw(); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // A button released while another window had the pointer
                // must not stay down for the program.
                if (buttons_) {
                    buttons_ = 0;
                    platform_feed_buttons(0);
                }
                break;
            default: break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The texture's contents may be gone; the picture is kept here.
            if (renderer_ && make_texture()) {
                upload();
                redraw();
            }
            break;
        default: break;
        }
    }

    Uint32 window_id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

    const std::chrono::steady_clock::time_point start_;  // zero of now_us
    int in_sdl_ = 0;                       // backend calls into SDL under way
#if defined(SDL_VIDEO_DRIVER_X11)
    Display *x11_ = nullptr;               // the X server's connection of an open X window
#endif
    bool checked_ = false;                 // display_available has asked SDL
    bool available_ = false;               // SDL video came up
    bool video_up_ = false;                // the video subsystem is ours to shut down
    SDL_Window *window_ = nullptr;         // the graphics-mode window
    SDL_Renderer *renderer_ = nullptr;     // draws into it
    SDL_Texture *texture_ = nullptr;       // the 320 x 200 picture
    std::vector<uint32_t> picture_;        // last picture shown, ARGB, for redraws
    bool use_surface_ = false;             // drawn here into the window's surface, no renderer
    std::vector<uint32_t> converted_;      // picture_ in the surface's format, when that differs
    std::vector<int> columns_;             // source column of each drawn column
    int scale_setting_ = 0;                // CELO_SCALE, 0 for automatic
    bool aspect_ = true;                   // 4:3 shape instead of square pixels
    bool fullscreen_ = false;              // desktop full screen now
    int windowed_w_ = 0, windowed_h_ = 0;  // window size before going full screen
    int buttons_ = 0;                      // button bits as the program last got them
    uint64_t button_change_us_ = 0;        // when they last changed
    bool held_ = false;                    // a button change waits in the queue for its turn
    int last_px_ = -1, last_py_ = -1;      // pointer pixel the program last got
    bool block_text_ = false;              // the text of the last key press is not typing
};

}  // namespace

static std::unique_ptr<Backend> make_sdl_backend() { return std::make_unique<SdlBackend>(); }

// Named by the link of every program with a window (CMakeLists.txt), so that
// this file is linked and registers itself.
extern "C" const int celo_sdl_window = [] {
    register_window_backend(make_sdl_backend);
    return 1;
}();
