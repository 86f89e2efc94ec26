// The object panel as a user meets it, cutting objects out with GET, the
// hook, UNDO, RESTORE and VIEW. Panel buttons are clicked at their screen
// places (the panel's corner is at 130, 0).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "objects_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "core/state.h"
#include "store/store.h"
#include "ui/panel.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Each step ends in its own newline, so scripts can be built with + and two steps can't run
// together on one line.
const std::string GET = "press GET\n", PUT = "press PUT\n", UNDO = "press UNDO\n", VIEW = "press VIEW\n",
                  FILES = "press FILES\n";

// A copy, so later drawing on the screen doesn't change what a test kept for comparison.
Pixels screen_pixels() { return Pixels(vga_memory(), vga_memory() + SCREEN_BYTES); }

// The screen as the work frame, the way the panel finds it.
void park() { ParkWorkFrame(); }

// The object's files, byte for byte: source form and both slots.
std::vector<Pixels> object_files() {
    std::vector<Pixels> out;
    for (FILE *f : {ObjBufFile, OrigObjFiles[0], OrigObjFiles[1]}) {
        // Room for the longest file; fread's count then cuts the vector to what was there, so
        // files of different length also compare unequal, and an empty one gives an empty vector.
        Pixels bytes(OBJECT_RECORD_SIZE + FULL_IMAGE_SIZE, 0);
        std::fseek(f, 0, SEEK_SET);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        out.push_back(bytes);
    }
    return out;
}

class Capture : public ObjectsTest {};

TEST_F(Capture, ThePanelGetPutAndFilesAsTheUserSeesThem) {
    std::string s = "wait 1\nsnap " + temp("panel.png") + "\n" + GET + choose(60, 40, 30, 20);
    s += "wait 1\nsnap " + temp("alone.png") + "\n";
    // The snapshot is taken after the move and before the click, while the object is still being
    // placed.
    s += PUT + "wait 1\nmove 5 123\nwait 1\nsnap " + temp("put.png") + "\nclick 5 123\nwait 1\n";
    // The first Esc closes the files panel, the second leaves the object panel and so ends
    // ObjectsRoutine.
    s += FILES + "wait 1\nsnap " + temp("files.png") + "\nkey Esc\nwait 1\nkey Esc\nwait 1\n";
    for (const char *n : {"panel.png", "alone.png", "put.png", "files.png"}) snaps_.push_back(temp(n));
    open(s);
    // Read before the panel opens, because the panel draws over the screen.
    const Obj cut = screen_rect(30, 20, 60, 40);
    const Pixels before = screen_pixels();
    ObjectsRoutine();

    expect_picture(EXPECTED_DIR, "object_panel", snap_crop(temp("panel.png"), 130, 0, 142, 200), 142, 200);
    expect_picture(EXPECTED_DIR, "object_alone", snap_crop(temp("alone.png"), 0, 0, 130, 60), 130, 60);
    expect_picture(EXPECTED_DIR, "put_readout", snap_crop(temp("put.png"), 0, 0, 90, 160), 90, 160);
    expect_picture(EXPECTED_DIR, "files_panel", snap_crop(temp("files.png"), 90, 50, 81, 74), 81, 74);

    EXPECT_EQ(current_form(), cut);
    EXPECT_EQ(object.defined, 1);
    // Both corners belong to the cut: 60 - 30 + 1 = 31 wide and 40 - 20 + 1 = 21 high, which puts
    // the hook at 31 / 2 = 15 and 21 / 2 = 10.
    EXPECT_EQ(object.width, 31);
    EXPECT_EQ(object.height, 21);
    // Leaving the panel puts the work frame back, the object placed with
    // its hook (15, 10) on (5, 123).
    Pixels expected = before;
    for (int y = 0; y < cut.h; y++)
        for (int x = 0; x < cut.w; x++) {
            const int sx = 5 - 15 + x, sy = 123 - 10 + y;
            // The object's left edge lands at 5 - 15 = -10, so its first ten columns are off the
            // screen and must not wrap into the row above. Rows 113 to 133 and columns up to 20
            // fit, so no other edge needs a test. Pixels of colour 0 are transparent and leave the
            // frame as it was.
            if (sx >= 0 && cut.at(x, y)) expected[size_t(sy * SCREEN_W + sx)] = cut.at(x, y);
        }
    EXPECT_EQ(screen_pixels(), expected);
    EXPECT_EQ(frame_modified, 1);
}

TEST_F(Capture, TheOutlineMarchesWhileTheMouseRests) {
    std::string s = "wait 1\nclick 60 40\nmove 30 20\n";
    // Resting snapshots at uneven times catch both phases of the dashes.
    for (int w : {1, 2, 1, 3, 1, 2}) {
        snaps_.push_back(temp("band" + std::to_string(snaps_.size()) + ".png"));
        s += "wait " + std::to_string(w) + "\nsnap " + snaps_.back() + "\n";
    }
    open(s + "click 30 20\nwait 1\n");
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    // A bar inside the rectangle gives the cut something other than background. It has to be drawn
    // before park, which takes the screen as the work frame.
    for (int x = 35; x < 50; x++) vga_memory()[30 * SCREEN_W + x] = 60;
    park();
    const Obj cut = screen_rect(30, 20, 60, 40);
    SetTextColors(40, 44);
    GetObjRoutine();
    SetTextColors(252, 255);
    std::vector<std::vector<uint8_t>> phases;
    for (const std::string &snap : snaps_) {
        // The crop is the rectangle 30..60 by 20..40 with five pixels around it, so the whole
        // outline is in view. Each different picture is kept once, in order of first appearance,
        // so phase a is whatever the first snapshot shows.
        const auto seen = snap_crop(snap, 25, 15, 41, 31);
        if (std::find(phases.begin(), phases.end(), seen) == phases.end()) phases.push_back(seen);
    }
    // One picture would mean the outline stood still, three that something else changed. The check
    // must stop the test, since phases[1] is read next.
    ASSERT_EQ(phases.size(), 2u);
    expect_picture(EXPECTED_DIR, "band_phase_a", phases[0], 41, 31);
    expect_picture(EXPECTED_DIR, "band_phase_b", phases[1], 41, 31);
    EXPECT_EQ(current_form(), cut) << "the outline is not part of the object";
}

TEST_F(Capture, EveryDragOfTheSameRectangleCutsTheSameObject) {
    struct Drag {
        const char *name;
        int ax, ay, bx, by;
    };
    // All four name the corners (40, 30) and (52, 37), giving 13 x 8 pixels and a hook at 13 / 2 =
    // 6, 8 / 2 = 4.
    const Drag drags[] = {{"down right", 40, 30, 52, 37}, {"up left", 52, 37, 40, 30},
                          {"down left", 52, 30, 40, 37},  {"up right", 40, 37, 52, 30}};
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.name);
        open(choose(d.ax, d.ay, d.bx, d.by));
        park();
        // Taken before GET, which clears the screen to show the object alone at the top left.
        const Obj cut = screen_rect(40, 30, 52, 37);
        GetObjRoutine();
        EXPECT_EQ(current_form(), cut);
        EXPECT_EQ(object.orig_width, 13);
        EXPECT_EQ(object.orig_height, 8);
        EXPECT_EQ(hook_x, 6);
        EXPECT_EQ(hook_y, 4);
        // The object is shown alone.
        Pixels alone(SCREEN_BYTES, 0);
        for (int y = 0; y < cut.h; y++)
            for (int x = 0; x < cut.w; x++) alone[size_t(y * SCREEN_W + x)] = cut.at(x, y);
        EXPECT_EQ(screen_pixels(), alone);
        // The source form and both slots hold it.
        ObjectHead rec;
        uint8_t block[FULL_IMAGE_SIZE];
        for (FILE *f : {ObjBufFile, OrigObjFiles[0], OrigObjFiles[1]}) {
            ASSERT_EQ(ReadObject(&rec, block, f), 0);
            // Compares the block's head and its 13 * 8 = 104 pixels; bytes after them are not
            // looked at.
            EXPECT_EQ(std::memcmp(block, object_buffer, size_t(BLOCK_HEAD + cut.w * cut.h)), 0);
        }
        // Called by hand so the next pass can open a new script. The framework calls it once more
        // after the last pass, so it must bear being run twice, and SetUp is not repeated between
        // passes.
        TearDown();
    }
}

TEST_F(Capture, OnePixelAndWholeScreenObjects) {
    struct Case {
        std::string script;
        int l, t, r, b, hx, hy;
    };
    // Corners are inclusive, then comes the expected hook, half the size rounded down: 1 pixel
    // gives 0, columns 3 to 7 are 5 wide and give 2, the whole screen gives 160, 100.
    const Case cases[] = {{"wait 1\nclick 7 9\nwait 1\nclick 7 9\n", 7, 9, 7, 9, 0, 0},
                          {choose(3, 50, 7, 50), 3, 50, 7, 50, 2, 0},
                          {choose(0, 0, 319, 199), 0, 0, 319, 199, 160, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        open(c.script);
        park();
        const Obj cut = screen_rect(c.l, c.t, c.r, c.b);
        GetObjRoutine();
        EXPECT_EQ(current_form(), cut);
        EXPECT_EQ(hook_x, c.hx);
        EXPECT_EQ(hook_y, c.hy);
        TearDown();
    }
}

TEST_F(Capture, TheRightButtonCancelsGetBeforeAndAfterTheAnchor) {
    // The third script puts Esc and Enter between the anchor and the right click; an Enter taken
    // as the second corner would cut a new object and fail the checks below.
    const char *scripts[] = {
        "wait 1\nrclick 50 50\n",
        "wait 1\nclick 50 50\nmove 80 70\nwait 3\nrclick 80 70\n",
        "wait 1\nclick 50 50\nkey Esc\nmove 80 70\nkey Enter\nwait 3\nrclick 80 70\n",
    };
    for (const char *s : scripts) {
        SCOPED_TRACE(s);
        open(s);
        const Obj kept = asymmetric(9, 6);
        define_object(kept);
        park();
        // Files and frame are recorded only after define_object and park, as both calls change
        // what is compared.
        const auto files = object_files();
        const Pixels frame = screen_pixels();
        GetObjRoutine();
        EXPECT_EQ(current_form(), kept);
        EXPECT_EQ(object_files(), files);
        EXPECT_EQ(hook_x, 4);
        // The work frame is untouched and the object is shown again.
        ASSERT_EQ(ReadImageBuffer(), 0);
        // The pixels start after the four bytes of size words. ReadImageBuffer has to come first,
        // so that the buffer holds the parked frame.
        EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), frame);
        EXPECT_EQ(vga_memory()[0], kept.at(0, 0));
        // Offset 20000 is row 62, column 160, well outside the 9 x 6 object, so it must be
        // background.
        EXPECT_EQ(vga_memory()[200 * 100], 0);
        TearDown();
    }
}

TEST_F(Capture, TheHookFollowsItsFractionThroughSizeChanges) {
    // The click serves the first SetHookRoutine, the right click the second.
    open("wait 1\nclick 60 5\nwait 1\nrclick 10 10\n");
    define_object(asymmetric(40, 10));
    SetHookRoutine();
    EXPECT_EQ(hook_x, 60);
    EXPECT_EQ(hook_y, 5);
    // The hook may lie outside the object: 60 / 40 = 1.5. After the shrink to 20 wide it is 20 *
    // 1.5 = 30, and in height 5 * 0.5 = 2.5 is cut to 2.
    EXPECT_FLOAT_EQ(ObjXFact, 1.5f);
    EXPECT_FLOAT_EQ(ObjYFact, 0.5f);
    ShrinkObjRoutine();
    EXPECT_EQ(object.width, 20);
    EXPECT_EQ(hook_x, 30);
    EXPECT_EQ(hook_y, 2);
    // Any other button leaves the hook.
    SetHookRoutine();
    EXPECT_EQ(hook_x, 30);
    // The saved hook stays as it was set at the old size; the shrink scales only hook_x, and the
    // right click stores nothing.
    EXPECT_EQ(saved_hook_x, 60);
}

TEST_F(Capture, AHookSetOnATurnedObjectKeepsItsShareOfWhatWasShown) {
    open("wait 1\nclick 5 30\nwait 1\n");
    define_object(asymmetric(40, 11));
    rotate_step = 90;
    RotateObjRoutine();
    ASSERT_EQ(current_form().w, 11);
    ASSERT_EQ(current_form().h, 40);
    // The bottom of the turned object's middle column; a shrink keeps it there.
    SetHookRoutine();
    // The share is of the 40 rows shown, 30 / 40, not of the 11 rows the object was captured with.
    EXPECT_FLOAT_EQ(ObjYFact, 0.75f);
    ShrinkObjRoutine();
    EXPECT_EQ(hook_y, current_form().h * 3 / 4);
    // Worked out in float and cut down, like the hook itself: a width of 5 would give 2.27, so 2.
    EXPECT_EQ(hook_x, int(float(current_form().w) * (5.0f / 11.0f)));
}

TEST_F(Capture, UndoTwiceComesBackAndRestoreUndoesFlipsAndTurns) {
    open("");
    const Obj o = asymmetric(12, 7);
    define_object(o);
    SqueezeObjRoutine();
    const Obj squeezed = current_form();
    ASSERT_EQ(squeezed.w, 6);
    // UNDO swaps the present state with the one before it, so a second UNDO brings the squeezed
    // object back.
    UndoObjRoutine();
    EXPECT_EQ(current_form(), o);
    EXPECT_EQ(object.width, 12);
    UndoObjRoutine();
    EXPECT_EQ(current_form(), squeezed);

    HFlipObjRoutine();
    EXPECT_EQ(hflipped, 1);
    rotate_step = 90;
    RotateObjRoutine();
    RestoreObjRoutine();
    EXPECT_EQ(current_form(), o);
    EXPECT_EQ(hflipped, 0);
    EXPECT_EQ(object.angle, 0);
    EXPECT_EQ(object.width, 12) << "RESTORE goes back to the captured size";
    // UNDO goes back to the turned object; a later H FLIP flips again.
    UndoObjRoutine();
    // The state RESTORE replaced had been squeezed, flipped and turned, and its record comes back
    // along with its pixels.
    EXPECT_EQ(object.angle, 90);
    RestoreObjRoutine();
    // RESTORE has cleared the flip flag again, so this flip starts from the captured form and
    // column x must come from column 11 - x.
    HFlipObjRoutine();
    const Obj flipped = current_form();
    for (int y = 0; y < o.h; y++)
        for (int x = 0; x < o.w; x++) ASSERT_EQ(flipped.at(x, y), o.at(o.w - 1 - x, y));
}

TEST_F(Capture, ViewShowsTheObjectAloneUntilAButtonOrAKey) {
    for (const char *end : {"click 10 10", "key x"}) {
        SCOPED_TRACE(end);
        const std::string seen = temp("view.png");
        snaps_ = {seen};
        // The snapshot is taken before the ending click or key; the Esc after it leaves the panel.
        open("wait 1\n" + VIEW + "wait 1\nsnap " + seen + "\n" + end + "\nwait 1\nkey Esc\nwait 1\n");
        const Obj o = asymmetric(20, 10);
        define_object(o);
        ObjectsRoutine();
        EXPECT_FALSE(key_still_waiting()) << "the key that ended VIEW was read";
        // The expected screen is painted into video memory once the routine has returned, so that
        // screen_crop can be compared with the snapshot over the full screen.
        std::memset(vga_memory(), 0, SCREEN_BYTES);
        for (int y = 0; y < o.h; y++) std::memcpy(vga_memory() + y * SCREEN_W, &o.px[size_t(y * o.w)], size_t(o.w));
        EXPECT_EQ(snap_crop(seen, 0, 0, SCREEN_W, SCREEN_H), screen_crop(0, 0, SCREEN_W, SCREEN_H));
        TearDown();
    }
}

TEST_F(Capture, ButtonsThatNeedAnObjectSaySoWithoutOne) {
    const std::string shown = temp("message.png");
    snaps_ = {shown};
    std::string s;
    // Each message is answered with Enter before the next button is pressed; otherwise the
    // following press would meet an open message.
    for (const char *b : {"PUT", "UNDO", "VIEW", "RESTORE", "SET HOOK", "H FLIP", "ROTATE"})
        s += std::string("press ") + b + "\nwait 1\nkey Enter\nwait 1\n";
    open("wait 1\n" + PUT + "wait 1\nsnap " + shown + "\nkey Enter\nwait 1\n" + s + "key Esc\nwait 1\n");
    const Pixels frame = screen_pixels();
    ObjectsRoutine();
    expect_picture(EXPECTED_DIR, "not_defined", snap_crop(shown, 95, 75, 131, 51), 131, 51);
    EXPECT_EQ(object.defined, 0);
    EXPECT_EQ(screen_pixels(), frame);
    // Refused buttons must not mark the work frame as changed, nor leave traces of the panel or
    // messages on it.
    EXPECT_EQ(frame_modified, 0);
}

}  // namespace
