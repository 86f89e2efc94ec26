// Changing the object: flips, the four size rules and the buttons made of
// them, rotation by the accumulated angle, RESTORE, and the three sliders.
// Every size is computed afresh from the source form, and rotation always
// turns the unrotated object, so repeated changes never resample a picture
// that was resampled already.
#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

// One size rule: the dimension times the factor percent / 100, truncated.
int16_t scaled(int16_t size, int16_t percent) {
    return int16_t(float(size) * (float(percent) / 100.0f));
}

// The current form of w x h turned by degrees from the unrotated pixels in
// object_buffer, through the objects' rotation buffer.
void turn_object(int16_t w, int16_t h, int16_t degrees) {
    uint8_t *turned = rotation_buffer();
    std::memset(turned + BLOCK_HEAD, 0, SCREEN_BYTES);
    RotateImage(object_buffer + BLOCK_HEAD, turned + BLOCK_HEAD, &w, &h, degrees);
    set_block_size(object_buffer, w, h);
    std::memcpy(object_buffer + BLOCK_HEAD, turned + BLOCK_HEAD, SCREEN_BYTES);
}

// A slider's routine: the dragged value times factor into the setting, and
// its read-out drawn again; the small font current in every case.
void slider_setting(int16_t *setting, int factor, int box_x, int text_x, int y) {
    int16_t value;
    if (ActiveSliderValue(&value)) {
        *setting = int16_t(value * factor);
        ObjectReadout(box_x, text_x, y, *setting);
    }
    LoadSmallFont(0);
}

// The four size rules on the record's width or height.
void squeeze() {
    if (object.width <= 1 || shrink_percent == 100) return;
    const int16_t w = scaled(object.width, shrink_percent);
    object.width = int16_t(w < 1 ? 1 : w);
}

void squash() {
    if (object.height <= 1 || shrink_percent == 100) return;
    const int16_t h = scaled(object.height, shrink_percent);
    object.height = int16_t(h < 1 ? 1 : h);
}

void x_stretch() {
    if (object.width >= SCREEN_W) return;
    const int16_t w = scaled(object.width, int16_t(expand_percent + 100));
    object.width = int16_t(w > SCREEN_W ? SCREEN_W : w);
}

void y_stretch() {
    if (object.height >= SCREEN_H) return;
    const int16_t h = scaled(object.height, int16_t(expand_percent + 100));
    object.height = int16_t(h > SCREEN_H ? SCREEN_H : h);
}

}  // namespace

// ---- the size rules --------------------------------------------------------------------

void ApplySizeRule(int16_t rule) {
    switch (rule) {
    case 0: squeeze(); y_stretch(); break;
    case 1: squash(); x_stretch(); break;
    case 2: x_stretch(); break;
    case 3: y_stretch(); break;
    case 4:
        if (object.width > 1 && object.height > 1) {
            squeeze();
            squash();
        }
        break;
    case 5: x_stretch(); y_stretch(); break;
    default: break;
    }
}


// ---- the common change -----------------------------------------------------------------

void DoObjectManipulation(int16_t type) {
    ObjectScreen screen;
    BeginObjectChange();
    const ObjectHead before = object;
    if (ReadObjectBuffer(object_buffer) != 0) {
        FailObjectChange(screen, true);
        return;
    }
    object.width = before.width;
    object.height = before.height;
    object.angle = before.angle;
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: ApplySizeRule(type); break;
    case 7:
    case 8:
        if (type == 7) {
            hflipped = uint8_t((hflipped + 1) % 2);
            HFlip(object_buffer);
        } else {
            vflipped = uint8_t((vflipped + 1) % 2);
            VFlip(object_buffer);
        }
        if (WriteSourceForm() != ObjectResult::Done) {
            FailObjectChange(screen, false);
            return;
        }
        break;
    default: break;
    }
    SizeImage(object_buffer, image_buffer, object.orig_width, object.orig_height, object.orig_width, object.width,
              object.height, object.width);
    std::memcpy(object_buffer + BLOCK_HEAD, image_buffer + BLOCK_HEAD, size_t(object.width) * size_t(object.height));
    set_block_size(object_buffer, object.width, object.height);
    if (WriteNextSlot() != ObjectResult::Done) {
        FailObjectChange(screen, false);
        return;
    }
    RestoreObjRotation();
    // The hook keeps its fraction of the object as it is shown, turned or not.
    AdjustHook();
    screen.Show();
}

void HFlipObjRoutine() { DoObjectManipulation(7); }
void VFlipObjRoutine() { DoObjectManipulation(8); }
void SqueezeObjRoutine() { DoObjectManipulation(0); }
void SquashObjRoutine() { DoObjectManipulation(1); }
void XStretchObjRoutine() { DoObjectManipulation(2); }
void YStretchObjRoutine() { DoObjectManipulation(3); }
void ExpandObjRoutine() { DoObjectManipulation(5); }

void ShrinkObjRoutine() {
    if (object.width > 1 && object.height > 1) DoObjectManipulation(4);
}

// ---- rotation ----------------------------------------------------------------------------

void RotateObjRoutine() {
    ObjectScreen screen;
    if (rotate_step % 360 == 0) return;   // the panels back over the screen as it was
    BeginObjectChange();
    if (ReadObject(&object, object_buffer, OrigObjFile) != 0) {
        FailObjectChange(screen, true);
        return;
    }
    object.angle = int16_t((object.angle + rotate_step) % 360);
    if (WriteNextSlot() != ObjectResult::Done) {
        FailObjectChange(screen, false);
        return;
    }
    turn_object(object.width, object.height, object.angle);
    AdjustHook();
    screen.Show();
}

void RestoreObjRotation() {
    if (object.angle % 360 == 0) return;
    turn_object(object.width, object.height, object.angle);
}

// ---- RESTORE -------------------------------------------------------------------------------

void RestoreObjRoutine() {
    ObjectScreen screen;
    BeginObjectChange();
    if (ReadObjectBuffer(object_buffer) != 0) {
        FailObjectChange(screen, true);
        return;
    }
    if (hflipped) HFlip(object_buffer);
    if (vflipped) VFlip(object_buffer);
    if ((hflipped || vflipped) && WriteSourceForm() != ObjectResult::Done) {
        FailObjectChange(screen, false);
        return;
    }
    // Back to the source form means its size too: the record read with it
    // may carry the size of the last flip.
    object.width = int16_t(block_width(object_buffer));
    object.height = int16_t(block_height(object_buffer));
    object.angle = 0;
    hflipped = vflipped = 0;
    hook_x = saved_hook_x;
    hook_y = saved_hook_y;
    if (WriteNextSlot() != ObjectResult::Done) {
        FailObjectChange(screen, false);
        return;
    }
    AdjustHook();
    screen.Show();
}

// ---- the sliders ---------------------------------------------------------------------------

void SetShrinkObjRoutine() { slider_setting(&shrink_percent, 1, 69, 69, 78); }
void SetExpandObjRoutine() { slider_setting(&expand_percent, 1, 69, 69, 99); }
void SetRotateObjRoutine() { slider_setting(&rotate_step, 5, 62, 60, 120); }
