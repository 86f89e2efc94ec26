// The FLIC panel: names the animation and moves it between the user's
// folders and the work file "anim.taf".
//
// Opening copies a chosen FLI file over the work file; saving finishes the
// work file (ring frame and header) and copies it out under the chosen
// name. User files are looked up in the source directory (sourcepath) with
// their names matched whatever their case, so LOAD of SCENE finds
// scene.fli or SCENE.FLI. A save writes a temporary file beside the target
// and renames it over the target only once it is complete, so a failed save
// leaves the file that was there as it was. The work file is replaced the
// same way, so a failed copy leaves the animation being edited intact.
#pragma once

#include <cstdint>
#include <string>

#include "ui/panel.h"

extern Panel *FilesPanel;

// Creates the panel and its controls: 1, or 0 on the first failure.
int16_t MakeFilesPanel();
void DestroyFilesPanel();

// The main panel's "FLIC" button: the name field starts with the name the
// main panel shows; afterwards the start directory is current again.
void AnimRoutine();

// The panel's routines.
void FilesInit();
void AnimBrowseRoutine();
void AnimOpenRoutine();
void AnimSaveRoutine();

// The two reset buttons run ResetFlicRoutine and ResetAllRoutine, which live
// with the frame commands (shell.h).

// The user file of that name (extension included) in folder, its name
// matched whatever its case: the exact spelling first, else the first match
// in byte order. Only regular files (or links to them) count. Empty when
// there is none, or when the name could reach outside the folder.
std::string FindUserFile(const char *folder, const char *name);
// folder and name joined with one "/"; an empty folder gives the name alone.
std::string JoinSourcePath(const char *folder, const char *name);
// Copies the first length bytes of from (all of it when length is negative)
// to to by the save rules of platform/save.h (a temporary file renamed over
// the target when complete, links followed, mode and owner kept, a target
// the user may not write refused). 0, or 1 when anything failed; to is
// then as it was.
int CopyFileSafely(const char *from, const char *to, int64_t length = -1);
