// The painting tests' fixture: the headless layer started on a script, the
// display in the start-up palette, the picture buffers the tools use, and a
// patterned picture under everything so that damage shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class PaintTest : public ::testing::Test {
public:
    // A file name of this test and process in the temporary folder.
    static std::string temp(const std::string &name);

protected:
    // Starts the layer on the script (one script line a line). "click X Y"
    // holds the button over a tick, as a hand does.
    void start(const std::string &script);
    // Ends what start began; TearDown does it for the last start.
    void finish();
    void TearDown() override { finish(); }

    // Polls as the main loop does until the left button alone is down, and
    // gives the position in driver units.
    void wait_for_press(int *x, int *y);
    // The same, then runs the tool with that position.
    void press_and_run(void (*tool)(int, int));

    bool started_ = false;   // the layer runs on a script
    std::string script_;
    std::vector<uint8_t> restore_, object_;   // stand-ins for the editor's picture buffers
};

std::vector<uint8_t> screen_copy();
// The fixture's patterned picture.
void paint_pattern();
void fill_screen(uint8_t colour);
// Which pixels differ between two screens.
std::vector<int> changed_pixels(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after);
// Compares the screen crop with tests/paint/expected/NAME.png, which
// UPDATE_EXPECTED=1 writes instead.
void expect_picture(const std::string &name, int x = 0, int y = 0, int w = 320, int h = 200);
// The same for a screenshot the script took.
void expect_snap(const std::string &snap_path, const std::string &name, int x = 0, int y = 0, int w = 320,
                 int h = 200);
