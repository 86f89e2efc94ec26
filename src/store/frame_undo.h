// The frame commands' steps in the undo history (core/history.h).
//
// A FrameUndo is held around each command that changes the animation's
// frames (SHOOT, INSERT, DELETE, GENERATE, REBOUND); only the outermost of
// nested ones counts. It keeps the chain of frames (the work file's bytes
// from behind the header to the end of the last frame), the header and the
// current frame as they were, and when it ends hands the history the
// stretch of the chain that changed, as the bytes it replaced: taking the
// step back splices them in again in place of the command's, and keeps
// those for bringing it back, each way as one WorkChange, so that a kill or
// a power cut leaves one side or the other. The ring frame is left out (a
// SAVE or a playback writes it between commands): a side put back is
// unfinished, and gets its ring frame at the next SAVE or playback.
// A work file larger than FRAME_UNDO_FILE_LIMIT is not kept: a command on
// it empties the history, as does one whose bytes could not be read.
#pragma once

#include <cstddef>

constexpr size_t FRAME_UNDO_FILE_LIMIT = size_t(64) << 20;

class FrameUndo {
public:
    FrameUndo();
    ~FrameUndo();
    FrameUndo(const FrameUndo &) = delete;
    FrameUndo &operator=(const FrameUndo &) = delete;

private:
    bool outermost_ = false;
};
