// Whole-picture commands of the image subsystem.
#pragma once

// ERASE: the picture becomes colour 0 everywhere, the picture before it
// kept as the undo picture; the open panels come back on top.
void EraseRoutine();
