// The page's backend: pictures go to the page's canvas, keys come from the
// page, and every wait hands the browser its event loop back (the program
// is suspended there and resumed when the time is up), so the player's
// loops run in the page as they run in a window.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "web/web.h"

namespace {

// The longest single hand-over to the browser: keys the page sends wait at
// most this long before the program's next poll sees them.
constexpr uint64_t LONGEST_SLEEP_US = 16000;

std::deque<int> pending_keys;      // sent by the page, not yet fed to the layer
uint32_t retraces = 0;             // pictures of the animation done in this run
uint32_t pause_after = 0;          // pictures still to show before the player pauses itself
bool paused = false;               // the player was told to pause (Space fed an odd number of times)
bool opened = false;               // the player took the file and showed its picture

// The page's side: the canvas, the frame counter's listener.
EM_JS(void, js_open_canvas, (), { if (Module.celoOpen) Module.celoOpen(); });
EM_JS(void, js_present, (const uint8_t *rgba, int w, int h), {
    if (Module.celoPresent) Module.celoPresent(HEAPU8.subarray(rgba, rgba + w * h * 4), w, h);
});
EM_JS(void, js_picture_done, (int count), { if (Module.celoPicture) Module.celoPicture(count); });

void feed(int code) {
    if (code == KEY_SPACE) paused = !paused;
    platform_feed_key(code);
}

class CanvasBackend : public Backend {
public:
    bool display_available() override { return true; }
    int open_display(const std::string &) override {
        opened = true;
        js_open_canvas();
        return 0;
    }
    void close_display() override {}

    void present(const uint8_t *indices, const uint8_t *dac) override {
        uint8_t levels[768];
        for (int i = 0; i < 768; i++) levels[i] = dac_expand(dac[i]);
        show(indices, SCREEN_W, SCREEN_H, levels);
    }

    // A picture of the animation's own size (an FLC), through 8-bit levels.
    void present_picture(const uint8_t *indices, int w, int h, const uint8_t *rgb) override {
        show(indices, w, h, rgb);
    }

    void poll_events(PollKind) override {
        while (!pending_keys.empty()) {
            feed(pending_keys.front());
            pending_keys.pop_front();
        }
    }

    bool wait_events(uint64_t timeout_us) override {
        if (!pending_keys.empty()) return true;
        emscripten_sleep(unsigned((std::min(timeout_us, LONGEST_SLEEP_US) + 999) / 1000));
        return !pending_keys.empty();
    }

    // The browser has its event loop meanwhile (and shows the canvas).
    void sleep(uint64_t us) override { emscripten_sleep(unsigned((us + 999) / 1000)); }

    uint64_t now_us() override { return uint64_t(emscripten_get_now() * 1000.0); }

    void on_retrace() override {
        retraces++;
        js_picture_done(int(retraces));
        if (pause_after > 0 && --pause_after == 0 && !paused) feed(KEY_SPACE);
    }

private:
    // w x h indices through 256 colours of 8-bit levels onto the canvas.
    void show(const uint8_t *indices, int w, int h, const uint8_t *rgb) {
        uint32_t colour[256];
        for (int i = 0; i < 256; i++)
            colour[i] = 0xFF000000u | uint32_t(rgb[3 * i + 2]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i];
        const size_t n = size_t(w) * size_t(h);
        rgba_.resize(n);
        for (size_t i = 0; i < n; i++) rgba_[i] = colour[indices[i]];   // little-endian: R G B A
        js_present(reinterpret_cast<const uint8_t *>(rgba_.data()), w, h);
    }

    std::vector<uint32_t> rgba_;
};

std::unique_ptr<Backend> make_canvas_backend() { return std::make_unique<CanvasBackend>(); }

}  // namespace

void web_backend_install() {
    register_window_backend(make_canvas_backend);
    pending_keys.clear();
    retraces = 0;
    pause_after = 0;
    paused = false;
    opened = false;
}

bool web_display_opened() { return opened; }

void web_close() { platform_feed_close(); }

void web_send_key(int code) { pending_keys.push_back(code); }

void web_pause_after(uint32_t pictures, bool resume) {
    pause_after = pictures;
    // A pause still on its way counts: the Space that resumes goes after it.
    if (resume && web_paused()) web_send_key(KEY_SPACE);
}

uint32_t web_pictures_done() { return retraces; }
bool web_paused() {
    // Keys not yet taken count as taken: the page sees the state it asked for.
    bool state = paused;
    for (int code : pending_keys)
        if (code == KEY_SPACE) state = !state;
    return state;
}
