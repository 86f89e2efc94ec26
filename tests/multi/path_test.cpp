// The MULTI-FRAME panel as it opens and as its buttons and fields set the
// run up, the freehand recording of a path into the path file, and walking
// the path at equal lengths.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "multi_fixture.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "pictures.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "core/state.h"
#include "store/store.h"

namespace {

// The fields on the screen (the panel's corner is at 85, 30).
const char *START_FIELD = "205 133", *COUNT_FIELD = "205 147";

class Panel_ : public MultiTest {};
class Recording : public MultiTest {};
class Walking : public MultiTest {};

// One call of MultiFrameRoutine plays the whole script up to Esc, so settings and pictures are
// checked only afterwards. Both snaps are taken before anything is typed.
TEST_F(Panel_, OpensAsDrawnAndItsControlsSetTheRun) {
    std::string s = "wait 1\nsnap " + temp("multi.png") + "\n";
    s += "press SQUASH\npress ROTATE\nwait 1\nsnap " + temp("set.png") + "\n";
    // 40000 typed into each field: the range message, the field back to "0".
    s += std::string("click ") + START_FIELD + "\nkey Backspace\ntype 40000\nkey Enter\nwait 1\nkey Enter\nwait 1\n";
    // 32000 is in range, so unlike the 40000 above it needs no second Enter to answer a message.
    s += std::string("click ") + COUNT_FIELD + "\nkey Backspace\ntype 32000\nkey Enter\nwait 1\n";
    s += "key Esc\nwait 1\n";
    snaps_.push_back(temp("multi.png"));
    snaps_.push_back(temp("set.png"));
    open_multi(s);
    ASSERT_EQ(path_option, PATH_NORMAL);
    MultiFrameRoutine();
    expect_picture(EXPECTED_DIR, "multi_panel", snap_crop(temp("multi.png"), 85, 30, 142, 155), 142, 155);
    expect_picture(EXPECTED_DIR, "multi_squash_rotate", snap_crop(temp("set.png"), 85, 30, 142, 70), 142, 70);
    EXPECT_EQ(path_option, 1);
    EXPECT_EQ(rotate_it, 1);
    EXPECT_STREQ(framestartbuff, "0");
    EXPECT_STREQ(framecountbuff, "32000");
    EXPECT_FALSE(key_still_waiting()) << "the message took its answer";

    // The reset puts the settings and the buttons' states back; the path stays.
    write_path(path_of({{1, 1}, {5, 5}}));
    MultiReset();
    EXPECT_EQ(path_option, PATH_NORMAL);
    EXPECT_EQ(rotate_it, 0);
    EXPECT_EQ(pathdefined, 0);
    EXPECT_STREQ(framecountbuff, "0");
    EXPECT_EQ(m_squash, 0);
    EXPECT_EQ(m_normal, 1);
    // A control keeps its own state beside the variable it is tied to. The reset has to change
    // both, or a button would disagree with its setting; controls without a variable are passed
    // over.
    for (Control *c = MultiPanel->controls; c; c = c->next) {
        if (c->state_var) {
            EXPECT_EQ(c->state, *c->state_var) << c->label;
        }
    }
    EXPECT_EQ(read_head().point_count, 2);
}

TEST_F(Panel_, EachRadioButtonChoosesItsChange) {
    const char *labels[] = {"SQUEEZE", "SQUASH", "X STRETCH", "Y STRETCH", "SHRINK", "EXPAND", "NORMAL"};
    for (int option = 0; option <= 6; option++) {
        SCOPED_TRACE(option);
        // The index of a label is the value expected in path_option. NORMAL is the setting after a
        // reset, so its own case presses SHRINK first; otherwise it would pass even if the button
        // did nothing.
        open_multi(std::string("wait 1\npress ") + (option == 6 ? "SHRINK" : "NORMAL") + "\npress " + labels[option] +
                   "\nkey Esc\nwait 1\n");
        MultiFrameRoutine();
        EXPECT_EQ(path_option, option);
        // Each option gets a session of its own. The framework calls TearDown once more after the
        // last one, so it must bear a second call.
        TearDown();
    }
}

// The long diagonal shows the truncation: 319 and 199 give the root of 141362, about 375.98, and
// the result is 375 where rounding would give 376.
TEST(PathDistanceOf, TruncatesTowardZero) {
    const struct {
        int x1, y1, x2, y2, d;
    } cases[] = {{0, 0, 0, 0, 0}, {0, 0, 3, 4, 5}, {5, 5, 4, 4, 1}, {0, 0, 1, 1, 1}, {319, 199, 0, 0, 375},
                 {10, 10, 11, 12, 2}, {100, 0, 0, 0, 100}, {0, 199, 319, 0, 375}};
    for (const auto &c : cases)
        EXPECT_EQ(PathDistance(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2)), c.d)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

// The script holds three recordings in a row, and each SetPathRoutine call below uses up its own
// part. The click at 5 5 after a release must not add a point, which the counts of 6 and 1
// confirm.
TEST_F(Recording, FastAndSlowMovesAClickAndTheRightButton) {
    // Slow one-pixel steps, a rest with the button held, two fast jumps.
    std::string s = "wait 1\nmove 10 10\nwait 1\npress left\nwait 1\nmove 11 10\nmove 12 10\nmove 12 11\n";
    // The repeated position and the wait stand for a resting hand: they must add no record, since
    // consecutive points of a path differ.
    s += "move 12 11\nwait 3\nmove 60 40\nmove 200 150\nwait 1\nrelease\nwait 1\nsnap " + temp("path.png") + "\n";
    s += "click 5 5\nwait 1\n";
    // A single click, then a path begun with the right button.
    s += "move 30 30\nwait 1\npress left\nwait 1\nrelease\nwait 1\nclick 5 5\nwait 1\n";
    s += "rclick 40 40\nwait 1\n";
    snaps_.push_back(temp("path.png"));
    open_multi(s);
    // A plain frame, on which the dots and the read-out show.
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    ParkWorkFrame();
    define_object(asymmetric(9, 7));

    SetPathRoutine();
    // Distances are running sums of truncated pieces: (12,11) to (60,40) is 56.08 long, so 3 + 56
    // = 59, and (60,40) to (200,150) is 178.04 long, so 59 + 178 = 237.
    const std::vector<PathPoint> expected = {{0, 10, 10}, {1, 11, 10}, {2, 12, 10}, {3, 12, 11},
                                             {59, 60, 40}, {237, 200, 150}};
    PathHdr head = read_head();
    EXPECT_EQ(head.point_count, 6);
    EXPECT_EQ(head.reserved, 0);
    EXPECT_EQ(head.length, 237);
    EXPECT_EQ(pathdefined, 1);
    const std::vector<PathPoint> got = read_points(6);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].distance, expected[i].distance) << i;
        EXPECT_EQ(got[i].x, expected[i].x) << i;
        EXPECT_EQ(got[i].y, expected[i].y) << i;
    }
    expect_picture(EXPECTED_DIR, "path_recorded", snap_crop(temp("path.png"), 0, 0, 210, 160), 210, 160);
    EXPECT_EQ(current_form(), asymmetric(9, 7)) << "the object shown again";

    // Press and release without a move leave one point of length 0, which still counts as a
    // defined path. It also replaces the six points in the header.
    SetPathRoutine();
    head = read_head();
    EXPECT_EQ(head.point_count, 1);
    EXPECT_EQ(head.length, 0);
    EXPECT_EQ(pathdefined, 1);
    EXPECT_EQ(read_points(1)[0].x, 30);

    SetPathRoutine();
    EXPECT_EQ(read_head().point_count, 1) << "the right button keeps the path";
    EXPECT_EQ(pathdefined, 1);
}

// The model: the first point at least target along, else the last.
PathPoint model_point(const std::vector<PathPoint> &path, float target) {
    for (const PathPoint &p : path)
        if (float(p.distance) >= target) return p;
    // Reached when target lies beyond the last distance, as when the float sum of many steps ends
    // slightly above the length.
    return path.back();
}

// The path has 101 points: 90 units of straight line, eight jumps of 13 up to 194, the long piece
// up to 494 and the last one up to 664. With count 3 the step is 332, so the targets 0, 332 and
// 664 give (10,10), (300,190) and (300,20). Nothing is interpolated: targets above 194 and up to
// 494 all land on (300,190).
TEST_F(Walking, EqualLengthsAlongStraightAndSharpCorneredPieces) {
    open_multi("");
    std::vector<std::pair<int, int>> corners;
    for (int x = 10; x <= 100; x++) corners.push_back({x, 10});          // dense and straight
    for (int k = 1; k <= 8; k++) corners.push_back({100 - k * 10, 10 + k * 9});   // back, in jumps
    corners.push_back({300, 190});                                       // one long piece
    corners.push_back({300, 20});                                        // a sharp turn
    const std::vector<PathPoint> path = path_of(corners);
    write_path(path);
    for (int count : {1, 2, 3, 7, 50, 400}) {
        SCOPED_TRACE("count " + std::to_string(count));
        PathHdr head;
        ASSERT_EQ(StartPathReading(&head), ObjectResult::Done);
        EXPECT_EQ(head.point_count, int16_t(path.size()));
        // The max keeps a count of 1 from dividing by zero; its only target is 0. The targets are
        // summed in float, and the model is asked with the same sum, so rounding cannot separate
        // the two.
        const float step = float(double(head.length) / double(std::max(count - 1, 1)));
        float target = 0;
        PathPoint point{};
        for (int i = 0; i < count; i++) {
            ASSERT_EQ(GetPathPoint(target, head.point_count, &point), 1);
            const PathPoint want = model_point(path, target);
            ASSERT_EQ(point.x, want.x) << "frame " << i;
            ASSERT_EQ(point.y, want.y) << "frame " << i;
            target += step;
        }
        // A run of one frame stays on the first point, at x 10, so it is left out.
        if (count > 1) {
            EXPECT_EQ(point.x, 300) << "the last frame at the path's end";
        }
    }
}

TEST_F(Walking, ADamagedPathFileIsRefusedAndAShortPathOverALongOneReadsOnlyItsOwn) {
    open_multi("");
    write_path(path_of({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
    PathHdr head;
    ASSERT_EQ(StartPathReading(&head), ObjectResult::Done);
    const struct {
        int16_t count;
    } bad[] = {{7}, {0}, {-3}, {32001}};
    // Just the two count bytes at the head of the file are replaced; the length and the six
    // records stay good. So 7, one more than the file holds, must be refused by comparing the
    // count with the records present.
    for (const auto &b : bad) {
        uint8_t bytes[2];
        put_le16(bytes, uint16_t(b.count));
        std::fseek(PathFile, 0, SEEK_SET);
        std::fwrite(bytes, 1, 2, PathFile);
        EXPECT_EQ(StartPathReading(&head), ObjectResult::Damaged) << b.count;
    }
    // Three points over six: the walk ends on the third.
    write_path(path_of({{50, 50}, {60, 50}, {70, 50}}));
    // The file still holds six records: the three new ones at distances 0, 10 and 20, then (4,4),
    // (5,5) and (6,6) of the earlier path.
    ASSERT_EQ(StartPathReading(&head), ObjectResult::Done);
    PathPoint point{};
    // 100 and 1000 lie beyond the length of 20. A walk not held to point_count would run on into
    // the old records and finish on (6,6) instead of (70,50).
    for (float t : {0.f, 5.f, 100.f, 1000.f}) ASSERT_EQ(GetPathPoint(t, head.point_count, &point), 1);
    EXPECT_EQ(point.x, 70);
    EXPECT_EQ(point.y, 50);
}

}  // namespace
