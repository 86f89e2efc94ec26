// Playback loops: frames shown on time from memory or from disk, keys
// served between frames and while waiting for the next one.
#include <string>

#include "platform/platform.h"
#include "player/player.h"

namespace {

// The window's title: the file's name and the frame shown, "WALK.FLI - 3 / 12 - celoview".
void show_frame_title(int frame) {
    const size_t slash = filename.rfind('/');
    const std::string name = slash == std::string::npos ? filename : filename.substr(slash + 1);
    platform_set_window_title(name + " - " + std::to_string(frame) + " / " + std::to_string(fliheader.frame_count) +
                              " - celoview");
}

// One pass of frame_count frames, each read with the memory stream (file
// negative) or from the file. Returns 1 when playback must stop: a key
// said so or a frame could not be read (err then holds its result).
// first_shown: the frame the pass's first read shows (1 from memory, 2 from
// disk, where the pass ends on the ring frame back to frame 1).
int play_pass(Jfile file, uint32_t &last_time, int &err, int first_shown) {
    for (int cur_frame = 1; cur_frame <= fliheader.frame_count; cur_frame++) {
        if (kb_hit() && ProcessKey()) return 1;
        uint32_t time;
        for (;;) {
            time = aa_getclock();
            if (kb_hit() && ProcessKey()) return 1;
            // speed is read afresh each time, so a key's change applies at
            // once; the difference keeps the test right when the clock wraps.
            if (time - last_time >= speed) break;
            fli_clock_wait(last_time + speed);   // in the window: sleeps until then or a key
        }
        last_time = time;
        err = file < 0 ? xfli_next_frame() : fli_next_frame(file);
        if (err < 0) return 1;
        show_frame_title((cur_frame - 1 + first_shown - 1) % fliheader.frame_count + 1);
    }
    return 0;
}

}  // namespace

static int CheckLoop(int32_t counter) { return loop_count < 0 || counter < loop_count; }

int XPlayer() {
    aa_goclock();
    speed = SpeedFromField(fliheader.speed);
    int err = 0;
    // A pass without frames would spin without ever looking at the keys.
    if (fliheader.frame_count == 0) return err;
    int32_t counter = 0;
    uint32_t last_time = aa_getclock();
    while (CheckLoop(counter)) {
        if (loop_count > 0) counter++;
        xrewind();
        if (play_pass(-1, last_time, err, 1)) break;
    }
    return err;
}

int Player(Jfile file) {
    aa_goclock();
    speed = SpeedFromField(fliheader.speed);
    uint8_t head[FLI_HEAD_SIZE];
    if (dos_seek(file, 0, DOS_SEEK_SET) != 0 || dos_rw(file, head, FLI_HEAD_SIZE, DOS_READ) < FLI_HEAD_SIZE)
        return -1;
    fli_head_from_bytes(head, &fliheader);
    // The header read again carries the file's speed; the delay in use (and
    // the field the keys change) stays the one given with /s.
    if (playback_speed >= 0) fliheader.speed = playback_speed;

    // Frame 1 is shown once; every pass then runs from frame 2 through the
    // ring frame, which brings the picture back to frame 1.
    int err = fli_next_frame(file);
    if (err < 0) return err;
    if (fliheader.frame_count > 0) show_frame_title(1);
    int32_t frame1off = dos_tell(file);
    if (fliheader.frame_count == 0) return err;

    int32_t counter = 0;
    uint32_t last_time = aa_getclock();
    while (CheckLoop(counter)) {
        if (loop_count > 0) counter++;
        if (dos_seek(file, frame1off, DOS_SEEK_SET) != frame1off) return -1;
        if (play_pass(file, last_time, err, 2)) break;
    }
    return err;
}
