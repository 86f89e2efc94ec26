// The undo history of the current frame's picture: display memory and the
// colour map (aa_colors, which the DAC follows).
//
// It keeps a copy of the picture as it was at the last commit (the base).
// HistoryRecord compares the picture with the base and keeps what differs as
// one change: per changed row, the span from its first to its last changed
// pixel, with the base's bytes, and the base's colour map when that changed.
// Undo and redo exchange a change's bytes with the picture's, so one copy
// serves both ways. Changes are dropped oldest first so that the history
// never holds more than HISTORY_BYTE_LIMIT bytes (at least 250 changes of
// the whole picture; small changes many more).
//
// The frame commands (SHOOT, INSERT, DELETE, GENERATE, REBOUND) are steps of
// the same history: the store hands each one's change of the work file in
// as a HistoryFrameStep, kept with the picture on screen before the command
// (and its frame_modified), so that taking the step back puts the frames,
// the current frame and that picture back, and bringing it back again the
// command's result. Steps are kept and dropped with the picture changes,
// in one order and within the same byte bound.
#pragma once

#include <cstddef>
#include <memory>

constexpr size_t HISTORY_BYTE_LIMIT = size_t(16) << 20;

// Empties the history (undo and redo) and takes the picture now as its base.
void HistoryRebase();
// Empties the history and forgets the base: the picture is about to become
// another one (a frame loaded, the animation emptied), which may be shown
// under a panel now. The next HistoryRecord takes the base afresh.
void HistoryForget();
bool HistoryHasBase();
// The picture as it is now differs from the base: one change is kept (the
// redo side emptied) and the base follows. False when nothing differs.
bool HistoryRecord();
// Takes back the newest change / brings back the newest one taken back, on
// display memory and the colour map (the DAC loaded when it changed). False
// when there is none. *palette_changed tells whether the colours moved.
// A frame step that cannot be exchanged stays where it is (false).
bool HistoryUndo(bool *palette_changed);
bool HistoryRedo(bool *palette_changed);

// The picture after a command or after an operation of a panel (with the
// panels off the picture): what changed since the base is one change while
// it is the same frame's picture; when the current frame or the frame count
// moved since the base was taken, the picture is the new base and the
// history is empty.
void HistoryNote();
// Where the picture stands in the animation, for HistoryNote: the current
// frame and the frame count (the store's CurrentFrame and FrameCount),
// installed by the start-up. Unset, the picture stays the same frame's.
void SetHistoryFrameHooks(int (*current)(), int (*count)());

// A frame command's change of the animation, kept by the store.
class HistoryFrameStep {
public:
    virtual ~HistoryFrameStep() = default;
    // The bytes it keeps.
    virtual size_t bytes() const = 0;
    // The animation put to the other side of the step (the frames, the
    // header, the current frame decoded), which the step then keeps in
    // turn; the picture on screen is the history's. False, with the
    // animation as it was, when the work file could not take it.
    virtual bool exchange() = 0;
};
// Around a frame command (the store's): notes inside it wait for its end.
// At the end, the step it made (null when it kept none); changed: the
// animation was changed all the same, so the history cannot reach behind
// it and is emptied. Either way the picture after the command is the next
// note's base.
void HistoryFrameCommandBegins();
void HistoryFrameCommandEnds(std::unique_ptr<HistoryFrameStep> step, bool changed);
// The next undo / redo is a frame command's step.
bool HistoryUndoIsFrames();
bool HistoryRedoIsFrames();

int HistoryUndoDepth();
int HistoryRedoDepth();
// The bytes the kept changes take, base copy left out.
size_t HistoryBytes();
// For tests: a smaller bound (0 puts back HISTORY_BYTE_LIMIT).
void HistorySetByteLimit(size_t bytes);
