#include "panels_fixture.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "held_clicks.h"
#include "fli/fli.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

void PanelsTest::start(const std::string &script) {
    script_ = temp("script.txt");
    std::ofstream(script_) << hold_clicks(script);
    PlatformOptions opts;
    opts.script = script_;
    ASSERT_EQ(platform_init(opts), 0) << platform_error();
    started_ = true;
    // A routine still waiting when the script runs out ends the process;
    // the work files go with it.
    platform_set_exit_hook([] { RemoveWorkDir(); });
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
    ASSERT_EQ(MakeMessagePanel(), 1);
    ASSERT_EQ(MakeNoticePanel(), 1);
    if (!image_buffer) image_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    if (!restore_buffer) restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    if (!object_buffer) object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    std::memset(image_buffer, 0, FULL_IMAGE_SIZE);
    std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
    std::memset(object_buffer, 0, FULL_IMAGE_SIZE);
    ASSERT_EQ(MakeWorkDir(), 0);
    ASSERT_EQ(CreateBufferFiles(), 0);
    frame_modified = 0;
    setcolor(7);
    paint_background();
    MouseOn();
}

void PanelsTest::TearDown() {
    if (!started_) return;
    // Every routine leaves the panels closed, the mouse hides paired and the
    // drawing colour as it found it.
    EXPECT_EQ(GetCurrentPanel(), nullptr);
    EXPECT_TRUE(mouse_cursor_visible());
    EXPECT_EQ(getcolor(), 7) << "the drawing colour was not kept";
    DestroyMessagePanel();
    DestroyNoticePanel();
    DeleteBufferFiles();
    RemoveWorkDir();
    graph_close();
    platform_shutdown();
    std::remove(script_.c_str());
    for (const std::string &s : snaps_) std::remove(s.c_str());
    started_ = false;
}

std::string PanelsTest::temp(const std::string &name) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info->name();
    for (char &c : test)
        if (c == '/') c = '_';   // parameterised tests are named "Name/Case"
    return ::testing::TempDir() + "panels_" + std::to_string(getpid()) + "_" + test + "_" + name;
}

std::vector<uint8_t> PanelsTest::screen() {
    return std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES);
}

void PanelsTest::paint_background() {
    uint8_t *s = vga_memory();
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t(1 + ((i % SCREEN_W) * 3 + (i / SCREEN_W) * 7) % 200);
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

std::vector<uint8_t> snap_crop(const std::string &path, int x, int y, int w, int h) {
    int sw = 0, sh = 0;
    std::vector<uint8_t> rgb;
    if (!read_png(path, &sw, &sh, rgb) || sw != SCREEN_W || sh != SCREEN_H) {
        ADD_FAILURE() << "no snapshot " << path;
        return {};
    }
    return crop(rgb, x, y, w, h);
}

void expect_picture(const std::string &dir, const std::string &name, const std::vector<uint8_t> &rgb,
                    int w, int h) {
    const std::string path = dir + "/" + name + ".png";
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
    const std::string actual = ::testing::TempDir() + "panels_actual_" + name + ".png";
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
