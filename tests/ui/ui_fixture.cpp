/*
 * Brings the toolkit up on a scripted input for each test and checks afterwards that the test left
 * it as it was found. A test calls start first, which writes the script file, starts the layer and
 * builds the shared message and notice panels. Panels made through the fixture are remembered and
 * destroyed in TearDown, before the layer is stopped.
 */
#include "ui_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "toolkit.h"
#include "fli/fli.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"

void Toolkit::start(const std::string &script) {
    script_ = temp("script.txt");
    write_script(script_, script);
    start_toolkit(script_);
    // A fatal failure inside start_toolkit leaves that function alone, so it has to be asked for
    // here before anything is drawn.
    if (HasFatalFailure()) return;
    setcolor(7);
    paint_background();
    MakeMessagePanel();
    MakeNoticePanel();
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
    stop_toolkit();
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
    // The process id too: the whole binary and its single tests may run at once.
    return ::testing::TempDir() + "ui_" + info->name() + "_" + std::to_string(getpid()) + "_" + name;
}

// Returns a copy, so a picture taken before an action can be compared with one taken after it.
std::vector<uint8_t> Toolkit::screen() const {
    return std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES);
}

void Toolkit::paint_background() {
    uint8_t *s = vga_memory();
    // Neighbours in a row differ by 3 and rows by 7, modulo 256, so pixels put back one place off
    // are noticed. The pixel at x 10, y 2 gets 30 + 14 = 44.
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t((i % SCREEN_W) * 3 + (i / SCREEN_W) * 7);
}
