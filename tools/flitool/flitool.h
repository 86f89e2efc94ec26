// flitool's parts: animations (FLI and FLC) read frame by frame through one
// buffer, their frames walked and decoded as the players read them, output
// written beside its target, and FLI files made from PNG pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "fli/frame_reader.h"
#include "platform/save.h"

// The largest picture flitool reads (an FLC's header may claim any size).
constexpr int MAX_PICTURE_SIDE = 4096;

// One frame as found in the file.
struct FrameRef {
    int32_t offset;
    Fli_frame head;
};

// An animation file open for reading and the frames it holds. The file is
// read through one buffer as large as its largest frame (and a read-ahead),
// never whole.
struct Anim {
    std::string name;
    Jfile file = -1;
    int64_t bytes = 0;            // the file's length
    HandleSource source;
    Fli_head head{};
    bool flc = false;             // type 0xAF12
    int width = 0, height = 0;
    uint32_t speed = 0;           // FLI: 1/70 s units; FLC: milliseconds
    uint32_t frame1_off = 0;      // where the header says frame 1 starts
    uint32_t frame2_off = 0;      // FLC: where it says frame 2 starts
    std::vector<FrameRef> prefix; // FLC settings frames before frame 1
    int32_t passed_over = 0;      // FLC: bytes between the header and frame 1 that are no frame
    std::vector<FrameRef> frames; // every frame present, a ring frame included
    int32_t end = 0;              // behind the last frame
    Anim() = default;
    Anim(const Anim &) = delete;
    Anim &operator=(const Anim &) = delete;
    ~Anim();
    // The chunks of a frame walked, or null after a message (a read error).
    const uint8_t *chunks(const FrameRef &ref);
};

// What reading the frames found besides the pictures.
struct Reading {
    int counted = 0;                  // frames of the animation
    bool ring = false;                // a ring frame leads back to frame 1
    std::vector<std::string> notes;   // departures from the format that players accept
};

// A picture of the animation's size, with its own pixels or those given.
struct Picture {
    Fli_canvas c{};
    bool owned = true;
    explicit Picture(int w, int h, uint8_t *pixels = nullptr);
    ~Picture();
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
};

void fail(const std::string &name, const std::string &what);
// "write failed: No space left on device": what errno says of a failed
// write, or the library's result when errno says nothing.
std::string write_error(int result);
// "1 frame", "12 frames": a count and its noun, singular for one.
std::string counted(int64_t n, const std::string &noun);

// Opens the file (a regular file only: a pipe, a device or a folder is
// refused), reads its header (FLI of 320 x 200 or FLC of up to
// MAX_PICTURE_SIDE a side, 8 bits) and walks its frames. False after a
// message.
bool load_anim(const char *name, Anim &anim, bool walk = true);
// The walk over the frames of a loaded animation.
bool walk_frames(Anim &anim);
// Decodes every frame present onto pic, cleared first, calling
// each(number, pic) for every frame of the animation (not the ring frame).
// Returns false after a message (damage, or each said to stop).
bool read_frames(Anim &anim, Picture &pic, Reading &r, const std::function<bool(int, const Fli_canvas *)> &each);

// An FLI written by the save rules (platform/save.h): to a temporary file
// beside target, renamed over it only when finished; a signal in between
// removes the temporary file.
struct Output {
    std::string target;
    Jfile file = -1;      // the save's file
    Fli_head head{};
    SaveFile save;
};
bool begin_output(Output &out, const std::string &target, int speed);
// Finishes the file with its ring frame (ok; none is written when last is
// null, for a file already finished) and renames it over the target, or
// removes it. True when the target was written.
bool finish_output(Output &out, bool ok, Vscreen *last);

// fli_level6 of every 8-bit level.
const uint8_t *level6_table();
// The picture in an FLI screen: pixels, and colours at 6-bit levels.
void canvas_to_screen(const Fli_canvas *from, Vscreen *to);

int cmd_make(int argc, char **argv);
int cmd_export(int argc, char **argv);
// flitool palette IN OUT [--frame N]: 0, 1 after a message, 2 for the usage.
int cmd_palette(int argc, char **argv);
