// The headless backend: no window, a virtual clock, input from a script.
//
// The script is a queue taken in order, at most one step a poll: a mouse
// step (move, press, release, wheel; the move of a control's label only once the
// panels show that control) only by a mouse read, a key step only by a
// keyboard test or read, the others (wait, snap, close, drop, title) by any poll; a step
// waits until every step before it was taken. So a script means the same
// whatever the program polls in between. Each poll and each clock read
// advance the virtual clock by one millisecond, so tick-based waits end.
// When the script is used up, a program that goes on waiting for input is
// ended with status 99; so is one that never reads what the next step needs.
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
constexpr uint64_t UNREAD_LIMIT_US = 10000000;      // how long a step may wait for its reader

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

    void poll_events(PollKind kind) override {
        now_ += STEP_US;
        if (next_ < steps_.size()) {
            run_step(steps_[next_], kind);
            if (next_ >= steps_.size()) idle_since_ = now_;
            return;
        }
        // Used up: the editor polls in its main loop without blocking, so it
        // is taken to be waiting once it has polled idle for a while.
        if (!platform_keyboard_empty()) idle_since_ = now_;
        if (!platform_host_is_player() && now_ - idle_since_ > EDITOR_IDLE_LIMIT_US) platform_script_ended();
    }

private:
    void run_step(const ScriptStep &step, PollKind kind) {
        const StepReader reader = step_reader(step.kind);
        if ((reader == StepReader::Mouse && kind != PollKind::Mouse) ||
            (reader == StepReader::Keyboard && kind != PollKind::Keyboard)) {
            if (!unread_) unread_ = true, unread_since_ = now_;
            if (now_ - unread_since_ > UNREAD_LIMIT_US) {
                const std::string why = "script line " + std::to_string(step.line) + ": the program stopped reading the " +
                                        (reader == StepReader::Mouse ? "mouse" : "keyboard");
                platform_script_ended(why.c_str());
            }
            return;
        }
        unread_ = false;
        switch (step.kind) {
        case ScriptStep::Move:
            if (step.text.empty()) platform_feed_mouse_pixel(step.a, step.b);
            else if (!move_to_control(step)) return;
            break;
        case ScriptStep::Press:
            platform_feed_buttons(step.a);
            break;
        case ScriptStep::Release:
            platform_feed_buttons(0);
            break;
        case ScriptStep::Wheel:
            platform_feed_wheel(step.a);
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
        case ScriptStep::View:
            if (!view_screen_png(step.text)) std::fprintf(stderr, "view: cannot write %s\n", step.text.c_str());
            break;
        case ScriptStep::Close:
            platform_feed_close();
            break;
        case ScriptStep::Drop:
            platform_feed_drop(step.text);
            break;
        case ScriptStep::Title:
            if (FILE *f = std::fopen(step.text.c_str(), "a")) {
                std::fprintf(f, "%s\n", platform_window_title().c_str());
                std::fclose(f);
            } else {
                std::fprintf(stderr, "title: cannot write %s\n", step.text.c_str());
            }
            break;
        }
        next_++;
    }

    // The move of a `press LABEL`: to the middle of the control that the
    // panels show with that label. Until they show it where the pointer can
    // reach it (a panel may be about to open: the program reads the mouse
    // on its way there), the step waits for the next mouse read; after ten
    // virtual seconds of that the run ends, naming the label, rather than
    // clicking somewhere else. True when the step was taken.
    bool move_to_control(const ScriptStep &step) {
        int x = 0, y = 0;
        std::string why;
        if (platform_find_control(step.text, &x, &y, &why)) {
            if (platform_pointer_reaches(x, y)) {
                unfound_ = false;
                platform_feed_mouse_pixel(x, y);
                return true;
            }
            why = "the control labelled " + step.text + " is out of the pointer's reach (under the panel on top)";
        }
        if (!unfound_) unfound_ = true, unfound_since_ = now_;
        if (now_ - unfound_since_ > UNREAD_LIMIT_US) {
            const std::string message = "script line " + std::to_string(step.line) + ": press " + step.text + ": " + why;
            platform_script_ended(message.c_str());
        }
        return false;
    }

    std::vector<ScriptStep> steps_;  // the whole script, expanded into single steps
    size_t next_ = 0;                // the step the next poll runs
    uint64_t now_ = 0;               // virtual time
    bool waiting_ = false;           // a wait step has started
    uint64_t wait_until_ = 0;        // when the running wait step ends
    uint64_t idle_since_ = 0;        // last time there was something left to read
    bool unread_ = false;            // the next step waits for a read of the other kind
    uint64_t unread_since_ = 0;      // since when
    bool unfound_ = false;           // the next step's control is not on the panels
    uint64_t unfound_since_ = 0;     // since when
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
