// The COLORS panel and the colour pick from the screen.
#include "palette/palette.h"

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Builds the COLORS panel and picks the current colour from a screen pixel. Its init routine also
// copies the levels of crnt_color into the shared RedVal, GreenVal and BlueVal and the palette
// editor's sliders, so MIX starts from that colour.
static void ColorInit();

Panel *ColorPanel = nullptr;

// The FILES panel is made with the COLORS panel.
void MakePalFilesPanel();
void DestroyPalFilesPanel();

namespace {

const ButtonSpec COLOR_BUTTONS[] = {
    {"PALETTE", 9, 13, 50, PUSH_BUTTON, 0, PaletteRoutine, nullptr, nullptr},
    {"GET", 9, 26, 50, PUSH_BUTTON, 0, GetColorRoutine, nullptr, nullptr},
    {"MIX", 9, 39, 50, PUSH_BUTTON, 0, MixRoutine, nullptr, nullptr},
    {"FILES", 9, 52, 50, PUSH_BUTTON, 0, PalFilesRoutine, nullptr, nullptr},
};

}  // namespace

void MakeColorPanel() {
    ColorPanel = MakePanel(210, 32, 68, 72, 2, "COLORS", MODAL_PANEL, ColorInit, nullptr, nullptr, HandCursor);
    MakeButtons(ColorPanel, COLOR_BUTTONS);
    MakePalFilesPanel();
}

void DestroyColorPanel() {
    DestroyPalFilesPanel();
    DestroyPanel(ColorPanel);
    ColorPanel = nullptr;
}

void ColorRoutine() { PanelHandler(ColorPanel); }

static void ColorInit() {
    const int16_t x = PanelULX(ColorPanel), y = PanelULY(ColorPanel);
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 61), int16_t(y + 65), 1, 0);
    GetRGBComponents(crnt_color, &RedVal, &GreenVal, &BlueVal);
    // These sliders are null until MakePalEditPanel has run.
    SetSliderVal(RedSlider, RedVal);
    SetSliderVal(GreenSlider, GreenVal);
    SetSliderVal(BlueSlider, BlueVal);
}

void MixRoutine() { PanelHandler(PalEditPanel); }

void GetColorRoutine() {
    const PanelsCleared cleared(Pointer::Shown);
    DropperCursor();
    int x = 0, y = 0;
    for (;;) {
        if (MouseStat(&x, &y) != 0) break;
        // kb_hit goes first so GetKey is called only when a key waits; keys other than Esc are
        // dropped.
        if (kb_hit() && GetKey() == KEY_ESC) break;
    }
    // Both exits meet here: only the left button alone (1) picks, so Esc with no button down keeps
    // crnt_color. Mouse x counts double, so x 301 reads column 150.
    const int buttons = MouseStat(&x, &y);
    FlushMouse();
    // The pointer is drawn over the picture, not into it.
    if (buttons == 1) crnt_color = int16_t(getpixel(x / 2, y));
}
