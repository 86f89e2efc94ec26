// The window's zoom: where the pointer the program reads lands on the
// picture at each zoom, what the window shows and what it leaves alone, the
// middle button's drag, the view following the pointer to an edge, and the
// view at 1x while it is told to show plain.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {

std::string temp_path(const std::string &name) {
    return testing::TempDir() + "view_test_" + std::to_string(getpid()) + "_" + name;
}

struct View : testing::Test {
    std::vector<std::string> files;
    void SetUp() override {
        const std::string script = temp_path("empty.txt");
        std::ofstream(script) << "";
        files.push_back(script);
        PlatformOptions o;
        o.script = script;
        ASSERT_EQ(platform_init(o), 0) << platform_error();
        ASSERT_EQ(platform_set_vmode(VMODE_VGA256), 0);
        mouse_reset();
    }
    void TearDown() override {
        platform_shutdown();
        for (const std::string &f : files) std::remove(f.c_str());
    }
    // The pointer the program reads, in picture pixels.
    static std::pair<int, int> picture_point() {
        int x = 0, y = 0;
        mouse_status(&x, &y);
        return {x / 2, y};
    }
    std::vector<uint8_t> png_rgb(bool view) {
        const std::string path = temp_path(view ? "view.png" : "snap.png");
        files.push_back(path);
        EXPECT_TRUE(view ? view_screen_png(path) : snap_screen(path));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> rgb;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
        return rgb;
    }
};

// Zoomed about the pointer at (100, 60), that pixel stays under it; the
// pointer then at window pixel (37, 151) reads the pixel shown there.
TEST_F(View, PointerReadsThePicturePixelUnderItAtEachZoom) {
    const struct {
        int steps, zoom;
        int origin_x, origin_y;
        int at_x, at_y;   // the picture pixel under window pixel (37, 151)
    } cases[] = {
        {0, 1, 0, 0, 37, 151},
        {1, 2, 50, 30, 68, 105},
        {2, 4, 75, 45, 84, 82},
        {3, 8, 88, 53, 92, 71},
        {5, 8, 88, 53, 92, 71},   // 8x is the most
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        view_zoom_reset();
        platform_feed_mouse_pixel(100, 60);
        view_zoom_step(c.steps);
        EXPECT_EQ(view_zoom(), c.zoom);
        int ox = -1, oy = -1;
        view_origin(&ox, &oy);
        EXPECT_EQ(ox, c.origin_x);
        EXPECT_EQ(oy, c.origin_y);
        EXPECT_EQ(picture_point(), std::make_pair(100, 60));
        platform_feed_mouse_pixel(37, 151);
        EXPECT_EQ(picture_point(), std::make_pair(c.at_x, c.at_y));
    }
    // Zooming out keeps the pixel under the pointer too, and never goes below 1x.
    platform_feed_mouse_pixel(200, 20);
    const auto under = picture_point();
    view_zoom_step(-1);
    EXPECT_EQ(view_zoom(), 4);
    EXPECT_EQ(picture_point(), under);
    view_zoom_step(-5);
    EXPECT_EQ(view_zoom(), 1);
    EXPECT_EQ(picture_point(), std::make_pair(200, 20));
}

// Zoomed out near the picture's edges the view stops at them: the pixel
// under the pointer moves rather than show what lies outside the picture.
TEST_F(View, ZoomStopsAtThePicturesEdges) {
    platform_feed_mouse_pixel(318, 198);
    view_zoom_step(3);
    int ox = -1, oy = -1;
    view_origin(&ox, &oy);
    EXPECT_EQ(ox, 318 - 318 / 8);
    EXPECT_EQ(oy, 198 - 198 / 8);
    platform_feed_mouse_pixel(0, 0);
    EXPECT_EQ(picture_point(), std::make_pair(279, 174));
    view_zoom_step(-1);
    view_origin(&ox, &oy);
    EXPECT_EQ(ox, 320 - 80);
    EXPECT_EQ(oy, 200 - 50);
    EXPECT_EQ(picture_point(), std::make_pair(240, 150));
    platform_feed_mouse_pixel(319, 199);
    EXPECT_EQ(picture_point(), std::make_pair(319, 199));
}

TEST_F(View, WindowShowsTheZoomedPictureAndDisplayMemoryStaysAsItWas) {
    dac_set(5, 63, 0, 0);
    vga_memory()[61 * SCREEN_W + 101] = 5;
    std::vector<uint8_t> before(vga_memory(), vga_memory() + SCREEN_BYTES);
    const std::vector<uint8_t> snap_before = png_rgb(false);
    platform_feed_mouse_pixel(100, 60);
    view_zoom_step(1);   // origin (50, 30)
    const std::vector<uint8_t> view = png_rgb(true);
    ASSERT_EQ(view.size(), size_t(SCREEN_BYTES) * 3);
    int red = 0;
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            const bool is_red = view[(y * SCREEN_W + x) * 3] == 255;
            const bool block = x >= 102 && x <= 103 && y >= 62 && y <= 63;
            EXPECT_EQ(is_red, block) << x << "," << y;
            red += is_red;
        }
    EXPECT_EQ(red, 4);
    EXPECT_EQ(png_rgb(false), snap_before);
    EXPECT_EQ(std::memcmp(vga_memory(), before.data(), SCREEN_BYTES), 0);
}

// The middle button drags the picture and is never one of the program's.
TEST_F(View, MiddleButtonDragsTheViewUnseenByTheProgram) {
    platform_feed_mouse_pixel(100, 60);
    view_zoom_step(2);   // 4x, origin (75, 45)
    platform_feed_mouse_pixel(100, 100);
    platform_feed_buttons(4);
    platform_feed_mouse_pixel(60, 80);   // 40 and 20 window pixels: 10 and 5 picture pixels
    int x = 0, y = 0;
    EXPECT_EQ(mouse_status(&x, &y), 0);
    platform_feed_buttons(0);
    int ox = -1, oy = -1;
    view_origin(&ox, &oy);
    EXPECT_EQ(ox, 85);
    EXPECT_EQ(oy, 50);
    // The picture moved with the pointer: the same pixel is under it.
    EXPECT_EQ(picture_point(), std::make_pair(75 + 100 / 4, 45 + 100 / 4));
    // With the left button held the drag is still the view's.
    platform_feed_buttons(4 | 1);
    EXPECT_EQ(mouse_status(&x, &y), 1);
    platform_feed_buttons(0);
}

TEST_F(View, ViewFollowsThePointerRestingNearAnEdge) {
    int x = 0, y = 0;
    platform_feed_mouse_pixel(100, 60);
    view_zoom_step(1);   // 2x, origin (50, 30)
    platform_feed_mouse_pixel(318, 100);
    for (int i = 0; i < 300; i++) mouse_status(&x, &y);   // 0.3 virtual seconds
    int ox = -1, oy = -1;
    view_origin(&ox, &oy);
    EXPECT_GT(ox, 50);
    EXPECT_EQ(oy, 30);
    EXPECT_EQ(picture_point(), std::make_pair(ox + 159, oy + 50));
    // Until the picture's edge, and no further.
    for (int i = 0; i < 5000; i++) mouse_status(&x, &y);
    view_origin(&ox, &oy);
    EXPECT_EQ(ox, 160);
    // At 1x there is nowhere to go.
    view_zoom_reset();
    platform_feed_mouse_pixel(0, 0);
    for (int i = 0; i < 300; i++) mouse_status(&x, &y);
    EXPECT_EQ(picture_point(), std::make_pair(0, 0));
}

// Panels show at 1x: the pointer reads the window pixel, the window shows
// display memory as it is, the wheel turns nothing; after them the zoom
// is back where it was.
TEST_F(View, PlainViewWhilePanelsAreUpAndTheZoomAfter) {
    dac_set(5, 63, 0, 0);
    vga_memory()[61 * SCREEN_W + 101] = 5;
    platform_feed_mouse_pixel(100, 60);
    view_zoom_step(2);
    const std::vector<uint8_t> zoomed = png_rgb(true);
    const uint32_t strip[SCREEN_W * 2] = {};
    view_set_strip(strip, 2);
    view_set_plain(VIEW_PLAIN_PANELS, true);
    view_set_plain(VIEW_PLAIN_PLAYBACK, true);
    EXPECT_EQ(png_rgb(true), png_rgb(false));
    platform_feed_mouse_pixel(37, 151);
    EXPECT_EQ(picture_point(), std::make_pair(37, 151));
    EXPECT_FALSE(view_over_strip());
    platform_feed_wheel(3);
    view_set_plain(VIEW_PLAIN_PANELS, false);
    EXPECT_TRUE(view_plain());   // playback still holds it
    view_set_plain(VIEW_PLAIN_PLAYBACK, false);
    EXPECT_EQ(view_take_wheel(), 0);
    EXPECT_EQ(view_zoom(), 4);
    EXPECT_EQ(picture_point(), std::make_pair(75 + 37 / 4, 45 + 151 / 4));
    EXPECT_TRUE(view_over_strip() == false);   // row 151 is above the strip's two rows
    view_set_strip(nullptr, 0);
    platform_feed_mouse_pixel(100, 60);
    EXPECT_EQ(png_rgb(true), zoomed);
}

// The program moving the pointer to a pixel out of sight brings the view there.
TEST_F(View, PointerPutOutOfSightMovesTheView) {
    platform_feed_mouse_pixel(100, 60);
    view_zoom_step(2);   // 4x: pixels 75..154, 45..94 in sight
    mouse_set_pos(2 * 300, 190);
    EXPECT_EQ(picture_point(), std::make_pair(300, 190));
    int ox = -1, oy = -1;
    view_origin(&ox, &oy);
    EXPECT_TRUE(ox <= 300 && 300 < ox + 80 && oy <= 190 && 190 < oy + 50) << ox << "," << oy;
    int sx = 0, sy = 0;
    view_pointer_screen(&sx, &sy);
    EXPECT_EQ(sx, (300 - ox) * 4 + 2);
    EXPECT_EQ(sy, (190 - oy) * 4 + 2);
}

}  // namespace
