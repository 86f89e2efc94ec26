// The window's zoom and the frame strip on the real editor, driven through
// --script: painting lands on the pixel under the pointer at each zoom, the
// window (`view`) shows the picture magnified and the strip while `snap`,
// SHOOT and SAVE see the picture alone, panels and playback show at 1x, and
// a tile of the strip goes to its frame exactly as typing the number into
// the main panel's frame field does.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor_sandbox.h"

using namespace e2e;

namespace {

using Picture = std::vector<uint8_t>;   // 320 x 200 RGB

constexpr int W = 320, H = 200;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb at(const Picture &p, int x, int y) {
    const size_t i = (size_t(y) * W + size_t(x)) * 3;
    return {p[i], p[i + 1], p[i + 2]};
}

// The pixels that are not black.
std::vector<std::pair<int, int>> lit(const Picture &p) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (!(at(p, x, y) == Rgb{0, 0, 0})) out.push_back({x, y});
    return out;
}

std::string lines(const fs::path &file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char *const START = "key Enter\nwait 2\n";

// Brush clicks paint one pixel at the pointer's picture pixel. The zoom is
// set about the pointer at (100, 60); the click is at window pixel (37, 151).
TEST(Zoom, PaintingLandsOnThePixelUnderThePointer) {
    const struct {
        const char *how;   // the steps that zoom
        int zoom;
        int x, y;          // the picture pixel under window pixel (37, 151)
        int ox, oy;        // the picture pixel at the window's corner
    } cases[] = {
        {"", 1, 37, 151, 0, 0},
        {"key Ctrl+=\n", 2, 68, 105, 50, 30},
        {"key Ctrl+=\nkey Ctrl+=\n", 4, 84, 82, 75, 45},
        {"wheel 3\n", 8, 92, 71, 88, 53},
        {"wheel 2\nkey Ctrl+=\nkey Ctrl+-\n", 4, 84, 82, 75, 45},
        {"key Ctrl+=\nkey Ctrl+=\nkey Ctrl+0\n", 1, 37, 151, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        Sandbox box;
        const std::string script = std::string(START) + "move 100 60\n" + c.how +
                                   "wait 1\nclick 37 151\nwait 1\nsnap snap.png\nview view.png\nkey F9\n";
        const RunResult r = box.run(script);
        ASSERT_EQ(r.status, 0) << r.out;
        const Picture snap = read_png(box.path("snap.png")), view = read_png(box.path("view.png"));
        ASSERT_EQ(snap.size(), size_t(W * H * 3));
        ASSERT_EQ(view.size(), size_t(W * H * 3));
        const auto painted = lit(snap);
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(painted[0], std::make_pair(c.x, c.y));
        // The window shows that pixel as a block of zoom x zoom, where the click was.
        const int bx = (c.x - c.ox) * c.zoom, by = (c.y - c.oy) * c.zoom;
        std::vector<std::pair<int, int>> block;
        for (int y = by; y < by + c.zoom; y++)
            for (int x = bx; x < bx + c.zoom; x++) block.push_back({x, y});
        EXPECT_EQ(lit(view), block);
        EXPECT_TRUE(bx <= 37 && 37 < bx + c.zoom && by <= 151 && 151 < by + c.zoom);
        EXPECT_EQ(at(view, bx, by), at(snap, c.x, c.y));
    }
}

// The same animation drawn at 1x and through the zoom (strip shown) saves
// to the same bytes: the view never reaches SHOOT or SAVE.
TEST(Zoom, ShootAndSaveSeeThePictureAlone) {
    const char *const save = R"(key F1
wait 2
press FLIC
wait 2
click 280 117
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
type WALK
key Enter
wait 2
press SAVE
wait 2
press OK
wait 4
key Esc
wait 2
key Esc
wait 2
key F9
)";
    // Picture pixels (90, 60) and (91, 61), then (120, 80).
    const std::string plain = std::string(START) + "click 90 60\nclick 91 61\nkey F5\nwait 1\nclick 120 80\nkey F5\nwait 1\n" + save;
    const std::string zoomed = std::string(START) +
                               "move 100 60\nkey Ctrl+=\nkey Ctrl+T\nwait 1\n"
                               "click 80 60\nclick 82 62\nkey F5\nwait 1\nclick 140 100\nkey F5\nwait 1\n" +
                               save;
    Sandbox a, b;
    const RunResult ra = a.run(plain), rb = b.run(zoomed);
    ASSERT_EQ(ra.status, 0) << ra.out;
    ASSERT_EQ(rb.status, 0) << rb.out;
    const std::string fa = lines(a.path("WALK.fli")), fb = lines(b.path("WALK.fli"));
    ASSERT_FALSE(fa.empty());
    EXPECT_TRUE(fa == fb) << "the animation saved through the zoom differs";
}

// Panels, message boxes and playback show at 1x, without the strip; the
// zoom and the strip come back after them.
TEST(Zoom, PanelsAndPlaybackShowAtOneToOne) {
    Sandbox box;
    const std::string script = std::string(START) +
                               "click 100 60\nkey F5\nwait 1\nclick 101 61\n"
                               "move 100 60\nkey Ctrl+=\nkey Ctrl+=\nkey Ctrl+T\nwait 1\n"
                               "view zoomed.png\n"
                               "key F6\nwait 2\nsnap panel_snap.png\nview panel_view.png\nkey Esc\nwait 2\n"
                               "view after_panel.png\n"
                               "key Esc\nwait 2\nsnap ask_snap.png\nview ask_view.png\npress CANCEL\nwait 2\n"
                               "key F4\nwait 10\nsnap play_snap.png\nview play_view.png\nkey Space\nwait 4\n"
                               "view after_play.png\nkey F9\n";
    const RunResult r = box.run(script);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char *name : {"panel", "ask", "play"}) {
        SCOPED_TRACE(name);
        const Picture snap = read_png(box.path(std::string(name) + "_snap.png"));
        ASSERT_FALSE(snap.empty());
        EXPECT_EQ(read_png(box.path(std::string(name) + "_view.png")), snap);
    }
    const Picture zoomed = read_png(box.path("zoomed.png"));
    EXPECT_EQ(read_png(box.path("after_panel.png")), zoomed);
    // After playback the view is zoomed again, strip and all: frame 1's
    // pixel (100, 60) as a block of 4 x 4 at the same place as before.
    const Picture after_play = read_png(box.path("after_play.png"));
    const Picture play_snap = read_png(box.path("play_snap.png"));
    EXPECT_EQ(lit(play_snap), (std::vector<std::pair<int, int>>{{100, 60}}));
    for (const auto &p : lit(after_play)) {
        if (p.second >= 170) continue;   // the strip
        EXPECT_TRUE(p.first >= 100 && p.first < 104 && p.second >= 60 && p.second < 64) << p.first << "," << p.second;
    }
    EXPECT_EQ(at(after_play, 100, 60), at(play_snap, 100, 60));
    EXPECT_EQ(at(after_play, 103, 63), at(play_snap, 100, 60));
    EXPECT_EQ(at(after_play, 0, 199), (Rgb{0x28, 0x28, 0x28}));
}

// Twelve frames, each a filled rectangle in another place.
std::string twelve_frames() {
    std::string s = std::string(START) + "key F6\nwait 1\npress RECT\nwait 1\npress FILLED\nwait 1\nkey Esc\nwait 1\n";
    for (int i = 1; i <= 12; i++) {
        const int x = i * 20, y = i * 10;
        s += "move " + std::to_string(x) + " " + std::to_string(y) + "\npress left\nwait 1\nrelease\n";
        s += "move " + std::to_string(x + 40) + " " + std::to_string(y + 30) + "\nwait 1\npress left\nwait 1\nrelease\nwait 1\n";
        s += "key F5\nwait 1\n";
    }
    return s;
}

// The strip's tiles: 9 of 32 x 20 pixels, 35 apart from x 4, at the top of
// the strip's 30 rows (170 .. 199); the frame of tile i is first + i.
int tile_x(int i) { return 4 + 35 * i; }
std::string click_tile(int i) { return "click " + std::to_string(tile_x(i) + 16) + " 185\nwait 2\n"; }

// The picture a tile shows for a snapshot: each pixel the mean of its 10 x 10.
Picture shrunk(const Picture &p) {
    Picture out(32 * 20 * 3);
    for (int ty = 0; ty < 20; ty++)
        for (int tx = 0; tx < 32; tx++)
            for (int k = 0; k < 3; k++) {
                int sum = 0;
                for (int y = ty * 10; y < ty * 10 + 10; y++)
                    for (int x = tx * 10; x < tx * 10 + 10; x++) sum += p[(size_t(y) * W + size_t(x)) * 3 + size_t(k)];
                out[(size_t(ty) * 32 + size_t(tx)) * 3 + size_t(k)] = uint8_t((sum + 50) / 100);
            }
    return out;
}

Picture tile(const Picture &view, int i) {
    Picture out;
    for (int y = 172; y < 192; y++)
        for (int x = tile_x(i); x < tile_x(i) + 32; x++) {
            const Rgb c = at(view, x, y);
            out.insert(out.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
        }
    return out;
}

// Going to frames by the strip and by the frame field: the same frames, the
// same titles, the same pictures, a changed stored frame dropped and a
// changed scratch frame kept alike.
TEST(Strip, ATileGoesToItsFrameAsTheFrameFieldDoes) {
    // The strip shows the frames around the current one, as far as there
    // are: on the scratch frame (13) frames 5 .. 12 and SCR, on frame 7
    // frames 3 .. 11.
    struct Go {
        int tile;          // the tile clicked
        const char *typed; // the same frame typed into the frame field
    };
    const Go goes[] = {{0, "5"}, {6, "7"}, {2, "5"}, {8, "9"}, {8, "SCR"}, {3, "8"}};
    std::string by_strip = twelve_frames() + "key F6\nwait 1\npress BRUSH\nwait 1\nkey Esc\nwait 1\nkey Ctrl+T\nwait 1\n";
    std::string by_field = twelve_frames() + "key F6\nwait 1\npress BRUSH\nwait 1\nkey Esc\nwait 1\n";
    int n = 0;
    for (const Go &go : goes) {
        // Each frame gets a change before it is left: a pixel of its own.
        const std::string paint = "click " + std::to_string(10 + 3 * n) + " 20\nwait 1\n";
        const std::string shots = "snap go" + std::to_string(n) + ".png\ntitle titles.txt\n";
        by_strip += paint + click_tile(go.tile) + shots;
        by_field += paint + "key F1\nwait 2\nclick 312 182\nwait 1\n" + "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n" +
                    "type " + go.typed + "\nkey Enter\nwait 2\nkey Esc\nwait 2\n" + shots;
        n++;
    }
    by_strip += "key F9\n";
    by_field += "key F9\n";
    Sandbox a, b;
    const RunResult ra = a.run(by_strip), rb = b.run(by_field);
    ASSERT_EQ(ra.status, 0) << ra.out;
    ASSERT_EQ(rb.status, 0) << rb.out;
    EXPECT_EQ(lines(a.path("titles.txt")),
              "UNTITLED.fli * - 5 / 12 - BRUSH 60 - celorama\nUNTITLED.fli * - 7 / 12 - BRUSH 60 - celorama\n"
              "UNTITLED.fli * - 5 / 12 - BRUSH 60 - celorama\nUNTITLED.fli * - 9 / 12 - BRUSH 60 - celorama\n"
              "UNTITLED.fli * - SCR - BRUSH 60 - celorama\nUNTITLED.fli * - 8 / 12 - BRUSH 60 - celorama\n");
    EXPECT_EQ(lines(a.path("titles.txt")), lines(b.path("titles.txt")));
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const Picture pa = read_png(a.path("go" + std::to_string(i) + ".png"));
        ASSERT_FALSE(pa.empty());
        EXPECT_EQ(pa, read_png(b.path("go" + std::to_string(i) + ".png")));
    }
    // The change made to frame 5 before leaving it is gone when it comes back;
    // the scratch frame's is there.
    const Picture back_to_5 = read_png(a.path("go2.png")), scratch = read_png(a.path("go4.png"));
    EXPECT_EQ(at(back_to_5, 10, 20), (Rgb{0, 0, 0}));
    EXPECT_NE(at(scratch, 10, 20), (Rgb{0, 0, 0}));
}

// Each tile shows its frame's picture, also after a frame in the middle was
// shot again (the frames behind it are re-encoded), and the wheel over the
// strip scrolls it.
TEST(Strip, TilesShowTheirFramesAndTheWheelScrolls) {
    std::string script = twelve_frames() + "key Ctrl+T\nwait 1\n";
    // Every frame's own picture, stepping back from the scratch frame.
    for (int f = 12; f >= 1; f--) script += "key Left\nwait 1\nsnap frame" + std::to_string(f) + ".png\n";
    // On frame 1 the strip shows 1 .. 9 (as far to the left as it goes).
    script += "view strip1.png\n";
    // Frame 3 shot again with a mark of its own; the strip still shows 1 .. 9.
    script += "key Right\nkey Right\nwait 1\nkey F6\nwait 1\npress BRUSH\nwait 1\nkey Esc\nwait 1\n"
              "click 300 10\nkey F5\nwait 2\nsnap frame3b.png\nview strip3.png\n";
    // The wheel towards you over the strip: four frames on (as far as it
    // goes); then a click on the first tile.
    script += "move 160 185\nwheel -4\nwait 1\nview scrolled.png\n" + click_tile(0) + "title titles.txt\nkey F9\n";
    Sandbox box;
    const RunResult r = box.run(script);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<Picture> frames(13);
    for (int f = 1; f <= 12; f++) {
        frames[size_t(f)] = read_png(box.path("frame" + std::to_string(f) + ".png"));
        ASSERT_EQ(frames[size_t(f)].size(), size_t(W * H * 3)) << f << "\n" << r.out;
    }
    const Picture strip1 = read_png(box.path("strip1.png"));
    ASSERT_FALSE(strip1.empty());
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tile(strip1, i), shrunk(frames[size_t(1 + i)]));
    }
    // Above the strip the window shows the picture as it is.
    EXPECT_EQ(Picture(strip1.begin(), strip1.begin() + 170 * W * 3), Picture(frames[1].begin(), frames[1].begin() + 170 * W * 3));
    const Picture strip3 = read_png(box.path("strip3.png"));
    frames[3] = read_png(box.path("frame3b.png"));
    ASSERT_FALSE(strip3.empty());
    ASSERT_FALSE(frames[3].empty());
    EXPECT_NE(frames[3], read_png(box.path("frame3.png")));
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tile(strip3, i), shrunk(frames[size_t(1 + i)]));
    }
    // Scrolled as far as it goes: frames 5 .. 12 and the scratch frame.
    const Picture scrolled = read_png(box.path("scrolled.png"));
    ASSERT_FALSE(scrolled.empty());
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tile(scrolled, i), shrunk(frames[size_t(5 + i)]));
    }
    EXPECT_EQ(lines(box.path("titles.txt")), "UNTITLED.fli * - 5 / 12 - BRUSH 60 - celorama\n");
}

}  // namespace
