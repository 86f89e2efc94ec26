// What the page's script calls: one run of celoview over a file the page
// put into the module's file system, and the keys, steps and readings of
// the run while it plays. The run is the player's own start-up and loops;
// its messages come out on the page's standard output.
#include <emscripten.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "player/player.h"
#include "web/web.h"

namespace {

bool running = false;   // celo_play has not returned yet

// The player's settings as a fresh start of the program finds them.
void reset_player() {
    filename.clear();
    loop_count = -1;
    playback_speed = -1;
    show_help = 0;
    mem_mode = MEM_AUTO;
    notify = 0;
    outfile = -1;
    fliheader = Fli_head{};
    speed = 0;
}

}  // namespace

extern "C" {

// Plays NAME (a file in the current folder of the module's file system)
// as "celoview NAME" does, once through or in a loop, from its first
// picture or paused at it. Returns celoview's exit status when the run ends
// (Esc, celo_stop, one pass done, a damaged frame), -1 while one is running.
EMSCRIPTEN_KEEPALIVE int celo_play(const char *name, int loop, int start_paused) {
    if (running) return -1;
    running = true;
    reset_player();
    web_backend_install();
    if (start_paused) web_pause_after(1, false);
    std::string file = name;
    std::string once = "/r=1";
    std::vector<char *> argv = {const_cast<char *>("celoview"), file.data()};
    if (!loop) argv.push_back(once.data());
    argv.push_back(nullptr);
    const int status = celoview_main(int(argv.size()) - 1, argv.data());
    running = false;
    return status;
}

EMSCRIPTEN_KEEPALIVE int celo_running() { return running ? 1 : 0; }

// Ends the run wherever it waits, as closing the window does.
EMSCRIPTEN_KEEPALIVE void celo_stop() {
    if (running) web_close();
}

// Space, Up, Down, Esc as the player's keyboard gives them.
EMSCRIPTEN_KEEPALIVE void celo_key(int code) {
    if (running) web_send_key(code);
}

// Shows `count` more pictures (the ring frame's among them) and pauses.
EMSCRIPTEN_KEEPALIVE void celo_step(int count) {
    if (running && count > 0) web_pause_after(uint32_t(count), true);
}

// The file's frame count once the player took the file; 0 for one it refused.
EMSCRIPTEN_KEEPALIVE int celo_frame_count() {
    return web_display_opened() && fliheader.frame_count > 0 ? fliheader.frame_count : 0;
}

// The frame shown, 1 .. frame count (the ring frame shows frame 1); 0
// before the first.
EMSCRIPTEN_KEEPALIVE int celo_frame() {
    const uint32_t done = web_pictures_done();
    const int count = celo_frame_count();
    if (done == 0 || count == 0) return 0;
    return int((done - 1) % uint32_t(count)) + 1;
}

EMSCRIPTEN_KEEPALIVE int celo_paused() { return running && web_paused() ? 1 : 0; }

// The speed field in use: the delay between frames in 70ths of a second.
EMSCRIPTEN_KEEPALIVE int celo_speed() { return fliheader.speed; }

// Sets it as "/s=" does (0 .. 999), applying from the next frame.
EMSCRIPTEN_KEEPALIVE void celo_set_speed(int field) {
    if (field < 0) field = 0;
    if (field > 999) field = 999;
    fliheader.speed = int16_t(field);
    speed = SpeedFromField(fliheader.speed);
}

}  // extern "C"
