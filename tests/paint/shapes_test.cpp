// The rubber-band tools through scripted mouse input.
#include <string>

#include "paint/paint.h"
#include "paint_fixture.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

struct Point {
    int x, y;
};

std::string at(const char *verb, Point p) { return std::string(verb) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }

// Press at a, let go, wander over the given points to p, and press there.
std::string drag(Point a, std::initializer_list<Point> via, Point p) {
    std::string s = at("move", a) + "press left\nrelease\n";
    for (Point v : via) s += at("move", v);
    return s + at("click", p);
}

using Tool = void (*)(int, int);

}  // namespace

// A box dragged in any direction is the same box; the rubber band that went
// through larger and smaller boxes on the way leaves nothing behind.
TEST_F(PaintTest, RectangleFromEveryDirection) {
    struct Case {
        Point a, p;
    };
    const Case cases[] = {{{40, 30}, {90, 60}}, {{90, 60}, {40, 30}}, {{90, 30}, {40, 60}}, {{40, 60}, {90, 30}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y));
        start(drag(c.a, {{150, 120}, {0, 0}, {319, 199}, {60, 40}}, c.p));
        press_and_run(draw_rect);
        EXPECT_EQ(frame_modified, 1);
        expect_picture("rect_outline", 30, 20, 70, 50);
        finish();
    }
}

// FILLED fills only the fixed shape: the band the user drags is an outline.
TEST_F(PaintTest, FilledShapesKeepAnOutlineBand) {
    struct Case {
        Tool tool;
        const char *band, *fixed;
        Point a, p;
        int x, y, w, h;   // the crop compared
    };
    const Case cases[] = {
        {draw_rect, "rect_outline", "rect_filled", {40, 30}, {90, 60}, 30, 20, 70, 50},
        {draw_circle, "circle_band", "circle_filled", {60, 50}, {72, 45}, 40, 30, 40, 40},
        {draw_ellipse, "ellipse_band", "ellipse_filled", {160, 100}, {180, 110}, 130, 80, 60, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed);
        const std::string snap = temp("band.png");
        start(at("move", c.a) + "press left\nrelease\n" + at("move", c.p) + "snap " + snap + "\n" + at("click", c.p));
        fill_flag = 1;
        press_and_run(c.tool);
        expect_snap(snap, c.band, c.x, c.y, c.w, c.h);
        expect_picture(c.fixed, c.x, c.y, c.w, c.h);
        finish();
    }
}

// A right press while the shape follows the mouse leaves the picture
// exactly as it was and the frame unmodified.
TEST_F(PaintTest, RightButtonCancelsEveryShape) {
    const Tool tools[] = {draw_rect, draw_circle, draw_ellipse, draw_line};
    for (Tool tool : tools) {
        start("move 100 100\npress left\nrelease\nmove 130 120\nmove 0 199\nmove 319 0\nmove 5 5\nmove 120 80\n"
              "press right\nrelease\n");
        const auto before = screen_copy();
        press_and_run(tool);
        EXPECT_EQ(screen_copy(), before);
        EXPECT_EQ(frame_modified, 0);
        finish();
    }
}

// Fixed without moving, the rectangle is the single pixel pressed.
TEST_F(PaintTest, RectangleWithoutMovingIsOnePixel) {
    start("move 200 150\npress left\nrelease\npress left\nrelease\n");
    const auto before = screen_copy();
    press_and_run(draw_rect);
    const auto changed = changed_pixels(before, screen_copy());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], 150 * SCREEN_W + 200);
    EXPECT_EQ(vga_memory()[changed[0]], 60);
}

// The circle's radius is the larger offset; going back over the centre on
// the way gives the picture under the old outline back intact.
TEST_F(PaintTest, CircleThroughTheCentre) {
    start(drag({60, 50}, {{75, 52}, {63, 50}, {60, 50}, {61, 63}}, {66, 58}));
    press_and_run(draw_circle);
    EXPECT_EQ(frame_modified, 1);
    expect_picture("circle_r8", 40, 30, 40, 40);
}

// Radius 0 (back on the centre, or an ellipse flat in one axis) draws
// nothing and leaves the frame unmodified.
TEST_F(PaintTest, ZeroRadiusDrawsNothing) {
    struct Case {
        Tool tool;
        Point p;
    };
    const Case cases[] = {{draw_circle, {100, 100}}, {draw_ellipse, {100, 100}}, {draw_ellipse, {130, 100}},
                          {draw_ellipse, {100, 70}}};
    for (const Case &c : cases) {
        start(drag({100, 100}, {{120, 110}, {90, 95}}, c.p));
        const auto before = screen_copy();
        press_and_run(c.tool);
        EXPECT_EQ(screen_copy(), before) << c.p.x << "," << c.p.y;
        EXPECT_EQ(frame_modified, 0);
        finish();
    }
}

// Circles and ellipses run off the screen edges: the parts on the screen are
// drawn and nothing else is touched.
TEST_F(PaintTest, ShapesAtTheScreenEdges) {
    struct Case {
        Tool tool;
        Point a, p;
        const char *picture;
        int x, y, w, h;
    };
    const Case cases[] = {
        {draw_circle, {3, 196}, {15, 190}, "circle_corner", 0, 170, 30, 30},
        {draw_ellipse, {316, 2}, {290, 8}, "ellipse_corner", 280, 0, 40, 20},
    };
    for (const Case &c : cases) {
        start(drag(c.a, {{c.a.x, c.a.y}, {160, 100}}, c.p));
        press_and_run(c.tool);
        expect_picture(c.picture, c.x, c.y, c.w, c.h);
        finish();
    }
}

// An ellipse dragged in any direction is the same ellipse.
TEST_F(PaintTest, EllipseFromEveryDirection) {
    const Point ends[] = {{180, 110}, {140, 90}, {180, 90}, {140, 110}};
    for (Point p : ends) {
        start(drag({160, 100}, {{300, 10}, {161, 101}}, p));
        press_and_run(draw_ellipse);
        EXPECT_EQ(frame_modified, 1);
        expect_picture("ellipse_outline", 130, 80, 60, 40);
        finish();
    }
}

// Two fixed segments stay, joined where the pointer was; the segment
// still following the mouse goes when the right button ends the tool.
TEST_F(PaintTest, PolylineKeepsFixedSegments) {
    start("move 20 20\npress left\nrelease\nmove 50 70\nmove 60 30\nclick 60 30\nmove 100 50\nclick 100 60\n"
          "move 10 90\nmove 90 5\nrclick 90 5\n");
    press_and_run(draw_line);
    EXPECT_EQ(frame_modified, 1);
    expect_picture("polyline", 0, 0, 120, 100);
}
