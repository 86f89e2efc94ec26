// The options panel, frame flashing on the virtual clock, the mouse check in
// "cel.cfg", and the pictures of the main and options panels.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frames_fixture.h"
#include "objects/background.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "ui/panel.h"

namespace fs = std::filesystem;

namespace {

// Tells whether the script still holds a key that nobody asked for, which the tests take as a sign
// that no message appeared. The key found is read, so a second call looks for the next one.
bool key_left() {
    for (int i = 0; i < 3; i++) {
        if (kb_hit()) {
            kb_read();
            return true;
        }
    }
    return false;
}

// Lets the virtual clock run until ticks have passed.
void let_ticks_pass(uint32_t ticks) {
    // The unsigned difference stays right even if the tick counter wraps round to 0 during the
    // wait.
    const uint32_t from = bios_ticks();
    while (bios_ticks() - from < ticks) {
    }
}

// Each test calls begin with the script it needs. The tests that loop over cases also call
// TearDown at the end of each pass, so the next begin starts with new screens and files.
class Options : public FramesTest {
protected:
    // One flash step; true when it flashed. A flash parks the screen in
    // image_buffer, so a marker there shows whether it happened.
    static bool flash_step() {
        std::memset(image_buffer, 0xEE, SCREEN_BYTES);
        const std::vector<uint8_t> before(vga_memory(), vga_memory() + SCREEN_BYTES);
        FlashFrame();
        EXPECT_EQ(std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES), before)
            << "the picture comes back after a flash";
        // Without a flash the buffer is still 0xEE throughout and differs from the screen; after
        // one it equals the picture that was parked there.
        return std::memcmp(image_buffer, before.data(), SCREEN_BYTES) == 0;
    }
    // An animation of one frame with the scratch frame current and painted.
    void one_frame_on_scratch() {
        // begin leaves crnt_frame at 1 in an empty animation, so this shot becomes frame 1 and the
        // scratch frame, now number 2, is current for the painting.
        shoot_new(1);
        paint(2);
    }
};

// ---- flashing -------------------------------------------------------------------------

TEST_F(Options, FlashingOnlyOnTheScratchFrameOfANonEmptyAnimation) {
    struct Case {
        const char *name;
        int16_t flash;
        int frames;
        bool on_scratch;
        bool flashes;
    };
    // The first row meets all the conditions for a flash; the rows after it take away the switch,
    // the stored frames and the scratch position in turn.
    const Case cases[] = {
        {"on, scratch frame", 1, 1, true, true},
        {"off", 0, 1, true, false},
        {"empty animation", 1, 0, true, false},
        {"stored frame current", 1, 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin("");
        for (int i = 0; i < c.frames; i++) shoot_new(unsigned(i + 1));
        if (!c.on_scratch) crnt_frame = SetFrame(1, 1);
        paint(9);
        flashit = c.flash;
        flash_interval = 0;
        // With interval 0 and the timer just set, time cannot hold a flash back, so the result
        // depends on the state alone.
        SetTimer(0);
        EXPECT_EQ(flash_step(), c.flashes);
        TearDown();
    }
}

TEST_F(Options, FlashesComeEveryIntervalAndLastThePersistence) {
    begin("");
    one_frame_on_scratch();
    flashit = 1;
    flash_pers = 2;
    flash_interval = 4;
    SetTimer(0);   // the first flash comes at once
    uint32_t t0 = bios_ticks();
    EXPECT_TRUE(flash_step());
    const uint32_t lasted = bios_ticks() - t0;
    EXPECT_GE(lasted, 2u);
    // The picture is held for flash_pers ticks, here 2; one tick more is allowed for where within
    // a tick the flash began.
    EXPECT_LE(lasted, 3u);
    EXPECT_FALSE(flash_step()) << "the timer starts again after a flash";
    // Two ticks are short of the interval of 4; the three that follow bring the wait to at least
    // five, which is past it.
    let_ticks_pass(2);
    EXPECT_FALSE(flash_step());
    let_ticks_pass(3);
    EXPECT_TRUE(flash_step());

    // Interval 0: every pass flashes; persistence 0: the picture is back at once.
    flash_interval = 0;
    flash_pers = 0;
    SetTimer(0);
    t0 = bios_ticks();
    EXPECT_TRUE(flash_step());
    EXPECT_TRUE(flash_step());
    EXPECT_EQ(bios_ticks() - t0, 0u);

    // Shooting starts the timer again.
    flash_interval = 6;
    // Painting marks the scratch frame as changed before it is shot, and the shot leaves an empty
    // scratch frame, which is painted again below.
    paint(3);
    ShootRoutine();
    paint(4);
    EXPECT_FALSE(flash_step());
    let_ticks_pass(7);
    EXPECT_TRUE(flash_step());
}

// ---- the options panel ----------------------------------------------------------------

TEST_F(Options, SlidersSetSpeedIntervalAndPersistence) {
    // Each slider pressed and dragged 10 pixels right, then the panel closed.
    begin("move 175 51\npress left\nwait 1\nmove 185 51\nwait 1\nrelease\nwait 1\n"
          "move 186 113\npress left\nwait 1\nmove 196 113\nwait 1\nrelease\nwait 1\n"
          "move 215 135\npress left\nwait 1\nmove 225 135\nwait 1\nrelease\nwait 1\n"
          "snap " + temp("options.png") + "\nwait 1\nrclick 100 100\n");
    snaps_.push_back(temp("options.png"));
    OptionsRoutine();
    // Ten pixels of dragging are ten steps of the slider: begin set the speed to 5, so it ends at
    // 15.
    EXPECT_EQ(fliheader.speed, 15);
    EXPECT_EQ(flash_interval, 22);
    EXPECT_EQ(flash_pers, 11);
    expect_picture(EXPECTED_DIR, "options_dragged", snap_crop(temp("options.png"), 160, 35, 130, 125), 130, 125);
}

TEST_F(Options, FlashingOnWithCarryIsAskedAbout) {
    struct Case {
        uint8_t carry;
        const char *answer;
        int16_t allowed;
        bool asked;
    };
    // In the last row a message would have read the Esc and refused, so both the permission and
    // the key left over show that nothing was asked.
    const Case cases[] = {{1, "Enter", 1, true}, {1, "Esc", 0, true}, {0, "Esc", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.carry ? "carry, " : "no carry, ") + c.answer);
        begin(std::string("key ") + c.answer + "\n");
        carry_state = c.carry;
        EXPECT_EQ(FlashVerifyRoutine(), c.allowed);
        EXPECT_EQ(key_left(), !c.asked);
        TearDown();
    }
}

TEST_F(Options, MouseCheckRewritesTheConfigurationFile) {
    const fs::path home = temp("config");
    fs::remove_all(home);
    // The configuration folder is looked up through this variable, so the test works in an empty
    // folder of its own and can expect exactly one file there.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const fs::path cfg = home / "celorama" / "cel.cfg";
    // Opens the file afresh on each call, so every check sees what is on disk at that moment; a
    // missing file gives an empty list.
    auto bytes = [&] {
        std::ifstream in(cfg, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    begin("key Enter\n");
    SetMousecheckRoutine();
    EXPECT_EQ(configset, 1);
    // The switch is stored in two bytes with the low one first, so 1 becomes 1, 0.
    EXPECT_EQ(bytes(), (std::vector<uint8_t>{1, 0}));
    SetMousecheckRoutine();
    EXPECT_EQ(configset, 0);
    EXPECT_EQ(bytes(), (std::vector<uint8_t>{0, 0}));
    for (const auto &e : fs::directory_iterator(cfg.parent_path()))
        EXPECT_EQ(e.path().filename(), "cel.cfg") << "no temporary file is left";

    // A folder that cannot be made: no file, no message, the switch still moves.
    fs::remove_all(home);
    // A plain file at this path keeps the folder from being made whatever rights the user running
    // the test has.
    std::ofstream(home.string()) << "a file where the folder should be";
    SetMousecheckRoutine();
    EXPECT_EQ(configset, 1);
    // The single Enter in the script has outlasted all three switches, so none of them put up a
    // message.
    EXPECT_TRUE(key_left());
    fs::remove(home);
    unsetenv("XDG_CONFIG_HOME");
}

// ---- pictures -------------------------------------------------------------------------

TEST_F(Options, MainPanelShowsNameFrameAndCount) {
    begin("");
    shoot_new(1);
    shoot_new(2);
    // Shooting left the scratch frame current, so the test goes back to stored frame 2 to have a
    // number in the field.
    crnt_frame = SetFrame(2, 1);
    std::strcpy(filebuff, "SCENE");
    crnt_color = 40;
    ASSERT_EQ(OpenPanel(MainPanel), 0);
    expect_picture(EXPECTED_DIR, "main_panel", screen_crop(252, 0, 68, 200), 68, 200);
    EXPECT_STREQ(crnt_framebuff, "2");
    RemovePanel(MainPanel);
    // Frame 3 is one past the two stored frames and so is the scratch frame. The panel was closed
    // first because the field's text is checked as it stands after opening.
    crnt_frame = SetFrame(3, 1);
    ASSERT_EQ(OpenPanel(MainPanel), 0);
    EXPECT_STREQ(crnt_framebuff, "SCR");
    RemovePanel(MainPanel);
    // The file name and the colour are globals that outlive this test, so they are put back for
    // the tests that follow.
    std::strcpy(filebuff, "UNTITLED");
    crnt_color = 60;
}

}  // namespace
