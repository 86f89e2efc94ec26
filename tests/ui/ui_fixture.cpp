#include "ui_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "held_clicks.h"
#include "fli/fli.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"

void Toolkit::start(const std::string &script) {
    script_ = temp("script.txt");
    std::ofstream(script_) << hold_clicks(script);
    PlatformOptions opts;
    opts.script = script_;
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
    setcolor(7);
    paint_background();
    ASSERT_EQ(MakeMessagePanel(), 1);
    ASSERT_EQ(MakeNoticePanel(), 1);
    MouseOn();
}

void Toolkit::TearDown() {
    // Every test leaves the panels closed and the mouse hides paired.
    EXPECT_EQ(GetCurrentPanel(), nullptr);
    EXPECT_TRUE(mouse_cursor_visible());
    EXPECT_EQ(getcolor(), 7) << "the drawing colour was not kept";
    for (Panel *p : panels_) DestroyPanel(p);
    DestroyMessagePanel();
    DestroyNoticePanel();
    graph_close();
    platform_shutdown();
    if (!script_.empty()) std::remove(script_.c_str());
}

Panel *Toolkit::panel(int16_t x, int16_t y, int16_t w, int16_t h, const char *title, uint16_t type,
                      PanelRoutine init) {
    Panel *p = MakePanel(x, y, w, h, 2, title, type, init, nullptr, nullptr, HandCursor);
    panels_.push_back(p);
    return p;
}

std::string Toolkit::temp(const std::string &name) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "ui_" + info->name() + "_" + name;
}

std::vector<uint8_t> Toolkit::screen() const {
    return std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES);
}

void Toolkit::paint_background() {
    uint8_t *s = vga_memory();
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t((i % SCREEN_W) * 3 + (i / SCREEN_W) * 7);
}

std::vector<uint8_t> crop(const std::vector<uint8_t> &rgb, int x, int y, int w, int h) {
    std::vector<uint8_t> out;
    for (int r = y; r < y + h; r++)
        out.insert(out.end(), rgb.begin() + (r * SCREEN_W + x) * 3, rgb.begin() + (r * SCREEN_W + x + w) * 3);
    return out;
}

std::vector<uint8_t> screen_crop(int x, int y, int w, int h) {
    std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
    screen_to_rgb(rgb.data());
    return crop(rgb, x, y, w, h);
}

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

void expect_picture(const std::string &name, const std::vector<uint8_t> &rgb, int w, int h) {
    const std::string path = std::string(UI_EXPECTED_DIR) + "/" + name + ".png";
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
    const std::string actual = ::testing::TempDir() + "ui_actual_" + name + ".png";
    write_png_rgb(actual, w, h, rgb.data());
    for (size_t i = 0; i < rgb.size(); i++) {
        if (rgb[i] != expected[i]) {
            const size_t px = i / 3;
            ADD_FAILURE() << name << ": first difference at (" << px % size_t(w) << ", " << px / size_t(w)
                          << "); the picture drawn is in " << actual;
            return;
        }
    }
}
