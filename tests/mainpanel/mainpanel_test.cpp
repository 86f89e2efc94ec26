// The frame commands on a real work file: the three kinds of shot, the
// frame limit, typed frame numbers, stepping, playback and its speed keys,
// and the two resets. Messages are answered from the script ("key Enter" is
// OK, "key Esc" CANCEL); a key still waiting afterwards shows that no
// message was asked.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "browser/browser.h"
#include "frames_fixture.h"
#include "objects/background.h"
#include "objects/objects.h"
#include "paint/paint.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/panel.h"

namespace {

// What an options slider shows once the panel is opened (it reads the
// values as they are then).
int16_t slider_when_options_open(Control *slider) {
    OptionsInit();
    return SliderValue(slider);
}

std::vector<uint8_t> zeros() { return std::vector<uint8_t>(SCREEN_BYTES, 0); }
std::vector<uint8_t> screen_pixels() { return std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES); }

// True when a key is still waiting (so nothing asked for it); reads it.
bool key_left() {
    for (int i = 0; i < 3; i++) {
        if (kb_hit()) {
            kb_read();
            return true;
        }
    }
    return false;
}

class Frames : public FramesTest {
protected:
    // Shoots frames with the given seeds onto an empty animation.
    std::vector<Pic> shoot_frames(std::initializer_list<unsigned> seeds) {
        std::vector<Pic> model;
        for (unsigned s : seeds) {
            crnt_frame = SetFrame(int16_t(fliheader.frame_count + 1), 1);
            model.push_back(shoot_new(s));
        }
        return model;
    }
    void go(int frame) { crnt_frame = SetFrame(int16_t(frame), 1); }
};

// ---- shooting -------------------------------------------------------------------------

TEST_F(Frames, ShotsOnScratchFirstLastAndInnerFramesKeepEveryOtherFrame) {
    begin("key x\nkey x\nkey x\nkey x\n");
    std::vector<Pic> model;

    // An empty animation: the scratch frame becomes frame 1, the next
    // picture starts empty, and the undo picture is the frame just shot.
    model.push_back(shoot_new(1));
    expect_file(model);
    EXPECT_EQ(crnt_frame, 2);
    EXPECT_EQ(screen_pixels(), zeros());
    EXPECT_EQ(fli_modified, 1);
    EXPECT_EQ(frame_modified, 0);
    UndoRoutine();
    EXPECT_EQ(screen_pixels(), model[0].px);
    UndoRoutine();
    EXPECT_EQ(screen_pixels(), zeros()) << "a second undo gives back the picture before the first";

    model.push_back(shoot_new(2));
    // Frame 1 of two: frame 2 is written again and keeps its picture.
    go(1);
    model[0] = paint(3);
    (void)ShootIt();
    expect_file(model);
    EXPECT_EQ(crnt_frame, 1);
    EXPECT_TRUE(display_pic() == model[0]);
    // The last frame in place: the count stays.
    go(2);
    model[1] = paint(4);
    (void)ShootIt();
    expect_file(model);
    EXPECT_EQ(crnt_frame, 2);

    go(3);
    model.push_back(shoot_new(5));
    model.push_back(shoot_new(6));
    go(2);
    model[1] = paint(7);
    (void)ShootIt();
    expect_file(model);
    EXPECT_EQ(crnt_frame, 2);

    // The same on a finished file (ring frame present after playing).
    struct Case {
        const char *name;
        int frame;   // 0: the scratch frame
    };
    const Case cases[] = {{"inner frame 3", 3}, {"frame 1", 1}, {"last frame", 4}, {"scratch frame", 0}};
    unsigned seed = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlayRoutine();
        ASSERT_EQ(wrapped, 1);
        expect_file(model);
        const int f = c.frame ? c.frame : fliheader.frame_count + 1;
        go(f);
        const Pic p = paint(seed++);
        (void)ShootIt();
        if (c.frame)
            model[size_t(f - 1)] = p;
        else
            model.push_back(p);
        expect_file(model);
        if (HasFatalFailure()) return;
    }
}

TEST_F(Frames, AnAnimationHoldsAtMost32000Frames) {
    struct Case {
        int count;
        bool shot;
    };
    for (const Case c : {Case{31999, true}, Case{32000, false}}) {
        SCOPED_TRACE(c.count);
        begin("key Enter\n");
        // A prepared header: the check comes before anything is read.
        fliheader.frame_count = uint16_t(c.count);
        crnt_frame = int16_t(c.count + 1);
        const std::vector<uint8_t> before = work_file_bytes();
        const int32_t size = fliheader.size;
        paint(1);
        ShootRoutine();
        EXPECT_EQ(key_left(), c.shot) << "the message is asked only at the limit";
        if (c.shot) {
            EXPECT_EQ(fliheader.frame_count, 32000);
            EXPECT_EQ(crnt_frame, 32001);
        } else {
            EXPECT_EQ(fliheader.frame_count, 32000);
            EXPECT_EQ(crnt_frame, 32001);
            EXPECT_EQ(fliheader.size, size);
            EXPECT_EQ(work_file_bytes(), before);
            EXPECT_EQ(fli_modified, 0);
            EXPECT_EQ(frame_modified, 1);
        }
        TearDown();
    }
}

TEST_F(Frames, AnUnchangedStoredFrameIsShotOnlyWhenTheUserAgrees) {
    for (const char *answer : {"Esc", "Enter"}) {
        SCOPED_TRACE(answer);
        begin(std::string("key ") + answer + "\n");
        const std::vector<Pic> model = shoot_frames({1, 2});
        go(1);
        fli_modified = 0;
        const std::vector<uint8_t> before = work_file_bytes();
        ShootRoutine();
        EXPECT_FALSE(key_left());
        EXPECT_EQ(fli_modified, std::string(answer) == "Enter" ? 1 : 0);
        if (std::string(answer) == "Esc") {
            EXPECT_EQ(work_file_bytes(), before);
        }
        expect_file(model);
        TearDown();
    }
}

// A shot of an inner frame that makes the file longer takes the room first:
// when a file size limit (or a full disk) refuses it, nothing has moved yet.
TEST_F(Frames, AShotThatFindsNoRoomSaysSoAndKeepsTheAnimationAndThePicture) {
    begin("key Enter\n");
    // Three flat frames and a noisy one; a noisy frame 2 makes the file grow.
    std::vector<Pic> model;
    for (int i = 0; i < 4; i++) {
        uint8_t *s = vga_memory();
        for (int k = 0; k < SCREEN_BYTES; k++) s[k] = i < 3 ? 3 : uint8_t(k * 2654435761u >> 13);
        frame_modified = 1;
        model.push_back(display_pic());
        (void)ShootIt();
    }
    go(2);
    uint8_t *s = vga_memory();
    for (int k = 0; k < SCREEN_BYTES; k++) s[k] = uint8_t(k * 40503u >> 7);
    frame_modified = 1;
    const Pic painted = display_pic();
    const std::vector<uint8_t> before = work_file_bytes();
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = rlim_t(before.size() + 100);
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ShootRoutine();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(key_left()) << "ERROR / CHOPPING FRAME was asked";
    EXPECT_EQ(work_file_bytes(), before);
    EXPECT_TRUE(display_pic() == painted);
    EXPECT_EQ(frame_modified, 1);
    expect_file(model);
    EXPECT_EQ(crnt_frame, 2);
}

// ---- going to a frame ----------------------------------------------------------------

TEST_F(Frames, TypedFrameNumbers) {
    struct Case {
        const char *text;
        int frame;           // where the animation stands afterwards
        const char *field;   // the field's text afterwards
        bool message;
    };
    const Case cases[] = {
        {"SCR", 11, "SCR", false},  {"S", 11, "SCR", false},     {"SCRAT", 11, "SCR", false},
        {"7", 7, "7", false},       {"999", 11, "SCR", false},   {"11", 11, "SCR", false},
        {"X", 3, "3", true},        {"0", 3, "3", true},         {"", 3, "3", true},
        {"SCRT", 3, "3", true},   {"40000", 3, "3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        begin("key Enter\n");
        const std::vector<Pic> model = shoot_frames({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const Pic scratch = display_pic();
        go(3);
        paint(20);   // unsaved changes of a stored frame are dropped by a jump
        std::strcpy(crnt_framebuff, c.text);
        PositionFrameRoutine();
        EXPECT_EQ(key_left(), !c.message);
        EXPECT_EQ(crnt_frame, c.frame);
        EXPECT_STREQ(crnt_framebuff, c.field);
        if (!c.message) {
            EXPECT_EQ(frame_modified, 0);
            EXPECT_TRUE(display_pic() == (c.frame > 10 ? scratch : model[size_t(c.frame - 1)]));
        }
        expect_file(model);
        TearDown();
    }
}

TEST_F(Frames, SteppingSavesAChangedScratchFrameAndWrapsAround) {
    begin("key Enter\nkey Enter\n");
    MainPrevRoutine();
    MainNextRoutine();
    EXPECT_FALSE(key_left()) << "both asked ANIMATION / CONTAINS NO FRAMES";
    EXPECT_EQ(crnt_frame, 1);

    const std::vector<Pic> model = shoot_frames({1, 2});
    const Pic scratch = paint(5);
    MainPrevRoutine();
    EXPECT_EQ(crnt_frame, 2);
    EXPECT_TRUE(display_pic() == model[1]);
    EXPECT_EQ(frame_modified, 0);
    MainNextRoutine();
    EXPECT_EQ(crnt_frame, 3);
    EXPECT_TRUE(display_pic() == scratch) << "the changed scratch frame was kept";
    MainNextRoutine();
    EXPECT_EQ(crnt_frame, 1);
    EXPECT_TRUE(display_pic() == model[0]);
    paint(6);   // changes of a stored frame go when stepping away
    MainPrevRoutine();
    EXPECT_EQ(crnt_frame, 3);
    EXPECT_TRUE(display_pic() == scratch);
    expect_file(model);
}

TEST_F(Frames, TheTextCursorStaysOffTheFramesWhenTheArrowsStep) {
    begin("key Left\n");
    const std::vector<Pic> model = shoot_frames({1});
    const Pic scratch = paint(2);
    draw_tool = 8;
    TextX = 10;
    TextY = 10;
    PutCursor();
    ASSERT_EQ(CursorShown(), 1);
    for (int i = 0; i < 5 && crnt_frame != 1; i++) MainLoopPass();
    ASSERT_EQ(crnt_frame, 1);
    EXPECT_EQ(CursorShown(), 0);
    EXPECT_TRUE(display_pic() == model[0]);
    NextRoutine();
    EXPECT_TRUE(display_pic() == scratch) << "the scratch frame was saved without the cursor";
    draw_tool = 2;
}

// ---- playing --------------------------------------------------------------------------

TEST_F(Frames, PlayingWithNoFramesSaysSo) {
    begin("key Enter\n");
    PlayRoutine();
    EXPECT_FALSE(key_left());
    EXPECT_EQ(wrapped, 0);
}

TEST_F(Frames, SpeedKeysDuringPlaybackStayWithinRangeAndTheSliderFollows) {
    struct Case {
        const char *name;
        int16_t speed;
        const char *keys;
        int16_t after;
        size_t shown;   // pictures shown at least before the stop
    };
    const Case cases[] = {
        {"faster and slower", 5, "key Up\nwait 3\nkey Up\nwait 3\nkey Down\nkey Left\nkey Left\nkey Left\nwait 2\nkey Right\n", 6, 3},
        {"not below 0", 1, "key Up\nwait 1\nkey Right\nwait 1\nkey Up\n", 0, 3},
        {"not above 100", 99, "key Down\nkey Left\nkey Down\n", 100, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every frame shown waits for retrace, which the layer logs.
        const std::string log = temp("presented.txt");
        setenv("CELO_PRESENT_LOG", log.c_str(), 1);
        begin(std::string(c.keys) + "wait 3\nkey x\n");
        unsetenv("CELO_PRESENT_LOG");
        const std::vector<Pic> model = shoot_frames({1});
        fliheader.speed = c.speed;
        PlayRoutine();
        std::vector<std::string> shown;
        {
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);) shown.push_back(line);
        }
        std::remove(log.c_str());
        EXPECT_GE(shown.size(), c.shown) << "frame 1, then the ring frame again and again";
        for (const std::string &line : shown) EXPECT_EQ(line, shown[0]) << "always the same picture";
        EXPECT_EQ(fliheader.speed, c.after);
        EXPECT_EQ(slider_when_options_open(SpeedSlider), c.after);
        EXPECT_EQ(crnt_frame, 1) << "one frame shows over and over";
        EXPECT_TRUE(display_pic() == model[0]);
        EXPECT_EQ(wrapped, 1);
        expect_file(model);
        TearDown();
    }
}

TEST_F(Frames, PlaybackStoppedAnywhereLeavesTheFrameOnDisplayCurrent) {
    // Stops after different times, by key and by button; each time the next
    // step shows the frame after the one on display.
    const char *const stops[] = {"key x\n", "wait 2\nkey x\n", "wait 3\nkey x\n", "wait 5\nkey x\n",
                                 "wait 4\npress left\nwait 1\nrelease\n"};
    for (const char *stop : stops) {
        SCOPED_TRACE(stop);
        begin(stop);
        const std::vector<Pic> model = shoot_frames({1, 2, 3});
        const Pic scratch = display_pic();
        go(1);
        fliheader.speed = 0;
        PlayRoutine();
        const int c = crnt_frame;
        ASSERT_GE(c, 1);
        ASSERT_LE(c, 3);
        EXPECT_TRUE(display_pic() == model[size_t(c - 1)]);
        expect_file(model);
        NextRoutine();
        EXPECT_TRUE(display_pic() == (c < 3 ? model[size_t(c)] : scratch));
        TearDown();
    }
}

// ---- starting afresh ------------------------------------------------------------------

TEST_F(Frames, ResetFlicEmptiesTheAnimationOnlyWhenAgreed) {
    for (const char *answer : {"Esc", "Enter"}) {
        SCOPED_TRACE(answer);
        begin(std::string("key ") + answer + "\n");
        const std::vector<Pic> model = shoot_frames({1, 2});
        fliheader.speed = 9;
        std::strcpy(filebuff, "SCENE");
        background_flag = BACKGROUND_CARRY;
        ResetFlicRoutine();
        EXPECT_FALSE(key_left());
        if (std::string(answer) == "Esc") {
            EXPECT_EQ(fliheader.speed, 9);
            expect_file(model);
        } else {
            expect_file({});
            EXPECT_EQ(work_file_bytes().size(), size_t(FLI_HEAD_SIZE));
            EXPECT_EQ(fliheader.speed, 5);
            EXPECT_EQ(slider_when_options_open(SpeedSlider), 5);
            EXPECT_EQ(crnt_frame, 1);
            EXPECT_STREQ(filebuff, "UNTITLED");
            EXPECT_EQ(fli_modified, 0);
            EXPECT_EQ(screen_pixels(), zeros());
            EXPECT_EQ(background_flag, BACKGROUND_CARRY) << "settings stay";
            // The empty animation takes frames again.
            const std::vector<Pic> again = {shoot_new(3)};
            expect_file(again);
        }
        TearDown();
    }
}

TEST_F(Frames, ResetAllReturnsToTheStartState) {
    begin("key Enter\n");
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    shoot_frames({1, 2});
    aa_colors[30] = 7;
    aa_set_colors(0, 256, aa_colors);
    StoreRoutine();
    carry_state = 1;
    none_state = 0;
    background_flag = BACKGROUND_CARRY;
    flashit = 1;
    flash_interval = 40;
    draw_tool = 5;
    fliheader.speed = 12;
    forward_list[0] = 9;
    forward_count = 1;
    std::strcpy(PCXfilebuff, "SCENE");
    std::strcpy(sourcepath, "/elsewhere");
    ResetAllRoutine();
    EXPECT_STREQ(PCXfilebuff, "UNTITLED");
    EXPECT_STREQ(sourcepath, defpath) << "user files are looked for where the editor started";
    EXPECT_FALSE(key_left());
    expect_file({});
    EXPECT_EQ(crnt_frame, 1);
    EXPECT_EQ(fliheader.speed, 5);
    EXPECT_EQ(draw_tool, 2);
    EXPECT_EQ(flashit, 0);
    EXPECT_EQ(flash_interval, 12);
    EXPECT_EQ(slider_when_options_open(IntervalSlider), 12);
    EXPECT_EQ(background_flag, BACKGROUND_NONE);
    EXPECT_EQ(background_stored, 0);
    EXPECT_EQ(none_state, 1);
    EXPECT_EQ(carry_state, 0);
    EXPECT_EQ(0, std::memcmp(aa_colors, default_map, FLI_COLORS_SIZE));
    EXPECT_EQ(forward_count, 0);
    EXPECT_EQ(crnt_color, DEFAULT_COLOR);
    EXPECT_EQ(getcolor(), DEFAULT_COLOR) << "the palette reset draws in the current colour";
    setcolor(7);
    EXPECT_EQ(screen_pixels(), zeros());
}

}  // namespace
