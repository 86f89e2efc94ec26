// The player's globals, in one place.
#include "player/player.h"

std::string filename;              // the animation file named on the command line
int32_t loop_count = -1;           // passes to play; negative: until stopped
int16_t playback_speed = -1;       // speed from /s; negative: the file's own
int16_t show_help = 0;             // /? was given
int16_t mem_mode = MEM_AUTO;       // where the animation is played from
int16_t notify = 0;                // /n: report which memory is used
Jfile outfile = -1;                // the open animation file
Fli_head fliheader;                // the animation's header; speed is the delay in use
uint8_t *work_buffer = nullptr;    // one frame's chunks during memory playback
int64_t work_buffer_size = 0;      // bytes at work_buffer
DirEntry ffblk;                    // result of the file search
GXHEADER localptr;                 // the staging page
GXHEADER memptr;                   // the file's frames, 320 bytes a row
uint32_t speed = 0;                // frame delay in clock counts
bool flc_file = false;             // the file is an FLC
Flc_head flcheader{};              // its header
int64_t first_frame_off = FLI_HEAD_SIZE;   // where frame 1 starts
Fli_canvas flc_picture{};          // the FLC's picture
