/*
 * Runs the interface toolkit without a person at it: a script file supplies the input, and one
 * call each starts and stops the layers. A caller writes the script, starts the toolkit on it and
 * stops it at the end. message_box_text goes through that whole cycle itself and reads the answer
 * from the picture its script saved.
 */
#include "toolkit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "pictures.h"
#include "core/state.h"
#include "fli/fli.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/message.h"
#include "ui/mouse.h"
#include "ui/panel.h"

void write_script(const std::string &path, const std::string &script, const std::string &text) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // platform_init reads it.
    std::ofstream(path) << hold_clicks(script) << text;
}

void start_toolkit(const std::string &script_path) {
    PlatformOptions opts;
    opts.script = script_path;
    ASSERT_EQ(platform_init(opts), 0) << platform_error();
    ASSERT_EQ(graph_init(), grOk);
    dac_load(0, 256, aa_colors);
    configset = 0;
    ASSERT_GT(InitMouse(), 0);
    LoadSmallFont(0);
    SetPanelColors(255, 253, 252);
    SetButtonColors(255, 254, 252);
    SetSliderColors(255, 254, 252, 251);
    SetTextColors(252, 255);
    SetDefaultCursor(nullptr);
}

void stop_toolkit() {
    graph_close();
    platform_shutdown();
}

std::vector<bool> message_box_text(const char *line1, const char *line2) {
    // Names of this process's own: the suite runs its tests in parallel processes.
    const std::string own = ::testing::TempDir() + "message_box_" + std::to_string(getpid());
    const std::string snap = own + ".png", script = own + "_script.txt";
    // The snapshot comes before Enter, while the box is up; Enter then lets MessagePanel return.
    write_script(script, "wait 1\nsnap " + snap + "\nkey Enter\n");
    start_toolkit(script);
    MakeMessagePanel();
    MessagePanel(line1, line2, 0);
    DestroyMessagePanel();
    stop_toolkit();
    const std::vector<bool> text = message_text(snap);
    std::remove(snap.c_str());
    std::remove(script.c_str());
    return text;
}

bool key_still_waiting() {
    // A key step of the script is taken by a keyboard test, so a few tests
    // see one that waits.
    for (int i = 0; i < 3; i++) {
        if (kb_hit()) {
            kb_read();
            return true;
        }
    }
    return false;
}
