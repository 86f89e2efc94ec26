// What the shell's own files share and no other subsystem needs.
#pragma once

#include <cstdint>

struct PanelMaker {
    void (*make)();
    void (*destroy)();
};

// Destroys the panels start-up made; none made does nothing.
void DestroyStartupPanels();
// What Cleanup takes down of the folders above the program-wide state (its hook).
void ShutDownSubsystems();
// F9: Cleanup and status 0, no question.
[[noreturn]] void LeaveAtOnce();

// ---- files from outside, Ctrl+S and the window title (open_file.cpp) -------------

// The file's extension (any case) is that of a kind of FILE_KINDS that
// opens from outside (browser/file_kinds.h).
bool OutsideFileKnown(const char *path);
// Opens a file given from outside (the command line, a drop) by its kind
// (OpenFileFromOutside, browser/file_kinds.h), the scratch frame saved
// first: by its panel's LOAD, with LOAD's questions and refusals; the object
// panel stays open after an object. Another extension is refused with
// "UNKNOWN" / "FILE TYPE".
void OpenOutsideFile(const char *path);
// The next file dropped onto the window, opened so; none waiting does nothing.
void OpenDroppedFile();
// Ctrl+S: the FLIC panel's SAVE under the animation's name (the main
// panel's), with its questions; an animation still UNTITLED (or without a
// name) opens the FLIC panel to be named and saved there.
void SaveUnderName();
// Ctrl+E: the animation as an animated GIF, NAME.gif, into the folder SAVE
// writes to, with SAVE's kind of question ("EXPORT" or "OVERWRITE" /
// "NAME.GIF ?") and "ERROR EXPORTING" / "NAME.GIF" when it could not be
// written (nothing is then left of it); the animation and the work file stay
// as they are. UNTITLED opens the FLIC panel, as Ctrl+S does.
void ExportUnderName();
// The window title "NAME.fli - n / count - celorama" ("SCR" on the scratch
// frame, " *" after the name while the animation has changes not saved),
// set only when its text changes.
void UpdateWindowTitle();

// ---- the undo history and the onion skin (history_view.cpp) ----------------
// Around each command of the main loop. opens_panel: the onion skin is taken
// off the view until the command ends.
void HistoryBeforeCommand(bool opens_panel);
// What the command changed of the picture goes into the history as one
// change; the onion skin follows the current frame (animation_may_differ:
// the command may have changed stored frames, so the one shown is taken again).
void HistoryAfterCommand(bool animation_may_differ);
// Before a step forward: the frame left is the onion of the next one.
void OnionBeforeStepForward();
void HistoryUndoRoutine();   // Ctrl+Z
void HistoryRedoRoutine();   // Ctrl+Y, Ctrl+Shift+Z
void OnionRoutine();       // Ctrl+L
void OnionAfterRoutine();  // Ctrl+N: the frame after in the onion skin too

// ---- the view's zoom and the frame strip (strip.cpp) ---------------------------
void ZoomInRoutine();      // Ctrl+= (and the wheel): the view magnified twice as much
void ZoomOutRoutine();     // Ctrl+-: half as much
void ZoomResetRoutine();   // Ctrl+0: 1x
// The rows the frame strip (StripRoutine, shell.h) takes at the bottom of the window.
constexpr int STRIP_ROWS = 30;
// Wheel notches: over the strip they scroll it, elsewhere they zoom about
// the pointer.
void ViewWheel(int notches);
// A left press over the strip is its own: a tile goes to its frame as
// typing the number into the main panel's frame field does. True when the
// press was over the strip.
bool StripTakesPress();
