// Objects on the real editor, driven by --script as a user would: an L
// drawn with the brush is cut out with GET, turned by 45 degrees and shrunk,
// its hook set on its corner, the picture erased, and the object put at
// three places in three frames
// shot from the object panel; the saved animation is decoded by flitool and
// by ffmpeg. And a ".cob" file saved in one run and loaded in another, also
// with a record no object has and without its padding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// The object panel's buttons.
const std::string GET = "press GET\nwait 1\n", PUT = "press PUT\nwait 1\n", SHOOT = "press SHOOT\nwait 1\n",
                  ROTATE = "press ROTATE\nwait 1\n", SHRINK = "press SHRINK\nwait 1\n",
                  FILES = "press FILES\nwait 1\n", SET_HOOK = "press SET HOOK\nwait 1\n";

// Into the FLIC panel through the main panel, the name typed.
std::string flic_panel(const std::string &name) {
    std::string s = "rclick 100 100\nwait 1\npress FLIC\nwait 1\n" + click(284, 117);
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\nwait 1\n";
}

std::vector<uint8_t> read_file(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string put_and_shoot(int x, int y) {
    return PUT + "move " + pt(x, y) + "\nwait 1\n" + click(x, y) + SHOOT;
}

// The smallest box around the pixels that are not black: left, top, right, bottom.
struct Box {
    int l = 320, t = 200, r = -1, b = -1;
};
Box box_of(const Rgb &frame) {
    Box box;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const uint8_t *p = &frame[size_t((y * 320 + x) * 3)];
            if (p[0] || p[1] || p[2]) {
                box.l = std::min(box.l, x);
                box.t = std::min(box.t, y);
                box.r = std::max(box.r, x);
                box.b = std::max(box.b, y);
            }
        }
    return box;
}

// The pixels of the box, row by row.
Rgb inside(const Rgb &frame, const Box &box) {
    Rgb out;
    for (int y = box.t; y <= box.b; y++)
        out.insert(out.end(), frame.begin() + (y * 320 + box.l) * 3, frame.begin() + (y * 320 + box.r + 1) * 3);
    return out;
}

TEST(ObjectSession, CutTurnShrinkPutInThreeFramesAndSave) {
    Sandbox box;
    std::string s = "key Enter\nwait 1\n";
    s += stroke(40, 30, 40, 70) + stroke(40, 70, 70, 70);
    // Cut out, turned by 45 degrees (the rotate slider to 9), shrunk.
    s += "key F3\nwait 1\n" + GET + "wait 1\n" + click(35, 25) + "move 75 75\nwait 1\n" + click(75, 75);
    s += "move 151 112\nwait 1\npress left\nwait 1\nmove 160 112\nwait 1\nrelease\nwait 1\n" + ROTATE + SHRINK;
    // The hook on the object's top-left corner, so the frames show exactly where it went.
    s += SET_HOOK + click(0, 0);
    s += "wait 1\nsnap object.png\nkey Esc\nwait 1\n";
    // The picture erased (edit panel), then three frames with the object.
    s += "key F7\nwait 1\npress ERASE\nwait 1\nkey Esc\nwait 1\n";
    s += "key F3\nwait 1\n" + put_and_shoot(60, 60) + put_and_shoot(160, 100) + put_and_shoot(250, 150);
    s += "key Esc\nwait 1\n" + flic_panel("WALK") + "press SAVE\nwait 1\nkey Enter\nwait 2\nkey Esc\nwait 1\nkey Esc\nwait 1\n";
    const RunResult r = box.run(s + "key F9\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(box.leftovers().empty());

    // The object as the panel showed it: turned, so wider than the upright L's half.
    const Rgb shown = read_png(box.path("object.png"));
    ASSERT_FALSE(shown.empty());
    const fs::path movie = box.path("WALK.fli");
    ASSERT_TRUE(fs::exists(movie)) << r.out;
    ASSERT_EQ(std::system(("'" + std::string(FLITOOL_PATH) + "' check '" + movie.string() + "'").c_str()), 0);
    const fs::path out = box.path("frames");
    fs::create_directories(out);
    ASSERT_EQ(std::system(("'" + std::string(FLITOOL_PATH) + "' frames '" + movie.string() + "' '" + out.string() + "'").c_str()), 0);
    std::vector<Rgb> frames;
    for (int i = 1; i <= 3; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", i);
        frames.push_back(read_png(out / name));
        ASSERT_EQ(frames.back().size(), FRAME_BYTES) << name;
    }
    EXPECT_FALSE(fs::exists(out / "frame-00004.png"));

    // Each frame holds the same picture, moved by the steps between the places it was put.
    const int places[3][2] = {{60, 60}, {160, 100}, {250, 150}};
    const Box first = box_of(frames[0]);
    ASSERT_GE(first.r, first.l) << "frame 1 is empty";
    const int w = first.r - first.l + 1, h = first.b - first.t + 1;
    EXPECT_GT(w, 8);
    EXPECT_LT(w, 40) << "shrunk";
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Box b = box_of(frames[size_t(i)]);
        EXPECT_EQ(b.l - first.l, places[i][0] - places[0][0]);
        EXPECT_EQ(b.t - first.t, places[i][1] - places[0][1]);
        EXPECT_EQ(inside(frames[size_t(i)], b), inside(frames[0], first));
    }
    // The turned, shrunk object the panel showed (left of the panel) is the one in the frames.
    Rgb left = shown;
    for (int y = 0; y < 200; y++)
        for (int x = 130; x < 320; x++)
            for (int c = 0; c < 3; c++) left[size_t((y * 320 + x) * 3 + c)] = 0;
    const Box alone = box_of(left);
    EXPECT_EQ(alone.r - alone.l + 1, w);
    EXPECT_EQ(alone.b - alone.t + 1, h);
    EXPECT_EQ(inside(left, alone), inside(frames[0], first));
    // With the hook on the block's corner, the block's corner is on the point it was put on.
    EXPECT_EQ(first.l - places[0][0], alone.l);
    EXPECT_EQ(first.t - places[0][1], alone.t);

    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const Rgb theirs = ffmpeg_rgb(movie.string());
    ASSERT_EQ(theirs.size(), FRAME_BYTES * 4) << "three frames and the ring frame";
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(Rgb(theirs.begin() + long(i * FRAME_BYTES), theirs.begin() + long((i + 1) * FRAME_BYTES)), frames[i])
            << "ffmpeg frame " << i + 1;
}

TEST(ObjectSession, AnObjectFileSavedInOneRunLoadsInTheNext) {
    Sandbox box;
    std::string s = "key Enter\nwait 1\n" + stroke(100, 100, 130, 110);
    s += "key F3\nwait 1\n" + GET + "wait 1\n" + click(95, 95) + "move 135 115\nwait 1\n" + click(135, 115);
    s += "wait 1\nsnap saved.png\n" + FILES + click(160, 70);
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    s += "type stroke\nkey Enter\nwait 1\npress SAVE\nwait 1\nkey Enter\nwait 1\nkey Esc\nwait 1\nkey Esc\nwait 1\nkey F9\n";
    RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(fs::exists(box.path("stroke.cob")));
    EXPECT_EQ(fs::file_size(box.path("stroke.cob")), 12u + 8 * 6 * 21 + 6);

    // A new run: the panel starts with no object; LOAD of STROKE finds
    // stroke.cob. LOAD sets the record afresh and the padding means nothing,
    // so the file with a record no object has (an angle of 400) and the file
    // without its padding load the same object.
    const std::vector<uint8_t> file = read_file(box.path("stroke.cob"));
    std::vector<uint8_t> odd = file;
    const uint8_t record[12] = {7, 0, 0x90, 1, 0xFF, 0xFF, 0x40, 1, 0, 0x80, 3, 0};
    std::copy(record, record + 12, odd.begin());
    const size_t w = size_t(file[12] | file[13] << 8) + 1, h = size_t(file[14] | file[15] << 8) + 1;
    const std::vector<uint8_t> bare(file.begin(), file.begin() + long(16 + w * h));
    ASSERT_LT(bare.size(), file.size());
    for (const auto &[name, bytes] : {std::pair{"as saved", file}, {"an angle of 400", odd}, {"no padding", bare}}) {
        SCOPED_TRACE(name);
        box.write("stroke.cob", bytes);
        s = "key Enter\nwait 1\nkey F3\nwait 1\n" + FILES + click(160, 70);
        for (int i = 0; i < 8; i++) s += "key Backspace\n";
        s += "type STROKE\nkey Enter\nwait 1\npress LOAD\nwait 1\nwait 1\nkey Esc\nwait 1\nsnap loaded.png\nkey Esc\nwait 1\nkey F9\n";
        r = box.run(s);
        EXPECT_EQ(r.status, 0) << r.out;   // a refusal's message waits for a click: 99
        const Rgb saved = read_png(box.path("saved.png")), loaded = read_png(box.path("loaded.png"));
        ASSERT_EQ(saved.size(), FRAME_BYTES);
        EXPECT_EQ(saved, loaded);
    }
}

}  // namespace
