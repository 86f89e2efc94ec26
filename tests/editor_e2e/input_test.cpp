// celorama end to end on input: the close request from every place the
// editor waits, and scripts that mean what they say through the main loop
// and the tools.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor_sandbox.h"

using namespace e2e;

namespace {

// The question's box covers (95, 75)-(225, 125).
bool in_box(int i) {
    const int x = i % 320, y = i / 320;
    return x >= 95 && x <= 225 && y >= 75 && y <= 125;
}

// Pixels (as screen offsets) where two snapshots differ, inside and outside the box.
struct Diff {
    int inside = 0, outside = 0;
};

Diff diff(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    Diff d;
    for (int i = 0; i < 64000; i++)
        if (a[i * 3] != b[i * 3] || a[i * 3 + 1] != b[i * 3 + 1] || a[i * 3 + 2] != b[i * 3 + 2])
            (in_box(i) ? d.inside : d.outside)++;
    return d;
}

bool lit(const std::vector<uint8_t> &rgb, int x, int y) {
    const uint8_t *p = &rgb[(y * 320 + x) * 3];
    return p[0] || p[1] || p[2];
}

// Closing the window while the editor waits in each of these places: the
// question comes at once over what is there; a second close while it is up
// does nothing; CANCEL (Esc) gives back the screen as it was, and the editor
// goes on; a later close answered OK (Enter) ends it with 0 and no work files.
TEST(EditorClose, AsksAtOnceFromEveryWaitAndCancelGivesEverythingBack) {
    struct Case {
        const char *name;
        const char *setup;    // up to the place; "before.png" is taken there
        bool still;           // nothing moves there by itself
    };
    const Case cases[] = {
        {"title box", "wait 2\n", true},
        {"main panel", "key Enter\nwait 1\nkey F1\nwait 2\n", true},
        {"message box", "key Enter\nwait 1\nkey F4\nwait 2\n", true},
        {"spray set-up panel in the tool panel", "key Enter\nwait 1\nkey F6\nwait 2\npress SPRAY\nwait 1\npress SETUP\nwait 2\n", true},
        {"brush stroke", "key Enter\nwait 1\nmove 100 100\npress left\nmove 130 120\nmove 160 100\nwait 2\n", true},
        {"text field", "key Enter\nwait 1\nkey F1\nwait 2\nmove 1 1\nclick 178 199\nwait 2\n", true},
        {"playback",
         "key Enter\nwait 1\nclick 20 20\nkey F5\nwait 1\nclick 40 40\nkey F5\nwait 1\nclick 60 60\nkey F5\nwait 1\n"
         "key F4\nwait 5\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const std::string script = std::string(c.setup) +
                                   "snap before.png\nclose\nclose\nwait 2\nsnap asked.png\nrelease\nclose\nwait 1\n"
                                   "key Esc\nwait 3\nsnap after.png\nclose\nwait 2\nsnap again.png\nkey Enter\n";
        const RunResult r = box.run(script);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(box.leftovers().empty());
        const auto before = read_png(box.path("before.png")), asked = read_png(box.path("asked.png")),
                   after = read_png(box.path("after.png")), again = read_png(box.path("again.png"));
        ASSERT_FALSE(before.empty() || asked.empty() || after.empty() || again.empty());
        const Diff at_ask = diff(before, asked);
        EXPECT_GT(at_ask.inside, 200) << "the question is up";
        EXPECT_EQ(at_ask.outside, 0) << "over the picture as it was";
        if (c.still) {
            const Diff at_cancel = diff(before, after);
            EXPECT_EQ(at_cancel.inside + at_cancel.outside, 0) << "CANCEL gives the screen back byte for byte";
        }
        EXPECT_GT(diff(after, again).inside, 200) << "asked again by a new close";
    }
}

// With a frame shot the question is the unsaved-animation one, asked in the
// middle of a stroke; after CANCEL the editor works on.
TEST(EditorClose, UnsavedAnimationAndWorkAfterCancel) {
    Sandbox box;
    const RunResult r = box.run(
        "key Enter\nwait 1\nclick 20 20\nkey F5\nwait 1\nmove 200 30\npress left\nmove 220 30\nclose\nwait 2\n"
        "snap asked.png\nrelease\nkey Esc\nwait 2\nmove 200 150\npress left\nmove 240 150\nrelease\nwait 1\nsnap after.png\n"
        "close\nwait 1\nkey Enter\n");
    EXPECT_EQ(r.status, 0) << r.out;
    const auto asked = read_png(box.path("asked.png")), after = read_png(box.path("after.png"));
    ASSERT_FALSE(asked.empty() || after.empty());
    EXPECT_GT(diff(after, asked).inside, 200) << "the question was up";
    EXPECT_TRUE(lit(after, 210, 30)) << "the first stroke";
    EXPECT_TRUE(lit(after, 220, 150)) << "a stroke after CANCEL";
    EXPECT_TRUE(box.leftovers().empty());
}

// A stroke through a dozen moves in a row, with the main loop and the brush
// polling the keyboard between them, passes through every one: a zigzag,
// so a move that went missing would leave its corner unpainted.
TEST(EditorScript, BrushStrokeGoesThroughEveryConsecutiveMove) {
    std::string script = "key Enter\nwait 1\nmove 20 20\npress left\n";
    std::vector<std::pair<int, int>> corners;
    for (int i = 1; i <= 12; i++) corners.push_back({20 + 20 * i, i % 2 ? 80 : 20});
    for (auto [x, y] : corners) script += "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    script += "release\nwait 1\nsnap stroke.png\nkey F9\n";
    Sandbox box;
    const RunResult r = box.run(script);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto shot = read_png(box.path("stroke.png"));
    ASSERT_FALSE(shot.empty());
    for (auto [x, y] : corners) EXPECT_TRUE(lit(shot, x, y)) << "corner " << x << ", " << y;
    EXPECT_TRUE(lit(shot, 30, 50)) << "the first leg, half way";
    EXPECT_FALSE(lit(shot, 40, 50)) << "no short cut across a corner";
}

// The README's first animation, run as it stands: it saves WALK.fli with
// its two frames into the folder the editor runs in.
TEST(EditorScript, FirstAnimationOfTheReadme) {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/first-animation.txt");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    Sandbox box;
    const RunResult r = box.run(text.str());
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream fli(box.path("WALK.fli"), std::ios::binary);
    ASSERT_TRUE(fli) << "WALK.fli saved where the editor runs";
    unsigned char head[8] = {};
    fli.read(reinterpret_cast<char *>(head), 8);
    EXPECT_EQ(head[4] | head[5] << 8, 0xAF11);
    EXPECT_EQ(head[6] | head[7] << 8, 2) << "two frames";
    // After two shots the picture is empty for the next frame (the panels
    // are at the right, from x 210 on).
    const std::vector<uint8_t> shown = read_png(box.path("first-animation.png"));
    ASSERT_EQ(shown.size(), 320u * 200 * 3);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 210; x++)
            for (int c = 0; c < 3; c++) ASSERT_EQ(shown[size_t((y * 320 + x) * 3 + c)], 0) << x << ", " << y;
}

TEST(EditorStart, HelpListsTheKeys) {
    Sandbox box;
    const RunResult r = box.run("", {}, {"--help"}, false);
    EXPECT_EQ(r.status, 0);
    for (const char *word : {"--script", "right button, F1", "F2", "F4", "F5", "F6", "F7", "F8", "F9", "Esc",
                             "Left, Right", "click where it ends"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
