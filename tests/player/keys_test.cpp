// Keys and speed during playback, seen through the virtual clock of the
// headless backend: how many frames are shown while a scripted wait runs.
// One wait tick is about 55 ms; a speed unit is about 14 ms of delay.
#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

struct Timing {
    const char *name;
    int file_speed;
    std::vector<std::string> args;
    const char *script;
    int min_frames, max_frames;
};

void PrintTo(const Timing &c, std::ostream *os) { *os << c.name; }


class Speed : public ::testing::TestWithParam<Timing> {};

TEST_P(Speed, FramesShownInTheWait) {
    const Timing &t = GetParam();
    TempDir dir;
    std::vector<Picture> pics;
    for (int k = 0; k < 4; k++) pics.push_back(banded_picture(k));
    write_file(dir.file("a.fli"), build_anim(pics, t.file_speed).bytes);
    std::vector<std::string> args = t.args;
    args.push_back("a.fli");
    RunOptions opts;
    opts.script = t.script;
    RunResult r = run_celoview(dir, args, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_GE(int(r.presented.size()), t.min_frames);
    EXPECT_LE(int(r.presented.size()), t.max_frames);
}

INSTANTIATE_TEST_SUITE_P(Keys, Speed, ::testing::Values(
    // Up at 0 must stay 0, or the Down after it would give 0 again and not 1.
    Timing{"UpAtZeroStaysZero", 0, {}, "key Up\nkey Down\nwait 50\nkey Esc\n", 120, 280},
    // 100 (1.39 s a frame) and not 151 (2.1 s) over a wait of 16.5 s.
    Timing{"DownAtHundredFiftyGivesHundred", 150, {}, "key Down\nwait 300\nkey Esc\n", 10, 13},
    Timing{"DownSlowsDown", 0, {}, "key Down\nkey Down\nkey Down\nwait 20\nkey Esc\n", 15, 40},
    Timing{"UpSpeedsUp", 3, {}, "key Up\nkey Up\nwait 20\nkey Esc\n", 40, 90},
    // /s=1234 is 123 (1.7 s a frame) over a wait of 5.5 s.
    Timing{"SpeedCutToThreeDigits", 0, {"/s=1234"}, "wait 100\nkey Esc\n", 2, 4},
    // A damaged header's negative delay is no delay, not a wrapped-round long one.
    Timing{"NegativeFileSpeedIsFastest", -1, {}, "wait 20\nkey Esc\n", 150, 600},
    Timing{"SpeedLettersIsFastest", 50, {"/s=abc"}, "wait 20\nkey Esc\n", 150, 600},
    // From disk the keys start from the /s speed, not from the file's.
    Timing{"DiskKeysStartFromCommandLineSpeed", 50, {"/d", "/s=0"}, "key Down\nwait 50\nkey Esc\n", 120, 280},
    Timing{"MemoryKeysStartFromCommandLineSpeed", 50, {"/s=0"}, "key Down\nwait 50\nkey Esc\n", 120, 280},
    // Paused for 27 s: nothing is shown meanwhile, and Esc ends the pause.
    Timing{"SpaceFreezes", 0, {}, "wait 2\nkey Space\nwait 500\nkey Esc\n", 10, 80},
    Timing{"KeysIgnoredWhilePaused", 0, {}, "key Space\nkey Down\nkey Down\nkey x\nkey Up\nkey Space\nwait 20\nkey Esc\n",
           150, 600}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Pause, ScriptEndingWhilePausedEndsTheRun) {
    TempDir dir;
    write_file(dir.file("a.fli"), build_anim({banded_picture(0), banded_picture(1)}, 0).bytes);
    RunOptions opts;
    opts.script = "wait 2\nkey Space\n";
    RunResult r = run_celoview(dir, {"a.fli"}, opts);
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.err, "script ended while the program was waiting for input\n");
}

}  // namespace

// The window's title follows the frame shown, from memory and from disk
// (where each pass ends on the ring frame back to frame 1). One frame is
// about 25 wait ticks at speed 100; the titles are taken in between frames.
// From memory the first frame comes one delay after the start, from disk at once.
TEST(Title, ShowsTheFilesNameAndTheFrame) {
    for (const std::vector<std::string> &mode : {std::vector<std::string>{}, {"/d"}}) {
        SCOPED_TRACE(mode.empty() ? "memory" : "disk");
        TempDir dir;
        std::vector<Picture> pics;
        for (int k = 0; k < 3; k++) pics.push_back(banded_picture(k));
        write_file(dir.file("walk.fli"), build_anim(pics, 100).bytes);
        RunOptions opts;
        opts.script = mode.empty() ? "wait 37\ntitle t.txt\n" : "wait 12\ntitle t.txt\n";
        for (int i = 0; i < 3; i++) opts.script += "wait 25\ntitle t.txt\n";
        opts.script += "key Esc\n";
        std::vector<std::string> args = mode;
        args.push_back("walk.fli");
        const RunResult r = run_celoview(dir, args, opts);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_lines(dir.file("t.txt")),
                  (std::vector<std::string>{"walk.fli - 1 / 3 - celoview", "walk.fli - 2 / 3 - celoview",
                                            "walk.fli - 3 / 3 - celoview", "walk.fli - 1 / 3 - celoview"}));
    }
}
