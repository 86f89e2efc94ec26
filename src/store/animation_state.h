// The animation's state, for the store's own files (and the tests that set
// up or look into a work file): nothing outside src/store includes this.
// The folders above read the animation through store/animation.h
// (FrameCount, CurrentFrame, AnimationSpeed, AnimationWrapped,
// DecodedFrame, the save and playback readers) and change it through the
// store's commands; the check animation_state (tests/layering) holds every
// other file of src/ to that.
//
// Kept in step by the store (store/navigation.h says how):
//   outfile     the open work file "anim.taf", -1 when closed;
//   fliheader   its header as the store keeps it (frame count, speed,
//               size, frame1_off), written to the file by SyncWorkHeader
//               and WriteWorkHeader;
//   wrapped     the work file is finished with its ring frame;
//   crnt_frame  1 .. frame count, frame count + 1 for the scratch frame;
//   last_frame  the picture of frame min(crnt_frame, frame count), decoded.
#pragma once

#include <cstdint>

#include "fli/fli.h"

extern Jfile outfile;          // the open work file "anim.taf", -1 when closed
extern Fli_head fliheader;     // header of the animation being built
extern uint8_t wrapped;        // the work file is finished with its ring frame
extern int16_t crnt_frame;     // current frame from 1; frame count + 1 is the scratch frame
extern Vscreen *last_frame;    // decoded picture of the last frame read from the work file
