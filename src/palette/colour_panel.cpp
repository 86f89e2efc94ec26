// The COLORS panel and the colour pick from the screen.
#include "palette/palette.h"

#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "ui/mouse.h"
#include "ui/panel.h"

Panel *ColorPanel = nullptr;

// The FILES panel is made with the COLORS panel.
int16_t MakePalFilesPanel();
void DestroyPalFilesPanel();

int16_t MakeColorPanel() {
    ColorPanel = MakePanel(210, 32, 68, 72, 2, "COLORS", MODAL_PANEL, ColorInit, nullptr, nullptr, HandCursor);
    if (!ColorPanel) return 0;
    struct Button {
        int16_t y;
        const char *label;
        PanelRoutine routine;
    };
    const Button buttons[] = {
        {13, "PALETTE", PaletteRoutine},
        {26, "GET", GetColorRoutine},
        {39, "MIX", MixRoutine},
        {52, "FILES", PalFilesRoutine},
    };
    for (const Button &b : buttons)
        if (!MakeControl(ColorPanel, b.routine, nullptr, 9, b.y, 50, 12, 0, 0, 0, nullptr, b.label, 0, PUSH_BUTTON, 0,
                         0))
            return 0;
    return MakePalFilesPanel();
}

void DestroyColorPanel() {
    DestroyPalFilesPanel();
    DestroyPanel(ColorPanel);
    ColorPanel = nullptr;
}

void ColorRoutine() { PanelHandler(ColorPanel); }

void ColorInit() {
    const int16_t x = PanelULX(ColorPanel), y = PanelULY(ColorPanel);
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 61), int16_t(y + 65), 1, 0);
    GetRGBComponents(crnt_color, &RedVal, &GreenVal, &BlueVal);
    SetSliderVal(RedSlider, RedVal);
    SetSliderVal(GreenSlider, GreenVal);
    SetSliderVal(BlueSlider, BlueVal);
}

void MixRoutine() { PanelHandler(PalEditPanel); }

void GetColorRoutine() {
    MouseOff();
    ClearPanels();
    MouseOn();
    DropperCursor();
    int x = 0, y = 0;
    for (;;) {
        if (MouseStat(&x, &y) != 0) break;
        if (kb_hit() && GetKey() == KEY_ESC) break;
    }
    const int buttons = MouseStat(&x, &y);
    FlushMouse();
    MouseOff();
    if (buttons == 1) crnt_color = int16_t(getpixel(x / 2, y));
    RestorePanels();
    MouseOn();
}
