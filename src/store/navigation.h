// Reaching frames of the work file and splicing it.
//
// The work file "anim.taf" (outfile, header fliheader) has no index: frame k
// is reached by decoding the chain from frame 1 into last_frame. Three
// values are kept in step by everything here and by its callers:
//   crnt_frame  1 .. frame count, or frame count + 1 for the scratch frame;
//   last_frame  the picture and colour map of frame min(crnt_frame, count),
//               all 0 for frame 0;
//   outfile's position just behind that frame (frame1_off for frame 0).
// The header's size field is 128 plus the lengths of the chain's frames,
// plus the ring frame's length while `wrapped` is set. fli_write_next adds
// what it writes; whoever overwrites or cuts off frames takes their lengths
// off (FrameLengthAt, DropRingFrame, FileSet).
//
// The copies move the file through the memory of restore_buffer in pieces
// of 64,000 bytes, the undo picture parked in "hldfile.001" meanwhile.
#pragma once

#include <cstdint>

// Decodes to frame t (t above the frame count: the scratch frame). With show
// set the frame goes on the display, the scratch frame from "scrfile.001".
// Returns the frame reached (the frame count, not the scratch frame, when
// show is 0) and leaves crnt_frame there too, so that the navigation state
// is in step after every call, stored by the caller or not.
int16_t SetFrame(int16_t t, int16_t show);
// One frame on, from the scratch frame to frame 1. Returns 0.
int16_t NextFrame();
// One frame back, from frame 1 to the scratch frame. Returns 0.
int16_t PreviousFrame();

// Everything from outfile's position to the end of the file into
// "chopfile.001", which holds exactly that afterwards. 0, or 1 on failure.
// outfile's position is then the end of the file. The tail's share of the
// size field goes with it (the field then counts up to the cut) and comes
// back with AppendFile.
int FileChopper();
// The content of "chopfile.001" written at outfile's position, its share
// of the size field added again. 0, or 1.
int AppendFile();
// Cuts the work file at outfile's position P: fliheader (size field set to
// P, the ring frame gone) is written over the file's start, the file ends at
// P, its header is read back and the position is 128. 0, or 1.
int FileSet();

// The length of the frame whose header starts at offset, 0 when no whole
// frame is there. outfile's position is kept.
int32_t FrameLengthAt(int32_t offset);
// The offset behind the last frame of the chain, found from the frame
// headers; -1 when the chain is damaged. outfile's position is kept.
int32_t ChainEnd();
// Whoever overwrites or invalidates the ring frame calls this instead of
// only clearing `wrapped`: takes the ring frame's length off the size field
// while `wrapped` is set, then clears it.
void DropRingFrame();
