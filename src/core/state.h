// What the editor makes program-wide: the state every subsystem shares, the
// sizes and exit statuses, the allocator that ends the program when memory
// runs out, key reading, the work folder and its files, the resource files,
// and the clean-up and fatal exit that every way out of the program takes.
//
// The bottom of the editor: every other folder of it may include this, and
// it includes nothing above the FLI library and the display and input
// layer. What must happen at clean-up in the folders above is installed
// there at start-up (SetCleanupHook).
//
// Work files live in a private directory made for each run (see WorkFile);
// the start directory (defpath) is where the editor was started, and the
// source directory (sourcepath) starts there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "fli/fli.h"
#include "platform/bgi.h"
#include "platform/platform.h"

// ---- exit statuses ----------------------------------------------------------
constexpr int EXIT_NORMAL_END = 0;
constexpr int EXIT_SETUP_FAILED = 1;     // graphics, "imgs1.fil", disk buffers
constexpr int EXIT_WORK_FILE = 2;        // "anim.taf" cannot be created or reopened
constexpr int EXIT_NO_MEMORY = 3;
constexpr int EXIT_NO_MOUSE = 4;

// ---- sizes ------------------------------------------------------------------
constexpr int FULL_IMAGE_SIZE = int(block_bytes(SCREEN_W, SCREEN_H));   // imagesize of the whole screen
constexpr int FULL_IMAGE_MOVE = BLOCK_HEAD + SCREEN_BYTES;   // header and pixels of a whole-screen block
constexpr int PATH_BYTES = 4096;         // room for a path on this system
constexpr int DEFAULT_COLOR = 60;        // crnt_color at start and after a reset
constexpr int MAX_FRAMES = 32000;        // the most frames an animation holds
constexpr int NAME_BUFF_SIZE = 9;        // a name buffer: 8 characters and a terminator
constexpr uint16_t DEFAULT_SPEED = 5;    // the header's speed at start and after a reset

// draw_tool's values are the numbers of the tool table's rows (TOOLS in
// paint/paint.h, which is checked against these two).
constexpr int16_t DEFAULT_TOOL = 2;   // draw_tool at start and after a reset: the brush
constexpr int16_t TOOL_TEXT = 8;      // the text tool, whose column EDIT's UNDO steps back

// ---- program-wide state -------------------------------------------------------
//
// The animation itself (the work file, its header, the current frame and
// the frame last decoded) is not here: it is the store's, read through
// store/animation.h (FrameCount, CurrentFrame, ...).

extern Vscreen *work_frame;          // off-screen screen: second picture, receives frame 1 at the end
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
extern int16_t draw_tool;            // selected drawing tool, a row of the tool table
extern int16_t crnt_color;           // current drawing colour index
extern int16_t TextX, TextY;         // text tool: column of the next character, top row of its cell
extern int16_t font_size;            // text tool font: 2 small, 3 large
extern uint8_t frame_modified;       // the picture on screen differs from the stored frame
extern uint8_t fli_modified;         // the animation changed since it was saved
extern char filebuff[NAME_BUFF_SIZE];   // name at the top of the main panel
extern char savefilebuff[NAME_BUFF_SIZE];   // the FLIC panel's name field
extern uint8_t default_map[FLI_COLORS_SIZE];   // the built-in palette the resets go back to
extern char crnt_framebuff[6];       // the main panel's frame-number field: the current frame, or "SCR"

// The picture on screen was changed by the user (a tool, an effect, a
// paste, a PUT, a colour): it now differs from the stored frame.
void PictureChanged();

// ---- memory -----------------------------------------------------------------------

// Allocates; when memory runs out: Cleanup, "ERROR - Insufficient memory",
// status 3. Never returns empty.
void *amalloc(size_t size);
// Memory the program can do without (a cache): within the same limit, but
// null instead of the out-of-memory end. Freed with afree. Before amalloc
// or AllocScreen gives up for want of memory, release is called to give
// all of it back.
void *amalloc_spare(size_t size, void (*release)());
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

// ---- keys ---------------------------------------------------------------------------

// One key, blocking: characters as themselves, extended keys 256 + scan code.
inline int GetKey() { return kb_read(); }

// ---- files of the run ----------------------------------------------------------------

// The work directory, empty before MakeWorkDir.
const std::string &WorkDir();
// Full name of a work file ("anim.taf", "scrfile.001", ...) in the work directory.
std::string WorkFile(const char *name);
// A resource file ("imgs1.fil", "imgs2.fil"): $CELORAMA_DATA, beside the
// executable, then the installed data folder. Empty when not found.
std::string FindResource(const char *name);

// Makes the private work directory of this run under the state folder
// ($XDG_STATE_HOME/celorama, else ~/.local/state/celorama, made private
// when missing), else under $TMPDIR, else under /tmp, and locks it for this
// run; 0 on success, 1 with the folders tried in *tried. The directory goes with every way out
// of the program: RemoveWorkDir, or at exit.
int MakeWorkDir(std::string *tried = nullptr);
// Deletes the work directory and whatever is in it.
void RemoveWorkDir();
// A work folder of this user beside this run's own, in the state folder or
// in the temporary folder ($TMPDIR, else /tmp), that no running editor
// holds and whose work file has at least one frame (the newest such), held
// for this run until ForgetOrphanWorkDir; empty when there is none. Such
// folders with nothing to recover are removed on the way.
std::string FindOrphanWorkDir();
// Lets go of that folder, removing it first with remove (its work file
// first, flushed, so that what a power cut leaves of it offers nothing).
void ForgetOrphanWorkDir(bool remove);
// Puts the named files of the work directory (those that are there), the
// directory and its entry in the folder above on the disk (fsync), so that
// they outlive a power cut: true, or false when a flush failed.
bool FlushWorkFiles(std::initializer_list<const char *> names);
// Interrupt, hang-up, quit and termination signals remove the work directory
// and a save's temporary file before the program ends, so nothing is left;
// a file size limit makes writes fail instead of ending the program.
void InstallSignalCleanup();

// ---- shut-down and fatal ends ---------------------------------------------------------

// Closes "imgs1.fil", deletes the paste file, restores the video mode,
// frees memory, runs the clean-up hook (the animation's work file, the
// panels and the files the folders above own), and removes the work
// folder; skips what does not exist (yet), and may run more than once.
void Cleanup();
// What Cleanup also takes down, installed by the start-up; may be null.
void SetCleanupHook(void (*hook)());
// Cleanup (which restores the video mode), then prints message in text
// mode and ends the program with status.
[[noreturn]] void FatalExit(const char *message, int status);
