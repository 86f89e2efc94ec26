// The object's state beside its record: the settings, the hook, the display
// of the object alone, and the guard that keeps the three forms whole when a
// buffer file cannot be read or written.
#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

int16_t shrink_percent = 50;
int16_t expand_percent = 50;
int16_t rotate_step = 0;
int16_t put_mode = PUT_SET;
char obj_path[OBJ_PATH_SIZE] = "";
uint8_t vflipped = 0;
uint8_t hflipped = 0;
float ObjXFact = 0.5f;
float ObjYFact = 0.5f;
int16_t hook_x = 0;
int16_t hook_y = 0;
int16_t saved_hook_x = 0;
int16_t saved_hook_y = 0;

namespace {

// One object file's contents, as a buffer file holds it.
struct KeptFile {
    bool valid;                       // the file could be read when the change began
    ObjectHead rec;
    uint8_t block[FULL_IMAGE_SIZE];
};

// What BeginObjectChange keeps.
struct KeptObject {
    ObjectHead rec;
    int16_t hook_x, hook_y, saved_hook_x, saved_hook_y;
    float xfact, yfact;
    uint8_t vflipped, hflipped;
    int16_t slot;                     // OrigObjIndex
    uint8_t slot_flips[2];
    uint8_t form[FULL_IMAGE_SIZE];    // object_buffer
};

KeptObject kept;                      // the object before the change being made
KeptFile kept_source;                 // "objfile.001" before it
KeptFile kept_slot;                   // the current slot before it
bool source_touched = false;          // the change has written "objfile.001"
uint8_t slot_flips[2] = {0, 0};       // the flips each slot's object was made with: 1 h, 2 v
bool slot_touched[2] = {false, false};   // ... and which slots
uint8_t turned[FULL_IMAGE_SIZE];      // the objects' rotation buffer
uint8_t parked[FULL_IMAGE_SIZE];      // the work frame as last parked
bool parked_in_file = false;          // ... and "imgfile.001" holds it too

void read_kept(KeptFile *k, FILE *stream) {
    k->valid = ReadObject(&k->rec, k->block, stream, sizeof k->block) == 0;
}

// A hook coordinate: v truncated toward zero, within 0..most.
int16_t limited(float v, int most) {
    if (v >= float(most)) return int16_t(most);
    return v > 0 ? int16_t(v) : 0;
}

void set_slot(int16_t index) {
    OrigObjIndex = index;
    OrigObjFile = OrigObjFiles[index];
}

}  // namespace

uint8_t *rotation_buffer() { return turned; }

void ParkWorkFrame() {
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, image_buffer);
    std::memcpy(parked, image_buffer, FULL_IMAGE_MOVE);
    parked_in_file = WriteImageBuffer() == 0;
}

void ShowWorkFrame() {
    if (!parked_in_file || ReadImageBuffer() != 0) std::memcpy(image_buffer, parked, FULL_IMAGE_MOVE);
    putimage(0, 0, image_buffer, COPY_PUT);
}

// ---- the guard --------------------------------------------------------------------

void BeginObjectChange() {
    kept.rec = object;
    kept.hook_x = hook_x;
    kept.hook_y = hook_y;
    kept.saved_hook_x = saved_hook_x;
    kept.saved_hook_y = saved_hook_y;
    kept.xfact = ObjXFact;
    kept.yfact = ObjYFact;
    kept.vflipped = vflipped;
    kept.hflipped = hflipped;
    kept.slot = OrigObjIndex;
    kept.slot_flips[0] = slot_flips[0];
    kept.slot_flips[1] = slot_flips[1];
    std::memcpy(kept.form, object_buffer, FULL_IMAGE_MOVE);
    read_kept(&kept_source, ObjBufFile);
    read_kept(&kept_slot, OrigObjFile);
    source_touched = false;
    slot_touched[0] = slot_touched[1] = false;
}

void FailObjectChange(ObjectScreen &screen, bool reading) {
    object = kept.rec;
    hook_x = kept.hook_x;
    hook_y = kept.hook_y;
    saved_hook_x = kept.saved_hook_x;
    saved_hook_y = kept.saved_hook_y;
    ObjXFact = kept.xfact;
    ObjYFact = kept.yfact;
    vflipped = kept.vflipped;
    hflipped = kept.hflipped;
    std::memcpy(object_buffer, kept.form, FULL_IMAGE_MOVE);
    // The files go back as far as they can: a slot that was written holds
    // the object as it was, so a later UNDO finds nothing torn (a file that
    // still fails is refused when it is read).
    if (source_touched && kept_source.valid) (void)WriteObject(&kept_source.rec, kept_source.block, ObjBufFile);
    for (int16_t i = 0; i < 2; i++)
        if (slot_touched[i] && kept_slot.valid) (void)WriteObject(&kept_slot.rec, kept_slot.block, OrigObjFiles[i]);
    set_slot(kept.slot);
    slot_flips[0] = kept.slot_flips[0];
    slot_flips[1] = kept.slot_flips[1];
    source_touched = false;
    slot_touched[0] = slot_touched[1] = false;
    screen.Show();
    MessagePanel(reading ? "ERROR READING" : "ERROR WRITING", "OBJECT BUFFER", 0);
}

ObjectResult WriteSourceForm() {
    source_touched = true;
    return WriteObjectBuffer(object_buffer) == 0 ? ObjectResult::Done : ObjectResult::NotWritten;
}

namespace {

ObjectResult write_current_slot() {
    slot_touched[OrigObjIndex] = true;
    slot_flips[OrigObjIndex] = uint8_t(hflipped | (vflipped << 1));
    return WriteObject(&object, object_buffer, OrigObjFile) == 0 ? ObjectResult::Done : ObjectResult::NotWritten;
}

}  // namespace

ObjectResult WriteNextSlot() {
    SwapObjFileBuffers();
    return write_current_slot();
}

ObjectResult StoreNewObject() {
    if (WriteSourceForm() != ObjectResult::Done) return ObjectResult::NotWritten;
    if (write_current_slot() != ObjectResult::Done) return ObjectResult::NotWritten;
    return WriteNextSlot();
}

ObjectResult FollowSlotFlips() {
    const uint8_t want = slot_flips[OrigObjIndex];
    const uint8_t now = uint8_t(hflipped | (vflipped << 1));
    if (want == now) return ObjectResult::Done;
    ObjectHead rec;
    uint8_t *source = rotation_buffer();
    if (ReadObject(&rec, source, ObjBufFile) != 0) return ObjectResult::NotRead;
    if ((want ^ now) & 1) HFlip(source);
    if ((want ^ now) & 2) VFlip(source);
    source_touched = true;
    if (WriteObject(&rec, source, ObjBufFile) != 0) return ObjectResult::NotWritten;
    hflipped = uint8_t(want & 1);
    vflipped = uint8_t((want >> 1) & 1);
    return ObjectResult::Done;
}

// ---- the object's settings and display -----------------------------------------------

void ObjectReset() {
    shrink_percent = 50;
    expand_percent = 50;
    rotate_step = 0;
    if (ShrinkSlider) SetSliderVal(ShrinkSlider, 50);
    if (ExpandSlider) SetSliderVal(ExpandSlider, 50);
    if (RotateSlider) SetSliderVal(RotateSlider, 0);
    put_mode = PUT_SET;
    if (ObjectPanel) {
        for (Control *c = ObjectPanel->controls; c; c = c->next) {
            if (c->kind != RADIO_BUTTON) continue;
            c->state = uint8_t(c->routine == ObjSetRoutine ? 1 : 0);
            if (c->state_var) *c->state_var = c->state;
        }
    }
    object = {};
    hook_x = hook_y = saved_hook_x = saved_hook_y = 0;
    MultiReset();
}

int16_t ObjectLoadedVerify() {
    if (object.defined) return 1;
    MessagePanel("OBJECT", "NOT DEFINED", 0);
    return 0;
}

void DisplayObject(int16_t flag) {
    // Raw calls: with flag 1 this shows the pointer its caller hid (ObjectScreen::Show hands it its hide).
    if (flag == 0) {
        MouseOff();
        ClearPanels();
    }
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    if (object.defined) putimage(0, 0, object_buffer, COPY_PUT);
    RestorePanels();
    MouseOn();
}

ObjectScreen::ObjectScreen() { ClearPanels(); }

ObjectScreen::~ObjectScreen() {
    if (!open_) return;
    pointer.Hide();
    RestorePanels();
}

void ObjectScreen::Show() {
    if (!open_) return;
    open_ = false;
    pointer.Hide();
    pointer.HandOver();   // DisplayObject(1) shows it with the panels back
    DisplayObject(1);
}

void AdjustHook() {
    hook_x = limited(float(block_width(object_buffer)) * ObjXFact, SCREEN_W - 1);
    hook_y = limited(float(block_height(object_buffer)) * ObjYFact, SCREEN_H - 1);
}
