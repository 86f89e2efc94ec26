// The options panel: playback speed, frame flashing with its interval and
// persistence, and the mouse check kept in "cel.cfg".
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "objects/background.h"
#include "platform/bgi.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Builds the options panel and passes what its controls change to the running editor.
// MakeOptionsPanel must run first, as the other drawing code reaches the panel through
// OptionsPanel. OptionsInit brings the sliders and printed numbers up to date; after that each
// slider's routine stores its new value and reprints just that number. The flash settings are
// variables shared with the flashing code, the speed goes through SetAnimationSpeed, and only the
// mouse check is written to disk here.
Panel *OptionsPanel = nullptr;
Control *SpeedSlider = nullptr;
Control *IntervalSlider = nullptr;
Control *PersistenceSlider = nullptr;

namespace {

// Where a value is written on the panel, relative to its corner, and how
// many characters its place holds.
struct ValuePlace {
    // The place is chars characters wide, which is the width show_value erases.
    int16_t x, y, chars;
};
// Three characters hold the slider's top value of 100; the persistence stops at 20 and needs two.
constexpr ValuePlace SPEED_PLACE = {99, 25, 3};
constexpr ValuePlace INTERVAL_PLACE = {99, 87, 3};
constexpr ValuePlace PERSISTENCE_PLACE = {93, 109, 2};

// Writes without erasing, so a place that already holds a number goes through show_value instead.
void type_value(const ValuePlace &place, int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    TypeText(int16_t(OptionsPanel->x + place.x), int16_t(OptionsPanel->y + place.y), text);
}

// A slider's new value over its old one, in the panel's face colour.
void show_value(const ValuePlace &place, int value) {
    const int keep = getcolor();
    int16_t light, face, dark;
    GetPanelColors(&light, &face, &dark);
    const int x = OptionsPanel->x + place.x, y = OptionsPanel->y + place.y;
    PointerHidden hidden;
    // The whole place is erased, not just the new text's width: 99 typed over 100 would otherwise
    // leave the last 0 standing.
    FillBox(x, y, x + place.chars * TextWidth(), y + TextHeight(), face);
    type_value(place, value);
    hidden.Show();
    setcolor(keep);
}

// The dragged slider's value through store; false when no slider is active.
bool slider_value(int16_t *value) { return ActiveSliderValue(value) != 0; }

}  // namespace

void MakeOptionsPanel() {
    OptionsPanel = MakePanel(160, 35, 130, 125, 2, "CELORAMA V1.1", MODAL_PANEL, OptionsInit, nullptr, nullptr,
                             HandCursor);
    // The slider is 101 wide for the values 0 to 100, one pixel for each; the persistence slider
    // is 21 wide for 0 to 20 in the same way.
    SpeedSlider = MakeControl(OptionsPanel, SetSpeedRoutine, nullptr, 10, 14, 101, 8, 0, 100, int16_t(AnimationSpeed()),
                              nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    MakeControl(OptionsPanel, SetMousecheckRoutine, nullptr, 28, 35, 74, 12, 0, 0, 0, nullptr, "MOUSE CHECK", 0,
                TOGGLE_BUTTON, 0, uint8_t(configset != 0));
    MakeControl(OptionsPanel, FlashOnRoutine, FlashVerifyRoutine, 14, 60, 50, 12, 0, 0, 0, &flash_on, "ON", 1,
                RADIO_BUTTON, 0, flash_on);
    MakeControl(OptionsPanel, FlashOffRoutine, nullptr, 66, 60, 50, 12, 0, 0, 0, &flash_off, "OFF", 1, RADIO_BUTTON,
                0, 1);
    IntervalSlider = MakeControl(OptionsPanel, SetIntervalRoutine, nullptr, 10, 75, 101, 8, 0, 100, flash_interval,
                                 nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    PersistenceSlider = MakeControl(OptionsPanel, SetPersistenceRoutine, nullptr, 50, 97, 21, 8, 0, 20, flash_pers,
                                    nullptr, "", 0, HORIZ_SLIDER, 0, 0);
}

void DestroyOptionsPanel() {
    DestroyPanel(OptionsPanel);
    OptionsPanel = nullptr;
    // The sliders belong to the panel, so their pointers are dropped together with it.
    SpeedSlider = IntervalSlider = PersistenceSlider = nullptr;
}

void OptionsInit() {
    // The sliders show the values as they are now, whoever changed them.
    SetSliderVal(SpeedSlider, int16_t(AnimationSpeed()));
    SetSliderVal(IntervalSlider, flash_interval);
    SetSliderVal(PersistenceSlider, flash_pers);
    const int16_t x = OptionsPanel->x, y = OptionsPanel->y;
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 123), int16_t(y + 32), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 49), int16_t(x + 123), int16_t(y + 119), 1, 0);
    // The small font is loaded before any label or number is typed.
    LoadSmallFont(0);
    TypeText(int16_t(x + 11), int16_t(y + 25), "PLAYBACK SPEED");
    TypeText(int16_t(x + 31), int16_t(y + 52), "FLASH FRAME");
    TypeText(int16_t(x + 11), int16_t(y + 87), "FLASH INTERVAL");
    TypeText(int16_t(x + 20), int16_t(y + 109), "PERSISTENCE");
    type_value(SPEED_PLACE, AnimationSpeed());
    type_value(INTERVAL_PLACE, flash_interval);
    type_value(PERSISTENCE_PLACE, flash_pers);
}

void SetSpeedRoutine() {
    // Left unset, so it is read only where slider_value has reported a value.
    int16_t value;
    if (slider_value(&value)) {
        SetAnimationSpeed(value);
        show_value(SPEED_PLACE, value);
    }
    LoadSmallFont(0);
}

void SetIntervalRoutine() {
    int16_t value;
    if (slider_value(&value)) {
        // A flash timer already running keeps the ticks it was started with; the new interval
        // counts from the next SetTimer.
        flash_interval = value;
        show_value(INTERVAL_PLACE, value);
    }
    LoadSmallFont(0);
}

void SetPersistenceRoutine() {
    int16_t value;
    if (slider_value(&value)) {
        // ZapFrame reads this at each flash, so the next flash already uses it.
        flash_pers = value;
        show_value(PERSISTENCE_PLACE, value);
    }
    LoadSmallFont(0);
}

void FlashOnRoutine() { flashit = 1; }
void FlashOffRoutine() { flashit = 0; }

// Lets flashing go on at once unless carry_state is 1; then the user's answer to the message is
// the result, with 0 for a refusal.
int16_t FlashVerifyRoutine() {
    if (carry_state != 1) return 1;
    return MessagePanel("CARRY FRAME IS SET", "FLASH IS REDUNDANT", 0);
}

// Returns 0 when the file is written, 1 when there is no path or the temporary file cannot be
// opened, and 2 when writing, closing or renaming fails. The old file stays as it was in both
// failing cases.
int WriteConfigOptions() {
    const std::string path = ConfigFilePath();
    if (path.empty()) return 1;
    // Taking ec keeps a failure from throwing; a folder that is still missing shows up as the
    // fopen below failing.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The two bytes go into a file of this process's own, which then takes
    // the old one's place whole.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f) return 1;
    uint8_t bytes[2];
    // Low byte first: a configset of 1 is stored as the bytes 1 and 0.
    put_le16(bytes, uint16_t(configset));
    const bool written = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    // Buffered bytes may reach the disk only at closing, so fclose is checked too, and it runs
    // even after a failed write.
    const bool closed = std::fclose(f) == 0;
    // The rename is tried only when both checks passed, so a partly written file never replaces
    // the old one.
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return 2;
    }
    return 0;
}

void SetMousecheckRoutine() {
    // Turns 0 into 1 and 1 into 0.
    configset = int16_t((configset + 1) % 2);
    if (WriteConfigOptions() == 2) MessagePanel("ERROR ACCESSING", "CONFIG FILE", 0);
    // Lives to the end of the routine, so the panels return only after the mouse is set up again
    // and has its hand cursor.
    const PanelsCleared cleared;
    InitMouse();
    HandCursor();
}
