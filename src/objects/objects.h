// The objects subsystem: the edit panel (cut, copy and paste through the
// paste buffer file), the undo it offers, and the marching rubber band that
// chooses a rectangle of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/panel.h"

// ---- the marching rubber band ---------------------------------------------------

// A rectangle of the screen, corners sorted and inclusive.
struct BandRect {
    int16_t left, top, right, bottom;
};

// Band dash patterns; phase p draws with pattern p then pattern (p + 1) mod 2.
constexpr uint16_t BAND_PATTERNS[2] = {0xF0F0, 0x0F0F};

// The dashed outline of rect in two passes: band pattern p in colour
// `second`, then pattern (p + 1) mod 2 in `first`. Nothing for a rectangle
// of width or height 1. Leaves the line style dashed (callers save and
// restore the line settings) and keeps the drawing colour.
void DrawBand(const BandRect &rect, int p, int16_t first, int16_t second);

// Chooses a rectangle from the anchor (screen pixels) with the mouse. On
// entry `block` holds the screen under the anchor pixel (getimage); while
// the band moves it always holds the clean screen under the current
// rectangle, which is left outlined on the screen. Ends on a left press
// that follows a reading with no button down (1) or on the right button
// (0); waiting keys are read and dropped. *phase is the dash phase, which
// swaps every 2 ticks while the mouse rests. The caller puts `block` back
// at (rect.left, rect.top) to take the outline away.
int16_t MarchingBand(int16_t anchor_x, int16_t anchor_y, uint8_t *block, int16_t first,
                     int16_t second, int *phase, BandRect *rect);

// ---- the edit panel ----------------------------------------------------------------

extern Panel *EditPanel;       // "EDIT", opened by F7 and the main panel's EDIT button
extern uint8_t bufferloaded;   // 1 once CUT or COPY wrote the paste buffer in this run
extern int16_t XHandle;        // the paste block's pixel that follows the mouse: column
extern int16_t YHandle;        // and row, (size - 1) div 2

// Builds the edit panel at start-up: 1 made, 0 failed. DestroyEditPanel at
// shut-down; nothing when not made.
int16_t MakeEditPanel();
void DestroyEditPanel();
void EditInit();
// PanelHandler on the edit panel.
void EditRoutine();

// UNDO: exchanges the picture with the undo picture (a second undo redoes);
// with the text tool selected the text position steps back one character.
void UndoRoutine();
// CUT and COPY: ClipIt, with "ERROR CREATING" / "PASTE BUFFER" when the
// paste buffer could not be written.
void CutRoutine();
void CopyRoutine();
// Chooses a rectangle with the marching band and writes its pixels to the
// paste buffer; with cut set the rectangle becomes colour 0 and the undo
// picture is the frame before the cut. 0, or 1 when the paste buffer could
// not be written (a cut stays made).
int16_t ClipIt(int16_t cut);
// Verify of PASTE: bufferloaded; when 0 says "PASTE BUFFER" / "NOT DEFINED".
int16_t PastePresent();
// PASTE: the paste buffer follows the mouse by its handle until a left
// click drops it (undoable); the right button or Esc cancels.
void PasteRoutine();
// Draws the block with its handle on screen point (x, y), clipped to the
// screen; colour 0 is transparent.
void PutIt(int16_t x, int16_t y, const uint8_t *block);

// The paste buffer file: one image block of the display's image size for
// its rectangle, 8 * ceil(w / 8) * h + 6 bytes, the bytes after the pixels
// zero. ReadPasteBuffer reads it into object_buffer: 0 ok; 1 cannot be
// opened; 2 width word missing or wider than the screen; 3 height word
// missing or taller than the screen; 4 pixel data short. A refused file
// leaves object_buffer's header as it was. WritePasteBuffer writes the block
// in object_buffer: 0 ok; 1 cannot be created; 2 write incomplete.
int16_t ReadPasteBuffer();
int16_t WritePasteBuffer();
// Where the paste buffer lives: "paste.001" in the work directory.
std::string PasteFileName();
// The reader on an open stream, into buffer (capacity bytes): the results
// of ReadPasteBuffer, and nothing is written past capacity.
int16_t ReadPasteStream(FILE *stream, uint8_t *buffer, size_t capacity);
