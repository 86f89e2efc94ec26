// What the display and input layer needs from what lies below it: a window
// (SDL2) or the headless script runner. Private to src/platform and to the
// web page's canvas backend (src/web), which implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What an input poll reads: the mouse driver's status or the keyboard.
enum class PollKind { Mouse, Keyboard };

struct Backend {
    virtual ~Backend() = default;
    // A picture can be shown at all (a display server answers).
    virtual bool display_available() = 0;
    // Graphics mode on and off; 0 on success.
    virtual int open_display(const std::string &title) = 0;
    virtual void close_display() = 0;
    // Shows SCREEN_BYTES palette indices (cursor already composited) through
    // the 768-byte DAC table of 6-bit levels.
    virtual void present(const uint8_t *indices, const uint8_t *dac) = 0;
    // Called at every input poll, with what the program reads: delivers what
    // happened through the platform_feed_* functions below.
    virtual void poll_events(PollKind kind) = 0;
    // The program waits with nothing to do: block until input is waiting or
    // timeout_us have passed (the window; headless never waits). True when
    // it ended because input may be waiting, false when the time ran out.
    virtual bool wait_events(uint64_t timeout_us) { return false; }
    // Sleeps us microseconds (the retrace's wait for the display's beat).
    virtual void sleep(uint64_t us);
    // Monotonic time in microseconds (virtual time for headless).
    virtual uint64_t now_us() = 0;
    // Called at every clock read (headless: virtual time moves on).
    virtual void on_clock_read() {}
    // The program moved the pointer (screen pixels).
    virtual void warp_mouse(int px, int py) {}
    // No further input will ever come (a used-up script).
    virtual bool script_done() { return false; }
    // The open window's title becomes this (UTF-8).
    virtual void set_title(const std::string &title) {}
    // The program waited for a retrace: one picture of its animation is
    // done (counted by a player that shows where it is).
    virtual void on_retrace() {}
};

// The window backend, when the program links it: sdl_backend.cpp registers
// its maker at start-up, so that a program without a window (flitool)
// links the rest of the layer without the window system.
void register_window_backend(std::unique_ptr<Backend> (*make)());
// Loads and checks the script; on failure returns null with a message.
std::unique_ptr<Backend> make_headless_backend(const std::string &script_path, std::string &error);

// ---- how a backend feeds the layer -----------------------------------------
void platform_feed_key(int code);                 // into the keyboard buffer
void platform_feed_mouse_pixel(int px, int py);   // pointer at screen pixel; limits apply
void platform_feed_buttons(int bits);             // 1 left, 2 right, 4 middle (the view's)
void platform_feed_wheel(int notches);            // the wheel, positive away from the user
void platform_feed_pointer_left();                // the pointer left the window
void platform_feed_close();                       // the user closed the window
void platform_feed_drop(const std::string &path); // a file dropped onto the window
// The pointer's place for a script's `press LABEL` (platform_set_control_finder):
// true with the screen pixel at the control's middle, else false with why.
bool platform_find_control(const std::string &label, int *px, int *py, std::string *why);
// The pointer can go to screen pixel (px, py) within the driver's window.
bool platform_pointer_reaches(int px, int py);
// Host details a backend needs.
bool platform_host_is_player();
// Keyboard buffer empty (the headless backend's end-of-script rule needs it).
bool platform_keyboard_empty();
// Ends the run with status 99 because the script cannot go on: by default
// a used-up script left the program waiting for input.
[[noreturn]] void platform_script_ended(const char *why = "script ended while the program was waiting for input");
