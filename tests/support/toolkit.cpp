/*
 * Writes an input script to a file, starts the toolkit on it and ends it again. The layer comes up
 * first, then the graphics, then colours, mouse and font; the end takes graphics and layer down in
 * reverse.
 */
#include "toolkit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/state.h"
#include "fli/fli.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

void write_script(const std::string &path, const std::string &script, const std::string &text) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be opened by start_toolkit straight after.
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

bool key_still_waiting() {
    // A key step of the script is taken by a keyboard test, so a few tests
    // see one that waits.
    for (int i = 0; i < 3; i++) {
        if (kb_hit()) {
            // The key is taken out of the queue, so a second call reports the next one.
            kb_read();
            return true;
        }
    }
    return false;
}
