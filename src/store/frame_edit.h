// Inserting a frame in front of the current one and deleting the current
// frame (the FRAME panel's INSERT and DELETE). Both rebuild the work file
// around the current frame with the splicing of navigation.h; a splice step
// that fails (a full disk, a read error) puts the animation back as it was
// and says so, with the picture on screen and the navigation as they were.
#pragma once

#include <cstdint>

// Asks "DELETE FRAME" / "c ?", then removes the current frame c; the frame
// that followed becomes frame c (after the last frame, the new last frame is
// current; after the only frame, the scratch frame of the empty animation).
// On the scratch frame it only says "CANNOT DELETE" / "SCRATCH FRAME".
void DeleteFrame();
// Puts a new frame in front of the current frame c without a question: the
// new frame, prepared by the background setting, becomes frame c and is
// current; the old frame c and all behind it move one place on. On the
// scratch frame it shoots the scratch frame and makes it current.
void InsertFrame();
