// The undo history and the onion skin on the real editor through --script:
// 120 brush presses taken back and brought back against the pictures taken
// after each; the frame commands taken back and brought back, on screen and
// in the saved files as ffmpeg decodes them; the onion view against a blend
// computed here (the frame after as well, in its tint), shown only over the
// picture's empty ground so that what is drawn stays exact; snap, SHOOT and
// SAVE the same with the onion on; and F10, which does nothing.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "editor_sandbox.h"
#include "pictures.h"

using namespace e2e;

namespace {

std::string pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// A brush press (the editor starts with the brush) at one point.
std::string dab(int x, int y) { return "move " + pt(x, y) + "\nwait 1\npress left\nwait 1\nrelease\nwait 1\n"; }
std::string stroke(int x0, int y0, int x1, int y1) {
    return "move " + pt(x0, y0) + "\nwait 1\npress left\nwait 1\nmove " + pt(x1, y1) + "\nwait 1\nrelease\nwait 1\n";
}
std::string snap(const std::string &name) { return "snap " + name + "\n"; }
std::string numbered(const char *stem, int k) { return stem + std::to_string(k) + ".png"; }

TEST(UndoHistory, TakesBackAndBringsBack120ChangesOneAtATime) {
    constexpr int N = 120;
    std::string s = "key Enter\nwait 1\n" + snap("c0.png");
    for (int i = 1; i <= N; i++) {
        // Dabs in rows, and every tenth change a stroke across below them.
        const int line = 140 + i / 10 * 4;
        s += i % 10 == 0 ? stroke(5, line, 300, line) : dab(8 + (i % 19) * 16, 8 + (i / 19) * 20);
        s += snap(numbered("c", i));
    }
    for (int k = 1; k <= N; k++) s += "key Ctrl+Z\nwait 1\n" + snap(numbered("u", k));
    s += "key Ctrl+Z\nwait 1\n" + snap("u_beyond.png");
    for (int k = 1; k <= N; k++) s += std::string(k % 2 ? "key Ctrl+Y" : "key Ctrl+Shift+Z") + "\nwait 1\n" + snap(numbered("r", k));
    s += "key Ctrl+Y\nwait 1\n" + snap("r_beyond.png");
    // Two back, a new change: nothing to bring back after it.
    s += "key Ctrl+Z\nkey Ctrl+Z\nwait 1\n" + dab(150, 190) + snap("new.png") + "key Ctrl+Y\nwait 1\n" + snap("new_redo.png");
    s += "key Ctrl+Z\nwait 1\n" + snap("new_undo.png");
    // SHOOT of the scratch frame is a step of the history: taken back, the
    // picture before it is on the scratch frame again; brought back, the new
    // scratch frame's.
    s += "key F5\nwait 2\n" + snap("shot.png") + "key Ctrl+Z\nwait 1\n" + snap("shot_undo.png");
    s += "key Ctrl+Y\nwait 1\n" + snap("shot_redo.png");
    s += "key F9\n";
    Sandbox box;
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    auto pic = [&](const std::string &name) { return read_png(box.path(name)); };
    std::vector<std::vector<uint8_t>> after;
    for (int i = 0; i <= N; i++) {
        after.push_back(pic(numbered("c", i)));
        ASSERT_FALSE(after.back().empty()) << i;
        if (i > 0) {
            ASSERT_NE(after[size_t(i)], after[size_t(i - 1)]) << "change " << i << " changed nothing";
        }
    }
    for (int k = 1; k <= N; k++) ASSERT_EQ(pic(numbered("u", k)), after[size_t(N - k)]) << k << " taken back";
    EXPECT_EQ(pic("u_beyond.png"), after[0]);
    for (int k = 1; k <= N; k++) ASSERT_EQ(pic(numbered("r", k)), after[size_t(k)]) << k << " brought back";
    EXPECT_EQ(pic("r_beyond.png"), after[N]);
    EXPECT_NE(pic("new.png"), after[N - 2]);
    EXPECT_EQ(pic("new_redo.png"), pic("new.png"));
    EXPECT_EQ(pic("new_undo.png"), after[N - 2]);
    EXPECT_NE(pic("shot.png"), pic("new_undo.png"));
    EXPECT_EQ(pic("shot_undo.png"), pic("new_undo.png"));
    EXPECT_EQ(pic("shot_redo.png"), pic("shot.png"));
}

// Three frames; on frame 2 a stroke not shot, then DELETE and INSERT, each
// saved: Ctrl+Z takes back INSERT, DELETE (the stroke on screen again) and
// the stroke, in that order; Ctrl+Y brings them back; each file saved has
// the frames as they stood, as ffmpeg decodes them.
std::string save_as(const std::string &name) {
    std::string s = "rclick 100 100\nwait 1\npress FLIC\nwait 1\nclick 284 117\nwait 1\n";
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\nwait 1\npress SAVE\nwait 1\nkey Enter\nwait 2\nkey Esc\nwait 1\nkey Esc\nwait 1\n";
}

TEST(UndoHistory, FrameCommandsTakenBackInOrderWithThePictureChanges) {
    const std::string frame_panel = "rclick 100 100\nwait 1\npress FRAME\nwait 1\n";
    const std::string close_two = "key Esc\nwait 1\nkey Esc\nwait 1\n";
    std::string s = "key Enter\nwait 1\n";
    s += stroke(20, 20, 100, 60) + "key F5\nwait 1\n" + stroke(40, 100, 200, 150) + "key F5\nwait 1\n";
    s += stroke(200, 30, 260, 180) + "key F5\nwait 1\n" + save_as("THREE");
    s += "key Left\nwait 1\nkey Left\nwait 1\n" + snap("f2.png") + stroke(10, 150, 300, 190) + snap("painted.png");
    s += frame_panel + "press DELETE\nwait 1\nkey Enter\nwait 2\n" + close_two + snap("deleted.png") + save_as("DELETED");
    s += frame_panel + "press INSERT\nwait 2\n" + close_two + snap("inserted.png") + save_as("INSERTED");
    for (int k = 1; k <= 4; k++) s += "key Ctrl+Z\nwait 1\n" + snap(numbered("u", k));
    s += save_as("UNDONE");
    for (int k = 1; k <= 3; k++) s += "key Ctrl+Y\nwait 1\n" + snap(numbered("r", k));
    s += save_as("REDONE") + "key Ctrl+Z\nwait 1\n" + save_as("ONCEMORE") + "key F9\n";
    Sandbox box;
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    auto pic = [&](const std::string &name) { return read_png(box.path(name)); };
    ASSERT_FALSE(pic("painted.png").empty());
    EXPECT_NE(pic("painted.png"), pic("f2.png"));
    EXPECT_NE(pic("deleted.png"), pic("painted.png"));
    EXPECT_NE(pic("inserted.png"), pic("deleted.png"));
    EXPECT_EQ(pic("u1.png"), pic("deleted.png")) << "INSERT taken back";
    EXPECT_EQ(pic("u2.png"), pic("painted.png")) << "DELETE taken back: frame 2 with the stroke not shot";
    EXPECT_EQ(pic("u3.png"), pic("f2.png")) << "then the stroke";
    EXPECT_EQ(pic("u4.png"), pic("f2.png")) << "nothing before it";
    EXPECT_EQ(pic("r1.png"), pic("painted.png"));
    EXPECT_EQ(pic("r2.png"), pic("deleted.png"));
    EXPECT_EQ(pic("r3.png"), pic("inserted.png"));
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    auto movie = [&](const char *name) {
        EXPECT_TRUE(fs::exists(box.path(name))) << name << "\n" << r.out;
        return ffmpeg_rgb(box.path(name).string());
    };
    const size_t one = size_t(320 * 200 * 3);
    const auto three = movie("THREE.fli"), deleted = movie("DELETED.fli"), inserted = movie("INSERTED.fli");
    ASSERT_EQ(three.size(), one * 4) << "three frames and the ring frame";
    ASSERT_EQ(deleted.size(), one * 3);
    ASSERT_EQ(inserted.size(), one * 4);
    EXPECT_TRUE(movie("UNDONE.fli") == three) << "every command taken back";
    EXPECT_TRUE(movie("REDONE.fli") == inserted) << "every command brought back";
    EXPECT_TRUE(movie("ONCEMORE.fli") == deleted) << "INSERT taken back once more";
}

// EDIT's UNDO keeps its exchange and is one change itself; each typed
// character is one change.
TEST(UndoHistory, EditUndoAndTypedCharactersAreChangesOfTheirOwn) {
    std::string s = "key Enter\nwait 1\n" + snap("e0.png");
    s += stroke(20, 20, 120, 60) + snap("e1.png") + stroke(30, 120, 200, 150) + snap("e2.png");
    // EDIT's UNDO exchanges with the picture before the last press.
    s += "key F7\nwait 1\npress UNDO\nwait 1\nkey Esc\nwait 1\n" + snap("e3.png");
    s += "key Ctrl+Z\nwait 1\n" + snap("z1.png") + "key Ctrl+Z\nwait 1\n" + snap("z2.png");
    // The text tool, two characters; back to the brush so
    // that no text cursor is in the pictures.
    const std::string brush = "key F6\nwait 1\npress BRUSH\nwait 1\nkey Esc\nwait 1\n";
    s += "key F6\nwait 1\npress TEXT\nwait 1\nkey Esc\nwait 1\nclick 150 100\nwait 1\ntype AB\nwait 1\n" + brush;
    s += snap("t2.png") + "key Ctrl+Z\nwait 1\n" + snap("t1.png") + "key Ctrl+Z\nwait 1\n" + snap("t0.png");
    s += "key Ctrl+Y\nkey Ctrl+Y\nwait 1\n" + snap("t2_again.png") + "key F9\n";
    Sandbox box;
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    auto pic = [&](const char *name) { return read_png(box.path(name)); };
    ASSERT_NE(pic("e1.png"), pic("e2.png"));
    EXPECT_EQ(pic("e3.png"), pic("e1.png")) << "EDIT's UNDO as before";
    EXPECT_EQ(pic("z1.png"), pic("e2.png")) << "Ctrl+Z takes back EDIT's UNDO";
    EXPECT_EQ(pic("z2.png"), pic("e1.png")) << "then the second stroke";
    EXPECT_NE(pic("t2.png"), pic("z2.png"));
    EXPECT_NE(pic("t1.png"), pic("t2.png"));
    EXPECT_NE(pic("t1.png"), pic("t0.png"));
    EXPECT_EQ(pic("t0.png"), pic("z2.png")) << "two characters, two changes";
    EXPECT_EQ(pic("t2_again.png"), pic("t2.png"));
}

std::vector<uint8_t> file_bytes(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Three frames, then SAVE as MOVIE through the FLIC panel; with onion the
// onion skin is switched on first and stays on throughout; without it F10
// is pressed instead, which does nothing.
std::string session(bool onion) {
    std::string s = "key Enter\nwait 1\n";
    s += onion ? "key Ctrl+L\nwait 1\n" : "key F10\nwait 1\n";
    s += stroke(20, 20, 100, 60) + snap("p1.png") + "key F5\nwait 1\n";
    s += stroke(40, 100, 80, 150) + snap("p2.png") + "view v_scratch.png\n" + "key F5\nwait 1\n";
    s += stroke(200, 50, 150, 120) + "key F5\nwait 1\n";
    s += "key Left\nwait 1\n" + snap("s3.png") + "view v3.png\n";
    s += "key Left\nwait 1\n" + snap("s2.png") + "view v2.png\n";
    // Ctrl+N: the frame after as well, in its tint; and off again.
    if (onion) s += "key Ctrl+N\nwait 1\nview v2_both.png\nkey Ctrl+N\nwait 1\nview v2_again.png\n";
    s += "key Left\nwait 1\n" + snap("s1.png") + "view v1.png\n";
    std::string name = "click 284 117\nwait 1\n";
    for (int i = 0; i < 8; i++) name += "key Backspace\n";
    name += "type MOVIE\nkey Enter\nwait 1\n";
    s += "rclick 100 100\nwait 1\npress FLIC\nwait 1\n" + name + "press SAVE\nwait 1\nkey Enter\nwait 2\n";
    s += "key Esc\nwait 1\nkey Esc\nwait 1\n" + snap("after_save.png") + "view v_after_save.png\n";
    return s + "key F9\n";
}

// The colour of the empty picture (colour 0), as RGB.
using Rgb3 = std::array<uint8_t, 3>;
Rgb3 rgb_at(const std::vector<uint8_t> &pic, size_t pixel) { return {pic[pixel * 3], pic[pixel * 3 + 1], pic[pixel * 3 + 2]}; }

// What the window shows with the onion: where the picture shows the ground
// and the frame before has something drawn, 70 % the picture and 30 % that
// frame; elsewhere the picture exactly. With the frame after too: 40 % the
// picture and 30 % each onion where both have something there, the frame
// after tinted halfway to a blue (half of each channel, green lifted by 64
// and blue by 128).
std::vector<uint8_t> blend(const std::vector<uint8_t> &picture, const Rgb3 &ground, const std::vector<uint8_t> &before,
                           const std::vector<uint8_t> *after = nullptr) {
    static const int lift[3] = {0, 64, 128};
    std::vector<uint8_t> out = picture;
    for (size_t p = 0; p * 3 < out.size(); p++) {
        if (rgb_at(picture, p) != ground) continue;
        const bool b = rgb_at(before, p) != ground, a = after && rgb_at(*after, p) != ground;
        if (!a && !b) continue;
        const int weight = a && b ? 102 : 179;
        for (size_t k = 0; k < 3; k++) {
            const size_t i = p * 3 + k;
            int v = picture[i] * weight >> 8;
            if (b) v += before[i] * 77 >> 8;
            if (a) v += ((((*after)[i] >> 1) + lift[k]) * 77) >> 8;
            out[i] = uint8_t(v);
        }
    }
    return out;
}

TEST(OnionSkin, ViewBlendsTheFrameBeforeAndNothingElseSeesIt) {
    Sandbox plain_box, onion_box;
    const RunResult plain = plain_box.run(session(false));
    ASSERT_EQ(plain.status, 0) << plain.out;
    const RunResult onion = onion_box.run(session(true));
    ASSERT_EQ(onion.status, 0) << onion.out;
    auto pic = [](const Sandbox &b, const std::string &name) { return read_png(b.path(name)); };

    // Snapshots and the saved file are the same with the onion on.
    for (const char *name : {"p1.png", "p2.png", "s1.png", "s2.png", "s3.png", "after_save.png"})
        EXPECT_EQ(pic(onion_box, name), pic(plain_box, name)) << name;
    const auto movie = file_bytes(onion_box.path("MOVIE.fli"));
    ASSERT_FALSE(movie.empty()) << onion.out;
    EXPECT_EQ(movie, file_bytes(plain_box.path("MOVIE.fli")));

    // Without the onion (F10 pressed) the view is the snapshot; with it, the blend over the
    // frame before, on the scratch frame and on stored frames, stepping on.
    EXPECT_EQ(pic(plain_box, "v2.png"), pic(plain_box, "s2.png"));
    const auto f1 = pic(onion_box, "s1.png"), f2 = pic(onion_box, "s2.png"), f3 = pic(onion_box, "s3.png");
    ASSERT_EQ(f1.size(), size_t(320 * 200 * 3));
    const Rgb3 ground = rgb_at(f1, 320 * 200 - 1);   // a corner no stroke reaches
    EXPECT_EQ(pic(onion_box, "v_scratch.png"), blend(pic(onion_box, "p2.png"), ground, f1));
    EXPECT_EQ(pic(onion_box, "v3.png"), blend(f3, ground, f2));
    EXPECT_EQ(pic(onion_box, "v2.png"), blend(f2, ground, f1));
    EXPECT_EQ(pic(onion_box, "v2_both.png"), blend(f2, ground, f1, &f3));
    // Every drawn pixel of frame 2 shows exactly, with one onion and with two.
    const auto v2 = pic(onion_box, "v2.png"), v2_both = pic(onion_box, "v2_both.png");
    size_t drawn = 0;
    for (size_t p = 0; p < 320 * 200; p++) {
        if (rgb_at(f2, p) == ground) continue;
        drawn++;
        ASSERT_EQ(rgb_at(v2, p), rgb_at(f2, p)) << "pixel " << p;
        ASSERT_EQ(rgb_at(v2_both, p), rgb_at(f2, p)) << "pixel " << p;
    }
    EXPECT_GT(drawn, 50u);
    EXPECT_EQ(pic(onion_box, "v2_again.png"), pic(onion_box, "v2.png"));
    EXPECT_EQ(pic(onion_box, "v1.png"), f1) << "frame 1 has no frame before it";
    EXPECT_NE(pic(onion_box, "v2.png"), f2);
}

// With BKGRND's PRELOAD, new frames start from the background picture, and
// that is the ground the onion shows over: a picture wiped in colour 60 is
// the background, frame 1 a stroke over it, and on the next picture (the
// background again, and a stroke of its own) frame 1's stroke shows; the
// stroke drawn stays exact. Over colour 0 alone it would show nowhere.
TEST(OnionSkin, ShowsOverTheBackgroundPictureWithPreload) {
    std::string s = "key Enter\nwait 1\nkey F6\nwait 1\npress WIPE\nwait 1\nkey Esc\nwait 1\nclick 10 10\nwait 1\n";
    s += "key F1\nwait 1\npress BKGRND\nwait 1\npress CAPTURE\nwait 1\npress PRELOAD\nwait 1\nkey Esc\nwait 1\nkey Esc\nwait 1\n";
    s += "key F2\nwait 1\nkey Right\nwait 1\nkey Esc\nwait 1\nkey F6\nwait 1\npress BRUSH\nwait 1\nkey Esc\nwait 1\n";
    s += stroke(40, 150, 120, 100) + "key F5\nwait 2\n" + snap("ground.png") + stroke(140, 150, 220, 100);
    s += "key Ctrl+L\nwait 1\n" + snap("drawn.png") + "view onion.png\nkey F9\n";
    Sandbox box;
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto ground = read_png(box.path("ground.png")), drawn = read_png(box.path("drawn.png")),
               onion = read_png(box.path("onion.png"));
    ASSERT_EQ(ground.size(), size_t(320 * 200 * 3));
    ASSERT_EQ(drawn.size(), ground.size());
    ASSERT_EQ(onion.size(), ground.size());
    size_t strokes = 0, shown = 0;
    for (size_t p = 0; p < 320 * 200; p++) {
        if (rgb_at(drawn, p) != rgb_at(ground, p)) {
            strokes++;
            ASSERT_EQ(rgb_at(onion, p), rgb_at(drawn, p)) << "pixel " << p << " of the stroke drawn";
        } else if (rgb_at(onion, p) != rgb_at(drawn, p)) {
            shown++;
        }
    }
    EXPECT_GT(strokes, 50u);
    EXPECT_GT(shown, 50u) << "frame 1's stroke does not show over the background picture";
}


TEST(UndoAndOnion, ListedInHelpAndTheFirstAnimation) {
    Sandbox box;
    const RunResult r = box.run("", {}, {"--help"}, false);
    EXPECT_EQ(r.status, 0);
    for (const char *word : {"Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+L", "onion skin"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const size_t from = readme.find("### A first animation");
    ASSERT_NE(from, std::string::npos);
    const std::string first = readme.substr(from, readme.find("\n### ", from + 1) - from);
    EXPECT_NE(first.find("Ctrl+Z"), std::string::npos);
    EXPECT_NE(first.find("onion skin"), std::string::npos);
}

}  // namespace
