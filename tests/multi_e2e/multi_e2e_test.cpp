// A multi-frame run as a user makes it: ten frames shot, each with a stroke
// at its own place; an X cut out of the scratch frame; a path drawn with the
// mouse; START FRAME 4 and FRAME COUNT 30 typed; PREVIEW, GENERATE, REBOUND
// and SAVE. The saved animation is read back by flitool and by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_sandbox.h"
#include "pictures.h"

using namespace e2e;

namespace {

using Rgb = std::vector<uint8_t>;
constexpr size_t FRAME_BYTES = 320 * 200 * 3;

std::string pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
std::string click(int x, int y) { return "move " + pt(x, y) + "\nwait 1\npress left\nwait 1\nrelease\nwait 1\n"; }
std::string stroke(int x0, int y0, int x1, int y1) {
    return "move " + pt(x0, y0) + "\nwait 1\npress left\nwait 1\nmove " + pt(x1, y1) + "\nwait 1\nrelease\nwait 1\n";
}
// A field of the MULTI-FRAME panel emptied and typed into.
std::string field(int x, int y, const std::string &text) {
    return click(x, y) + "key Backspace\ntype " + text + "\nkey Enter\nwait 1\n";
}

// The path drawn: from (50, 150) up to the right in 39 steps of (6, -3),
// each 6 long as the path counts it.
struct Point {
    int x, y, d;
};
std::vector<Point> drawn_path() {
    std::vector<Point> p;
    for (int k = 0; k < 40; k++) p.push_back({50 + 6 * k, 150 - 3 * k, 6 * k});
    return p;
}

bool lit(const Rgb &f, int x, int y) {
    const uint8_t *p = &f[size_t((y * 320 + x) * 3)];
    return p[0] || p[1] || p[2];
}

Rgb pixel(const Rgb &f, int x, int y) {
    const auto at = f.begin() + (y * 320 + x) * 3;
    return Rgb(at, at + 3);
}

// Frames shot with a stroke each, then an X on the scratch frame cut out as
// the object; the object panel stays open.
std::string frames_and_object(int frames) {
    std::string s = "key Enter\nwait 1\n";
    for (int i = 0; i < frames; i++) s += stroke(10 + i * 25, 180, 30 + i * 25, 190) + "key F5\nwait 1\n";
    s += stroke(20, 20, 40, 40) + stroke(20, 40, 40, 20);
    return s + "key F3\nwait 1\npress GET\nwait 2\n" + click(15, 15) + "move 45 45\nwait 1\n" + click(45, 45);
}
// From the main loop: the FLIC panel of the main panel.
const std::string FLIC_PANEL = "rclick 100 100\nwait 1\npress FLIC\nwait 1\n";

// RESET FLIC empties the run's START FRAME and FRAME COUNT, as at start.
TEST(MultiFrameSession, ResetFlicSetsTheRunFieldsToZero) {
    Sandbox box;
    std::string s = frames_and_object(2) + "press MULTI\nwait 1\nsnap fresh.png\n";
    s += field(205, 133, "4") + field(205, 147, "30") + "snap typed.png\n";
    s += "key Esc\nwait 1\nkey Esc\nwait 1\n" + FLIC_PANEL + "press RESET FLIC\nwait 1\npress OK\nwait 1\n";
    s += "key Esc\nwait 1\nkey Esc\nwait 1\nkey F3\nwait 1\npress MULTI\nwait 1\nsnap reset.png\n";
    s += "key Esc\nwait 1\nkey Esc\nwait 1\nkey F9\n";
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    // The fields, at (173, 128) and (173, 142) on the screen.
    const auto fields = [&](const char *name) { return crop(read_png(box.path(name)), 173, 128, 40, 25); };
    EXPECT_NE(fields("typed.png"), fields("fresh.png"));
    EXPECT_EQ(fields("reset.png"), fields("fresh.png"));
}

// REBOUND marks the animation as changed only when it appends frames: after
// a SAVE, EXIT still asks "EXIT" / "CELORAMA ?" when there were 2 frames,
// and "FLIC HAS NOT" / "BEEN SAVED !" when there were 3.
TEST(MultiFrameSession, AReboundThatAppendsNothingLeavesTheAnimationSaved) {
    for (const int frames : {2, 3}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        Sandbox box;
        std::string s = frames_and_object(frames) + "key Esc\nwait 1\n";
        s += FLIC_PANEL + "press SAVE\nwait 1\npress OK\nwait 3\nkey Esc\nwait 1\nkey Esc\nwait 1\n";
        s += "key Esc\nwait 1\nsnap saved.png\npress CANCEL\nwait 1\n";
        s += "key F3\nwait 1\npress MULTI\nwait 1\npress REBOUND\nwait 3\nkey Esc\nwait 1\nkey Esc\nwait 1\n";
        s += "key Esc\nwait 1\nsnap rebound.png\npress CANCEL\nwait 1\nkey F9\n";
        const RunResult r = box.run(s);
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(fs::exists(box.path("UNTITLED.fli"))) << r.out;
        if (frames == 2)
            EXPECT_EQ(message_text(box.path("rebound.png").string()), message_text(box.path("saved.png").string()));
        else
            EXPECT_NE(message_text(box.path("rebound.png").string()), message_text(box.path("saved.png").string()));
    }
}

TEST(MultiFrameSession, GenerateOverAndPastTheEndReboundAndSave) {
    Sandbox box;
    std::string s = "key Enter\nwait 1\n";
    for (int i = 0; i < 10; i++) s += stroke(10 + i * 25, 180, 30 + i * 25, 190) + "key F5\nwait 1\n";
    // The X on the scratch frame, cut out as a 31 x 31 object (hook 15, 15).
    s += stroke(20, 20, 40, 40) + stroke(20, 40, 40, 20) + stroke(20, 20, 40, 20);
    s += "key F3\nwait 1\npress GET\nwait 2\n" + click(15, 15) + "move 45 45\nwait 1\n" + click(45, 45);
    s += "wait 1\nsnap object.png\n";
    // MULTI, SET PATH, the path, the view of it ended by a click.
    s += "press MULTI\nwait 2\nsnap multi.png\npress SET PATH\nwait 2\nmove 50 150\nwait 1\npress left\nwait 1\n";
    for (int k = 1; k < 40; k++) s += "move " + pt(50 + 6 * k, 150 - 3 * k) + "\n";
    s += "release\nwait 1\nsnap path.png\n" + click(5, 5) + "wait 1\n";
    s += field(205, 133, "4") + field(205, 147, "30");
    // PREVIEW, looked at on its way; then GENERATE and REBOUND.
    s += "press PREVIEW\nwait 1\nwait 8\nsnap preview1.png\nwait 15\nsnap preview2.png\nwait 40\n";
    s += "press GENERATE\nwait 2\npress REBOUND\nwait 2\n";
    // Out of both panels, into the FLIC panel, SAVE as WALK.
    s += "key Esc\nwait 1\nkey Esc\nwait 1\nrclick 100 100\nwait 1\npress FLIC\nwait 1\n" + click(284, 117);
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    s += "type WALK\nkey Enter\nwait 1\npress SAVE\nwait 1\nkey Enter\nwait 2\nkey Esc\nwait 1\nkey Esc\nwait 1\nkey F9\n";
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(box.leftovers().empty());

    const fs::path movie = box.path("WALK.fli");
    ASSERT_TRUE(fs::exists(movie)) << r.out;
    ASSERT_EQ(std::system(("'" + std::string(FLITOOL_PATH) + "' check '" + movie.string() + "' >/dev/null").c_str()), 0);
    const fs::path out = box.path("frames");
    fs::create_directories(out);
    ASSERT_EQ(std::system(("'" + std::string(FLITOOL_PATH) + "' frames '" + movie.string() + "' '" + out.string() + "' >/dev/null").c_str()), 0);
    // 3 frames before the run, 30 of the run (7 over old frames, 23
    // appended), and REBOUND's 31 (frames 32 down to 2).
    std::vector<Rgb> frames;
    for (int i = 1;; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", i);
        if (!fs::exists(out / name)) break;
        frames.push_back(read_png(out / name));
        ASSERT_EQ(frames.back().size(), FRAME_BYTES) << name;
    }
    ASSERT_EQ(frames.size(), 64u);

    // The object as the panel showed it, alone at (0, 0).
    const Rgb alone = read_png(box.path("object.png"));
    ASSERT_EQ(alone.size(), FRAME_BYTES);
    const std::vector<Point> path = drawn_path();
    const float step = float(double(path.back().d) / 29.0);
    float target = 0;
    for (int i = 0; i < 30; i++) {
        const int f = 4 + i;
        SCOPED_TRACE("frame " + std::to_string(f));
        Point at = path.back();
        for (const Point &p : path)
            if (float(p.d) >= target) {
                at = p;
                break;
            }
        target += step;
        // Every lit pixel of the object is there, its hook on the path point.
        int seen = 0;
        for (int y = 0; y < 31; y++)
            for (int x = 0; x < 31; x++) {
                if (!lit(alone, x, y)) continue;
                ASSERT_EQ(pixel(frames[size_t(f - 1)], at.x - 15 + x, at.y - 15 + y), pixel(alone, x, y));
                seen++;
            }
        EXPECT_GT(seen, 40);
        // The frame's own stroke stays where it was shot (frames 4..10).
        if (f <= 10) EXPECT_TRUE(lit(frames[size_t(f - 1)], 10 + (f - 1) * 25 + 10, 185));
        else EXPECT_FALSE(lit(frames[size_t(f - 1)], 10 + 9 * 25 + 10, 185)) << "appended frames start empty";
    }
    // Frames 1..3 as shot: their stroke, no object anywhere along the path.
    for (int f = 1; f <= 3; f++) {
        EXPECT_TRUE(lit(frames[size_t(f - 1)], 10 + (f - 1) * 25 + 10, 185)) << f;
        for (const Point &p : drawn_path()) EXPECT_FALSE(lit(frames[size_t(f - 1)], p.x, p.y)) << f;
    }
    // REBOUND: frames 34..64 are frames 32 down to 2.
    for (int k = 0; k < 31; k++) EXPECT_EQ(frames[size_t(33 + k)], frames[size_t(31 - k)]) << "frame " << 34 + k;

    // What PREVIEW showed are frames of the run as GENERATE wrote them.
    for (const char *name : {"preview1.png", "preview2.png"}) {
        const Rgb shown = read_png(box.path(name));
        ASSERT_EQ(shown.size(), FRAME_BYTES) << name;
        EXPECT_TRUE(std::find(frames.begin() + 3, frames.begin() + 33, shown) != frames.begin() + 33) << name;
    }

    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const Rgb theirs = ffmpeg_rgb(movie.string());
    ASSERT_EQ(theirs.size(), FRAME_BYTES * 65) << "64 frames and the ring frame";
    for (size_t i = 0; i < frames.size(); i++)
        ASSERT_EQ(Rgb(theirs.begin() + long(i * FRAME_BYTES), theirs.begin() + long((i + 1) * FRAME_BYTES)), frames[i])
            << "ffmpeg frame " << i + 1;
}

}  // namespace
