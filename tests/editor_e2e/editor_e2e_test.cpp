// celorama end to end: the binary runs headless from a script in a private
// temporary folder, with its configuration, data and work folders pointed
// there, and is judged by its exit status, its output, its snapshots and
// what it leaves on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_sandbox.h"
#include "fli/fli.h"
#include "image/pcx.h"

using namespace e2e;

namespace {

// Widens a 6-bit palette level to 8 bits by repeating its top two bits at the bottom, so the ends
// of the range are kept: 0 stays 0, 63 becomes 252 | 3 = 255, and 25 becomes 100 | 1 = 101.
uint8_t shown(uint8_t level) { return uint8_t((level << 2) | (level >> 4)); }

// The start-up picture as the screen shows it under the start-up palette.
std::vector<uint8_t> expected_title_picture(const fs::path &pcx_file) {
    // Copied before anything else because the read below overwrites aa_colors with the picture's
    // own palette. The expected colours come from this copy.
    std::vector<uint8_t> start_palette(aa_colors, aa_colors + FLI_COLORS_SIZE);   // the library's first table
    FILE *f = std::fopen(pcx_file.c_str(), "rb");
    pcx_screen_header(&header);
    // Lands one byte into the trailer, past the marker byte that a PCX file puts before its 256
    // palette entries.
    std::fseek(f, -PCX_TRAILER_SIZE + 1, SEEK_END);
    EXPECT_EQ(std::fread(aa_colors, 1, FLI_COLORS_SIZE, f), size_t(FLI_COLORS_SIZE));
    std::fseek(f, PCX_HEADER_SIZE, SEEK_SET);
    std::vector<uint8_t> pixels(64000);
    (void)quickunpackpcxfile(f, pixels.data());
    std::fclose(f);
    std::vector<uint8_t> rgb(64000 * 3);
    // Each pixel is an index into three-byte palette entries, so colour 2 takes bytes 6, 7 and 8
    // of the table.
    for (int i = 0; i < 64000; i++)
        for (int k = 0; k < 3; k++) rgb[i * 3 + k] = shown(start_palette[pixels[i] * 3 + k]);
    // Puts the global table back. Without this, a later call in the same process would take the
    // picture's palette for the start-up one.
    std::memcpy(aa_colors, start_palette.data(), FLI_COLORS_SIZE);
    return rgb;
}

// The message box covers (95, 75)-(225, 125).
bool in_message_box(int x, int y) { return x >= 95 && x <= 225 && y >= 75 && y <= 125; }

// Snaps the title while its box is up, closes the box with Enter, snaps the main loop's first
// screen, then leaves with F9. Tests that use it can therefore expect status 0.
constexpr const char *TITLE_THEN_QUIT = "wait 2\nsnap title.png\nkey Enter\nwait 2\nsnap blank.png\nkey F9\n";

TEST(EditorStart, ShowsTitleBoxOverStartupPictureThenBlankScreen) {
    Sandbox box;
    const RunResult r = box.run(TITLE_THEN_QUIT);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto title = read_png(box.path("title.png"));
    const auto expected = expected_title_picture(box.path("data/imgs2.fil"));
    ASSERT_FALSE(title.empty());
    // The box area is 131 x 51 = 6681 pixels. The text and frame are drawn in other colours, so
    // only a majority, more than 3340, has to be the face colour.
    int outside_diff = 0, inside_face = 0, inside = 0;
    const uint8_t face = shown(25);   // the panel face, entry 253 of the start-up palette
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const uint8_t *p = &title[(y * 320 + x) * 3];
            if (in_message_box(x, y)) {
                inside++;
                inside_face += p[0] == face && p[1] == face && p[2] == face;
            } else {
                // A pixel counts once, however many of its three components differ.
                outside_diff += std::memcmp(p, &expected[(y * 320 + x) * 3], 3) != 0;
            }
        }
    EXPECT_EQ(outside_diff, 0) << "the start-up picture is shown as it is around the box";
    EXPECT_GT(inside_face, inside / 2) << "the message box stands over the picture";
    const auto blank = read_png(box.path("blank.png"));
    // Needed before the comparison below: an empty result would equal an empty vector and pass.
    ASSERT_FALSE(blank.empty());
    EXPECT_EQ(blank, std::vector<uint8_t>(blank.size(), 0)) << "the main loop starts on a black screen";
    EXPECT_TRUE(box.leftovers().empty());
}

// A missing start-up picture is not an error: the run still ends with 0 and prints nothing, unlike
// the missing palette grid in the fatal cases.
TEST(EditorStart, WithoutStartupPictureTheTitleStandsOnBlack) {
    Sandbox box;
    fs::remove(box.path("data/imgs2.fil"));
    const RunResult r = box.run(TITLE_THEN_QUIT);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto title = read_png(box.path("title.png"));
    ASSERT_FALSE(title.empty());
    int lit_outside = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (!in_message_box(x, y)) lit_outside += title[(y * 320 + x) * 3] != 0;
    EXPECT_EQ(lit_outside, 0);
    // (160, 100) is the middle of the message box, so a lit pixel there shows that the box was
    // drawn even without a picture.
    EXPECT_NE(title[(100 * 320 + 160) * 3], 0);
    EXPECT_EQ(r.out, "");
}

TEST(EditorExit, EscAsksAndOkLeavesWithStatusZero) {
    Sandbox box;
    // Esc, CANCEL (by Esc) stays; Esc, a press and release on OK leaves.
    const RunResult r = box.run("key Enter\nwait 1\nkey Esc\nwait 1\nsnap ask.png\nkey Esc\nwait 1\nsnap after.png\n"
                                "key Esc\nwait 1\npress OK\nwait 5\n");
    EXPECT_EQ(r.status, 0) << r.out;
    const auto ask = read_png(box.path("ask.png")), after = read_png(box.path("after.png"));
    ASSERT_FALSE(ask.empty());
    ASSERT_FALSE(after.empty());
    // The main loop's screen is black here, so a lit pixel at the box's centre can only come from
    // the question.
    EXPECT_NE(ask[(100 * 320 + 160) * 3], 0) << "the question is on the screen";
    EXPECT_EQ(after, std::vector<uint8_t>(after.size(), 0)) << "cancelled: the picture comes back";
    EXPECT_TRUE(box.leftovers().empty());
}

TEST(EditorExit, F9LeavesAtOnceAndRemovesWorkFiles) {
    Sandbox box;
    // The work folder of the run exists while it runs...
    const RunResult during = box.run("key Enter\nwait 1\n");
    // Status 99 tells a script that ran out apart from a normal exit, which gives 0.
    EXPECT_EQ(during.status, 99) << "an idle editor with its script used up ends";
    EXPECT_NE(during.out.find("script ended while the program was waiting for input"), std::string::npos);
    EXPECT_TRUE(box.leftovers().empty()) << "the exit hook cleans up as well";
    const RunResult r = box.run("key Enter\nwait 1\nkey F9\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(box.leftovers().empty());
}

TEST(EditorStart, FatalPathsGiveTheirMessageAndStatusAndLeaveNothing) {
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        bool remove_grid;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {"no palette grid", {}, true, 1, "ERROR - Required file(s) missing\n"},
        {"memory for the picture buffers", {{"CELORAMA_MEMORY_LIMIT", "100000"}}, false, 3, "ERROR - Insufficient memory\n"},
        {"memory for the first screen", {{"CELORAMA_MEMORY_LIMIT", "1000"}}, false, 3, "ERROR - Insufficient memory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        if (c.remove_grid) fs::remove(box.path("data/imgs1.fil"));
        // Start-up has to fail before these keys matter. If it went through, F9 would end the run
        // with 0 and the status check would catch it.
        const RunResult r = box.run("key Enter\nkey F9\n", c.env);
        EXPECT_EQ(r.status, c.status);
        // Compares the whole output, so an extra line fails the case too.
        EXPECT_EQ(r.out, c.message);
        EXPECT_TRUE(box.leftovers().empty());
    }
}

TEST(EditorStart, ArgumentsAndNoDisplay) {
    Sandbox box;
    // Naming the x11 driver while no display is set keeps SDL from falling back to another driver,
    // so opening the window must fail.
    const std::map<std::string, std::string> no_display = {
        {"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}, {"SDL_VIDEODRIVER", "x11"}};
    // The version is asked for under the same settings, which shows that it is answered without a
    // display.
    const RunResult v = box.run("", no_display, {"--version"}, false);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "celorama 1.1\n");
    const RunResult other = box.run("", no_display, {"scene.fli"}, false);
    EXPECT_EQ(other.status, 1) << "arguments other than the automation flags are refused";
    const RunResult w = box.run("", no_display, {}, false);
    EXPECT_EQ(w.status, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after the prefix is left open.
    EXPECT_EQ(w.out.rfind("Graphics error : ", 0), 0u) << w.out;
    EXPECT_TRUE(box.leftovers().empty());
}

TEST(EditorStart, DamagedStartupPictureOrConfigurationNeverStopsStartUp) {
    std::vector<uint8_t> good;
    {
        std::ifstream in(fs::path(RESOURCE_DIR) / "imgs2.fil", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<uint8_t> wild_sizes = good;
    // Both bytes of each word are equal, so byte order does not matter: 0x7F7F is 127 * 256 + 127
    // = 32639.
    wild_sizes[8] = wild_sizes[9] = 0x7F;   // Xmax, Ymax 32639
    wild_sizes[10] = wild_sizes[11] = 0x7F;
    // In PCX data a byte with its top two bits set is a run count held in the low six bits. The
    // header and trailer are overwritten with 0xFF as well.
    std::vector<uint8_t> all_runs(good.size(), 0xFF);   // every byte a count of 63
    struct Case {
        const char *what;
        std::vector<uint8_t> picture;
        std::vector<uint8_t> config;
    };
    // Each case pairs a damaged picture with a configuration of odd length, so one run covers both
    // readers. 500 bytes is less than the 769-byte trailer alone, while 1000 bytes holds the
    // 128-byte header and little else.
    const Case cases[] = {
        {"empty picture, empty config", {}, {}},
        {"picture shorter than its trailer, 1-byte config", std::vector<uint8_t>(good.begin(), good.begin() + 500), {1}},
        {"picture cut after the header, 2-byte config", std::vector<uint8_t>(good.begin(), good.begin() + 1000), {1, 0}},
        {"picture without its tail, long config", std::vector<uint8_t>(good.begin(), good.end() - 5000), {1, 0, 7, 7}},
        {"wild sizes in the header", wild_sizes, {0, 0}},
        {"nothing but runs", all_runs, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.write("data/imgs2.fil", c.picture);
        box.write("config/celorama/cel.cfg", c.config);
        const RunResult r = box.run(TITLE_THEN_QUIT);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        // Asks only that the title screen was reached and snapped, not what a damaged picture
        // looks like.
        EXPECT_FALSE(read_png(box.path("title.png")).empty());
        EXPECT_TRUE(box.leftovers().empty());
    }
}

}  // namespace
