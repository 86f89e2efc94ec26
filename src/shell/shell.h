// The editor program as a whole, for main, the resets and the tests: start-up,
// the main loop, shut-down, configuration, the reset functions, the main and
// options panels with the frame commands, playback and frame flashing. The
// top of the editor: no other folder includes it; the state and services
// they share are in core/state.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/state.h"

// ---- frame flashing settings (options panel) ----------------------------------------
extern int16_t flashit;              // flashing wanted (set with ON, cleared with OFF)
extern uint8_t flash_on, flash_off;  // the ON and OFF radio buttons' states
extern int16_t flash_interval;       // ticks between two flashes of the last frame
extern int16_t flash_pers;           // ticks the last frame stays on show
constexpr int16_t DEFAULT_FLASH_INTERVAL = 12;      // at start and after a reset
constexpr int16_t DEFAULT_FLASH_PERSISTENCE = 1;

// ---- start-up and main loop -----------------------------------------------------

// The whole program: arguments (--script FILE, --help, --version, files to
// open), start-up, the files opened, the main loop. Returns only for --help, --version and bad arguments;
// every other way out ends the process.
int celorama_main(int argc, char **argv);
// Installs what `celorama FILE` and a drop run for each kind of file that
// opens from outside (browser/file_kinds.h); part of the start-up.
void InstallFileOpens();
// The main loop; never returns.
[[noreturn]] void MainLoop();
// One pass of the main loop (M1 to M8).
void MainLoopPass();
// Saves the screen as the scratch frame when it is current and modified.
void SaveScratchIfModified();

// ---- shut-down and fatal ends ---------------------------------------------------------

// The EXIT question; leaves with status 0 when the user agrees.
void ExitRoutine();
// The same question when the window is closed, from wherever the editor
// waits for input (the layer's close hook); CANCEL goes on where it was.
void CloseRequestRoutine();

// ---- keys and configuration -----------------------------------------------------

// Reads "cel.cfg" into configset; a missing or short file leaves it as it is.
void GetConfigOptions();
// The mouse-check value of a configuration file's bytes: the first two as a
// little-endian word; fewer than two leave current.
int16_t ConfigValueFromBytes(const uint8_t *bytes, size_t count, int16_t current);
// Where "cel.cfg" lives: $XDG_CONFIG_HOME/celorama/, else ~/.config/celorama/.
std::string ConfigFilePath();

// ---- resets -----------------------------------------------------------------------

// The FLIC panel's resets: start afresh with everything, or with the
// animation only (each asks first).
void ResetAllRoutine();
void ResetFlicRoutine();
void ResetBuffers();
// With flag set first closes and deletes the work, background and buffer
// files; then creates them again. Ends the program when one cannot be made.
void ResetFiles(int flag);
void ResetVariables();
void ResetTools();
void ResetOptions();
// The start-up palette back on the display, the interface colours bound to it.
void ResetPalette();


// ---- the main panel and the frame commands ------------------------------------------

struct Panel;
struct Control;

extern Panel *MainPanel;             // the command column at the right edge (right button, F1)

// Builds the main panel. DestroyMainPanel at shut-down.
void MakeMainPanel();
void DestroyMainPanel();

// Previous and next frame with the panels cleared around the step (the step
// itself, PrevRoutine and NextRoutine, is the animation's: store/animation.h).
void MainPrevRoutine();
void MainNextRoutine();
// Goes to the frame typed in the frame-number field.
void PositionFrameRoutine();
// Puts the screen into the animation as the current frame.
void ShootRoutine();
// Plays the animation until a key or a button.
void PlayRoutine();
// The buttons that open other panels.
void EffectsRoutine();
void OptionsRoutine();

// The frame strip over the bottom of the window (Ctrl+T), on and off; after
// each command of the main loop StripRefresh has it follow the current frame.
void StripRoutine();
bool StripShown();
void StripRefresh();

// ---- options, frame flashing -------------------------------------------------------

extern Panel *OptionsPanel;
extern Control *SpeedSlider;         // shows the header's speed, set when the panel opens
extern Control *IntervalSlider;      // shows flash_interval, set when the panel opens
extern Control *PersistenceSlider;   // shows flash_pers, set when the panel opens

void MakeOptionsPanel();
void DestroyOptionsPanel();
void OptionsInit();
// Asked before ON is set: with CARRY selected only when the user agrees.
int16_t FlashVerifyRoutine();
// Toggles configset, rewrites "cel.cfg" and starts the mouse again.
void SetMousecheckRoutine();

// One step of frame flashing: on the scratch frame, the last frame shown
// for flash_pers ticks every flash_interval ticks while flashing is on. The
// mouse layer runs it with every poll over the picture (PicturePoll).
void FlashFrame();
// The flash timer started again from now, as after a shot.
void RestartFlashTimer();
// The flash timer, in BIOS ticks.
void SetTimer(int32_t ticks);
