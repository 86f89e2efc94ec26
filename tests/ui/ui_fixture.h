// The toolkit's tests share one fixture: the headless layer started on a
// script, the display in 256 colours with the start-up palette, the small
// font, the interface colours at their start values, and a patterned
// picture under everything so that pixels given back can be checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"
#include "ui/panel.h"

class Toolkit : public ::testing::Test {
protected:
    // Starts the layer on the script text; each line is one script line.
    void start(const std::string &script);
    void TearDown() override;

    // A panel destroyed at the end of the test.
    Panel *panel(int16_t x, int16_t y, int16_t w, int16_t h, const char *title = "",
                 uint16_t type = MODAL_PANEL, PanelRoutine init = nullptr);

    // A file name in the test's temporary folder.
    static std::string temp(const std::string &name);

    std::vector<uint8_t> screen() const;   // display memory as it is now
    static void paint_background();        // the patterned picture

    std::vector<Panel *> panels_;
    std::string script_;
};

// Compares a crop with the checked-in picture tests/ui/expected/NAME.png
// (with UPDATE_EXPECTED=1 writes it instead).
inline void expect_picture(const std::string &name, const std::vector<uint8_t> &rgb, int w, int h) {
    expect_picture(UI_EXPECTED_DIR, name, rgb, w, h);
}
