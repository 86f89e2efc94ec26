// The headless backend: no window, a virtual clock, input from a script.
//
// Each input poll advances the script by at most one step and the virtual
// clock by one millisecond; each clock read advances the clock by one
// millisecond too, so tick-based waits end. When the script is used up, a
// program that goes on waiting for input is ended with status 99.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/script.h"

namespace {

constexpr uint64_t STEP_US = 1000;                 // virtual time of one poll or clock read
constexpr uint64_t EDITOR_IDLE_LIMIT_US = 10000000; // the editor's idle polling after the script
constexpr int MAX_BUTTON_DEFER = 100;               // polls a button change waits for a mouse read

class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}

    bool display_available() override { return true; }
    int open_display(const std::string &) override { return 0; }
    void close_display() override {}
    void present(const uint8_t *, const uint8_t *) override {}
    uint64_t now_us() override { return now_; }
    void on_clock_read() override { now_ += STEP_US; }
    bool script_done() override { return next_ >= steps_.size(); }

    void poll_events() override {
        now_ += STEP_US;
        if (next_ < steps_.size()) {
            run_step(steps_[next_]);
            if (next_ >= steps_.size()) idle_since_ = now_;
            return;
        }
        // Used up: the editor polls in its main loop without blocking, so it
        // is taken to be waiting once it has polled idle for a while.
        if (!platform_keyboard_empty()) idle_since_ = now_;
        if (!platform_host_is_player() && now_ - idle_since_ > EDITOR_IDLE_LIMIT_US) platform_script_ended();
    }

private:
    void run_step(const ScriptStep &step) {
        // A button change waits until the program has read the state before
        // it, so a click is never lost between two mouse reads; but not for
        // ever, since a program waiting for a key may not read the mouse.
        if ((step.kind == ScriptStep::Press || step.kind == ScriptStep::Release) && !platform_buttons_seen() &&
            ++deferred_ < MAX_BUTTON_DEFER)
            return;
        deferred_ = 0;
        switch (step.kind) {
        case ScriptStep::Move:
            platform_feed_mouse_pixel(step.a, step.b);
            break;
        case ScriptStep::Press:
            platform_feed_buttons(step.a);
            break;
        case ScriptStep::Release:
            platform_feed_buttons(0);
            break;
        case ScriptStep::Key:
            platform_feed_key(step.a);
            break;
        case ScriptStep::Wait:
            if (!waiting_) {
                waiting_ = true;
                wait_until_ = now_ + uint64_t(double(step.a) * 1e6 / BIOS_TICKS_PER_SECOND);
            }
            if (now_ < wait_until_) return;
            waiting_ = false;
            break;
        case ScriptStep::Snap:
            if (!snap_screen(step.text)) std::fprintf(stderr, "snap: cannot write %s\n", step.text.c_str());
            break;
        }
        next_++;
    }

    std::vector<ScriptStep> steps_;  // the whole script, expanded into single steps
    size_t next_ = 0;                // the step the next poll runs
    uint64_t now_ = 0;               // virtual time
    bool waiting_ = false;           // a wait step has started
    uint64_t wait_until_ = 0;        // when the running wait step ends
    uint64_t idle_since_ = 0;        // last time there was something left to read
    int deferred_ = 0;               // polls a button change has waited for a mouse read
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(const std::string &script_path, std::string &error) {
    std::ifstream in(script_path);
    if (!in) {
        error = "cannot read script " + script_path;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ScriptStep> steps;
    if (!parse_script(text.str(), steps, error)) {
        error = script_path + ": " + error;
        return nullptr;
    }
    return std::make_unique<HeadlessBackend>(std::move(steps));
}
