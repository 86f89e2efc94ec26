// The panels' tests share one fixture: the headless layer on a script, the
// display with the start-up palette, the interface colours and fonts, the
// message and notice panels, the three picture buffers, the work directory
// with its buffer files, and a patterned picture under everything.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class PanelsTest : public ::testing::Test {
protected:
    // Starts the layer on the script; "click X Y" and "rclick X Y" hold the
    // button over one tick, as a hand does.
    void start(const std::string &script);
    void TearDown() override;

    // A file name of this test and process in the temporary folder.
    static std::string temp(const std::string &name);
    static std::vector<uint8_t> screen();
    static void paint_background();

    std::string script_;
    std::vector<std::string> snaps_;   // snapshot files to remove afterwards
    bool started_ = false;
};

// Reads an 8-bit RGB PNG; false when it cannot.
bool read_png(const std::string &path, int *w, int *h, std::vector<uint8_t> &rgb);
// The crop x..x+w-1, y..y+h-1 of a 320 x 200 RGB picture.
std::vector<uint8_t> crop(const std::vector<uint8_t> &rgb, int x, int y, int w, int h);
// The screen through the palette, cropped.
std::vector<uint8_t> screen_crop(int x, int y, int w, int h);
// A crop of a 320 x 200 snapshot PNG written by the script.
std::vector<uint8_t> snap_crop(const std::string &path, int x, int y, int w, int h);
// Compares with the checked-in picture dir/NAME.png; UPDATE_EXPECTED=1
// writes it instead (look at it before checking it in).
void expect_picture(const std::string &dir, const std::string &name, const std::vector<uint8_t> &rgb,
                    int w, int h);
