// Saving a user's file without ever leaving it half-written: the new content
// goes to a temporary file beside the real target and is renamed over it
// only when complete, flushed to the disk before the rename and the folder
// after it, so that a save that reports success outlives a power cut. Where
// the file system allows, the temporary file has no name until it is
// complete: a new target is then named in one step; a replaced one is
// linked to a hidden name beside it (".NAME.XXXXXX") and renamed over at
// once, and a run killed outright between the two leaves that name, which
// the next save into the folder removes (RemoveSaveLeftovers). A link is
// followed to the file it names, a replaced file keeps its mode (and its
// owner, where the process may give it), and a target the user may not
// write is refused rather than replaced. A fatal signal during the save
// removes the temporary file (RemoveSaveInProgress).
#pragma once

#include <string>
#include <csignal>
#include <sys/types.h>

struct SaveFile {
    std::string target;   // the file the save replaces, links followed
    std::string temp;     // the temporary file beside it; empty while it is unnamed (O_TMPFILE)
    int fd = -1;          // open on temp for writing
    mode_t mode = 0;      // what the finished file gets
    uid_t uid = 0;        // the replaced file's owner and group
    gid_t gid = 0;
    bool replaces = false;   // the target exists
    bool durable = true;     // EndSave puts the file on the disk (fsync) before the rename; false for
                             // many files of one run that a crash may lose (never half-written all the same)
};

// Starts a save to name: 0, or 1 when the target cannot be saved (a folder
// or other non-file, no write permission on it or its folder, the
// temporary file cannot be made); errno then says why. A file or folder
// without any write permission bit is refused even for the superuser.
int BeginSave(const char *name, SaveFile *save);
// Ends a save: with ok, flushes the temporary file, gives it the target's
// mode and owner and renames it over the target; otherwise, or when any of
// that fails, removes it. 0 saved, 1 not (the target is then as it was).
int EndSave(SaveFile *save, bool ok);
// Removes the temporary file of the save under way, if there is one; safe
// to call from a signal handler.
void RemoveSaveInProgress();
// Removes what saves killed outright left in folder: hidden files named as
// the temporary files are (".NAME.XXXXXX", six letters or digits), plain,
// this user's, with no other name, and not held by a save under way (each
// save locks its temporary file). Once per folder and run; BeginSave calls
// it for the target's folder.
void RemoveSaveLeftovers(const char *folder);
// For programs without a clean-up of their own: termination, interrupt,
// hang-up and quit signals remove the temporary file, then end the program
// as the signal would have.
void InstallSaveSignalCleanup();
// The signals that end a program and that the clean-ups catch.
extern const int CLEANUP_SIGNALS[4];
// Holds those signals off while it lives, so that a temporary file or
// folder is never there without the clean-up knowing of it.
struct CleanupSignalsHeld {
    sigset_t old;
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
};
