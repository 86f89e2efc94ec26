// The frame commands' steps in the undo history (core/history.h).
//
// A FrameUndo is held around each command that changes the animation's
// frames (SHOOT, INSERT, DELETE, GENERATE, REBOUND); only the outermost of
// nested ones counts. It keeps the work file's bytes behind the header,
// the header, the ring frame's flag and the current frame as they were, and
// when it ends hands the history the stretch of bytes that changed, as the
// bytes it replaced: taking the step back splices them in again in place
// of the command's, and keeps those for bringing it back, each way as one
// WorkChange, so that a kill or a power cut leaves one side or the other.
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
