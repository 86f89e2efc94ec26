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

// A change of the work file of many steps, as every command that changes the
// animation makes one (SHOOT, INSERT and DELETE, GENERATE, REBOUND): begun
// when made, it reads back whole or not at all after a kill or a power cut
// (fli/spliced.h orders its bytes and records on the disk); the header that
// counts the new frames goes in with them. Not committed when it ends, it is
// rolled back: the file, the header, the ring frame's flag, the header as
// last written and the position as they were at the start. On a handle that
// cannot hold one (no journal: begun() false) the steps are made all the same.
class WorkChange {
public:
    WorkChange();
    ~WorkChange();
    WorkChange(const WorkChange &) = delete;
    WorkChange &operator=(const WorkChange &) = delete;
    bool begun() const { return begun_; }
    // The header written, then the change is done; false (still open) when
    // the header cannot be written.
    bool commit();
    // Done as it stands: a header not written is tried again after the next command.
    void commit_as_is();
    // Back to the start (above); false when none was begun.
    bool roll_back();

private:
    Fli_head head_;
    uint8_t wrapped_;
    int32_t at_;
    uint8_t on_disk_[FLI_HEAD_SIZE];
    bool begun_ = false;
};
