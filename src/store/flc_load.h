// LOAD of an FLC file (the later variant of the format, read only): one of
// 320 x 200 becomes the animation as an FLI file would, converted frame by
// frame into an FLI work file by the library's encoder, its colours of 8-bit
// levels rounded to the nearest 6-bit level the display shows.
#pragma once

#include "store/animation.h"

// What the file's header says.
struct FlcLook {
    enum Kind {
        Fli,        // an FLI file after all: LOAD copies it (LoadAnimationCopy)
        Loadable,   // an FLC of 320 x 200
        OtherSize,  // an FLC of another size (width and height say which)
        Unreadable, // no FLI or FLC header, or none that can be read
    } kind;
    int width, height;
};
FlcLook LookAtFlc(const char *path);

// The FLC at source converted into the work file: its frames are written to
// a new file that takes the work file's name only when it is complete (the
// save rules of platform/save.h), so that until then, and when the
// conversion fails, the animation being edited stays open and goes on, and
// a run killed at any moment leaves the old work file or the whole new one;
// then opened as the animation (OpenWorkFile, trusting its header). A frame
// that does not decode ends the animation before it (Repaired; a file that
// ends between frames before its header's count is whole); a file of
// which no frame decodes is NotCopied, as one that cannot be read. The
// results otherwise as LoadAnimationCopy's.
Loaded LoadFlcConverted(const char *source);
