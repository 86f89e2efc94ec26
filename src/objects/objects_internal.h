// What the object files share: block headers, the private work buffers and
// the guard that keeps an object whole when one of its buffer files fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/objects.h"
#include "platform/bgi.h"   // the image block: BLOCK_HEAD, block_width, block_height, set_block_size
#include "store/store.h"
#include "ui/mouse.h"

// A number of the object panel in a read-out box three characters wide:
// the box at (box_x, y) in the panel's face colour, the number at (text_x,
// y), panel-relative. Keeps the drawing colour.
void ObjectReadout(int box_x, int text_x, int y, int value);

// The work frame parked while the object panel shows the object: in
// "imgfile.001", where the panel's commands find it, and in memory as well,
// so that a buffer file that fails never loses the picture. ParkWorkFrame
// takes the screen (through image_buffer); ShowWorkFrame puts it back on
// the screen (and into image_buffer). Whatever changes the work frame while
// the panel is open parks it through here.
void ParkWorkFrame();
void ShowWorkFrame();

// The bracket of an object panel command that works on the bare screen:
// the pointer hidden and the panels off while it lives. Show() ends it with
// the object alone on the cleared screen, the panels back and the pointer
// shown (what DisplayObject(1) does); a path that leaves without Show() gets
// the panels back over the screen as it is and the pointer shown.
// pointer.Show() and pointer.Hide() give a wait for clicks inside it.
class ObjectScreen {
public:
    ObjectScreen();
    ~ObjectScreen();
    ObjectScreen(const ObjectScreen &) = delete;
    ObjectScreen &operator=(const ObjectScreen &) = delete;
    void Show();
    PointerHidden pointer;

private:
    bool open_ = true;
};

// A whole-screen block of the objects' own, for turning the object without
// disturbing the undo picture in restore_buffer.
uint8_t *rotation_buffer();

// A change of the object, made safe: BeginObjectChange keeps the object as
// it is (record, hook, flips, the current slot, the current form and the
// contents of the source and slot files); the writes below say which files
// they touched; FailObjectChange puts all of it back, files included, shows
// the object again and says "ERROR READING" or "ERROR WRITING" over "OBJECT
// BUFFER". It ends the command's bracket (screen.Show()) before the message.
void BeginObjectChange();
void FailObjectChange(ObjectScreen &screen, bool reading);

// The source form: object_buffer and the record into "objfile.001". Done or
// NotWritten.
ObjectResult WriteSourceForm();
// Makes the other slot current and writes the record and object_buffer to
// it. Done or NotWritten.
ObjectResult WriteNextSlot();
// GET and LOAD: the new object as its source form and into both slots. Done
// or NotWritten.
ObjectResult StoreNewObject();
// After UNDO has made the other slot current: the source form flipped to
// the flips that slot's object was made with, so that the next change
// starts from what UNDO shows. Done; NotRead when the source form could not
// be read, NotWritten when not written.
ObjectResult FollowSlotFlips();

// One step of PUT's drag: the screen under the object at area put back, the
// object drawn with its hook on (x, y) over the read-out's clean pixels, the
// screen under it kept in restore_buffer and area moved there; with readout
// set the read-out drawn in colour.
void PutStep(BandRect *area, int x, int y, bool readout, int16_t colour);
