// The editor program as a whole: the state every subsystem shares, start-up,
// the main loop, shut-down, the allocator that ends the program when memory
// runs out, key reading, the reset functions and the exit question.
//
// Work files live in a private directory made for each run (see WorkFile);
// the start directory (defpath) is where the editor was started, and the
// source directory (sourcepath) starts there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fli/fli.h"
#include "platform/platform.h"

// ---- exit statuses ----------------------------------------------------------
constexpr int EXIT_NORMAL_END = 0;
constexpr int EXIT_SETUP_FAILED = 1;     // graphics, panels, "imgs1.fil", disk buffers, frame write
constexpr int EXIT_WORK_FILE = 2;        // "anim.taf" cannot be created or reopened
constexpr int EXIT_NO_MEMORY = 3;
constexpr int EXIT_NO_MOUSE = 4;

// ---- sizes ------------------------------------------------------------------
constexpr int FULL_IMAGE_SIZE = 64006;   // imagesize of the whole screen
constexpr int FULL_IMAGE_MOVE = 64004;   // header and pixels of a whole-screen block
constexpr int PATH_BYTES = 4096;         // room for a path on this system
constexpr int DEFAULT_COLOR = 60;

// ---- program-wide state -------------------------------------------------------

extern Vscreen *work_frame;          // off-screen screen: second picture, receives frame 1 at the end
extern Vscreen *last_frame;          // decoded picture of the last frame read from the work file
extern uint8_t *image_buffer;        // pixel memory of work_frame (raw picture or image block)
extern uint8_t *restore_buffer;      // the undo picture, FULL_IMAGE_SIZE bytes, image layout
extern uint8_t *object_buffer;       // capture before each tool press; the objects' work buffer
extern FILE *ImageFile;              // "imgs1.fil", open for reading and updating while running
extern int16_t ivmode;               // video mode found at start, restored at every exit
extern char defpath[PATH_BYTES];     // the start directory
extern int16_t defdrive;             // its drive: one tree here, always 0
extern int16_t crnt_drive;           // drive of the source directory, always 0
extern char sourcepath[PATH_BYTES];  // the source directory for user files
extern int16_t configset;            // mouse-check switch 0 or 1, from "cel.cfg" (defined with the mouse layer)
extern int16_t draw_tool;            // selected drawing tool 0..8
extern int16_t crnt_color;           // current drawing colour index
extern int16_t TextX, TextY;         // text tool: column of the next character, top row of its cell
extern int16_t font_size;            // text tool font: 2 small, 3 large
extern uint8_t frame_modified;       // the picture on screen differs from the stored frame
extern uint8_t fli_modified;         // the animation changed since it was saved
extern uint8_t wrapped;              // the work file is finished with its ring frame
extern int16_t crnt_frame;           // current frame from 1; frame count + 1 is the scratch frame
extern Fli_head fliheader;           // header of the animation being built
extern Jfile outfile;                // the open work file "anim.taf", -1 when closed
extern char filebuff[9];             // name at the top of the main panel
extern uint8_t default_map[FLI_COLORS_SIZE];   // the built-in palette the resets go back to

// Settings of later subsystems whose defaults the resets establish.
extern FILE *backfp;                 // background picture stream "bckgrd.bbb"
extern int16_t fill_flag, spray_style;
extern int16_t spray_count, spray_rad;
extern int16_t flashit;
extern uint8_t flash_on, flash_off;
extern int16_t flash_interval, flash_pers;
extern int16_t background_flag;
extern uint8_t brush_tool, line_tool, wipe_tool, fill_tool, text_tool, circle_tool,
    rectangle_tool, ellipse_tool, spray_tool, spray_type, fill_state;
extern uint8_t fnt_small, fnt_large;

// ---- start-up and main loop -----------------------------------------------------

// The whole program: arguments (--script FILE, --help, --version), start-up,
// the main loop. Returns only for --help, --version and bad arguments;
// every other way out ends the process.
int celorama_main(int argc, char **argv);
// The main loop; never returns.
[[noreturn]] void MainLoop();
// One pass of the main loop (M1 to M8).
void MainLoopPass();
// Saves the screen as the scratch frame when it is current and modified.
void SaveScratchIfModified();
// Detection callback of the graphics library: 0 for a 256-colour display, -1 otherwise.
int detect_MCGA_VGA_256();

// ---- shut-down and fatal ends ---------------------------------------------------------

// Deletes the work files, restores the video mode, frees memory, destroys
// panels; skips what does not exist (yet), and may run more than once.
void Cleanup();
// Cleanup (which restores the video mode), then prints message in text
// mode and ends the program with status.
[[noreturn]] void FatalExit(const char *message, int status);
// The EXIT question; leaves with status 0 when the user agrees.
void ExitRoutine();
// The same question when the window is closed, from wherever the editor
// waits for input (the layer's close hook); CANCEL goes on where it was.
void CloseRequestRoutine();

// ---- memory -----------------------------------------------------------------------

// Allocates; when memory runs out: Cleanup, "ERROR - Insufficient memory",
// status 3. Never returns empty.
void *amalloc(size_t size);
void afree(void *p);
// An off-screen screen of the FLI library, within the same memory limit;
// pixel_bytes larger than the picture gives its pixel memory room for a
// whole-screen image block.
Vscreen *AllocScreen(size_t pixel_bytes = SCREEN_BYTES);
void FreeScreen(Vscreen *screen);
// The memory the editor may take, in bytes (0: no limit). Set at start from
// CELORAMA_MEMORY_LIMIT; tests set it directly.
void SetMemoryLimit(uint64_t bytes);
uint64_t MemoryInUse();

// ---- keys and configuration -----------------------------------------------------

// One key, blocking: characters as themselves, extended keys 256 + scan code.
int GetKey();
// Reads "cel.cfg" into configset; a missing or short file leaves it as it is.
void GetConfigOptions();
// The mouse-check value of a configuration file's bytes: the first two as a
// little-endian word; fewer than two leave current.
int16_t ConfigValueFromBytes(const uint8_t *bytes, size_t count, int16_t current);
// Where "cel.cfg" lives: $XDG_CONFIG_HOME/celorama/, else ~/.config/celorama/.
std::string ConfigFilePath();

// ---- files of the run ----------------------------------------------------------------

// Makes the private work directory of this run (under $TMPDIR, else /tmp);
// 0 on success.
int MakeWorkDir();
// Deletes the work directory and whatever is left in it.
void RemoveWorkDir();
// Interrupt, hang-up and termination signals remove the work directory
// before the program ends, so no work files are left behind.
void InstallSignalCleanup();
// The work directory, empty before MakeWorkDir.
const std::string &WorkDir();
// Full name of a work file ("anim.taf", "scrfile.001", ...) in the work directory.
std::string WorkFile(const char *name);
// A resource file ("imgs1.fil", "imgs2.fil"): $CELORAMA_DATA, beside the
// executable, then the installed data folder. Empty when not found.
std::string FindResource(const char *name);

// ---- resets -----------------------------------------------------------------------

void ResetBuffers();
// With flag set first closes and deletes the work, background and buffer
// files; then creates them again. Ends the program when one cannot be made.
void ResetFiles(int flag);
void ResetVariables();
void ResetTools();
void ResetOptions();
// The start-up palette back on the display, the interface colours bound to it.
void ResetPalette();

// Text tool font buttons and the size of one character cell of its font.
void FontSmall();
void FontLarge();
int TextFontWidth();
int TextFontHeight();

// ---- the main panel and the frame commands ------------------------------------------

struct Panel;
struct Control;

constexpr int MAX_FRAMES = 32000;    // the most frames an animation holds

extern Panel *MainPanel;             // the command column at the right edge (right button, F1)
extern char crnt_framebuff[6];       // the frame-number field: the current frame, or "SCR"

// Builds the main panel: 1 made, 0 failed. DestroyMainPanel at shut-down.
int16_t MakeMainPanel();
void DestroyMainPanel();
void MainInit();
// The text of the frame-number field for the current frame.
void SetFrameBuff();

// Previous and next frame with the panels cleared around the step; the step itself.
void MainPrevRoutine();
void MainNextRoutine();
void PrevRoutine();
void NextRoutine();
// Goes to the frame typed in the frame-number field.
void PositionFrameRoutine();
// Puts the screen into the animation as the current frame.
void ShootRoutine();
void ShootIt();
// Plays the animation until a key or a button.
void PlayRoutine();
// Playback of the work file from frame `frame` at `speed`; until(frame,
// count, flag) is asked while waiting: 0 stops, r sets the wait to r - 1
// speed units. Ends with crnt_frame the frame on display, the position
// behind it. Returns 0 for a stop, a negative read error otherwise.
int playit(Jfile file, int16_t speed, int16_t frame, int16_t (*until)(int16_t, int16_t, int16_t));
// Speed keys during playback; 0 stops, else speed + 1.
int16_t UntilRoutine(int16_t frame, int16_t count, int16_t flag);
// The buttons that open other panels.
void ToolsRoutine();
void EffectsRoutine();
void OptionsRoutine();
// FLIC panel commands: start afresh with everything, or with the animation only.
void ResetAllRoutine();
void ResetFlicRoutine();
// What RESET FLIC leaves, without its question: an empty work file, a blank
// picture and buffers; palette, tools and settings stay.
void EmptyAnimation();

// ---- options, frame flashing -------------------------------------------------------

extern Panel *OptionsPanel;
extern Control *SpeedSlider;         // follows the header's speed
extern Control *IntervalSlider;      // follows flash_interval
extern Control *PersistenceSlider;   // follows flash_pers

int16_t MakeOptionsPanel();
void DestroyOptionsPanel();
void OptionsInit();
void SetSpeedRoutine();
void SetIntervalRoutine();
void SetPersistenceRoutine();
void FlashOnRoutine();
void FlashOffRoutine();
// Asked before ON is set: with CARRY selected only when the user agrees.
int16_t FlashVerifyRoutine();
// Toggles configset, rewrites "cel.cfg" and starts the mouse again.
void SetMousecheckRoutine();
// Writes configset to "cel.cfg": 0 written, 1 not created, 2 created but
// not written.
int WriteConfigOptions();

// The flash timer, in BIOS ticks.
void SetTimer(int32_t ticks);
int16_t TimeElapsed();
// One step of frame flashing: on the scratch frame, the last frame shown
// for flash_pers ticks every flash_interval ticks while flashing is on.
void FlashFrame();
void ZapFrame();
