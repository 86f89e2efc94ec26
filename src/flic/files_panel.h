// The FLIC panel: names the animation and moves it between the user's
// folders and the work file "anim.taf".
//
// Opening copies a chosen FLI file over the work file; saving finishes the
// work file (ring frame and header) and copies it out under the chosen
// name; both copies are the store's (LoadAnimationCopy, SaveAnimationCopy),
// the panel keeps the questions and messages. User files are looked up in the source directory (sourcepath) with
// their names matched whatever their case, so LOAD of SCENE finds
// scene.fli or SCENE.FLI. A save writes a temporary file beside the target
// and renames it over the target only once it is complete, so a failed save
// leaves the file that was there as it was. The work file is replaced the
// same way, so a failed copy leaves the animation being edited intact.
#pragma once

#include <cstdint>

#include "ui/panel.h"

// Creates the panel and its controls.
void MakeFilesPanel();
void DestroyFilesPanel();

// The main panel's "FLIC" button: the name field starts with the name the
// main panel shows; afterwards the start directory is current again.
void AnimRoutine();

// The panel's routines.
void AnimOpenRoutine();
// Ctrl+O: the panel's BROWSE on its own, then its LOAD of the file chosen
// (nothing when the browser is left without a choice); afterwards the start
// directory is current again, as after the panel.
void AnimBrowseAndOpen();
void AnimSaveRoutine();

// The two reset buttons run the resets of the whole editor, which start-up
// installs here: RESET FLIC, then RESET ALL (each asks first).
void SetFlicResets(void (*flic)(), void (*all)());
