#include "panels_fixture.h"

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
#include "shell/shell.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

void PanelsTest::start(const std::string &script) {
    script_ = temp("script.txt");
    write_script(script_, script);
    start_toolkit(script_);
    started_ = true;
    if (HasFatalFailure()) return;
    // A routine still waiting when the script runs out ends the process;
    // the work files go with it.
    platform_set_exit_hook([] { RemoveWorkDir(); });
    MakeMessagePanel();
    MakeNoticePanel();
    if (!image_buffer) image_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    if (!restore_buffer) restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    if (!object_buffer) object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    std::memset(image_buffer, 0, FULL_IMAGE_SIZE);
    std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
    std::memset(object_buffer, 0, FULL_IMAGE_SIZE);
    // The work folder in the temporary folder, as the test's own: never in
    // the user's ~/.local/state. A test that chose a place for it
    // (ScopedWorkPlace points both at one folder) keeps that.
    const char *tmp = std::getenv("TMPDIR");
    const std::string tmp_dir = tmp && *tmp ? tmp : "/tmp";
    const char *state = std::getenv("XDG_STATE_HOME");
    if (!state || tmp_dir != state) state_.emplace("XDG_STATE_HOME", tmp_dir);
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
    state_.reset();
    stop_toolkit();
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
    // Values run from 1 to 200, so index 0 does not appear. Pixel (10, 2) gets 1 + (30 + 14) % 200
    // = 45.
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t(1 + ((i % SCREEN_W) * 3 + (i / SCREEN_W) * 7) % 200);
}
