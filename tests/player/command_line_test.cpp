// The command line, the checks before playing and the choice of memory:
// what celoview prints, its exit status and how many frames it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"

namespace {

const std::string USAGE =
    "\nCeloView V1.1\nusage : celoview file.fli /r=<loops> /s=<speed> /n /x /e /d /?\n";

// The output is compared as a whole string, so the padding and line ends here count as much as the
// words.
const std::string HELP =
    "\n"
    "          CeloView Version 1.1\n"
    "\n"
    "Extended/Expanded memory .FLI animation player.\n"
    "\n"
    "usage : celoview file.fli /r=<loops> /s=<speed> /n /x /e /d /?\n"
    "\n"
    "Command line options :\n"
    "    file.fli :   The animation file (.FLI) to be displayed.\n"
    "  /r=<loops> :   Specify the number of times to repeat the animation.\n"
    "                 Default is to display continuously.\n"
    "  /s=<speed> :   Specify the animation playback speed 0-999, 0 is fastest.\n"
    "                 Default is .FLI internal speed.\n"
    "          /n :   Notify which memory is being used for playback.\n"
    "          /x :   Force Extended memory playback.\n"
    "          /e :   Force Expanded memory playback.\n"
    "          /d :   Force disk-based playback.\n"
    "          /? :   Display this screen.\n"
    "\n"
    "Run-time options :\n"
    "     Escape  :   Exit player\n"
    "  Space-Bar  :   Toggle pause on/off.\n"
    "   Up Arrow  :   Increase playback speed.\n"
    " Down Arrow  :   Decrease playback speed.\n";

const std::string CONV = "Loading flic into Conventional memory...\n";
const std::string XMS = "Loading flic into Extended memory...\n";
const std::string EMS = "Loading flic into Expanded memory...\n";

// The frame counts expected in the tables are multiples of the two pass lengths below: "/r=2" from
// memory shows 2 * 4 = 8 frames, while a single pass from disk shows 5.
constexpr int FRAMES = 4;              // frames of anim.fli
constexpr int MEMORY_PASS = FRAMES;    // shown by one pass from memory: 1..N
constexpr int DISK_PASS = FRAMES + 1;  // from disk: 1, then 2..N and the ring frame

// One row of the tables below: a command line and environment to run with, and the output, exit
// status and frame count that must come back.
struct Case {
    // Also the name of the test instance, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char *name;
    std::vector<std::string> args;     // "@ABS" stands for the absolute path of anim.fli, "@DIR" for the test's folder
    std::vector<std::pair<std::string, std::string>> env;
    std::string out;                   // "@REQ" stands for the bytes anim.fli needs in memory, "@DIR" as above
    int status;
    int frames;                        // frames shown
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct, so it has to stay in the namespace of Case.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }


// Holds nothing itself; the Options, Paths and Memory tables all feed the one test body below.
class CommandLine : public ::testing::TestWithParam<Case> {};

// Every case gets a fresh folder with the full set of files, whether it uses them or not, so cases
// do not depend on each other or on their order.
TEST_P(CommandLine, PrintsExitsAndPlays) {
    const Case &c = GetParam();
    TempDir dir;
    std::vector<Picture> pics;
    for (int k = 0; k < FRAMES; k++) pics.push_back(banded_picture(k));
    Anim anim = build_anim(pics, 2);
    write_file(dir.file("anim.fli"), anim.bytes);
    write_file(dir.file("other.fli"), anim.bytes);
    // Long enough to hold a header, so it has to be refused for its contents; tiny.fli below is
    // refused with only five bytes.
    write_file(dir.file("notfli.fli"), std::vector<uint8_t>(2000, 'x'));
    write_file(dir.file("tiny.fli"), {0x11, 0xAF, 0, 0, 0});
    write_file(dir.file("empty.fli"), {});
    std::filesystem::create_directory(dir.file("subdir"));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);

    // Replaces every "@DIR" in a copy of the text. The search starts over after each replacement,
    // so it ends only because the folder's path does not contain the mark itself.
    auto with_dir = [&](std::string text) {
        for (size_t at; (at = text.find("@DIR")) != std::string::npos;) text.replace(at, 4, dir.path);
        return text;
    };
    std::vector<std::string> args = c.args;
    // "@ABS" counts only as a whole argument, while "@DIR" may stand anywhere inside one.
    for (auto &a : args) a = a == "@ABS" ? dir.file("anim.fli") : with_dir(a);
    std::string expected = with_dir(c.out);
    // The need is the file size less 128, taken up to the next multiple of 320, with a whole 320
    // added even when it already is one: 1000 bytes after the first 128 give 320 * (3 + 1) = 1280,
    // and 640 give 960.
    if (auto at = expected.find("@REQ"); at != std::string::npos)
        expected.replace(at, 4, std::to_string(320 * ((int64_t(anim.bytes.size()) - 128) / 320 + 1)));

    RunResult r = run_celoview(dir, args, RunOptions{c.env});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, c.status);
    // The player's log yields one entry per line, so its length is the number of frames shown.
    EXPECT_EQ(int(r.presented.size()), c.frames);
    // Error messages are expected on standard output; standard error must stay empty in every
    // case.
    EXPECT_EQ(r.err, "");
}

const std::string MISSING = "\nERROR - Cannot find 'missing.fli'\n";
const std::string NOT_FLI = "\nERROR - 'notfli.fli' is not a valid .FLI file\n";

// A wrong command line prints the usage and exits with 0, help alone exits with 1, a file that
// cannot be found with 2 and one that is no animation with 3. Cases that play give a loop count,
// because playback is otherwise endless and would run into the time limit of run_celoview.
// "/r=000023" plays twice: only the first five digits, 00002, are read. Letters after "/s=" are
// accepted, but after "/r=" they bring the usage.
INSTANTIATE_TEST_SUITE_P(Options, CommandLine, ::testing::Values(
    Case{"NoArguments", {}, {}, USAGE, 0, 0},
    Case{"HelpAlone", {"/?"}, {}, HELP, 1, 0},
    Case{"HelpWithFilePlays", {"/?", "/r=1", "anim.fli"}, {}, "", 0, MEMORY_PASS},
    Case{"LoopsZero", {"/r=0", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"LoopsNegative", {"/r=-3", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"LoopsLetters", {"/r=abc", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"LoopsBare", {"anim.fli", "/r"}, {}, USAGE, 0, 0},
    Case{"LoopsEmpty", {"/r=", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"LoopsTwice", {"/r=2", "anim.fli"}, {}, "", 0, 2 * MEMORY_PASS},
    Case{"LoopsWithoutEqualsUpperCase", {"/R5", "anim.fli"}, {}, "", 0, 5 * MEMORY_PASS},
    Case{"LoopsFirstFiveDigits", {"/r=000023", "anim.fli"}, {}, "", 0, 2 * MEMORY_PASS},
    Case{"SpeedLetters", {"/s=abc", "/r=1", "anim.fli"}, {}, "", 0, MEMORY_PASS},
    Case{"SpeedFourDigits", {"/s=1234", "/r=1", "anim.fli"}, {}, "", 0, MEMORY_PASS},
    Case{"SpeedBare", {"/s", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"SpeedEmpty", {"/s=", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"SpeedNegative", {"/s=-1", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"LongOptionIsItsFirstLetter", {"/xyz", "/n", "/r=1", "anim.fli"}, {}, XMS, 0, MEMORY_PASS},
    Case{"UnknownOption", {"anim.fli", "/q"}, {}, USAGE, 0, 0},
    Case{"LoneSlash", {"/", "anim.fli"}, {}, USAGE, 0, 0},
    Case{"TwoFileNames", {"anim.fli", "other.fli"}, {}, USAGE, 0, 0},
    Case{"AbsolutePathIsAFile", {"/r=1", "@ABS"}, {}, "", 0, MEMORY_PASS},
    Case{"DashWorksLikeSlash", {"-x", "-n", "-r=1", "anim.fli"}, {}, XMS, 0, MEMORY_PASS},
    Case{"NotifyConventional", {"/n", "/r=1", "anim.fli"}, {}, CONV, 0, MEMORY_PASS},
    Case{"NotifyExpanded", {"/n", "/e", "/r=1", "anim.fli"}, {}, EMS, 0, MEMORY_PASS},
    Case{"NotifyDiskSaysNothing", {"/n", "/d", "/r=1", "anim.fli"}, {}, "", 0, DISK_PASS},
    Case{"FileMissing", {"missing.fli"}, {}, MISSING, 2, 0},
    Case{"DirectoryIsNotAFile", {"subdir"}, {}, "\nERROR - Cannot find 'subdir'\n", 2, 0},
    Case{"NotAnFli", {"notfli.fli"}, {}, NOT_FLI, 3, 0},
    Case{"ShorterThanAHeader", {"tiny.fli"}, {}, "\nERROR - 'tiny.fli' is not a valid .FLI file\n", 3, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Whatever path names something is the file, "/" or not, and gets what is
// wrong with it; nothing that is not a regular file is opened, so a pipe
// without a writer or an endless device cannot hold the player.
const std::string NOT_REGULAR = "': not a regular file\n";
// Relative names resolve because the player is started inside the test's folder. A folder is
// reported as not found, while a pipe or device is reported as unreadable; both exit with 2. An
// empty file is a regular one, so it gets as far as the format check and exits with 3.
INSTANTIATE_TEST_SUITE_P(Paths, CommandLine, ::testing::Values(
    Case{"DevZero", {"/dev/zero"}, {}, "\nERROR - Cannot read '/dev/zero" + NOT_REGULAR, 2, 0},
    Case{"DevNull", {"/r=1", "/dev/null"}, {}, "\nERROR - Cannot read '/dev/null" + NOT_REGULAR, 2, 0},
    Case{"Pipe", {"pipe"}, {}, "\nERROR - Cannot read 'pipe" + NOT_REGULAR, 2, 0},
    Case{"PipeByAbsolutePath", {"/d", "@DIR/pipe"}, {}, "\nERROR - Cannot read '@DIR/pipe" + NOT_REGULAR, 2, 0},
    Case{"FolderByAbsolutePath", {"@DIR/subdir"}, {}, "\nERROR - Cannot find '@DIR/subdir'\n", 2, 0},
    Case{"MissingBehindAFile", {"anim.fli/x.fli"}, {}, "\nERROR - Cannot find 'anim.fli/x.fli'\n", 2, 0},
    Case{"EmptyFile", {"empty.fli"}, {}, "\nERROR - 'empty.fli' is not a valid .FLI file\n", 3, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Paths, UnreadableFileCannotBeRead) {
    // Permission bits do not hold root back, so the refusal expected below would not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    write_file(dir.file("locked.fli"), build_anim({banded_picture(0)}, 1).bytes);
    // The folder can still be cleared afterwards, since deleting a file needs rights on its folder
    // and not on the file.
    ASSERT_EQ(chmod(dir.file("locked.fli").c_str(), 0), 0);
    RunResult r = run_celoview(dir, {"locked.fli"});
    EXPECT_EQ(r.out, "\nERROR - Cannot read 'locked.fli': Permission denied\n");
    // The same status as for a missing file; only the message tells them apart.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.presented.empty());
}

using Env = std::vector<std::pair<std::string, std::string>>;
const Env SMALL_CONV{{"CELOVIEW_CONV_FREE", "70000"}};  // the staging page fits, the file does not

// Takes the environment by value, so SMALL_CONV stays as it is for the other cases, and calls can
// be nested to set several variables.
Env with(Env env, const std::string &k, const std::string &v) {
    env.emplace_back(k, v);
    return env;
}

// When an option forces a kind of memory, its lack is an error with status 4; without one the
// player goes on from conventional to extended, expanded and finally disk. The first two cases
// differ only in the order of /x and /d, and the later option decides. 63999 is one byte short of
// a 320 by 200 picture, and then nothing plays at all.
INSTANTIATE_TEST_SUITE_P(Memory, CommandLine, ::testing::Values(
    Case{"DiskWinsWhenLast", {"/r=1", "/x", "/d", "anim.fli"}, {{"CELOVIEW_XMS", "0"}}, "", 0, DISK_PASS},
    Case{"ExtendedWinsWhenLast", {"/r=1", "/d", "/x", "anim.fli"}, {{"CELOVIEW_XMS", "0"}},
         "\nERROR - Extended memory unavailable\n", 4, 0},
    Case{"ExtendedManagerNotReady", {"/x", "anim.fli"}, {{"CELOVIEW_XMM", "0"}},
         "\nERROR - Cannot access extended memory\n", 4, 0},
    Case{"ExtendedTooSmall", {"/x", "anim.fli"}, {{"CELOVIEW_XMS_FREE", "1000"}},
         "\nERROR - Insufficient extended memory available\nExtended memory reported : 1000\n"
         "Extended memory required : @REQ\n", 4, 0},
    Case{"ExpandedAbsent", {"/e", "anim.fli"}, {{"CELOVIEW_EMS", "0"}},
         "\nERROR - Expanded memory unavailable\n", 4, 0},
    Case{"ExpandedTooSmall", {"/e", "anim.fli"}, {{"CELOVIEW_EMS_FREE", "5"}},
         "\nERROR - Insufficient expanded memory available\nExpanded memory reported : 5\n"
         "Expanded memory required : @REQ\n", 4, 0},
    Case{"NoStagingPage", {"anim.fli"}, {{"CELOVIEW_CONV_FREE", "63999"}}, "", 4, 0},
    Case{"FallbackIsSilent", {"/r=1", "anim.fli"}, SMALL_CONV, "", 0, MEMORY_PASS},
    Case{"FallbackToExtended", {"/n", "/r=1", "anim.fli"}, SMALL_CONV, XMS, 0, MEMORY_PASS},
    Case{"FallbackToExpanded", {"/n", "/r=1", "anim.fli"}, with(SMALL_CONV, "CELOVIEW_XMS", "0"), EMS, 0,
         MEMORY_PASS},
    Case{"FallbackPastUnreadyManager", {"/n", "/r=1", "anim.fli"}, with(SMALL_CONV, "CELOVIEW_XMM", "0"), EMS,
         0, MEMORY_PASS},
    Case{"FallbackToDisk", {"/n", "/r=1", "anim.fli"},
         with(with(SMALL_CONV, "CELOVIEW_XMS_FREE", "10"), "CELOVIEW_EMS", "0"), "", 0, DISK_PASS}),
    [](const auto &info) { return std::string(info.param.name); });

// A missing display prints a message but still exits with 0, so the text and the empty frame list
// are what show the refusal.
TEST(Display, NoneAvailable) {
    TempDir dir;
    write_file(dir.file("anim.fli"), build_anim({banded_picture(0)}, 1).bytes);
    RunOptions opts;
    // Leaves out the --script argument, so this run is not driven by a script as the others are.
    opts.headless = false;
    // Removes the display variables that the test process itself may have inherited.
    opts.no_display = true;
    RunResult r = run_celoview(dir, {"anim.fli"}, opts);
    EXPECT_EQ(r.out, "\nVGA/MCGA display required\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.presented.empty());
}

}  // namespace
