// A user's painting session end to end: tools chosen in the tool panel,
// shapes, a brush stroke and a fill drawn with the mouse, part of the
// picture cut and pasted elsewhere through the edit panel, the paste undone
// and redone, and the picture snapped at each stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor_sandbox.h"

using namespace e2e;

namespace {

// The edit panel stays open after its commands; Esc closes it.
const char *const SESSION = R"(# past the title
key Enter
wait 1
# rectangle from (20, 20) to (120, 90)
key F6
wait 1
press RECT
wait 1
key Esc
wait 1
move 20 20
press left
wait 1
release
move 120 90
wait 1
press left
wait 1
release
wait 1
# circle round (200, 60), radius 30
key F6
wait 1
press CIRCLE
wait 1
key Esc
wait 1
move 200 60
press left
wait 1
release
move 230 60
wait 1
press left
wait 1
release
wait 1
# a brush stroke, fast moves joined by lines
key F6
wait 1
press BRUSH
wait 1
key Esc
wait 1
move 10 150
press left
wait 1
move 60 180
wait 1
move 110 150
wait 1
release
wait 1
# fill the inside of the circle
key F6
wait 1
press FILL
wait 1
key Esc
wait 1
click 200 60
wait 1
snap painted.png
# cut (10, 10)-(60, 50), the rectangle's corner, out of the picture
key F7
wait 1
press CUT
wait 1
click 10 10
wait 1
click 60 50
wait 1
key Esc
wait 1
snap cut.png
# paste it with its handle at (250, 150)
key F7
wait 1
press PASTE
wait 1
move 250 150
wait 1
click 250 150
wait 1
key Esc
wait 1
snap pasted.png
# undo the paste, then undo again to bring it back
key F7
wait 1
press UNDO
wait 1
key Esc
wait 1
snap undone.png
key F7
wait 1
press UNDO
wait 1
key Esc
wait 1
snap redone.png
key F9
)";

TEST(PaintSession, ShapesStrokeFillCutPasteUndoRedo) {
    Sandbox box;
    const RunResult r = box.run(SESSION);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char *name : {"painted.png", "cut.png", "pasted.png", "undone.png", "redone.png"}) expect_snapshot(box, name, EXPECTED_DIR);
    // Undo of the paste gives back the cut picture; undoing again redoes it.
    EXPECT_EQ(read_png(box.path("undone.png")), read_png(box.path("cut.png")));
    EXPECT_EQ(read_png(box.path("redone.png")), read_png(box.path("pasted.png")));
    EXPECT_NE(read_png(box.path("cut.png")), read_png(box.path("painted.png")));
    EXPECT_TRUE(box.leftovers().empty());
}

// Wipe and fill finish at the press: held and dragged, they still run once,
// and UNDO gives back the picture from before the press.
TEST(PaintSession, ADraggedWipeOrFillIsUndoneInOneStep) {
    struct Case {
        const char *tool;
        const char *button;   // its label in the tool panel
    };
    for (const Case c : {Case{"wipe", "WIPE"}, Case{"fill", "FILL"}}) {
        SCOPED_TRACE(c.tool);
        Sandbox box;
        const std::string script = std::string(R"(key Enter
wait 1
move 10 150
press left
move 60 180
move 110 150
release
wait 1
snap before.png
key F6
wait 1
press )") + c.button + R"(
wait 1
key Esc
wait 1
move 100 100
press left
move 101 100
move 102 101
move 104 101
release
wait 1
snap done.png
key F7
wait 1
press UNDO
wait 1
key Esc
wait 1
snap undone.png
key F9
)";
        const RunResult r = box.run(script);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(read_png(box.path("done.png")), read_png(box.path("before.png")));
        EXPECT_EQ(read_png(box.path("undone.png")), read_png(box.path("before.png")));
    }
}

}  // namespace
