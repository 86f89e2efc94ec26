// The BACKGROUND panel and the picture each new frame starts from.
#include "objects/background.h"

#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"

static void EffectsInit();

Panel *EffectsPanel = nullptr;
uint8_t background_stored = 0;
// These start in step with BACKGROUND_NONE: one of the group is 1, the others 0.
uint8_t preload_state = 0, carry_state = 0, none_state = 1;

namespace {

// The four entries that need a stored background carry LoadVerifyRoutine; CAPTURE, CARRY and NONE
// do without it.
const ButtonSpec EFFECTS_BUTTONS[] = {
    {"CAPTURE", 9, 14, 50, PUSH_BUTTON, 0, StoreRoutine, nullptr, nullptr},
    {"PUT", 9, 27, 50, PUSH_BUTTON, 0, PutRoutine, LoadVerifyRoutine, nullptr},
    {"UNDERL", 9, 40, 50, PUSH_BUTTON, 0, UnderlayRoutine, LoadVerifyRoutine, nullptr},
    {"OVERL", 9, 53, 50, PUSH_BUTTON, 0, OverlayRoutine, LoadVerifyRoutine, nullptr},
    {"PRELOAD", 9, 74, 50, RADIO_BUTTON, 1, PreloadRoutine, LoadVerifyRoutine, &preload_state},
    {"CARRY", 9, 87, 50, RADIO_BUTTON, 1, CarryRoutine, nullptr, &carry_state},
    {"NONE", 9, 100, 50, RADIO_BUTTON, 1, NoneRoutine, nullptr, &none_state},
};

// OVERL and UNDERL: the background's colour 0 is transparent (overlay), or
// only the picture's colour 0 is filled (underlay).
void combine(bool over) {
    const PanelsCleared cleared;
    SaveUndoPicture();
    uint8_t *background = image_buffer;   // free between commands
    // Whatever ReadBackground does not fill stays colour 0, which changes no pixel in either mode.
    // With picture 5 over background 9, OVERL gives 9 and UNDERL keeps 5; where the picture is 0,
    // both give 9.
    std::memset(background, 0, SCREEN_BYTES);
    ReadBackground(background);
    if (over)
        Overlay(vga_memory(), background);
    else
        Underlay(vga_memory(), background);
    PictureChanged();
}

}  // namespace

void MakeEffectsPanel() {
    // EffectsInit reads EffectsPanel, so it can run only once this assignment is made.
    EffectsPanel = MakePanel(210, 80, 68, 120, 2, "BACKGROUND", MODAL_PANEL, EffectsInit, nullptr, nullptr,
                             HandCursor);
    MakeButtons(EffectsPanel, EFFECTS_BUTTONS);
}

void DestroyEffectsPanel() {
    DestroyPanel(EffectsPanel);
    EffectsPanel = nullptr;
}

static void EffectsInit() {
    const int16_t x = EffectsPanel->x, y = EffectsPanel->y;
    // The first frame encloses the four push buttons, the second the three radio buttons; moving a
    // button row means adjusting these offsets too.
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 61), int16_t(y + 67), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 71), int16_t(x + 61), int16_t(y + 114), 1, 0);
}

int16_t LoadVerifyRoutine() {
    if (background_stored) return 1;
    MessagePanel("BACKGROUND", "NOT DEFINED", 0);
    return 0;
}

void StoreRoutine() {
    const PanelsCleared cleared;
    if (backfp) {
        // Rewinding makes each CAPTURE overwrite the previous one in place, so the file does not
        // grow.
        std::fseek(backfp, 0, SEEK_SET);
        std::fwrite(vga_memory(), 1, SCREEN_BYTES, backfp);
        std::fflush(backfp);
    }
    background_stored = 1;
}

void PutRoutine() {
    const PanelsCleared cleared;
    SaveUndoPicture();
    // The background is read straight into display memory, so its colour 0 replaces pixels too,
    // unlike in OVERL.
    ReadBackground(vga_memory());
    PictureChanged();
}

void OverlayRoutine() { combine(true); }
void UnderlayRoutine() { combine(false); }

// These three set only the flag; the buttons' state variables are not touched here.
void PreloadRoutine() { background_flag = BACKGROUND_PRELOAD; }
void CarryRoutine() { background_flag = BACKGROUND_CARRY; }
void NoneRoutine() { background_flag = BACKGROUND_NONE; }

// Flag and button states are reset together so that they agree. The file is not erased, but
// LoadVerifyRoutine refuses it until the next CAPTURE.
void ResetEffects() {
    background_flag = BACKGROUND_NONE;
    background_stored = 0;
    preload_state = 0;
    carry_state = 0;
    none_state = 1;
}
