// The panels' tests share one fixture: the headless layer on a script, the
// display with the start-up palette, the interface colours and fonts, the
// message and notice panels, the three picture buffers, the work directory
// with its buffer files, and a patterned picture under everything.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures.h"
#include "restore.h"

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
    std::optional<ScopedEnv> state_;   // the work folders' state folder, unless the test chose one
};
