// Opens the real window with a known picture and reports, one line each, what
// the program side of the layer receives: "key N" for every key code, "mouse X
// Y B" whenever the driver's position or buttons change, "close" when the
// window is closed. The key 'w' moves the pointer to driver (201, 50); Ctrl+Q
// (17) ends the run with status 0. The wheel ("wheel N") and the keys Ctrl+=,
// Ctrl+- and Ctrl+0 zoom the view as the editor does ("zoom Z X Y": the zoom
// and the picture pixel at the window's corner). The test script drives it
// with xdotool.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// The picture: top-left quarter colour 1, bottom-left 2, right half 3, and a
// one-pixel marker of colour 4 at (10, 10).
void draw_picture() {
    uint8_t *vga = vga_memory();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) vga[y * SCREEN_W + x] = x >= 160 ? 3 : y < 100 ? 1 : 2;
    vga[10 * SCREEN_W + 10] = 4;
    dac_set(0, 0, 0, 0);
    dac_set(1, 63, 0, 0);
    dac_set(2, 0, 63, 0);
    dac_set(3, 32, 16, 48);
    dac_set(4, 63, 63, 63);
}

void report_zoom() {
    int x = 0, y = 0;
    view_origin(&x, &y);
    std::printf("zoom %d %d %d\n", view_zoom(), x, y);
    std::fflush(stdout);
}

}  // namespace

int main() {
    PlatformOptions opts;
    opts.host = HostKind::Editor;
    opts.window_title = "window-probe";
    if (platform_init(opts) != 0 || !platform_display_available()) {
        std::printf("no display\n");
        return 2;
    }
    if (platform_set_vmode(VMODE_VGA256) != 0) {
        std::printf("no window\n");
        return 3;
    }
    draw_picture();
    mouse_reset();  // the cursor stays hidden, so the picture is exact
    std::printf("ready\n");
    std::fflush(stdout);

    int last_x = -1, last_y = -1, last_b = -1;
    for (;;) {
        int x, y;
        int b = mouse_status(&x, &y);
        if (x != last_x || y != last_y || b != last_b) {
            std::printf("mouse %d %d %d\n", x, y, b);
            std::fflush(stdout);
            last_x = x, last_y = y, last_b = b;
        }
        if (platform_close_requested()) {
            std::printf("close\n");
            break;
        }
        if (kb_hit()) {
            int k = kb_read();
            std::printf("key %d\n", k);
            std::fflush(stdout);
            if (k == 'w') mouse_set_pos(201, 50);
            if (k == 17) break;
            if (k == KEY_CTRL_EQUALS) view_zoom_step(1);
            if (k == KEY_CTRL_MINUS) view_zoom_step(-1);
            if (k == KEY_CTRL_ZERO) view_zoom_reset();
            if (k == KEY_CTRL_EQUALS || k == KEY_CTRL_MINUS || k == KEY_CTRL_ZERO) report_zoom();
        }
        if (const int notches = view_take_wheel()) {
            std::printf("wheel %d\n", notches);
            view_zoom_step(notches);
            report_zoom();
        }
    }
    std::fflush(stdout);
    platform_shutdown();
    return 0;
}
