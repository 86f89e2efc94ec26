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
#pragma once

#include <cstddef>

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

int HistoryUndoDepth();
int HistoryRedoDepth();
// The bytes the kept changes take, base copy left out.
size_t HistoryBytes();
// For tests: a smaller bound (0 puts back HISTORY_BYTE_LIMIT).
void HistorySetByteLimit(size_t bytes);
