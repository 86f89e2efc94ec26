// The objects subsystem: cut-out objects (capture, transforms, placement,
// object files), the edit panel (cut, copy and paste through the paste
// buffer file), the undo it offers, and the marching rubber band that
// chooses a rectangle of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "store/store.h"
#include "ui/panel.h"

// What became of an operation of the objects of our own that can fail: the
// object files' reader and writer, the object's buffer and slot files, the
// path file. They show nothing; the panels give the messages. The paste
// buffer (ClipIt, ReadPasteBuffer, WritePasteBuffer) and GetPathPoint keep
// their published numeric results, as their comments say.
enum class [[nodiscard]] ObjectResult {
    Done,
    NotRead,      // a file could not be opened or read
    Damaged,      // what was read (or is to be written) is not a sound object or path
    NotWritten,   // a file could not be written whole
};

// ---- the marching rubber band ---------------------------------------------------

// A rectangle of the screen, corners sorted and inclusive.
struct BandRect {
    int16_t left, top, right, bottom;
};

// Band dash patterns; phase p draws with pattern p then pattern (p + 1) mod 2.
constexpr uint16_t BAND_PATTERNS[2] = {0xF0F0, 0x0F0F};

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

// Waits for a mouse button, reading and dropping keys meanwhile; the
// buttons, and the point in screen pixels.
int WaitMouseButton(int *x, int *y);
// The screen area a w x h block covers with its pixel (hx, hy) on (x, y),
// cut at the screen's right and bottom edges.
BandRect HookedArea(int x, int y, int w, int h, int hx, int hy);

// ---- the edit panel ----------------------------------------------------------------

extern Panel *EditPanel;       // "EDIT", opened by F7 and the main panel's EDIT button
extern uint8_t bufferloaded;   // 1 once CUT or COPY wrote the paste buffer in this run
extern int16_t XHandle;        // the paste block's pixel that follows the mouse: column
extern int16_t YHandle;        // and row, (size - 1) div 2

// Builds the edit panel at start-up. DestroyEditPanel at shut-down;
// nothing when not made.
void MakeEditPanel();
void DestroyEditPanel();
// PanelHandler on the edit panel.
void EditRoutine();

// UNDO: exchanges the picture with the undo picture (a second undo redoes);
// with the text tool selected the text position steps back one character.
void UndoRoutine();
// CUT and COPY: ClipIt, with "ERROR CREATING" / "PASTE BUFFER" when the
// paste buffer could not be written.
void CutRoutine();
// Chooses a rectangle with the marching band and writes its pixels to the
// paste buffer; with cut set the rectangle becomes colour 0 and the undo
// picture is the frame before the cut. Its published result, not an
// ObjectResult: 0, or 1 when the paste buffer could not be written (a cut
// stays made).
int16_t ClipIt(int16_t cut);
// PASTE: the paste buffer follows the mouse by its handle until a left
// click drops it (undoable); the right button or Esc cancels.
void PasteRoutine();

// The paste buffer file (these three keep their published numeric results,
// not an ObjectResult): one image block of the display's image size for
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

// ---- cut-out objects ---------------------------------------------------------------
//
// An object is a rectangle cut out of the work frame, kept in three forms:
// the current form in object_buffer (scaled, flipped and rotated, as shown
// and placed), the source form in "objfile.001" (the captured pixels with the
// flips applied; every size change is computed afresh from it) and the undo
// pair "orgobj.001" / "orgobj.002" (scaled and flipped, not rotated; the
// record's angle says how far the current form is turned). A change writes
// its new state into the other slot, so the slot it left keeps the state
// before it. The record itself is `object` (store.h). While the object panel
// is open the screen shows the object alone at (0, 0); the work frame waits
// in "imgfile.001".

constexpr int16_t PUT_SET = 0;        // put_mode values: "OVR"
constexpr int16_t PUT_OR = 1;
constexpr int16_t PUT_AND = 2;
constexpr int16_t PUT_XOR = 3;
constexpr int16_t PUT_UNDERLAY = 4;   // "UND"
constexpr int OBJ_PATH_SIZE = 13;     // an object file's name: 8 characters, ".cob" and a terminator

extern Panel *ObjectPanel;            // "OBJECT", opened by the main panel's OBJECTS button and F3
extern Panel *ObjFilesPanel;          // "FILES" of the object panel
extern Control *ShrinkSlider;         // SHRINK TO percent
extern Control *ExpandSlider;         // EXPAND BY percent
extern Control *RotateSlider;         // ROTATE degrees / 5
extern int16_t shrink_percent;        // 0..100, the squeeze and squash factor
extern int16_t expand_percent;        // 0..100, the stretches add this much
extern int16_t rotate_step;           // 0..360 in steps of 5, one ROTATE press
extern int16_t put_mode;              // PUT_SET .. PUT_UNDERLAY
extern char obj_path[OBJ_PATH_SIZE];  // objfilebuff + ".cob"
extern uint8_t vflipped, hflipped;    // the source form is flipped top to bottom / left to right
extern float ObjXFact, ObjYFact;      // the hook as a fraction of the object's width and height
extern int16_t hook_x, hook_y;        // the hook: column and row in the current form's block
extern int16_t saved_hook_x, saved_hook_y;   // the hook as the last GET, LOAD or SET HOOK left it

// Builds the object panel and its files panel at start-up.
// DestroyObjectPanel at shut-down.
void MakeObjectPanel();
void DestroyObjectPanel();
void MakeObjFilesPanel();
// Back to no object, the sliders and modes at their defaults. The flips,
// the hook fractions and the file names stay.
void ObjectReset();
// Verify of the buttons that need an object: 1 when one is defined, else
// "OBJECT" / "NOT DEFINED" and 0.
int16_t ObjectLoadedVerify();
// The screen cleared to colour 0 and the object drawn at (0, 0). Flag 0 first
// hides the mouse and takes the panels down; either way the panels come back
// and the mouse is shown at the end (with flag 1, a hide its caller made:
// the object commands' ObjectScreen::Show hands it the hide it holds).
void DisplayObject(int16_t flag);
// The hook from the fractions and the current form's block size, limited to the screen.
void AdjustHook();

// The main panel's OBJECTS button (and F3): the object panel over the object
// shown alone; afterwards the work frame is back on the screen.
void ObjectsRoutine();
// The same with a routine of the panel run first, before the panel takes
// input, as if its button had been pressed at once (a file opened from
// outside runs LOAD so).
void ObjectsRoutineWith(void (*first)());

// The object panel's buttons.
void GetObjRoutine();
void PutObjRoutine();
void UndoObjRoutine();
void RestoreObjRoutine();
void SetHookRoutine();
void HFlipObjRoutine();
void VFlipObjRoutine();
void SqueezeObjRoutine();
void SquashObjRoutine();
void XStretchObjRoutine();
void YStretchObjRoutine();
void ShrinkObjRoutine();
void ExpandObjRoutine();
void RotateObjRoutine();
void SetShrinkObjRoutine();
void SetExpandObjRoutine();
void SetRotateObjRoutine();
void ObjSetRoutine();
void ObjUndRoutine();
void ObjOrRoutine();
void ObjXorRoutine();
void ObjAndRoutine();
void ObjShootRoutine();
void ObjPrevRoutine();
void ObjNextRoutine();
void ObjFilesRoutine();
void BrowseObjRoutine();
void OpenObjRoutine();
void SaveObjRoutine();

// One size rule on the record's width and height, from its width and height
// as they are: 0 SQUEEZE, 1 SQUASH, 2 X STRETCH, 3 Y STRETCH, 4 SHRINK (only
// while both are above 1), 5 EXPAND, as the transform buttons and the
// multi-frame run's path options number them; anything else changes nothing.
void ApplySizeRule(int16_t rule);
// Turns the unrotated object in object_buffer by the record's angle.
void RestoreObjRotation();

// Draws the block so that the hook lands on screen point (x, y), in
// put_mode: colour 0 of the block is transparent, picture pixels in a
// forward colour stay in front (in UNDERLAY every non-zero picture pixel
// does), clipped at the screen's edges.
void putimg(int16_t x, int16_t y, const uint8_t *block);
// "X 005  Y 123" at (2, 2) in colour.
void DisplayCoords(int16_t x, int16_t y, int16_t colour);

// The object file ".cob": the 12-byte record, then the current form's block
// of the display's image size, 8 * ceil(w / 8) * h + 6 bytes; bytes after
// the block are left alone.
//
// The reader on a file's bytes: the record into *rec and the block into
// block (room for capacity bytes), the record as the file has it, the
// padding the file lacks as 0. Done, or Damaged: shorter than the record or
// than the block's pixels, a size word negative or larger than the screen,
// or a block that does not fit. A refused file writes nothing into either.
ObjectResult ParseObjectFile(const uint8_t *data, size_t size, ObjectHead *rec, uint8_t *block, size_t capacity);
// The whole file read and parsed as above: Done, Damaged, or NotRead.
ObjectResult ReadObjectFile(const char *path, ObjectHead *rec, uint8_t *block, size_t capacity);
// Writes the record and the block (its padding as 0) through a temporary
// file renamed over path when complete: Done; Damaged for a block larger
// than the screen; NotWritten when a write failed (path is then as it was).
ObjectResult WriteObjectFile(const char *path, const ObjectHead *rec, const uint8_t *block);
