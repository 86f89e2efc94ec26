/*
 * Each test's screen state is built and torn down here, and its results are compared with stored
 * pictures. The start step writes the script to a file, launches the toolkit on it and resets the
 * paint globals, so a test changes settings such as fill_flag only after starting. Scripted input
 * then reaches a tool through mouse polling, and the helpers read the result straight from video
 * memory.
 */
#include "paint_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pictures.h"
#include "toolkit.h"
#include "fli/fli.h"
#include "paint/paint.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/font.h"
#include "ui/mouse.h"

void PaintTest::start(const std::string &script) {
    script_ = temp("script.txt");
    write_script(script_, script);
    start_toolkit(script_);
    started_ = true;
    // started_ is already set, so finish still stops the toolkit and deletes the script after a
    // failed launch.
    if (HasFatalFailure()) return;
    restore_.assign(FULL_IMAGE_SIZE, 0);
    object_.assign(FULL_IMAGE_SIZE, 0);
    // The globals borrow the vectors' storage, so the vectors must not be resized before finish
    // clears the pointers.
    restore_buffer = restore_.data();
    object_buffer = object_.data();
    crnt_color = 60;
    fill_flag = 0;
    spray_style = 0;
    spray_count = 45;
    spray_rad = 40;
    font_size = 2;
    frame_modified = 0;
    paint_pattern();
    MouseOn();
}

void PaintTest::finish() {
    // Makes a second call harmless, as when a test calls finish itself and TearDown follows.
    if (!started_) return;
    started_ = false;
    // Every tool pairs its mouse hides.
    EXPECT_TRUE(mouse_cursor_visible());
    restore_buffer = object_buffer = nullptr;
    stop_toolkit();
    if (!script_.empty()) std::remove(script_.c_str());
}

void PaintTest::wait_for_press(int *x, int *y) {
    // The bound turns a script without a left press into a failure instead of an endless loop.
    for (int i = 0; i < 100000; i++)
        if (MouseStat(x, y) == 1) return;
    FAIL() << "the script never pressed the left button";
}

void PaintTest::press_and_run(void (*tool)(int, int)) {
    int x = 0, y = 0;
    wait_for_press(&x, &y);
    tool(x, y);
}

std::string PaintTest::temp(const std::string &name) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info->name();
    // Parameterised test names contain slashes, which would otherwise be taken as directories.
    for (char &c : test)
        if (c == '/') c = '_';
    return ::testing::TempDir() + "paint_" + std::to_string(getpid()) + "_" + test + "_" + name;
}

std::vector<uint8_t> screen_copy() { return std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES); }

void paint_pattern() {
    uint8_t *s = vga_memory();
    // Diagonal stripes of a few dark colours, none of them the drawing colour.
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t(16 + ((i % SCREEN_W + i / SCREEN_W) / 4) % 8);
}

void fill_screen(uint8_t colour) { std::memset(vga_memory(), colour, SCREEN_BYTES); }

std::vector<int> changed_pixels(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after) {
    std::vector<int> out;
    // Offsets come out in ascending order, row by row; after must be at least as long as before.
    for (size_t i = 0; i < before.size(); i++)
        if (before[i] != after[i]) out.push_back(int(i));
    return out;
}

void expect_picture(const std::string &name, int x, int y, int w, int h) {
    expect_picture(PAINT_EXPECTED_DIR, name, screen_crop(x, y, w, h), w, h, x, y);
}

void expect_snap(const std::string &snap_path, const std::string &name, int x, int y, int w, int h) {
    int sw = 0, sh = 0;
    std::vector<uint8_t> full;
    ASSERT_TRUE(read_png(snap_path, &sw, &sh, full)) << "no snapshot " << snap_path;
    ASSERT_EQ(sw, SCREEN_W);
    ASSERT_EQ(sh, SCREEN_H);
    std::remove(snap_path.c_str());
    expect_picture(PAINT_EXPECTED_DIR, name, crop(full, x, y, w, h), w, h, x, y);
}
