// The headless backend and the layer's core: how scripts drive input, the
// virtual clock, the end-of-script rule, the mouse driver and its cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/platform.h"

namespace {

// This process's folder for scripts, snaps and logs, made on first use and
// removed at exit by the process that made it (a death test's child exits
// through here too, and leaves its parent's folder alone).
struct Scratch {
    std::filesystem::path dir;
    pid_t owner = 0;
    ~Scratch() {
        std::error_code ec;
        if (owner == getpid()) std::filesystem::remove_all(dir, ec);
    }
};

std::string scratch_path(const std::string &name) {
    static Scratch scratch;
    if (scratch.owner != getpid()) {
        std::string tmpl = testing::TempDir() + "platform_test_XXXXXX";
        if (!mkdtemp(tmpl.data())) return testing::TempDir() + name;
        scratch.dir = tmpl;
        scratch.owner = getpid();
    }
    return (scratch.dir / name).string();
}

std::string write_script(const std::string &text) {
    static int n = 0;
    std::string path = scratch_path("script_" + std::to_string(n++) + ".txt");
    std::ofstream(path) << text;
    return path;
}

void start(const std::string &script, HostKind host = HostKind::Player) {
    PlatformOptions o;
    o.host = host;
    o.script = write_script(script);
    ASSERT_EQ(platform_init(o), 0) << platform_error();
}

struct Headless : testing::Test {
    void TearDown() override { platform_shutdown(); }
};

// The script is a queue taken in order: a mouse step only by a mouse read,
// a key step only by a keyboard test or read, a wait by any poll; nothing
// overtakes. Each case runs a program given as reads ("m" mouse status, "k"
// key test, "r" key read; "m*50" fifty mouse reads, the last one reported)
// and lists what each read saw: "x,y,buttons" in driver units, 1/0 for a
// key test, the character read.
TEST_F(Headless, ScriptMeansTheSameWhateverThePolling) {
    struct Case {
        const char *name, *script, *reads, *seen;
    };
    const Case cases[] = {
        {"a held stroke keeps every move while the keyboard is tested between",
         "move 1 1\npress left\nmove 2 2\nmove 3 3\nmove 4 4\nrelease\n", "m k m k m k m k m k m k",
         "2,1,0 0 2,1,1 0 4,2,1 0 6,3,1 0 8,4,1 0 8,4,0 0"},
        {"mouse reads leave a key waiting in the script", "key a\nmove 5 5\n", "m m k m r",
         "639,199,0 639,199,0 1 10,5,0 a"},
        {"a move behind a key waits for the key to be taken", "move 1 1\nkey a\nmove 2 2\n", "m m m k m m r",
         "2,1,0 2,1,0 2,1,0 1 4,2,0 4,2,0 a"},
        {"a click is seen whole, pressed then released", "click 7 8\nkey b\n", "k k m k m k m k r",
         "0 0 14,8,0 0 14,8,1 0 14,8,0 1 b"},
        {"a key read takes the key step itself", "move 9 9\nkey c\n", "m r", "18,9,0 c"},
        {"a wait passes under mouse reads alone, the key behind it stays",
         "wait 1\nkey d\nmove 3 3\n", "m*80 k m", "639,199,0 1 6,3,0"},
        {"a wait passes under key tests alone, the move behind it stays",
         "press right\nwait 1\nmove 3 3\n", "m k*80 m m", "639,199,2 0 6,3,2 6,3,2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.script);
        mouse_reset();
        mouse_set_pos(640, 200);   // clamped to the corner: (639, 199)
        std::istringstream reads(c.reads);
        std::string seen;
        for (std::string read; reads >> read;) {
            const int times = read.size() > 2 && read[1] == '*' ? std::atoi(read.c_str() + 2) : 1;
            std::string out;
            for (int i = 0; i < times; i++) {
                int x = -1, y = -1;
                if (read[0] == 'm') {
                    const int b = mouse_status(&x, &y);
                    out = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(b);
                } else if (read[0] == 'k') {
                    out = kb_hit() ? "1" : "0";
                } else {
                    out = std::string(1, char(kb_read()));
                }
            }
            seen += (seen.empty() ? "" : " ") + out;
        }
        EXPECT_EQ(seen, c.seen);
        platform_shutdown();
    }
}

TEST_F(Headless, VirtualClockMovesOneMillisecondPerPollAndRead) {
    start("");
    uint32_t t0 = fli_clock();
    for (int i = 0; i < 999; i++) fli_clock();
    uint32_t t1 = fli_clock();
    // 1000 reads are one virtual second: 18.2065 ticks of 256 counts.
    EXPECT_NEAR(double(t1 - t0), 18.2065 * 256, 2.0);
    uint32_t b0 = bios_ticks();
    for (int i = 0; i < 2000; i++) kb_hit();
    EXPECT_NEAR(double(bios_ticks() - b0), 2 * 18.2065, 1.0);
    clock_restart();
    EXPECT_LT(fli_clock(), 10u);
}

TEST_F(Headless, WaitStepLetsVirtualTimePass) {
    start("wait 18\nkey x\n");
    int polls = 0;
    while (!kb_hit()) ASSERT_LT(++polls, 5000);
    // 18 ticks are 989 ms of virtual time at one millisecond a poll.
    EXPECT_NEAR(polls, 989, 3);
    EXPECT_EQ(kb_read(), 'x');
}

TEST_F(Headless, SnapWritesWhatTheScreenShows) {
    std::string png = scratch_path("snap.png");
    start("snap " + png + "\n");
    ASSERT_EQ(platform_set_vmode(VMODE_VGA256), 0);
    dac_set(7, 63, 0, 32);
    std::memset(vga_memory(), 7, SCREEN_BYTES);
    kb_hit();
    std::ifstream in(png, std::ios::binary);
    ASSERT_TRUE(in);
    std::string head(24, '\0');
    in.read(head.data(), 24);
    EXPECT_EQ(head.substr(1, 3), "PNG");
    // Width and height in the header chunk, big-endian.
    EXPECT_EQ((uint8_t(head[18]) << 8) | uint8_t(head[19]), 320);
    EXPECT_EQ((uint8_t(head[22]) << 8) | uint8_t(head[23]), 200);
    uint8_t rgb[3];
    static uint8_t all[SCREEN_BYTES * 3];
    screen_to_rgb(all);
    std::memcpy(rgb, all, 3);
    EXPECT_EQ(rgb[0], 255);  // 63 shown as (63 << 2) | (63 >> 4)
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 130);  // 32 shown as 128 | 2
}

TEST_F(Headless, ModeSetClearsTheScreen) {
    start("");
    std::memset(vga_memory(), 9, SCREEN_BYTES);
    ASSERT_EQ(platform_set_vmode(VMODE_VGA256), 0);
    EXPECT_EQ(platform_get_vmode(), VMODE_VGA256);
    for (int i = 0; i < SCREEN_BYTES; i += 997) ASSERT_EQ(vga_memory()[i], 0);
    ASSERT_EQ(platform_set_vmode(VMODE_TEXT), 0);
    EXPECT_EQ(platform_get_vmode(), VMODE_TEXT);
}

TEST_F(Headless, MouseLimitsHoldForScriptAndProgram) {
    start("move 300 190\nmove 2 3\n");
    mouse_reset();
    mouse_set_hlimits(400, 100);  // given the wrong way round
    mouse_set_vlimits(20, 150);
    int x, y;
    mouse_status(&x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 150);
    mouse_status(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 20);
    mouse_set_pos(639, 0);
    mouse_status(&x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 20);
}

TEST_F(Headless, CursorIsCompositedOnlyIntoWhatIsShown) {
    start("move 100 50\n");
    mouse_reset();
    uint16_t masks[32];
    for (int r = 0; r < 16; r++) {
        masks[r] = 0xFF00;        // left half keeps the screen, right half clears it
        masks[16 + r] = 0xF0F0;   // then columns 0-3 and 8-11 are inverted
    }
    mouse_set_cursor(4, 2, masks);  // hot spot: 2 pixels across, 2 down
    int x, y;
    mouse_status(&x, &y);
    static uint8_t shown[SCREEN_BYTES];
    std::memset(vga_memory(), 0x35, SCREEN_BYTES);

    std::memcpy(shown, vga_memory(), SCREEN_BYTES);
    composite_cursor(shown);
    EXPECT_EQ(std::memcmp(shown, vga_memory(), SCREEN_BYTES), 0) << "hidden after reset";

    mouse_show();
    mouse_hide();
    mouse_hide();
    mouse_show();
    std::memcpy(shown, vga_memory(), SCREEN_BYTES);
    composite_cursor(shown);
    EXPECT_EQ(std::memcmp(shown, vga_memory(), SCREEN_BYTES), 0) << "two hides need two shows";

    mouse_show();
    ASSERT_TRUE(mouse_cursor_visible());
    std::memcpy(shown, vga_memory(), SCREEN_BYTES);
    composite_cursor(shown);
    const int left = 100 - 2, top = 50 - 2;
    for (int col = 0; col < 16; col++) {
        uint8_t want = col < 4 ? 0x35 ^ 0xFF : col < 8 ? 0x35 : col < 12 ? 0xFF : 0x00;
        EXPECT_EQ(shown[(top + 5) * SCREEN_W + left + col], want) << "column " << col;
    }
    EXPECT_EQ(shown[(top - 1) * SCREEN_W + left], 0x35);
    EXPECT_EQ(shown[(top + 16) * SCREEN_W + left], 0x35);
    EXPECT_EQ(shown[top * SCREEN_W + left - 1], 0x35);
    EXPECT_EQ(vga_memory()[(top + 5) * SCREEN_W + left], 0x35) << "display memory untouched";
}

TEST_F(Headless, CursorIsClippedAtTheEdges) {
    start("move 319 199\n");
    mouse_reset();
    uint16_t masks[32];
    for (int r = 0; r < 16; r++) masks[r] = 0, masks[16 + r] = 0xFFFF;
    mouse_set_cursor(0, 0, masks);
    mouse_show();
    int x, y;
    mouse_status(&x, &y);
    static uint8_t shown[SCREEN_BYTES];
    std::memset(shown, 1, SCREEN_BYTES);
    composite_cursor(shown);  // must not write past the screen
    EXPECT_EQ(shown[SCREEN_BYTES - 1], 0xFF);
    EXPECT_EQ(shown[SCREEN_BYTES - 2], 1);
}

TEST_F(Headless, PresentLogRecordsEachRetrace) {
    std::string log = scratch_path("present.log");
    setenv("CELO_PRESENT_LOG", log.c_str(), 1);
    start("");
    unsetenv("CELO_PRESENT_LOG");
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    wait_retrace();
    vga_memory()[123] = 4;
    wait_retrace();
    wait_retrace();
    platform_shutdown();
    std::ifstream in(log);
    std::string a, b, c, extra;
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, c);
    EXPECT_FALSE(std::getline(in, extra));
    EXPECT_EQ(a.size(), 17u);
    EXPECT_NE(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(a.substr(9), b.substr(9)) << "same palette";
}

TEST(HeadlessEnd, PlayerEndsWithStatus99AtABlockingReadAfterTheScript) {
    EXPECT_EXIT(
        {
            start("key a\n");
            if (kb_read() != 'a') std::exit(1);
            kb_read();
            std::exit(0);
        },
        testing::ExitedWithCode(99), "script ended while the program was waiting for input");
}

TEST(HeadlessEnd, PlayerPollingBetweenFramesIsNotWaiting) {
    start("");
    for (int i = 0; i < 30000; i++) ASSERT_FALSE(kb_hit());
    platform_shutdown();
}

void announce_cleanup() { std::fprintf(stderr, "cleanup ran\n"); }

TEST(HeadlessEnd, EditorEndsAfterTenIdleVirtualSeconds) {
    EXPECT_EXIT(
        {
            start("key q\n", HostKind::Editor);
            platform_set_exit_hook(announce_cleanup);
            for (int i = 0; i < 9000; i++) kb_hit();
            if (kb_read() != 'q') std::exit(1);  // read late: the idle time starts again here
            for (int i = 0; i < 9500; i++) kb_hit();
            std::fprintf(stderr, "still running\n");
            for (int i = 0; i < 2000; i++) kb_hit();
            std::exit(0);
        },
        testing::ExitedWithCode(99), "still running\n(.|\n)*script ended while the program was waiting for input\ncleanup ran");
}

// A step whose reader never comes would hold the run for ever: after ten
// virtual seconds it ends, naming the line.
TEST(HeadlessEnd, StepNobodyReadsEndsTheRun) {
    EXPECT_EXIT(
        {
            start("key a\n# the pointer next\nmove 4 4\n");
            for (;;) kb_read();
        },
        testing::ExitedWithCode(99), "script line 3: the program stopped reading the mouse");
    EXPECT_EXIT(
        {
            start("key a\n", HostKind::Editor);
            int xy[2];
            for (;;) mouse_status(&xy[0], &xy[1]);
        },
        testing::ExitedWithCode(99), "script line 1: the program stopped reading the keyboard");
}

TEST(HeadlessEnd, UnreadableOrMalformedScriptIsRefused) {
    PlatformOptions o;
    o.script = "/nonexistent/dir/script.txt";
    EXPECT_EQ(platform_init(o), 1);
    EXPECT_NE(platform_error().find("cannot read script"), std::string::npos);
    o.script = write_script("move 1 1\nfly away\n");
    EXPECT_EQ(platform_init(o), 1);
    EXPECT_NE(platform_error().find("line 2"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Headless, CloseStepReachesTheProgramAtAnyPoll) {
    start("close\nkey a\n", HostKind::Editor);
    EXPECT_FALSE(platform_close_requested());
    EXPECT_FALSE(kb_hit());
    EXPECT_TRUE(platform_close_requested());
    platform_clear_close_request();
    EXPECT_TRUE(kb_hit());
}

TEST_F(Headless, NoMouseDriverWhenToldSo) {
    setenv("CELO_MOUSE", "none", 1);
    start("");
    EXPECT_EQ(mouse_reset(), 0);
    unsetenv("CELO_MOUSE");
    EXPECT_EQ(mouse_reset(), 2);
}

}  // namespace
