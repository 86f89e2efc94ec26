// The frame commands' steps in the undo history (core/history.h).
//
// A FrameUndo is held around each command that changes the animation's
// frames (SHOOT, INSERT, DELETE, GENERATE, REBOUND); only the outermost of
// nested ones counts. It keeps the header and the current frame as they
// were and the stretch of the chain of frames (the work file's bytes from
// behind the header to the end of the last frame) that the command
// replaces, and when it ends hands the history that stretch and the one
// the command put in its place: taking the step back splices the old bytes
// in again in place of the command's, and keeps those for bringing it
// back, each way as one WorkChange, so that a kill or a power cut leaves
// one side or the other. The ring frame is left out (a SAVE or a playback
// writes it between commands): a side put back is unfinished, and gets its
// ring frame at the next SAVE or playback.
//
// Which stretch: a command that knows it (SHOOT, INSERT, DELETE, REBOUND)
// says so with FrameUndoReplacing before it writes anything, so that only
// those bytes are read; with Whole the chain is read before and after and
// compared (GENERATE). A work file larger than FRAME_UNDO_FILE_LIMIT is not
// kept whole: a command on it empties the history, as does one whose bytes
// could not be read, one told twice, or one that lost frames behind it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t FRAME_UNDO_FILE_LIMIT = size_t(64) << 20;

class FrameUndo {
public:
    enum How { Told, Whole };
    explicit FrameUndo(How how = Told);
    ~FrameUndo();
    FrameUndo(const FrameUndo &) = delete;
    FrameUndo &operator=(const FrameUndo &) = delete;

private:
    bool outermost_ = false;
};

// The command's change of the chain is the bytes from `from` to `to` given
// way to others, those behind following unchanged (the chain's end moves by
// the difference); said before any of them is written. Outside a FrameUndo
// it does nothing.
void FrameUndoReplacing(int32_t from, int32_t to);
// The command lost frames it did not replace (a failed step that could not
// be undone): its step cannot be kept.
void FrameUndoCannotKeep();
