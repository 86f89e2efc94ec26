// The mouse layer on the headless driver: the hot-spot divisor and its
// switch, where each cursor shape lands on the screen, waiting for release,
// the pass-through of positions, limits and buttons, and the pointer guards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/mouse.h"

namespace {

class Mouse : public ::testing::Test {
protected:
    // Starts the headless layer on the given script text.
    void start(const std::string &text) {
        script_ = ::testing::TempDir() + "mouse_test_script_" + std::to_string(getpid()) + ".txt";  // tests run in parallel processes
        std::ofstream(script_) << text;
        PlatformOptions opts;
        opts.script = script_;
        ASSERT_EQ(platform_init(opts), 0) << platform_error();
        configset = 0;
    }
    void TearDown() override {
        platform_shutdown();
        if (!script_.empty()) std::remove(script_.c_str());
    }
    std::string script_;
};

TEST_F(Mouse, SwitchInvertsMickeysEachTimeInitMouseRuns) {
    start("");
    EXPECT_EQ(InitMouse(), 2);
    EXPECT_EQ(mickeys, 1);
    configset = 1;
    EXPECT_EQ(InitMouse(), 2);
    EXPECT_EQ(mickeys, 2);
    configset = 0;
    InitMouse();
    EXPECT_EQ(mickeys, 1);
}

// The shapes as the editor defines them: hot spot in driver units before the
// divisor, then 16 screen-mask and 16 cursor-mask rows.
struct Shape {
    const char *name;
    void (*install)();
    int hot_x, hot_y;
    uint16_t masks[32];
};

const Shape shapes[] = {
    {"hand", HandCursor, 10, 0,
     {0xF3FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE00F, 0xE001, 0xE000, 0x8000, 0x0000, 0x0000,
      0x0000, 0x0000, 0x8001, 0xC003, 0xE007, 0x0000, 0x0C00, 0x0C00, 0x0C00, 0x0C00, 0x0C00,
      0x0DB0, 0x0DB6, 0x0DB6, 0x6FFE, 0x6FFE, 0x6FFE, 0x7FFE, 0x3FFC, 0x1FF8, 0x0000}},
    {"crosshair", CrosshairCursor, 16, 8,
     {0xFFFF, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFFFF, 0xFFFF, 0xFFFF, 0x87F0, 0xFFFF, 0xFFFF,
      0xFFFF, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0080,
      0x0000, 0x0000, 0x7C9F, 0x0000, 0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0080}},
    {"four-way", FourWayCursor, 16, 6,
     {0xFF7F, 0xFE3F, 0xFD5F, 0xFF7F, 0xF777, 0xEF7B, 0xC001, 0xEF7B, 0xF777, 0xFF7F, 0xFD5F,
      0xFE3F, 0xFF7F, 0xFFFF, 0xFFFF, 0xFFFF, 0x0080, 0x01C0, 0x02A0, 0x0080, 0x0888, 0x1084,
      0x3FFE, 0x1084, 0x0888, 0x0080, 0x02A0, 0x01C0, 0x0080, 0x0000, 0x0000, 0x0000}},
    {"dropper", DropperCursor, 14, 15,
     {0xFFFF, 0xFFFF, 0xFC7F, 0xF83F, 0xF01F, 0xF01F, 0xF83F, 0xE00F, 0xFC7F, 0xFC7F, 0xFC7F,
      0xFC7F, 0xFC7F, 0xFC7F, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0380, 0x0440, 0x0820, 0x0820,
      0x0440, 0x1FF0, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0380, 0x0100, 0x0100}},
};

TEST_F(Mouse, EachShapeIsCompositedAroundItsHotSpot) {
    start("");
    const int px = 150, py = 90;  // the pointer, in screen pixels
    std::vector<uint8_t> screen(SCREEN_BYTES);
    for (int i = 0; i < SCREEN_BYTES; ++i) screen[i] = uint8_t(i * 37 + i / SCREEN_W * 11);
    for (int check = 0; check <= 1; ++check) {
        configset = int16_t(check);
        InitMouse();
        MouseOn();
        SetMouseLoc(2 * px, py);
        for (const Shape &s : shapes) {
            s.install();
            std::vector<uint8_t> shown = screen;
            composite_cursor(shown.data());
            // The driver counts the hot spot in half pixels across.
            const int left = px - s.hot_x / mickeys / 2, top = py - s.hot_y;
            for (int y = 0; y < SCREEN_H; ++y)
                for (int x = 0; x < SCREEN_W; ++x) {
                    const int row = y - top, col = x - left;
                    uint8_t want = screen[y * SCREEN_W + x];
                    if (row >= 0 && row < 16 && col >= 0 && col < 16) {
                        const uint16_t bit = uint16_t(0x8000 >> col);
                        want = uint8_t((want & ((s.masks[row] & bit) ? 0xFF : 0)) ^
                                       ((s.masks[16 + row] & bit) ? 0xFF : 0));
                    }
                    ASSERT_EQ(shown[y * SCREEN_W + x], want)
                        << s.name << " mickeys " << mickeys << " at " << x << "," << y;
                }
        }
        MouseOff();
    }
}

TEST_F(Mouse, CrosshairCentreSitsOnThePointerOnlyWithMickeysOne) {
    // The centre of the crosshair is the one pixel of row 8 that both masks
    // invert; with mickeys 1 it is under the pointer, with 2 it is 4 pixels
    // to the right.
    start("");
    std::vector<uint8_t> screen(SCREEN_BYTES, 0x5A);
    for (int check = 0; check <= 1; ++check) {
        configset = int16_t(check);
        InitMouse();
        MouseOn();
        SetMouseLoc(200, 60);  // pixel (100, 60)
        CrosshairCursor();
        std::vector<uint8_t> shown = screen;
        composite_cursor(shown.data());
        const int centre_x = check == 0 ? 100 : 104;
        EXPECT_EQ(shown[60 * SCREEN_W + centre_x], uint8_t(~0x5A)) << "mickeys " << mickeys;
        EXPECT_EQ(shown[60 * SCREEN_W + centre_x - 1], 0x5A);  // the see-through gap beside it
        EXPECT_EQ(shown[60 * SCREEN_W + centre_x + 4], 0xFF);  // the bar to the right
        MouseOff();
    }
}

TEST_F(Mouse, FlushMouseWaitsExactlyUntilTheButtonsAreUp) {
    start("press left\nmove 10 10\nrelease\nmove 20 20\n");
    InitMouse();
    FlushMouse();  // polls: press, move, release
    int x, y;
    EXPECT_EQ(MouseStat(&x, &y), 0);  // the next poll runs the last move
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 20);
}

TEST_F(Mouse, FlushMouseReturnsAtOnceWithNoButtonDown) {
    start("move 5 5\nmove 6 6\nmove 7 7\n");
    InitMouse();
    FlushMouse();  // one poll: the first move
    int x, y;
    MouseStat(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 6);
}

TEST_F(Mouse, PositionsLimitsAndButtonsPassThrough) {
    start("press both\npress right\nrelease\n");
    InitMouse();
    int x, y;
    EXPECT_EQ(MouseStat(&x, &y), 3);
    EXPECT_EQ(MouseStat(&x, &y), 2);
    EXPECT_EQ(MouseStat(&x, &y), 0);

    SetMouseLoc(101, 50);
    GetMouseLoc(&x, &y);
    EXPECT_EQ(x, 101);
    EXPECT_EQ(y, 50);
    SaveMouseLoc();

    SetMouseWindow(20, 10, 200, 150);
    SetMouseLoc(0, 199);
    GetMouseLoc(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 150);

    SetMouseWindow(0, 0, 639, 199);
    RestoreMouseLoc();
    GetMouseLoc(&x, &y);
    EXPECT_EQ(x, 101);
    EXPECT_EQ(y, 50);
}

TEST_F(Mouse, HidesAreCounted) {
    start("");
    InitMouse();
    EXPECT_FALSE(mouse_cursor_visible());  // the driver starts hidden
    MouseOn();
    EXPECT_TRUE(mouse_cursor_visible());
    MouseOff();
    MouseOff();
    MouseOn();
    EXPECT_FALSE(mouse_cursor_visible());
    MouseOn();
    EXPECT_TRUE(mouse_cursor_visible());
}


// The driver's count of hides, 0 when the pointer shows.
int hide_level() {
    MouseDriverState state;
    mouse_save_state(&state);
    return state.hide_level;
}

// What a command does with the guard: an early return on one path, a wait
// with the pointer shown on another; either way it leaves the count as it
// found it.
int guarded(bool leave_early, bool wait_shown, int *level_inside) {
    PointerHidden hidden;
    *level_inside = hide_level();
    if (leave_early) return 1;
    if (wait_shown) {
        hidden.Show();
        hidden.Show();   // a second Show gives back nothing more
        EXPECT_EQ(hide_level(), *level_inside - 1);
        hidden.Hide();
        hidden.Hide();
    }
    {
        const PointerHidden inner;   // a drawing nested inside
        EXPECT_EQ(hide_level(), *level_inside + 1);
    }
    EXPECT_EQ(hide_level(), *level_inside);
    return 0;
}

TEST_F(Mouse, PointerGuardsLeaveTheCountAsTheyFoundIt) {
    start("");
    InitMouse();
    MouseOn();
    ASSERT_EQ(hide_level(), 0);
    for (int outer = 0; outer < 2; outer++) {   // with the pointer shown, then hidden once by a caller
        for (const bool early : {false, true}) {
            for (const bool wait : {false, true}) {
                int inside = -1;
                guarded(early, wait, &inside);
                EXPECT_EQ(inside, outer + 1) << early << wait;
                EXPECT_EQ(hide_level(), outer) << early << wait;
            }
        }
        MouseOff();
    }
    // A guard shown early and ended so shows nothing twice: a caller's hide
    // stays.
    ASSERT_EQ(hide_level(), 2);
    MouseOn();
    {
        PointerHidden hidden;
        hidden.Show();
    }
    EXPECT_EQ(hide_level(), 1);
    // A guard that hands its hide to a routine that shows the pointer itself
    // shows nothing at its end.
    {
        PointerHidden hidden;
        hidden.HandOver();
        MouseOn();   // the routine's show
    }
    EXPECT_EQ(hide_level(), 1);
    // The other way round: shown inside, the caller's hide back after.
    {
        const PointerShown shown;
        EXPECT_TRUE(mouse_cursor_visible());
    }
    EXPECT_EQ(hide_level(), 1);
    MouseOn();
    EXPECT_TRUE(mouse_cursor_visible());
}

}  // namespace
