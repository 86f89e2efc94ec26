// Reaching frames of the work file and splicing it.
//
// The work file "anim.taf" (outfile, header fliheader) has no index: frame k
// is what decoding the chain from frame 1 into last_frame gives. Three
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
// The cache of decoded frames. SetFrame keeps the state it reaches at every
// 16th frame (picture, colour map, file position) and starts a decode from
// the nearest kept frame at or before the target instead of frame 1, so a
// step back or a jump decodes at most 15 frames where it has been before
// and at most 255 anywhere. Frames at multiples of 256 stay kept; the
// others give way, least recently used first, when 256 are kept (about
// 16.6 MB; 32000 frames need 125 of them at multiples of 256). The
// result is exactly that of decoding from frame 1, since a kept frame is
// dropped as soon as the bytes it was decoded from may change:
//   - every write to outfile through dos_rw (fli_write_next, fli_end, the
//     callers' own writes) drops the frames kept behind the offset written
//     at; writes inside the 128-byte header drop nothing;
//   - FileSet drops the frames behind the cut;
//   - SpliceFrames drops the frames behind the offset it writes at, or,
//     when the picture behind the new frames is the old one, moves and
//     renumbers those behind the frames it replaced;
//   - FileChopper takes the frames behind its position aside with the
//     tail, and AppendFile drops them, unless KeepChoppedPictures said
//     that the tail follows the same picture again (then they come back,
//     renumbered and moved to where the tail now lies); it drops the
//     frames behind its own position in any case;
//   - DropFrameCache drops everything: LOAD, RESET FLIC and RESET ALL,
//     which put another file in place of the work file, call it.
// So INSERT and DELETE, built on SpliceFrames, and GENERATE and REBOUND,
// built on fli_write_next, FileChopper, FileSet and AppendFile, stay right
// without knowing of the cache (GENERATE drops it when it rolls the work
// file back).
//
// outfile is a spliceable handle (fli/spliced.h, AdoptWorkFile): SpliceFrames
// replaces frames in the middle, and FileChopper and AppendFile take the
// tail off and put it back, without moving or copying the bytes behind.
#pragma once

#include <cstdint>
#include <vector>

#include "fli/fli.h"

// Decodes to frame t (t above the frame count: the scratch frame). With show
// set the frame goes on the display, the scratch frame from "scrfile.001".
// Returns the frame reached (the frame count, not the scratch frame, when
// show is 0) and leaves crnt_frame there too, so that the navigation state
// is in step after every call, stored by the caller or not.
int16_t SetFrame(int16_t t, int16_t show);
// One frame on, from the scratch frame to frame 1.
void NextFrame();
// One frame back, from frame 1 to the scratch frame.
void PreviousFrame();

// FileChopper, AppendFile and FileSet keep their published results (0
// success, 1 failure), not an enum of the store's.
//
// Everything from outfile's position to the end of the file cut off and
// set aside inside the work file (dos_set_aside), where it lies: nothing
// is copied, and "chopfile.001" is not used. 0, or 1 on failure, with
// nothing changed. outfile's position is then the end of the file. The
// tail's share of the size field goes with it (the field then counts up to
// the cut) and comes back with AppendFile.
int FileChopper();
// The tail set aside written at outfile's position (dos_bring_back), its
// share of the size field added again. 0, or 1.
int AppendFile();
// Cuts the work file at outfile's position P: fliheader (size field set to
// P, the ring frame gone) is written over the file's start, the file ends at
// P, its header is read back and the position is 128. 0, or 1.
int FileSet();

// Makes the newly opened outfile spliceable, its journal "anim.map" beside it.
void AdoptWorkFile();

// Replaces the frames from outfile's position up to offset `to` (replaced
// of them) by count new frames with the given pictures, the first stored
// as the change from last_frame (which must hold the frame in front), each
// further one as the change from the one before, and everything behind
// `to` follows them unchanged: the file is then what FileChopper at `to`,
// the writes with fli_write_next and AppendFile make of it, at the cost of
// the new frames alone. The size field changes by the difference; the
// frame count is the caller's. With same_behind the picture after the new
// frames is the one that was at `to`, so the frames kept behind stay kept,
// moved and renumbered. outfile's position is then behind the new frames.
enum class [[nodiscard]] Spliced {
    Done,
    Unchanged,   // nothing was changed: no room for the new frames, or outfile is not spliceable
    Unplaced,    // the frames are in, but the position behind them could not be set
};
Spliced SpliceFrames(int32_t to, int replaced, Vscreen *const *pictures, int count, bool same_behind);

// The length of the frame whose header starts at offset, 0 when no whole
// frame is there. outfile's position is kept.
int32_t FrameLengthAt(int32_t offset);
// The offset behind the last frame of the chain, found from the frame
// headers (from the last kept frame on); -1 when the chain is damaged.
// outfile's position is kept.
int32_t ChainEnd();
// Whoever overwrites or invalidates the ring frame calls this instead of
// only clearing `wrapped`: takes the ring frame's length off the size field
// while `wrapped` is set, then clears it.
void DropRingFrame();

// ---- the cache of decoded frames --------------------------------------------

// Forgets every kept frame: the work file is another file now.
void DropFrameCache();
// Keeps the current frame (last_frame and outfile's position) for the next
// SetFrame to it, as if decoded there; only when it is the frame the last
// SetFrame reached (or a frame written right behind it) and the position
// has not moved since.
void RememberFrame();
// After a frame was shot onto the end (last_frame and outfile's position
// behind it): keeps it when it is one the cache keeps, so that a step back
// from the scratch frame never decodes the chain.
void KeepFrameShot();
// Decodes the whole chain once, keeping its frames, and leaves frame 0
// (crnt_frame 0, position at frame1_off; last_frame is then the caller's to
// clear): LOAD calls it while its notice is shown.
void FillFrameCache();
// The same from a walk of the whole chain that decoded frame after frame
// into last_frame (fli_scan opening the file): KeepWalkedFrame after each
// frame, pos the position behind it, keeps it when the cache would, and
// WalkedFrameCache leaves frame 0 as FillFrameCache does, without a decode.
void KeepWalkedFrame(int frame, int32_t pos);
void WalkedFrameCache();
// Before AppendFile: the tail that comes back follows frames_before frames
// whose last has the picture the frame in front of the tail had when it was
// chopped, so the frames kept in the tail are still right.
void KeepChoppedPictures(int16_t frames_before);
// Frames are kept at multiples of stride (0: no cache), those at multiples
// of anchor always, at most limit of them. Drops what is kept. For tests.
void SetFrameCache(int stride, int anchor, int limit);
// The frames kept now, in order (the chopped tail's not). For tests.
std::vector<int> KeptFrames();

// ---- looking at frames without going there --------------------------------------

// What views of the animation (the frame strip) read of its stored frames.
struct FramePeek {
    int frame;              // 1 .. frame count
    int32_t end;            // the work file's offset behind it: the frame holds while nothing before that changes
    const Vscreen *picture; // its picture and colour map, valid during the call
};
// Calls each for the stored frames first .. last (within 1 .. frame count),
// in order, decoded into a screen of its own from the nearest frame the cache
// keeps or the frame navigation holds, whichever is nearer (a frame the cache
// keeps on the way is taken as kept, never decoded again): crnt_frame,
// last_frame, outfile's position and the kept frames stay as they are. A frame
// that does not decode soundly ends the walk.
void PeekFrames(int first, int last, void (*each)(const FramePeek &peek, void *context), void *context);
// Since the last call: the offset from which the work file's frames may
// have changed (0: all of them), or -1 when none did.
int32_t TakeFramesChanged();

// Called by the splice operations only: the tail from offset on was set
// aside; the file was cut at offset; the tail was written back at offset.
void CacheTailChopped(int32_t offset);
void CacheFileCut(int32_t offset);
void CacheTailAppended(int32_t offset);
// The bytes from `from` to `to` were replaced by frames delta bytes longer
// (and frames_delta frames more); same_behind: those behind decode as before.
void CacheFramesReplaced(int32_t from, int32_t to, int32_t delta, int frames_delta, bool same_behind);
