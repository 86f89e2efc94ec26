// The animation being edited: the one place that changes it.
//
// The animation is the work file "anim.taf" (outfile, its header fliheader,
// `wrapped` while its ring frame is written) and the navigation state of
// store/navigation.h (crnt_frame and last_frame in step with outfile's
// position), declared for the store's own files in store/animation_state.h.
// The commands here keep all of it in step; the panels keep their
// questions and messages and call them, and read the animation through
// the readers at the end of this header.
//
// Adding a command that changes the animation: write it here, on SetFrame,
// the splices of store/navigation.h and fli_write_next, so that the frame
// cache and the header's size field stay right; write the new frames before
// anything old is cut, so that a run killed at any moment leaves the old
// animation or the new one; end with SyncWorkHeader, and tell the caller
// whether the animation changed, so that the panel can give its message.
#pragma once

#include <cstdint>

#include <memory>

#include "fli/fli.h"
#include "formats/frame_source.h"

// The store reports what happened with an enum of its own for each kind of
// command (AnimResult, Opened, Shot, RunEnd, Spliced), never with a number or
// a bool, and shows no message: the panels do. The functions with published
// numeric results keep them and say so at their declarations: the splice
// operations FileChopper, AppendFile and FileSet (store/navigation.h) and the
// disk buffer files (store/store.h).

// What became of the animation after a command that changes it.
enum class [[nodiscard]] AnimResult {
    Done,        // changed as asked
    Unchanged,   // nothing was changed: refused, or a failed step undone
    Lost,        // a failed step that could not be undone: the frames behind it are gone
};

// ---- the work file ----------------------------------------------------------------

// The empty work file "anim.taf" (speed 0) created in place of any other,
// spliceable, frame1_off behind its header, its scratch frame current; the
// program ends when it cannot be made.
void CreateWorkFile();
// Writes fliheader over the work file's header when it has changed since,
// so that a run killed outright leaves its frame count behind for the next
// start's recovery. The file position stays. Done, or Unchanged when it
// could not be written.
AnimResult SyncWorkHeader();
// The in-memory header over the first 128 bytes of the work file: Done, or
// Unchanged when it could not be written.
AnimResult WriteWorkHeader();
// Closes the work file, when it is open.
void CloseWorkFile();

// What became of an opened file.
enum class [[nodiscard]] Opened { Whole, Repaired, Refused };
// "anim.taf" (a copy of a file being loaded, or a recovered one) opened and
// taken as the animation: a sound file as it is, with its size field made to
// count the chain and the ring frame; a damaged one rebuilt from the frames
// that decode soundly, with a ring frame of its own. Refused when no frame is
// sound, or when there are more frames than an animation may have; the work
// file is then closed. trust_header: the header's frame count is the
// chain's (a recovered work file may hold more frames than it was told of).
Opened OpenWorkFile(bool trust_header);
// Frame 1 of the opened animation on the display; its palette becomes the
// one the resets go back to.
void ShowFrameOne();
// Makes the work file anim of a run that ended without its clean-up (its
// bytes in the order its journal gives) the animation, as LOAD does with a
// file (every frame it holds that decodes soundly, a damaged one rebuilt),
// named "UNTITLED" and marked as changed; the scratch picture comes from
// scratch when that file is whole. Whole or Repaired as OpenWorkFile says,
// or Refused with an empty animation.
Opened RecoverAnimation(const char *anim, const char *journal, const char *scratch);
// The ring frame written behind the chain when it is not there yet (SAVE,
// playback): the work file finished as an FLI file is, crnt_frame the last
// frame, the position behind it. Done, or Unchanged, with the animation as
// it was, when it could not be written.
AnimResult WrapAnimation();
// After the work file was played through from the position on: frame k is
// on the display and the position behind it, and the navigation follows;
// with failed set (a frame could not be read) frame k is decoded afresh.
void PlayedTo(int k, bool failed);
// What RESET FLIC leaves, without its question: an empty work file, a blank
// picture and buffers, and what the emptied hook resets (the multi-frame
// run's fields); palette, tools and settings stay.
void EmptyAnimation();
// Installed by the start-up: what goes with the animation when it is emptied.
void SetEmptiedHook(void (*hook)());

// ---- frames -------------------------------------------------------------------------

// Frame k decoded afresh (from the frame cache or frame 1, never from the
// frame reached last) into last_frame, crnt_frame k (the scratch frame
// above the frame count); with show set it goes on the display too.
void ReachFrame(int k, bool show = false);
// The scratch frame current (last_frame the last frame's picture); with
// show set its picture from "scrfile.001" on the display.
void EnterScratchFrame(bool show);
// ReachFrame on the display, the interface colours bound to its palette and
// the frame-number field set.
void ShowFrame(int k);
// One frame back or on, on the display; a modified scratch frame is kept first.
void PrevRoutine();
void NextRoutine();
// What became of a shot. Whatever failed, the animation, the picture on
// screen and the navigation are as they were.
enum class [[nodiscard]] Shot {
    Done,
    Full,         // the scratch frame of an animation of MAX_FRAMES frames
    NotCut,       // no room for the frames that replace the shot frame
    NotWritten,   // a frame or the header could not be written
};
// Puts the screen into the animation as the current frame (the frame
// commands' SHOOT without its panel handling): the scratch frame is
// appended, a stored frame replaced, all of it as one change of the work
// file, so that a run killed at any moment leaves the animation as it was
// or with the shot.
Shot ShootIt();
// The two lines of the box that says why a shot failed: "REACHED MAXIMUM"
// / "FLIC FRAME COUNT", "ERROR" / "CHOPPING FRAME" or "ERROR" /
// "APPENDING FRAME" (none for Done).
struct ShotLines {
    const char *first, *second;
};
ShotLines ShotFailure(Shot shot);

// ---- INSERT and DELETE --------------------------------------------------------------
//
// Both rebuild the work file around the current frame with the splicing of
// store/navigation.h; a step that fails (a full disk, a read error) puts the
// animation back as it was, with the picture on screen and the navigation
// as they were (Unchanged), or, when that fails too, keeps the frames in
// front of the change (Lost, on the scratch frame). The panel gives the
// message; the notices while the file is rebuilt are shown here.

// Removes the current frame c (not the scratch frame); the frame that
// followed becomes frame c (after the last frame, the new last frame is
// current; after the only frame, the scratch frame of the empty animation).
AnimResult DeleteCurrentFrame();
// A new frame in front of the current frame c, prepared by the background
// setting, becomes frame c and is current; on the scratch frame, the
// scratch frame is shot (Unchanged when that failed). The caller checks
// that the animation has room for one more frame.
AnimResult InsertBeforeCurrent();

// ---- GENERATE and REBOUND ---------------------------------------------------------

// What a multi-frame run asks of its maker, frame by frame (i from 0).
struct RunSteps {
    bool (*stop)();        // asked before each frame: true ends the run
    bool (*draw)(int i);   // frame i's picture made on the screen; false ends the run
    bool (*next)(int i);   // ready for frame i + 1 (not asked after the last); false ends the run
    void (*blank)();       // the picture a run onto an empty animation starts from
};
// How a run ended.
enum class [[nodiscard]] RunEnd {
    Written,    // every frame made was written, the frames behind follow
    Refused,    // the frames to replace could not be held: nothing changed
    Stopped,    // a write past the end failed: the frames written before it stay
    AsBefore,   // a write failed: the animation is as before the run
    Lost,       // a write failed and only the frames in front of the run could be kept
};
// GENERATE: count pictures written from frame start (1 .. frame count + 1)
// on, each replacing a frame of the animation or appended past its end;
// over frames of the animation the screen shows each one's old picture to
// draw on, past them the background setting's. A run stopped early keeps
// the frames of the range it did not reach. Ends on frame 1, shown.
RunEnd GenerateFrames(int start, int count, const RunSteps &steps);
// REBOUND: the frames n - 1 down to 2 appended in reverse, so that the
// animation plays forward and back; stop is asked before each. Stops at
// the most frames an animation holds (*why Full) or at a frame that
// cannot be written (*why NotWritten: the frames appended before it
// stay). Then the frame that was current is shown again (the scratch frame
// stays the scratch frame). The number of frames appended.
int AppendReversed(bool (*stop)(), Shot *why);

// ---- reading the animation ----------------------------------------------------------
//
// What the folders above read of the animation. They change it only through
// the commands above and SetAnimationSpeed, so that how the frames are kept
// is the store's (and the FLI library's) alone.

// The frames stored, the scratch frame not counted.
int FrameCount();
// The current frame: 1 .. FrameCount(), or FrameCount() + 1 for the scratch
// frame (0 only for a moment inside a LOAD).
int CurrentFrame();
// The work file is finished with its ring frame.
bool AnimationWrapped();
// The playback speed kept in the header (0 .. 100, the wait before each
// frame in units of about 1/70 s); it is saved with the animation.
int AnimationSpeed();
// Sets it; the work file's header takes it at the next write of the header.
void SetAnimationSpeed(int speed);
// The picture and colour map navigation decoded last: frame
// min(CurrentFrame(), FrameCount()), all 0 before frame 1 (so on the
// scratch frame the last frame, and after SetFrame (k, 0) frame k). Null
// before MakeDecodedFrame.
const Vscreen *DecodedFrame();
// The frame-number field's text (crnt_framebuff) for the current frame.
void SetFrameBuff();

// The screen frames are decoded into, made by the start-up.
void MakeDecodedFrame();
// Its pixels cleared (ResetBuffers); the colour map stays.
void ClearDecodedFrame();
// What every way out takes down of the animation: the work file closed and
// deleted with its journal, the decoded frame's screen freed. The start-up's
// clean-up hook runs it; it may run more than once.
void ShutDownAnimation();

// ---- LOAD's and SAVE's copies, playback's reads -------------------------------------

// What became of LOAD's copy.
enum class Loaded {
    Whole,       // the file is the animation
    Repaired,    // the frames of it that decode soundly are (OpenWorkFile)
    NoRoom,      // the work folder had no room for the copy: the animation is as it was
    NoWrite,     // the work folder can no longer be written (read-only): the animation is as it was
    NotCopied,   // the file could not be read or copied: the animation is as it was
    Refused,     // copied, but no frame of it is sound: the work file is closed
};
// LOAD's copy: the current speed written into the work file's header, then
// the file at source copied over the work file through a temporary file
// that takes the work file's name only when complete (CopyFileSafely), so
// that until then, and when the copy fails, the animation being edited
// stays open and goes on (BackToFrame); then opened as the animation
// (OpenWorkFile, trusting its header). After Refused the caller empties
// the animation (EmptyAnimation); after Whole or Repaired it shows frame 1
// (ShowFrameOne).
Loaded LoadAnimationCopy(const char *source);
// SAVE's copy: the work file finished (WrapAnimation) with the current
// speed in its header, and copied to target through a temporary file that
// is renamed over target only when complete (CopyHandleSafely), so that a
// save that fails or is killed at any moment leaves target as it was or
// whole. The current frame is kept in the frame cache first, and the work
// file's position is put back behind the frame navigation stands on (the
// last frame after the ring frame was written); the caller shows its frame
// again. Done, or Unchanged when nothing or not all was copied (target
// as it was).
AnimResult SaveAnimationCopy(const char *target);
// A LOAD whose copy failed: the animation being edited is still the work
// file, whose position the header's write moved; frame c on the display
// again (nothing when the animation has no frames).
void BackToFrame(int c);
// Playback's reads of the work file, finished with its ring frame
// (WrapAnimation), each frame shown as it is read: from the frame after
// `frame` (on display, the position behind it) to the last, then frame 1
// on a cleared screen, as a rewind shows it, and round and round from there
// through the ring frame, which turns the last frame into frame 1 again.
// Before each frame but that first frame 1, next(frame on display, frame
// count) is asked: false stops. Ends with *shown_last the frame on display
// and the position behind it (PlayedTo puts the navigation in step). 0 for
// a stop, a negative read error otherwise (-1 when the header cannot be
// read again).
int PlayWorkFile(int16_t frame, bool (*next)(int16_t shown, int16_t count), int16_t *shown_last);

// The stored frames 1 .. FrameCount() one after another, for an export:
// read from the work file through a buffer of their own (the file's
// position, the frame cache and the navigation stay as they are), each
// decoded into a picture of its own, at the levels the display shows; each
// frame stays AnimationSpeed() / 70 s. The work file must not change while
// it is read.
class AnimationFrames final : public FrameSource {
public:
    AnimationFrames();
    ~AnimationFrames() override;
    int width() const override;
    int height() const override;
    SourceRead next(SourceFrame *frame) override;
    bool rewind() override;
    const std::string &error() const override;

private:
    struct State;
    std::unique_ptr<State> s_;
};
