#include "paint_fixture.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "held_clicks.h"
#include "fli/fli.h"
#include "paint/paint.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/font.h"
#include "ui/mouse.h"

void PaintTest::start(const std::string &script) {
    script_ = temp("script.txt");
    std::ofstream(script_) << hold_clicks(script);
    PlatformOptions opts;
    opts.script = script_;
    ASSERT_EQ(platform_init(opts), 0) << platform_error();
    started_ = true;
    ASSERT_EQ(graph_init(), grOk);
    dac_load(0, 256, aa_colors);
    configset = 0;
    ASSERT_GT(InitMouse(), 0);
    LoadSmallFont(0);
    restore_.assign(FULL_IMAGE_SIZE, 0);
    object_.assign(FULL_IMAGE_SIZE, 0);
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
    if (!started_) return;
    started_ = false;
    // Every tool pairs its mouse hides.
    EXPECT_TRUE(mouse_cursor_visible());
    restore_buffer = object_buffer = nullptr;
    graph_close();
    platform_shutdown();
    if (!script_.empty()) std::remove(script_.c_str());
}

void PaintTest::wait_for_press(int *x, int *y) {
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
    for (size_t i = 0; i < before.size(); i++)
        if (before[i] != after[i]) out.push_back(int(i));
    return out;
}

namespace {

bool read_png(const std::string &path, int *w, int *h, std::vector<uint8_t> &rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    *w = int(image.width);
    *h = int(image.height);
    return true;
}

}  // namespace

namespace {

void compare_picture(const std::vector<uint8_t> &full, const std::string &name, int x, int y, int w, int h) {
    std::vector<uint8_t> rgb;
    for (int r = y; r < y + h; r++)
        rgb.insert(rgb.end(), full.begin() + (r * SCREEN_W + x) * 3, full.begin() + (r * SCREEN_W + x + w) * 3);
    const std::string path = std::string(PAINT_EXPECTED_DIR) + "/" + name + ".png";
    if (const char *u = std::getenv("UPDATE_EXPECTED"); u && std::string(u) == "1") {
        ASSERT_TRUE(write_png_rgb(path, w, h, rgb.data())) << path;
        return;
    }
    int ew = 0, eh = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(read_png(path, &ew, &eh, expected)) << "cannot read " << path;
    ASSERT_EQ(ew, w);
    ASSERT_EQ(eh, h);
    if (expected == rgb) return;
    const std::string actual = PaintTest::temp("actual_" + name + ".png");
    write_png_rgb(actual, w, h, rgb.data());
    for (size_t i = 0; i < rgb.size(); i++) {
        if (rgb[i] != expected[i]) {
            const size_t px = i / 3;
            ADD_FAILURE() << name << ": first difference at (" << px % size_t(w) + size_t(x) << ", "
                          << px / size_t(w) + size_t(y) << "); the picture drawn is in " << actual;
            return;
        }
    }
}

}  // namespace

void expect_picture(const std::string &name, int x, int y, int w, int h) {
    std::vector<uint8_t> full(SCREEN_BYTES * 3);
    screen_to_rgb(full.data());
    compare_picture(full, name, x, y, w, h);
}

void expect_snap(const std::string &snap_path, const std::string &name, int x, int y, int w, int h) {
    int sw = 0, sh = 0;
    std::vector<uint8_t> full;
    ASSERT_TRUE(read_png(snap_path, &sw, &sh, full)) << "no snapshot " << snap_path;
    ASSERT_EQ(sw, SCREEN_W);
    ASSERT_EQ(sh, SCREEN_H);
    std::remove(snap_path.c_str());
    compare_picture(full, name, x, y, w, h);
}
