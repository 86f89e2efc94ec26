// Cut, copy and paste under scripted mouse input, the marching band, undo,
// erase, and the edit panel's buttons and messages.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "objects/objects.h"
#include "panels_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

using Pixels = std::vector<uint8_t>;

std::string pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Choosing a rectangle: press on the anchor, let go, move to the far corner,
// rest, click there.
std::string choose(int ax, int ay, int bx, int by) {
    return "wait 1\nclick " + pt(ax, ay) + "\nmove " + pt(bx, by) + "\nwait 1\nclick " + pt(bx, by) + "\n";
}

uint8_t at(const Pixels &s, int x, int y) { return s[size_t(y * SCREEN_W + x)]; }

// The rectangle's pixels of a screen, row by row.
Pixels rect_of(const Pixels &s, int l, int t, int r, int b) {
    Pixels out;
    for (int y = t; y <= b; y++)
        for (int x = l; x <= r; x++) out.push_back(at(s, x, y));
    return out;
}

// The pixels of the paste buffer as the reader gives them back.
Pixels paste_pixels(int *w, int *h) {
    EXPECT_EQ(ReadPasteBuffer(), 0);
    *w = object_buffer[0] + 256 * object_buffer[1] + 1;
    *h = object_buffer[2] + 256 * object_buffer[3] + 1;
    return Pixels(object_buffer + 4, object_buffer + 4 + *w * *h);
}

class Edit : public PanelsTest {
protected:
    void SetUp() override { bufferloaded = 0; }
    void TearDown() override {
        DestroyEditPanel();
        PanelsTest::TearDown();
    }
};

// ---- copy and cut ------------------------------------------------------------------------

struct Drag {
    const char *name;
    int ax, ay, bx, by;
};

// The same rectangle 40..52 x 30..37 from each of its corners.
const Drag DRAGS[] = {
    {"down right", 40, 30, 52, 37},
    {"up left", 52, 37, 40, 30},
    {"down left", 52, 30, 40, 37},
    {"up right", 40, 37, 52, 30},
};

TEST_F(Edit, CopyFromEveryCornerLeavesTheFrameAndTakesTheRectangle) {
    for (const Drag &d : DRAGS) {
        SCOPED_TRACE(d.name);
        start(choose(d.ax, d.ay, d.bx, d.by));
        const Pixels before = screen();
        std::memset(restore_buffer, 0x33, FULL_IMAGE_MOVE);
        EXPECT_EQ(ClipIt(0), 0);
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(frame_modified, 0);
        EXPECT_EQ(restore_buffer[100], 0x33) << "COPY changed the undo picture";
        EXPECT_EQ(bufferloaded, 1);
        int w, h;
        EXPECT_EQ(paste_pixels(&w, &h), rect_of(before, 40, 30, 52, 37));
        EXPECT_EQ(w, 13);
        EXPECT_EQ(h, 8);
        TearDown();
        bufferloaded = 0;
    }
}

TEST_F(Edit, CutClearsExactlyTheRectangleAndUndoBringsItBack) {
    start(choose(100, 50, 139, 59));
    const Pixels before = screen();
    EXPECT_EQ(ClipIt(1), 0);
    const Pixels after = screen();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            const bool inside = x >= 100 && x <= 139 && y >= 50 && y <= 59;
            ASSERT_EQ(at(after, x, y), inside ? 0 : at(before, x, y)) << x << ", " << y;
        }
    EXPECT_EQ(frame_modified, 1);
    int w, h;
    EXPECT_EQ(paste_pixels(&w, &h), rect_of(before, 100, 50, 139, 59));
    UndoRoutine();
    EXPECT_EQ(screen(), before);
    // A second undo makes the cut again.
    UndoRoutine();
    EXPECT_EQ(screen(), after);
}

TEST_F(Edit, ClickOnTheAnchorTakesOnePixel) {
    start("wait 1\nclick 7 9\nwait 1\nclick 7 9\n");
    const Pixels before = screen();
    EXPECT_EQ(ClipIt(1), 0);
    int w, h;
    EXPECT_EQ(paste_pixels(&w, &h), Pixels{at(before, 7, 9)});
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(at(screen(), 7, 9), 0);
    EXPECT_EQ(at(screen(), 8, 9), at(before, 8, 9));
}

TEST_F(Edit, RectangleReachesTheScreenCorners) {
    start(choose(0, 0, 319, 199));
    const Pixels before = screen();
    EXPECT_EQ(ClipIt(0), 0);
    int w, h;
    EXPECT_EQ(paste_pixels(&w, &h), before);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
}

TEST_F(Edit, RightButtonCancelsBeforeAndAfterTheAnchor) {
    const char *scripts[] = {
        "wait 1\nrclick 50 50\n",
        "wait 1\nclick 50 50\nmove 80 70\nwait 3\nrclick 80 70\n",
        // keys while choosing are read and dropped
        "wait 1\nclick 50 50\nkey Esc\nmove 80 70\nkey Enter\nwait 3\nrclick 80 70\n",
    };
    for (const char *s : scripts) {
        SCOPED_TRACE(s);
        start(s);
        const Pixels before = screen();
        std::memset(restore_buffer, 0x44, FULL_IMAGE_MOVE);
        EXPECT_EQ(ClipIt(1), 0);
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(frame_modified, 0);
        EXPECT_EQ(bufferloaded, 0);
        EXPECT_EQ(restore_buffer[500], 0x44);
        EXPECT_NE(access(PasteFileName().c_str(), F_OK), 0);
        TearDown();
    }
}

TEST_F(Edit, CutWithAnUnwritablePasteBufferSaysSoAndStaysMade) {
    const std::string shown = temp("message.png");
    snaps_ = {shown};
    start(choose(10, 10, 20, 20) + "wait 1\nsnap " + shown + "\nkey Enter\nwait 1\n");
    ASSERT_EQ(mkdir(PasteFileName().c_str(), 0700), 0);
    CutRoutine();
    rmdir(PasteFileName().c_str());
    EXPECT_EQ(bufferloaded, 0);
    EXPECT_EQ(at(screen(), 15, 15), 0);
    expect_picture(EXPECTED_DIR, "error_creating", snap_crop(shown, 95, 75, 131, 51), 131, 51);
}

// ---- the marching band ------------------------------------------------------------------

TEST_F(Edit, BandMarchesWhileTheMouseRestsAndLeavesNoTrace) {
    // Dragged up and left from the anchor, then resting: the dashes swap
    // colours every two ticks, so snapshots at uneven times show both phases.
    std::string script = "wait 1\nclick 60 40\nmove 30 20\n";
    const int waits[] = {1, 2, 1, 3, 1, 2, 3};
    for (int w : waits) {
        snaps_.push_back(temp("band" + std::to_string(snaps_.size()) + ".png"));
        script += "wait " + std::to_string(w) + "\nsnap " + snaps_.back() + "\n";
    }
    start(script + "click 30 20\n");
    // A plain picture, so the dashes show.
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    const Pixels before = screen();
    SetTextColors(40, 44);
    EXPECT_EQ(ClipIt(0), 0);
    SetTextColors(252, 255);
    EXPECT_EQ(screen(), before);
    std::vector<std::vector<uint8_t>> phases;
    for (const std::string &snap : snaps_) {
        const auto seen = snap_crop(snap, 25, 15, 41, 31);
        if (std::find(phases.begin(), phases.end(), seen) == phases.end()) phases.push_back(seen);
    }
    ASSERT_EQ(phases.size(), 2u);
    expect_picture(EXPECTED_DIR, "band_phase_a", phases[0], 41, 31);
    expect_picture(EXPECTED_DIR, "band_phase_b", phases[1], 41, 31);
}

// ---- paste ---------------------------------------------------------------------------------

// A w x h paste buffer of colours 10 + i, with colour 0 at the block's
// second pixel, written as CUT or COPY would.
Pixels make_paste(int w, int h) {
    object_buffer[0] = uint8_t(w - 1);
    object_buffer[1] = 0;
    object_buffer[2] = uint8_t(h - 1);
    object_buffer[3] = 0;
    Pixels px;
    for (int i = 0; i < w * h; i++) px.push_back(i == 1 ? 0 : uint8_t(10 + i));
    std::memcpy(object_buffer + 4, px.data(), px.size());
    EXPECT_EQ(WritePasteBuffer(), 0);
    bufferloaded = 1;
    return px;
}

// What the picture must be with the block's pixel (hx, hy) on (x, y).
Pixels pasted(Pixels s, const Pixels &block, int w, int h, int hx, int hy, int x, int y) {
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            const int sx = x - hx + c, sy = y - hy + r;
            if (sx < 0 || sy < 0 || sx >= SCREEN_W || sy >= SCREEN_H || !block[size_t(r * w + c)]) continue;
            s[size_t(sy * SCREEN_W + sx)] = block[size_t(r * w + c)];
        }
    return s;
}

struct PasteCase {
    const char *name;
    int w, h;
    int x, y;          // where the click drops it
    int hx, hy;        // the handle
};

TEST_F(Edit, PasteDropsTheBlockByItsHandleClippedAtTheEdges) {
    const PasteCase cases[] = {
        {"5 x 3 inside", 5, 3, 100, 100, 2, 1},
        {"4 x 4 inside", 4, 4, 50, 60, 1, 1},
        {"handle on the corner", 5, 3, 0, 0, 2, 1},
        {"past the right edge", 6, 5, 318, 80, 2, 2},
        {"past the bottom edge", 6, 5, 10, 199, 2, 2},
        {"past both", 9, 9, 319, 199, 4, 4},
        {"one pixel", 1, 1, 200, 20, 0, 0},
    };
    for (const PasteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The block travels over the picture before it is dropped.
        start("wait 1\nmove 30 30\nwait 1\nmove 160 100\nwait 1\nmove " + pt(c.x, c.y) + "\nwait 1\nclick " +
              pt(c.x, c.y) + "\n");
        const Pixels before = screen();
        const Pixels block = make_paste(c.w, c.h);
        PasteRoutine();
        EXPECT_EQ(XHandle, c.hx);
        EXPECT_EQ(YHandle, c.hy);
        EXPECT_EQ(screen(), pasted(before, block, c.w, c.h, c.hx, c.hy, c.x, c.y));
        EXPECT_EQ(frame_modified, 1);
        UndoRoutine();
        EXPECT_EQ(screen(), before) << "UNDO does not take the paste away";
        TearDown();
    }
}

TEST_F(Edit, EscapeOrTheRightButtonPastesNothing) {
    const char *endings[] = {"key Esc\nwait 1\n", "rclick 120 90\n"};
    for (const char *end : endings) {
        SCOPED_TRACE(end);
        start(std::string("wait 1\nmove 60 60\nwait 1\nmove 120 90\nwait 1\n") + end);
        make_paste(7, 7);
        const Pixels before = screen();
        std::memset(restore_buffer, 0x55, FULL_IMAGE_MOVE);
        PasteRoutine();
        EXPECT_EQ(screen(), before);
        EXPECT_EQ(frame_modified, 0);
        // The undo picture is the one from before.
        for (int i = 0; i < FULL_IMAGE_MOVE; i += 997) ASSERT_EQ(restore_buffer[i], 0x55);
        TearDown();
    }
}

TEST_F(Edit, DamagedPasteBufferIsNotPasted) {
    const std::string shown = temp("message.png");
    snaps_ = {shown};
    start("wait 1\nsnap " + shown + "\nkey Enter\nwait 1\n");
    // Sizes larger than the screen.
    const uint8_t bad[] = {0xFF, 0x7F, 0x10, 0x00, 1, 2, 3};
    FILE *f = std::fopen(PasteFileName().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bad, 1, sizeof bad, f);
    std::fclose(f);
    bufferloaded = 1;
    const Pixels before = screen();
    PasteRoutine();
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(frame_modified, 0);
    expect_picture(EXPECTED_DIR, "error_reading", snap_crop(shown, 95, 75, 131, 51), 131, 51);
}

// ---- the panel, undo and erase -------------------------------------------------------------

TEST_F(Edit, PanelButtonsReachTheirRoutines) {
    const std::string panel = temp("panel.png"), refused = temp("refused.png");
    snaps_ = {panel, refused};
    // PASTE before any CUT or COPY is refused with a message; then COPY a
    // rectangle, PASTE it elsewhere, and leave.
    start("wait 1\nsnap " + panel + "\npress PASTE\nwait 1\nsnap " + refused + "\nkey Enter\nwait 1\npress COPY\nwait 1\n" +
          choose(20, 20, 24, 22) + "wait 1\npress PASTE\nwait 1\nmove 100 150\nwait 1\nclick 100 150\nwait 1\nkey Esc\nwait 1\n");
    MakeEditPanel();
    const Pixels before = screen();
    PanelHandler(EditPanel);
    expect_picture(EXPECTED_DIR, "edit_panel", snap_crop(panel, 210, 20, 68, 87), 68, 87);
    expect_picture(EXPECTED_DIR, "paste_not_defined", snap_crop(refused, 95, 75, 131, 51), 131, 51);
    // The 5 x 3 copy has its handle at (2, 1): it lands on 98..102 x 149..151.
    const Pixels expected = pasted(before, rect_of(before, 20, 20, 24, 22), 5, 3, 2, 1, 100, 150);
    EXPECT_EQ(screen(), expected);
}

TEST_F(Edit, EraseAndUndoFromThePanel) {
    start("wait 1\npress ERASE\nwait 1\npress UNDO\nwait 1\nkey Esc\nwait 1\n");
    MakeEditPanel();
    const Pixels before = screen();
    PanelHandler(EditPanel);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(frame_modified, 1);
    // The undo picture is now the erased one.
    EXPECT_EQ(restore_buffer[4], 0);
    EXPECT_EQ(restore_buffer[4 + 64000 - 1], 0);
}

TEST_F(Edit, EraseKeepsThePictureForUndo) {
    start("");
    const Pixels before = screen();
    EraseRoutine();
    EXPECT_EQ(screen(), Pixels(SCREEN_BYTES, 0));
    EXPECT_EQ(frame_modified, 1);
    EXPECT_EQ(Pixels(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES), before);
}

TEST_F(Edit, UndoWithTheTextToolStepsBackOneCharacter) {
    start("");
    struct Case {
        int16_t tool, font, text_x, expected;
    };
    // The small font's cell is 6 wide, the large one's 8; one more for the gap.
    const Case cases[] = {{8, 2, 20, 13}, {8, 2, 7, 0}, {8, 2, 6, 0}, {8, 3, 20, 11}, {2, 2, 20, 20}};
    for (const Case &c : cases) {
        draw_tool = c.tool;
        font_size = c.font;
        TextX = c.text_x;
        UndoRoutine();
        EXPECT_EQ(TextX, c.expected) << "tool " << c.tool << " font " << c.font << " x " << c.text_x;
    }
    draw_tool = 2;
    font_size = 2;
}

}  // namespace

namespace {

// A small scene: cut the red box out, drop it over the bottom-right corner,
// undo the paste and redo it.
TEST_F(Edit, CutAndPasteSceneWithUndoAndRedo) {
    start(choose(20, 20, 59, 49) + "wait 1\nmove 300 190\nwait 1\nclick 300 190\n");
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    setcolor(40);
    _rectangle(1, 30, 25, 49, 44);
    setcolor(44);
    _rectangle(1, 0, 100, 319, 119);
    setcolor(60);
    line(0, 0, 319, 199);
    setcolor(7);
    const Pixels scene = screen();
    EXPECT_EQ(ClipIt(1), 0);
    const Pixels after_cut = screen();
    expect_picture(EXPECTED_DIR, "scene_cut", screen_crop(0, 0, 320, 200), 320, 200);
    PasteRoutine();
    const Pixels after_paste = screen();
    expect_picture(EXPECTED_DIR, "scene_pasted", screen_crop(0, 0, 320, 200), 320, 200);
    UndoRoutine();
    EXPECT_EQ(screen(), after_cut);
    UndoRoutine();
    EXPECT_EQ(screen(), after_paste);
    EXPECT_NE(scene, after_cut);
}

}  // namespace
