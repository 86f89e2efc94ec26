// The palette editor: three sliders that change the levels of the current
// colour live on the display, linked in pairs or all three by the mixing
// mode, and the resets of one colour or the whole palette.
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

Panel *PalEditPanel = nullptr;
Control *RedSlider = nullptr;
Control *GreenSlider = nullptr;
Control *BlueSlider = nullptr;
uint8_t mix_mode = 4;

namespace {

// The mixing buttons' states, IND pressed at start; they stay between openings as mix_mode does.
uint8_t mode_states[5] = {0, 0, 0, 0, 1};

const ButtonSpec EDITOR_BUTTONS[] = {
    {"RG", 161, 15, 20, RADIO_BUTTON, 1, RGRoutine, nullptr, &mode_states[0]},
    {"RB", 181, 15, 20, RADIO_BUTTON, 1, RBRoutine, nullptr, &mode_states[1]},
    {"GB", 201, 15, 20, RADIO_BUTTON, 1, GBRoutine, nullptr, &mode_states[2]},
    {"RGB", 161, 27, 30, RADIO_BUTTON, 1, RGBRoutine, nullptr, &mode_states[3]},
    {"IND", 191, 27, 30, RADIO_BUTTON, 1, IndRoutine, nullptr, &mode_states[4]},
    {"RESET COLOR", 224, 12, 85, PUSH_BUTTON, 0, ResetColorRoutine, nullptr, nullptr},
    {"RESET PALETTE", 224, 29, 85, PUSH_BUTTON, 0, ResetPaletteRoutine, nullptr, nullptr},
};

constexpr int16_t MAX_LEVEL = 63;
constexpr int16_t NUMBER_X = 147;            // the levels' column, relative to the panel
const int16_t NUMBER_Y[3] = {12, 24, 36};    // rows of red, green, blue

// LINKED[mix_mode][k][j]: moving component k also moves component j.
constexpr bool LINKED[5][3][3] = {
    {{false, true, false}, {true, false, false}, {false, false, false}},   // RG
    {{false, false, true}, {false, false, false}, {true, false, false}},   // RB
    {{false, false, false}, {false, false, true}, {false, true, false}},   // GB
    {{false, true, true}, {true, false, true}, {true, true, false}},       // RGB
    {{false, false, false}, {false, false, false}, {false, false, false}}, // each alone
};

int16_t *level(int k) { return k == 0 ? &RedVal : k == 1 ? &GreenVal : &BlueVal; }
Control *slider_of(int k) { return k == 0 ? RedSlider : k == 1 ? GreenSlider : BlueSlider; }

bool linked(int k, int j) { return mix_mode < 5 && LINKED[mix_mode][k][j]; }

// Component k's number over a cleared field (the embossed highlight pass
// reaches one pixel left of and above the field, so that is cleared too).
void show_level(int k) {
    const int keep = getcolor();
    int16_t light, face, dark;
    GetPanelColors(&light, &face, &dark);
    const int x = PalEditPanel->x + NUMBER_X, y = PalEditPanel->y + NUMBER_Y[k];
    FillBox(x - 1, y - 1, x + 2 * TextWidth() - 1, y + TextHeight() - 1, face);
    char text[8];
    std::snprintf(text, sizeof text, "%d", *level(k));
    TypeText(int16_t(x), int16_t(y), text);
    setcolor(keep);
}

void set_sliders() {
    for (int k = 0; k < 3; k++) SetSliderVal(slider_of(k), *level(k));
}

// The entry of crnt_color on the display and in the colour table.
void store_levels() {
    SetPaletteColor(crnt_color, RedVal, GreenVal, BlueVal);
    uint8_t *entry = aa_colors + 3 * (crnt_color & 0xFF);
    entry[0] = uint8_t(RedVal);
    entry[1] = uint8_t(GreenVal);
    entry[2] = uint8_t(BlueVal);
}

// The routine of component k's slider.
void slider_moved(int k) {
    int16_t v;
    if (ActiveSliderValue(&v)) {
        const int16_t delta = int16_t(v - *level(k));
        for (int j = 0; j < 3; j++) {
            if (!linked(k, j)) continue;
            *level(j) = int16_t(*level(j) + delta);
            show_level(j);
            SetDisplayedSliderVal(PalEditPanel, slider_of(j), *level(j));
        }
        *level(k) = v;
        show_level(k);
    }
    store_levels();
}

// After a reset: the editor again, alone over the strip, or with every
// panel over the picture.
void redraw_after_reset() {
    if (!palette_shown)
        RestorePanels();
    else
        RedrawPanel(PalEditPanel);
}

}  // namespace

void MakePalEditPanel() {
    PalEditPanel = MakePanel(0, 67, SCREEN_W, 53, 2, "", MODAL_PANEL, PalEditInit, nullptr, PalEditCheck, HandCursor);
    const PanelRoutine slider_routines[3] = {RedRoutine, GreenRoutine, BlueRoutine};
    Control **sliders[3] = {&RedSlider, &GreenSlider, &BlueSlider};
    for (int k = 0; k < 3; k++) {
        *sliders[k] = MakeControl(PalEditPanel, slider_routines[k], VerifySlidersRoutine, 36, int16_t(10 + 12 * k), 64,
                                  8, 0, MAX_LEVEL, *level(k), nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    }
    for (int m = 0; m < 5; m++) mode_states[m] = uint8_t(m == mix_mode);
    MakeButtons(PalEditPanel, EDITOR_BUTTONS);
}

void DestroyPalEditPanel() {
    DestroyPanel(PalEditPanel);
    PalEditPanel = nullptr;
    RedSlider = GreenSlider = BlueSlider = nullptr;
}

void PalEditInit() {
    const int16_t x = PalEditPanel->x, y = PalEditPanel->y;
    const int keep = getcolor();
    // The sample of the colour being edited.
    FillBox(x + 10, y + 9, x + 30, y + 43, crnt_color);
    MakeRect(int16_t(x + 10), int16_t(y + 9), int16_t(x + 30), int16_t(y + 43), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 6), int16_t(x + 312), int16_t(y + 46), 1, 0);
    LoadSmallFont(0);
    const char *labels[3] = {"RED", "GREEN", "BLUE"};
    for (int k = 0; k < 3; k++) {
        TypeText(int16_t(x + 114), int16_t(y + NUMBER_Y[k]), labels[k]);
        show_level(k);
    }
    setcolor(keep);
}

void PalEditCheck() {
    int16_t r, g, b;
    GetRGBComponents(crnt_color, &r, &g, &b);
    if (IndexUsed(INTERFACE_ROLES, crnt_color) == 0) return;
    if (r == SelRedVal && g == SelGreenVal && b == SelBlueVal) return;
    SelRedVal = r;
    SelGreenVal = g;
    SelBlueVal = b;
    SetInterfaceColors();
}

int16_t VerifySlidersRoutine() {
    const Control *c = GetCurrentControl();
    int16_t v;
    if (!c || !ActiveSliderValue(&v)) return 1;
    const int k = c == RedSlider ? 0 : c == GreenSlider ? 1 : 2;
    const int delta = v - *level(k);
    if (delta != 0) PictureChanged();
    for (int j = 0; j < 3; j++) {
        if (!linked(k, j)) continue;
        const int moved = *level(j) + delta;
        if (moved < 0 || moved > MAX_LEVEL) return 0;
    }
    return 1;
}

void RedRoutine() { slider_moved(0); }
void GreenRoutine() { slider_moved(1); }
void BlueRoutine() { slider_moved(2); }

void RGRoutine() { mix_mode = 0; }
void RBRoutine() { mix_mode = 1; }
void GBRoutine() { mix_mode = 2; }
void RGBRoutine() { mix_mode = 3; }
void IndRoutine() { mix_mode = 4; }

void ResetColorRoutine() {
    PointerHidden hidden;
    if (!palette_shown) ClearPanels();
    const uint8_t *entry = default_map + 3 * (crnt_color & 0xFF);
    SetPaletteColor(crnt_color, entry[0], entry[1], entry[2]);
    GetRGBComponents(crnt_color, &RedVal, &GreenVal, &BlueVal);
    set_sliders();
    // What the display holds, so a level above 63 in the map cannot set the two apart.
    store_levels();
    SetInterfaceColors();
    redraw_after_reset();
    hidden.Show();
    PictureChanged();
}

void ResetPaletteRoutine() {
    PointerHidden hidden;
    if (!palette_shown) ClearPanels();
    // Over the strip the marks go with the list, so no ring is left for a colour that is no longer forward.
    if (palette_shown) ClearForward();
    PaletteReset();
    SetInterfaceColors();
    redraw_after_reset();
    hidden.Show();
    PictureChanged();
}

void PaletteReset() {
    forward_count = 0;
    std::memcpy(aa_colors, default_map, FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);
    setcolor(crnt_color);
    GetRGBComponents(crnt_color, &RedVal, &GreenVal, &BlueVal);
    set_sliders();
    SetInterfaceColors();
}
