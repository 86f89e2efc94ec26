// The object panel and the object's own commands: opening the panel over the
// object shown alone, cutting a new object out of the work frame (GET), the
// hook (SET HOOK), one-step undo and the view of the object alone.
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Builds the object panel from a table of controls and runs it over a screen that shows the object
// alone, while the work frame waits as a parked copy. Entering the panel first rebuilds the shown
// form from the current slot, then parks the frame, and leaving it puts the frame back. GET and
// UNDO follow one pattern: BeginObjectChange keeps the old state, the globals and object_buffer
// are altered, and FailObjectChange rolls back if a buffer file fails. The ObjectScreen guard in
// these routines takes the panels off and brings them back with the object drawn.
Panel *ObjectPanel = nullptr;
Control *ShrinkSlider = nullptr;
Control *ExpandSlider = nullptr;
Control *RotateSlider = nullptr;

namespace {

// The five mode buttons' state bytes, OVR first.
uint8_t ovr_state = 1, und_state = 0, or_state = 0, xor_state = 0, and_state = 0;

// One row of the table that MakeObjectPanel turns into controls; x and y are passed to MakeControl
// as they stand, beside the panel it belongs to.
struct ObjectControl {
    const char *label;
    uint8_t kind;
    int16_t x, y, w, h;
    PanelRoutine routine;
    // When true, the control gets ObjectLoadedVerify, which answers 0 with a message while no
    // object is defined.
    bool needs_object;
    uint16_t range_max;     // sliders
    int16_t value;
    // The byte must outlive the panel, since the control is handed its address; null marks a
    // control that is no radio button.
    uint8_t *state;         // radio buttons
};

// In creation order.
const ObjectControl OBJECT_CONTROLS[] = {
    {"H FLIP", PUSH_BUTTON, 9, 15, 61, 11, HFlipObjRoutine, true, 0, 0, nullptr},
    {"V FLIP", PUSH_BUTTON, 72, 15, 61, 11, VFlipObjRoutine, true, 0, 0, nullptr},
    {"SQUEEZE", PUSH_BUTTON, 9, 27, 61, 11, SqueezeObjRoutine, true, 0, 0, nullptr},
    {"SQUASH", PUSH_BUTTON, 72, 27, 61, 11, SquashObjRoutine, true, 0, 0, nullptr},
    {"X STRETCH", PUSH_BUTTON, 9, 39, 61, 11, XStretchObjRoutine, true, 0, 0, nullptr},
    {"Y STRETCH", PUSH_BUTTON, 72, 39, 61, 11, YStretchObjRoutine, true, 0, 0, nullptr},
    {"SHRINK", PUSH_BUTTON, 9, 51, 40, 11, ShrinkObjRoutine, true, 0, 0, nullptr},
    {"EXPAND", PUSH_BUTTON, 51, 51, 40, 11, ExpandObjRoutine, true, 0, 0, nullptr},
    {"ROTATE", PUSH_BUTTON, 93, 51, 40, 11, RotateObjRoutine, true, 0, 0, nullptr},
    {"", HORIZ_SLIDER, 17, 66, 101, 8, SetShrinkObjRoutine, false, 100, 50, nullptr},
    {"", HORIZ_SLIDER, 17, 87, 101, 8, SetExpandObjRoutine, false, 100, 50, nullptr},
    {"", HORIZ_SLIDER, 17, 108, 73, 8, SetRotateObjRoutine, false, 72, 0, nullptr},
    {"GET", PUSH_BUTTON, 10, 135, 30, 12, GetObjRoutine, false, 0, 0, nullptr},
    {"PUT", PUSH_BUTTON, 41, 135, 30, 12, PutObjRoutine, true, 0, 0, nullptr},
    {"UNDO", PUSH_BUTTON, 72, 135, 30, 12, UndoObjRoutine, true, 0, 0, nullptr},
    {"VIEW", PUSH_BUTTON, 103, 135, 30, 12, ViewObjRoutine, true, 0, 0, nullptr},
    {"OVR", RADIO_BUTTON, 12, 150, 22, 12, ObjSetRoutine, false, 0, 0, &ovr_state},
    {"UND", RADIO_BUTTON, 36, 150, 22, 12, ObjUndRoutine, false, 0, 0, &und_state},
    {"OR", RADIO_BUTTON, 60, 150, 22, 12, ObjOrRoutine, false, 0, 0, &or_state},
    {"XOR", RADIO_BUTTON, 84, 150, 22, 12, ObjXorRoutine, false, 0, 0, &xor_state},
    {"AND", RADIO_BUTTON, 108, 150, 22, 12, ObjAndRoutine, false, 0, 0, &and_state},
    {"MULTI", PUSH_BUTTON, 6, 169, 35, 12, MultiFrameRoutine, false, 0, 0, nullptr},
    {"FILES", PUSH_BUTTON, 43, 169, 35, 12, ObjFilesRoutine, false, 0, 0, nullptr},
    {"SET HOOK", PUSH_BUTTON, 80, 169, 56, 12, SetHookRoutine, true, 0, 0, nullptr},
    {"<", PUSH_BUTTON, 6, 183, 16, 12, ObjPrevRoutine, false, 0, 0, nullptr},
    {"RESTORE", PUSH_BUTTON, 24, 183, 50, 12, RestoreObjRoutine, true, 0, 0, nullptr},
    {"SHOOT", PUSH_BUTTON, 76, 183, 42, 12, ObjShootRoutine, false, 0, 0, nullptr},
    {">", PUSH_BUTTON, 120, 183, 16, 12, ObjNextRoutine, false, 0, 0, nullptr},
};

// The object's current form rebuilt from the current slot: the unrotated
// object read back and turned by its angle. False when the slot could not
// be read; the record is then as it was and the form is empty.
bool rebuild_current_form() {
    ObjectHead rec;
    if (ReadObject(&rec, object_buffer, OrigObjFile) != 0) {
        // An empty form is still a valid block: one pixel of colour 0. Code that reads its size
        // words keeps working, and SET HOOK, which divides by them, never meets a zero from here.
        set_block_size(object_buffer, 1, 1);
        object_buffer[BLOCK_HEAD] = 0;
        return false;
    }
    // The read goes to a local record first, so a failed read cannot leave half a record in the
    // global one.
    object = rec;
    RestoreObjRotation();
    return true;
}

}  // namespace

// ---- the panel ------------------------------------------------------------------------

void ObjectReadout(int box_x, int text_x, int y, int value) {
    // The box and the text have separate left edges, so a number can start a little left of the
    // area cleared for it, as the rotate step does with 62 and 60.
    const int px = PanelULX(ObjectPanel), py = PanelULY(ObjectPanel);
    const int keep = getcolor();
    int16_t light, face, dark;
    GetPanelColors(&light, &face, &dark);
    // The old number is wiped over a width of three characters, so going from 100 to 5 leaves no
    // digits behind.
    FillBox(px + box_x, py + y, px + box_x + 3 * TextWidth(), py + y + TextHeight(), face);
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    TypeText(int16_t(px + text_x), int16_t(py + y), text);
    setcolor(keep);
}

void MakeObjectPanel() {
    ObjectPanel = MakePanel(130, 0, 142, 200, 2, "OBJECT", MODAL_PANEL, ObjectInitRoutine, nullptr, nullptr,
                            HandCursor);
    for (const ObjectControl &c : OBJECT_CONTROLS) {
        const uint8_t initial = c.state ? *c.state : 0;
        Control *made = MakeControl(ObjectPanel, c.routine, c.needs_object ? ObjectLoadedVerify : nullptr, c.x, c.y,
                                    c.w, c.h, 0, c.range_max, c.value, c.state, c.label, c.state ? 5 : 0, c.kind,
                                    0, initial);
        // The sliders have empty labels, so they are told apart by their routines; ObjectReset
        // needs these pointers to move them.
        if (c.routine == SetShrinkObjRoutine) ShrinkSlider = made;
        if (c.routine == SetExpandObjRoutine) ExpandSlider = made;
        if (c.routine == SetRotateObjRoutine) RotateSlider = made;
    }
    MakeObjFilesPanel();
}

void DestroyObjectPanel() {
    DestroyPanel(ObjectPanel);
    DestroyPanel(ObjFilesPanel);
    // ObjectReset tests these pointers before it uses them, so they must not outlive the panels.
    ObjectPanel = ObjFilesPanel = nullptr;
    ShrinkSlider = ExpandSlider = RotateSlider = nullptr;
}

void ObjectInitRoutine() {
    const int x = PanelULX(ObjectPanel), y = PanelULY(ObjectPanel);
    const int tw = TextWidth(), th = TextHeight();
    const int keep = getcolor();
    MakeRect(int16_t(x + 6), int16_t(y + 12), int16_t(x + 135), int16_t(y + 128), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 132), int16_t(x + 135), int16_t(y + 164), 1, 0);
    ObjectReadout(69, 69, 78, shrink_percent);
    ObjectReadout(69, 69, 99, expand_percent);
    ObjectReadout(62, 60, 120, rotate_step);
    MakeRect(int16_t(x + 104), int16_t(y + 107), int16_t(x + 110 + 3 * tw), int16_t(y + 111 + th), 1, 0);
    ObjectReadout(107, 107, 110, object.angle);
    TypeText(int16_t(x + 11), int16_t(y + 78), "SHRINK TO    PERCENT");
    TypeText(int16_t(x + 11), int16_t(y + 99), "EXPAND BY    PERCENT");
    TypeText(int16_t(x + 11), int16_t(y + 120), " ROTATE     DEGREES");
    setcolor(keep);
}

void ObjectsRoutine() { ObjectsRoutineWith(nullptr); }

// The optional routine runs once the object is on the screen and before the panel takes input. The
// screen guard comes first, so that the panels are off the screen when the work frame is captured.
void ObjectsRoutineWith(void (*first)()) {
    ObjectScreen screen;
    // A scratch frame that cannot be written stays modified, so leaving it tries again.
    if (CurrentFrame() == FrameCount() + 1 && frame_modified) (void)WriteScratchBuffer();
    // With no object defined nothing is read and this counts as success. A failure is reported
    // further down, after the frame is parked and the display is back.
    const bool rebuilt = !object.defined || rebuild_current_form();
    // This must come before Show, which clears the screen that the frame is captured from.
    ParkWorkFrame();
    screen.Show();
    if (!rebuilt) MessagePanel("ERROR READING", "OBJECT BUFFER", 0);
    if (first) first();
    PanelHandler(ObjectPanel);
    const PanelsCleared cleared;
    ShowWorkFrame();
}

// ---- GET ---------------------------------------------------------------------------------

void GetObjRoutine() {
    ObjectScreen screen;
    int16_t first, second;
    GetTextColors(&first, &second);
    ShowWorkFrame();
    screen.pointer.Show();
    int phase = 0;
    FlushMouse();

    int ax, ay;
    // A press that includes button bit 2 cancels: the whole cut is skipped and the object is shown
    // again unchanged.
    if (!(WaitMouseButton(&ax, &ay) & 2)) {
        linesettingstype lines;
        getlinesettings(&lines);
        // The band starts from a block of the single pixel under the press. Using image_buffer for
        // this does not lose the work frame, because ShowWorkFrame refills it from the parked
        // copy.
        getimage(ax, ay, ax, ay, image_buffer);
        BandRect rect;
        const int16_t chosen = MarchingBand(int16_t(ax), int16_t(ay), image_buffer, first, second, &phase, &rect);
        bool stored = true;
        if (chosen) {
            // This must precede the first change to the record, flips or hook, as it keeps what
            // FailObjectChange puts back.
            BeginObjectChange();
            // Both edges belong to the rectangle: left 10 and right 19 give a width of 10.
            const int w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
            object.defined = 1;
            object.angle = 0;
            object.width = object.orig_width = int16_t(w);
            object.height = object.orig_height = int16_t(h);
            // The flips are cleared before storing, because each slot is written together with a
            // note of the flips in force.
            hflipped = vflipped = 0;
            ObjXFact = ObjYFact = 0.5f;
            // The band kept the rectangle's clean pixels, taken before any outline.
            std::memcpy(object_buffer, image_buffer, block_bytes(size_t(w), size_t(h)));
            // The hook is worked out from the size words in object_buffer, so the copy has to come
            // first. With the factor 0.5 a width of 41 gives 20.5, cut to 20.
            AdjustHook();
            saved_hook_x = hook_x;
            saved_hook_y = hook_y;
            // This writes the source form, the current slot and then the next slot, so an UNDO
            // straight after GET finds this same object.
            stored = StoreNewObject() == ObjectResult::Done;
        }
        screen.pointer.Hide();
        // Putting the clean pixels back removes the outline, whether or not the rectangle was
        // chosen.
        putimage(rect.left, rect.top, image_buffer, COPY_PUT);
        screen.pointer.Show();
        FlushMouse();
        setlinestyle(lines.linestyle, lines.upattern, lines.thickness);
        if (!stored) {
            screen.pointer.Hide();
            // This shows the object again and reports the error itself, so the normal ending below
            // must not run too.
            FailObjectChange(screen, false);
            return;
        }
    }
    screen.pointer.Hide();
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    screen.Show();
}

// ---- SET HOOK, UNDO, VIEW -------------------------------------------------------------

void SetHookRoutine() {
    // The object is drawn from the screen's top left corner, so with the panels off the mouse
    // position is directly the offset into it.
    const PanelsCleared cleared(Pointer::Shown);
    int x, y;
    const int buttons = WaitMouseButton(&x, &y);
    FlushMouse();
    // Any other button, or two together, leaves the hook as it was.
    if (buttons == 1) {
        hook_x = saved_hook_x = int16_t(x);
        hook_y = saved_hook_y = int16_t(y);
        // A share of the object as it is shown, turned or not, which is
        // what AdjustHook takes it of.
        ObjXFact = float(hook_x) / float(block_width(object_buffer));
        // The share lets the hook follow a change of size: y 30 on a height of 120 gives 0.25, and
        // AdjustHook makes that 15 once the height is 60.
        ObjYFact = float(hook_y) / float(block_height(object_buffer));
    }
}

// The swap moves to the other slot without writing the one left behind, so a second UNDO returns
// to it. BeginObjectChange comes before the swap because it notes which slot to go back to on
// failure.
void UndoObjRoutine() {
    ObjectScreen screen;
    BeginObjectChange();
    SwapObjFileBuffers();
    ObjectHead rec;
    if (ReadObject(&rec, object_buffer, OrigObjFile) != 0) {
        FailObjectChange(screen, true);
        return;
    }
    object = rec;
    // The slot may have been made with other flips than those now set; this flips the source file
    // to match, so later work from it agrees with the object brought back.
    if (const ObjectResult result = FollowSlotFlips(); result != ObjectResult::Done) {
        FailObjectChange(screen, result == ObjectResult::NotRead);
        return;
    }
    // The slot holds the unrotated object, so it is turned by the angle in the record just read.
    // AdjustHook has to wait for this, since turning can change the block's size.
    RestoreObjRotation();
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    AdjustHook();
    screen.Show();
}

// Waits, with the panels off, for a mouse button or a key; the object itself is not touched.
void ViewObjRoutine() {
    const PanelsCleared cleared;
    for (;;) {
        int x, y;
        if (MouseStat(&x, &y)) {
            // The press that ends the view is no press on the panel.
            FlushMouse();
            break;
        }
        if (kb_hit()) {
            // The key is taken out of the queue so that it does not act on the panel afterwards.
            kb_read();
            break;
        }
    }
}
