// The spray set-up panel: air pressure (dot groups between pauses) and
// spray width (radius) on two sliders, and the confetti toggle. Both sliders
// reach 0; the spray itself treats 0 as 1, so the settings keep what the
// user set.
#include "core/state.h"
#include "paint/paint.h"
#include "paint/toolpanel.h"
#include "ui/font.h"
#include "ui/mouse.h"

// spray_style between 0 and 1.
static void ConfettiRoutine();
// While a slider is dragged: its value into spray_count, spray_rad.
static void CountRoutine();
static void RadiusRoutine();
// The panel's decoration.
static void SetupInit();

Panel *SetupPanel = nullptr;
Control *CountSlider = nullptr;
Control *RadiusSlider = nullptr;

void MakeSetupPanel() {
    SetupPanel = MakePanel(140, 90, 130, 78, 2, "SPRAY TOOL SETUP", MODAL_PANEL, SetupInit, nullptr,
                           nullptr, HandCursor);
    CountSlider = MakeControl(SetupPanel, CountRoutine, nullptr, 10, 15, 101, 8, 0, 100, spray_count,
                              nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    RadiusSlider = MakeControl(SetupPanel, RadiusRoutine, nullptr, 10, 35, 101, 8, 0, 100, spray_rad,
                               nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    MakeControl(SetupPanel, ConfettiRoutine, nullptr, 35, 56, 60, 12, 0, 0, 0, &spray_type, "CONFETTI", 0,
                TOGGLE_BUTTON, 0, uint8_t(spray_type != 0));
}

void DestroySetupPanel() {
    DestroyPanel(SetupPanel);
    SetupPanel = nullptr;
    CountSlider = RadiusSlider = nullptr;
}

static void SetupInit() {
    const int16_t x = SetupPanel->x, y = SetupPanel->y;
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 123), int16_t(y + 70), 1, 0);
    LoadSmallFont(0);
    TypeText(int16_t(x + 29), int16_t(y + 27), "AIR PRESSURE");
    TypeText(int16_t(x + 32), int16_t(y + 47), "SPRAY WIDTH");
}

static void CountRoutine() {
    int16_t value;
    if (ActiveSliderValue(&value)) spray_count = value;
}

static void RadiusRoutine() {
    int16_t value;
    if (ActiveSliderValue(&value)) spray_rad = value;
}

static void ConfettiRoutine() { spray_style = int16_t((spray_style + 1) % 2); }
