// celoview: plays one FLI animation full screen, from memory or from disk,
// with keys to pause, speed up, slow down and leave. An FLC of any size up
// to 4096 x 4096 plays the same way, onto a picture of its own size with its
// colours of 8-bit levels (platform_set_picture).
#pragma once

#include <cstdint>
#include <string>

#include "fli/fli.h"
#include "fli/flc.h"
#include "platform/gx.h"

// Where the animation is played from (mem_mode).
constexpr int MEM_AUTO = 0;
constexpr int MEM_CONVENTIONAL = 1;
constexpr int MEM_EXTENDED = 2;
constexpr int MEM_EXPANDED = 3;
constexpr int MEM_DISK = 4;


// What the file search found out about the file.
struct DirEntry {
    int64_t ff_fsize;   // length of the file in bytes
};

// ---- the player's globals (defined in state.cpp) ---------------------------
extern std::string filename;      // the animation file named on the command line
extern int32_t loop_count;        // passes to play; negative: until stopped
extern int16_t playback_speed;    // speed from /s; negative: the file's own
extern int16_t show_help;         // /? was given
extern int16_t mem_mode;          // MEM_AUTO .. MEM_DISK
extern int16_t notify;            // /n: report which memory is used
extern Jfile outfile;             // the open animation file
extern Fli_head fliheader;        // the animation's header; speed is the delay in use
extern uint8_t *work_buffer;      // work_buffer_size bytes for one frame's chunks
extern int64_t work_buffer_size;  // the chunks of the largest frame memory playback reads
extern DirEntry ffblk;            // result of the file search
extern GXHEADER localptr;         // the 320 x 200 staging page in conventional memory
extern GXHEADER memptr;           // the whole file after its header, 320 bytes a row
extern uint32_t speed;            // frame delay in clock counts: speed field x 65
extern bool flc_file;             // the file is an FLC
extern Flc_head flcheader;        // its header
extern int64_t first_frame_off;   // where frame 1 starts in the file (128 for FLI)
extern Fli_canvas flc_picture;    // the FLC's picture: the platform's picture memory

// Clock counts for one unit of the speed field.
constexpr uint32_t SPEED_UNIT = 65;
// The delay for a speed field; a negative field (a damaged header) is no delay.
inline uint32_t SpeedFromField(int16_t field) { return field > 0 ? uint32_t(field) * SPEED_UNIT : 0; }
// The delay for an FLC's speed in milliseconds (the clock runs 256 counts a
// BIOS tick), at most half the clock's round so that its wrap stays harmless.
inline uint32_t SpeedFromMilliseconds(uint32_t ms) {
    const double counts = double(ms) * 256.0 * 18.2065 / 1000.0 + 0.5;
    return counts >= double(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(counts);
}
// The delay playback starts with: /s in 1/70 s units, else the file's own.
uint32_t StartingSpeed();

// ---- command line (args.cpp) ------------------------------------------------
// Takes "--script FILE" out of argv (argc shrinks); returns the script name,
// empty when there is none. False when --script has no file after it.
bool TakeScriptOption(int &argc, char **argv, std::string &script);
// 1 when the arguments can be acted on, 0 when the usage must be shown.
int ParseArgs(int argc, char **argv);

// ---- start-up and shut-down (startup.cpp) -----------------------------------
// The whole program; returns the exit status.
int celoview_main(int argc, char **argv);

// An FLC (fli_open refused it, its type read into fliheader): opens it for
// reading, takes its header (flcheader) and where frame 1 starts, and sets
// the platform's picture to its size (flc_file, flc_picture). The handle, or
// a negative result after a message: not a valid file, or a picture larger
// than FLC_MAX_SIDE (startup.cpp).
Jfile OpenFlc(const std::string &name);

// ---- memory buffers (memory.cpp) --------------------------------------------
// work_buffer, sized to the largest frame, in conventional memory like the
// staging page. 1, or 0 when that memory has no room for it.
int CreateFrameBuffer();
void DestroyFrameBuffer();
// 1 when playback can go on (mem_mode then says from where), 0 on failure.
int CreateVirtualBuffers();
// Releases whatever buffers CreateVirtualBuffers made.
void DestroyVirtualBuffers();
// Restarts the in-memory stream at the first frame.
void xrewind();
int xfli_next_frame();

// ---- playback (playback.cpp) ------------------------------------------------
int XPlayer();
int Player(Jfile file);
// The next frame from the file's position, shown (FLI or FLC).
int NextFrameFromFile(Jfile file);

// ---- keys (keys.cpp) --------------------------------------------------------
int ProcessKey();
