// The drawing subset: exact pixels of lines, boxes, polygons and ellipses,
// clipping at the screen edges, image blocks and the graphics error state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/bgi.h"
#include "platform/platform.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Writes the video memory directly, so the drawing colour, line style, current position and error
// state all stay as they were.
void clear_screen(uint8_t v = 0) { std::memset(vga_memory(), v, SCREEN_BYTES); }

// Pixels that differ from the background value.
Pixels drawn(uint8_t background = 0) {
    // A pixel drawn in the background value itself cannot be seen here, so callers draw in other
    // values. Passing a drawn colour instead turns the check round: an empty drawn(2) means the
    // whole screen is colour 2.
    Pixels out;
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x)
            if (vga_memory()[y * SCREEN_W + x] != background) out.insert({x, y});
    return out;
}

// A picture of the area w x h at (x0, y0): '.' for 0, '#' for 1, 'o' for 2,
// '?' for anything else; rows joined by '\n'.
std::string picture(int x0, int y0, int w, int h) {
    // Each row takes w + 1 characters because of its newline. The filled ellipse test counts on
    // this when it steps through a 13-wide picture 14 characters at a time.
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const int v = getpixel(x, y);
            s += v == 0 ? '.' : v == 1 ? '#' : v == 2 ? 'o' : '?';
        }
        s += '\n';
    }
    return s;
}

// The last row gets a newline too, just as picture() ends its rows, so the two strings can be
// compared directly.
std::string join(std::initializer_list<const char *> rows) {
    std::string s;
    for (const char *r : rows) (s += r) += '\n';
    return s;
}

// Gives the expected result of clipping: the shape is worked out whole and its outside pixels are
// then dropped, so no clipping arithmetic enters the expectation.
Pixels on_screen_only(const Pixels &p) {
    Pixels out;
    for (auto [x, y] : p)
        if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) out.insert({x, y});
    return out;
}

// Does not clip, so the result may hold negative or too large coordinates; pass it through
// on_screen_only() before comparing it with drawn().
Pixels shifted(const Pixels &p, int dx, int dy) {
    Pixels out;
    for (auto [x, y] : p) out.insert({x + dx, y + dy});
    return out;
}

// The pixels a line must have, from the rule itself: one pixel per step of
// the major axis, the minor coordinate nearest the ideal line measured from
// the end with the smaller major coordinate, an exact half going to that
// end's side.
Pixels ideal_line(long long x0, long long y0, long long x1, long long y1) {
    // At exactly 45 degrees x counts as the major axis. Either choice gives the same pixels there,
    // since both coordinates move by one at each step.
    const bool xmajor = llabs(x1 - x0) >= llabs(y1 - y0);
    long long ma = xmajor ? x0 : y0, na = xmajor ? y0 : x0, mb = xmajor ? x1 : y1, nb = xmajor ? y1 : x1;
    // Both pairs are swapped together so that ma is the smaller major coordinate. This makes the
    // result independent of the order of the end points, which the reversed lines in the tests
    // depend on.
    if (mb < ma) {
        std::swap(ma, mb);
        std::swap(na, nb);
    }
    Pixels out;
    const long long D = mb - ma;
    // Both ends are included, so a line has D + 1 pixels. When D is 0 the loop runs once with best
    // at 0 and gives the single point, without dividing.
    for (long long k = 0; k <= D; ++k) {
        long long best = 0;
        if (D > 0) {
            const long long t = k * (nb - na);  // ideal offset is t / D
            // Rounds down for negative t as well, where plain division would round towards zero.
            // With t = -3 and D = 8 it gives -((3 + 7) / 8) = -1, so the true offset lies between
            // f and f + 1.
            const long long f = t >= 0 ? t / D : -((-t + D - 1) / D);
            // Of f and f + 1 take the nearer; on a tie the one nearer zero.
            const long long df = llabs(2 * (f * D - t)), dg = llabs(2 * ((f + 1) * D - t));
            // With D = 8 and t = 4, f is 0 and both distances are 8, so 0 wins over 1. With t =
            // -4, f is -1, the distances tie again and f + 1 = 0 wins, so a half stays on the
            // starting end's side for both slopes.
            best = df < dg ? f : dg < df ? f + 1 : (llabs(f) < llabs(f + 1) ? f : f + 1);
        }
        const long long minor = na + best;
        if (xmajor)
            out.insert({int(ma + k), int(minor)});
        else
            out.insert({int(minor), int(ma + k)});
    }
    return out;
}

// The drawing state is global and outlives a test, so each test starts from the same screen,
// colours and line style. The current position is not reset: a test that uses lineto() must call
// moveto() first.
class Bgi : public ::testing::Test {
protected:
    void SetUp() override {
        clear_screen();
        setcolor(1);
        setfillstyle(SOLID_FILL, 2);
        setlinestyle(SOLID_LINE, 0xFFFF, NORM_WIDTH);
        // Reading the error state clears it, so a refusal left by an earlier test cannot show up
        // in this one.
        graphresult();
    }
};

// Tries every end point within 9 pixels of the centre, which includes the horizontal, vertical and
// diagonal lines and, at 0,0, a line of one pixel.
TEST_F(Bgi, LinesFollowTheNearestPixelRuleInEveryOctantAndBothDirections) {
    const int cx = 50, cy = 50;
    for (int dx = -9; dx <= 9; ++dx)
        for (int dy = -9; dy <= 9; ++dy) {
            clear_screen();
            line(cx, cy, cx + dx, cy + dy);
            const Pixels forward = drawn();
            EXPECT_EQ(forward, ideal_line(cx, cy, cx + dx, cy + dy)) << dx << "," << dy;
            clear_screen();
            line(cx + dx, cy + dy, cx, cy);
            // Compared with the pixels of the forward line, so both directions must settle exact
            // halves the same way.
            EXPECT_EQ(drawn(), forward) << "reversed " << dx << "," << dy;
        }
}

// The line falls 3 rows over 8 columns. At x = 5 the ideal offset is 4 * 3 / 8 = 1.5, an exact
// half, and it goes to 1, the side of the left end; that is why the second row has three pixels.
TEST_F(Bgi, LineHandChecked) {
    line(1, 1, 9, 4);
    EXPECT_EQ(picture(0, 0, 11, 6), join({"...........",
                                          ".##........",
                                          "...###.....",
                                          "......##...",
                                          "........##.",
                                          "..........."}));
}

// The second lineto() gives no start point, so the vertical part appears in the right place only
// if the first call left the position at (6, 2).
TEST_F(Bgi, LinetoDrawsFromTheCurrentPositionAndMovesIt) {
    moveto(2, 2);
    lineto(6, 2);
    lineto(6, 5);
    EXPECT_EQ(drawn(), Pixels({{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}));
}

TEST_F(Bgi, UserPatternRunsFromTheStartPointBitFifteenFirst) {
    setlinestyle(USERBIT_LINE, 0xF0F0, NORM_WIDTH);
    line(0, 0, 39, 0);   // left to right
    line(39, 2, 0, 2);   // right to left: the pattern starts at x 39
    // 0xF0F0 is four set bits, four clear bits, then the same again. Taken from bit 15 down, steps
    // 0 to 3 of every 8 are drawn, counted from the first end point given and not from the left.
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(getpixel(x, 0) != 0, x % 8 < 4) << x;
        EXPECT_EQ(getpixel(x, 2) != 0, (39 - x) % 8 < 4) << x;
    }
    // The pattern is not restarted by clipping: the steps off the screen use
    // their bits.
    clear_screen();
    // The four set bits fall on x = -4 to -1, off the screen. The next set bits come 16 steps
    // after the start, so the first visible dash is x = 12 to 15; a pattern restarted at the edge
    // would light x = 0 to 3.
    setlinestyle(USERBIT_LINE, 0xF000, NORM_WIDTH);
    line(-4, 5, 40, 5);
    Pixels expect;
    for (int x = 0; x <= 40; ++x)
        if ((x + 4) % 16 < 4) expect.insert({x, 5});
    EXPECT_EQ(drawn(), expect);
}

TEST_F(Bgi, ComplementaryDashedBoxesCoverTheOutlineAndNothingElse) {
    setlinestyle(USERBIT_LINE, 0xF0F0, NORM_WIDTH);
    setcolor(1);
    rectangle(10, 10, 40, 30);
    // This pattern is the bitwise complement of the first, so the second box fills exactly the
    // gaps of the first, provided each side starts its pattern at the same corner in both passes.
    setlinestyle(USERBIT_LINE, 0x0F0F, NORM_WIDTH);
    setcolor(2);
    rectangle(10, 10, 40, 30);
    Pixels outline;
    for (int x = 10; x <= 40; ++x) outline.insert({x, 10}), outline.insert({x, 30});
    for (int y = 10; y <= 30; ++y) outline.insert({10, y}), outline.insert({40, y});
    EXPECT_EQ(drawn(), outline);
    // The dashes alternate along a side.
    EXPECT_EQ(getpixel(11, 10), 1);
    // The top side counts its steps from x = 10: steps 0 to 3 have colour 1, steps 4 to 7 colour
    // 2, and step 8 starts colour 1 again. So x = 14 is the first pixel of the second colour.
    EXPECT_EQ(getpixel(14, 10), 2);
    EXPECT_EQ(getpixel(18, 10), 1);
}

TEST_F(Bgi, LineSettingsRoundTripAndSolidIgnoresThePattern) {
    setlinestyle(USERBIT_LINE, 0x0F0F, NORM_WIDTH);
    linesettingstype s{};
    getlinesettings(&s);
    EXPECT_EQ(s.linestyle, USERBIT_LINE);
    EXPECT_EQ(s.upattern, 0x0F0Fu);
    EXPECT_EQ(s.thickness, NORM_WIDTH);

    // The pattern passed here has only 8 of its 16 bits set, so a solid line that obeyed it would
    // show 8 pixels instead of 16.
    setlinestyle(SOLID_LINE, 0x0F0F, NORM_WIDTH);
    line(0, 0, 15, 0);
    EXPECT_EQ(drawn().size(), 16u);

    // What cannot be drawn is refused and leaves the settings alone.
    EXPECT_EQ(graphresult(), grOk);
    // Two separate refusals: first an unsupported line style, then a supported style with an
    // unsupported thickness. The error is read after each, so the second check cannot pass on the
    // error of the first.
    setlinestyle(2, 0x1234, NORM_WIDTH);
    EXPECT_EQ(graphresult(), grError);
    setlinestyle(USERBIT_LINE, 0x1234, 3);
    EXPECT_EQ(graphresult(), grError);
    getlinesettings(&s);
    EXPECT_EQ(s.linestyle, SOLID_LINE);
    EXPECT_EQ(graphresult(), grOk);  // reading the error clears it
}

TEST_F(Bgi, RectangleIsTheOutlineWhicheverCornersComeFirst) {
    rectangle(3, 4, 8, 7);
    const std::string box = join({"..........",
                                  "..........",
                                  "..........",
                                  "..........",
                                  "...######.",
                                  "...#....#.",
                                  "...#....#.",
                                  "...######.",
                                  ".........."});
    EXPECT_EQ(picture(0, 0, 10, 9), box);
    clear_screen();
    rectangle(8, 7, 3, 4);
    EXPECT_EQ(picture(0, 0, 10, 9), box);
    clear_screen();
    // With all four corners on one point the outline shrinks to a single pixel; it must neither
    // vanish nor grow.
    rectangle(5, 5, 5, 5);
    EXPECT_EQ(drawn(), Pixels({{5, 5}}));
}

TEST_F(Bgi, ClippedLinesKeepTheirOnScreenPixels) {
    struct Case {
        int x0, y0, x1, y1;
    };
    // The last two lines have no pixel on the screen, so their expected set is empty. The others
    // lose one end or both.
    const Case cases[] = {
        {-30, 50, 100, 80},    // in over the left edge
        {250, 20, 400, 90},    // out over the right edge
        {40, -25, 90, 60},     // in over the top
        {150, 150, 120, 260},  // out over the bottom
        {-10, -5, 330, 205},   // across the whole screen, corner to corner
        {-50, 300, 400, -100}, // through both side edges, steep the other way
        {-40, -40, -1, -1},    // wholly outside
        {320, 0, 400, 199},    // just right of the screen
    };
    for (const Case &c : cases) {
        clear_screen();
        line(c.x0, c.y0, c.x1, c.y1);
        // The expected pixels come from the rounding of the full line. Moving an end point to the
        // screen edge and rounding afresh from there would change the slope and could shift pixels
        // by one.
        EXPECT_EQ(drawn(), on_screen_only(ideal_line(c.x0, c.y0, c.x1, c.y1)))
            << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST_F(Bgi, FarCoordinatesAreClippedWithoutOverflow) {
    line(-1000000, 60, 1000000, 60);
    Pixels row;
    for (int x = 0; x < SCREEN_W; ++x) row.insert({x, 60});
    EXPECT_EQ(drawn(), row);

    clear_screen();
    // The coordinate differences here are 2^32 - 1, too large for an int. The expected diagonal is
    // written out directly, because ideal_line() would have to step through all four thousand
    // million positions.
    line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // the diagonal x = y
    Pixels diag;
    for (int i = 0; i < SCREEN_H; ++i) diag.insert({i, i});
    EXPECT_EQ(drawn(), diag);

    clear_screen();
    ellipse(160, 100, 0, 360, INT_MAX, INT_MIN);   // radii count as 65535: off the screen
    fillellipse(160, 100, 400, 300);                // covers the screen
    // The fill colour is 2, so nothing may differ from 2. This shows that the fill reaches every
    // corner and also that no outline pixel, in colour 1, of either ellipse is on the screen.
    EXPECT_EQ(drawn(2).size(), 0u);
}

TEST_F(Bgi, SmallEllipsesHandChecked) {
    struct Case {
        int rx, ry;
        std::string pic;  // 13 x 9 around the centre (6, 4)
    };
    // Zero radii are valid: 0 x 0 is one pixel, and a single zero radius gives a straight line
    // through the centre.
    const Case cases[] = {
        {0, 0, join({".............", ".............", ".............", ".............",
                     "......#......", ".............", ".............", ".............",
                     "............."})},
        {1, 1, join({".............", ".............", ".............", "......#......",
                     ".....#.#.....", "......#......", ".............", ".............",
                     "............."})},
        {2, 1, join({".............", ".............", ".............", ".....###.....",
                     "....#...#....", ".....###.....", ".............", ".............",
                     "............."})},
        {3, 3, join({".............", ".....###.....", "....#...#....", "...#.....#...",
                     "...#.....#...", "...#.....#...", "....#...#....", ".....###.....",
                     "............."})},
        {5, 2, join({".............", ".............", "...#######...", "..#.......#..",
                     ".#.........#.", "..#.......#..", "...#######...", ".............",
                     "............."})},
        {4, 0, join({".............", ".............", ".............", ".............",
                     "..#########..", ".............", ".............", ".............",
                     "............."})},
        {0, 3, join({".............", "......#......", "......#......", "......#......",
                     "......#......", "......#......", "......#......", "......#......",
                     "............."})},
    };
    for (const Case &c : cases) {
        clear_screen();
        // The window starts at (20, 20), so the centre (26, 24) lands on column 6, row 4 of the
        // picture.
        ellipse(26, 24, 0, 360, c.rx, c.ry);
        EXPECT_EQ(picture(20, 20, 13, 9), c.pic) << c.rx << "x" << c.ry;
        // Filled: the same outline, every pixel between in the fill colour.
        clear_screen();
        fillellipse(26, 24, c.rx, c.ry);
        std::string filled = c.pic;
        for (size_t row = 0; row < 9; ++row) {
            const size_t base = row * 14;
            // In a row without '#', find() runs on into a later row or returns npos, and the test
            // below then skips the row. For 2 x 1 the middle row starts at 56, giving l = 60 and r
            // = 64, so 61 to 63 become 'o'.
            const size_t l = filled.find('#', base), r = filled.rfind('#', base + 12);
            if (l < base + 13)
                for (size_t i = l; i <= r; ++i)
                    if (filled[i] == '.') filled[i] = 'o';
        }
        EXPECT_EQ(picture(20, 20, 13, 9), filled) << "filled " << c.rx << "x" << c.ry;
    }
}

// Checks properties instead of stored pictures for 961 pairs of radii: tips, bounding box,
// symmetry, no isolated pixels, no empty rows, and a fill that agrees with the outline.
TEST_F(Bgi, EllipseShapeHoldsForManyRadii) {
    const int cx = 100, cy = 100;
    for (int rx = 0; rx <= 30; ++rx)
        for (int ry = 0; ry <= 30; ++ry) {
            clear_screen();
            ellipse(cx, cy, 0, 360, rx, ry);
            const Pixels p = drawn();
            const std::string tag = std::to_string(rx) + "x" + std::to_string(ry);
            // The four tips are there; nothing leaves the bounding box.
            for (auto tip : {std::pair{cx - rx, cy}, {cx + rx, cy}, {cx, cy - ry}, {cx, cy + ry}})
                EXPECT_TRUE(p.count(tip)) << tag;
            std::set<int> rows;
            for (auto [x, y] : p) {
                EXPECT_LE(std::abs(x - cx), rx) << tag;
                EXPECT_LE(std::abs(y - cy), ry) << tag;
                // Mirror images about both axes.
                EXPECT_TRUE(p.count({2 * cx - x, y}) && p.count({x, 2 * cy - y})) << tag;
                // An unbroken ring: every pixel touches another (8 neighbours).
                bool touches = p.size() == 1;
                // The pixel itself is skipped by the test on ddx and ddy, otherwise every pixel
                // would count as its own neighbour. Only the one-pixel ellipse of 0 x 0 is excused
                // from having one.
                for (int ddx = -1; ddx <= 1; ++ddx)
                    for (int ddy = -1; ddy <= 1; ++ddy)
                        if ((ddx || ddy) && p.count({x + ddx, y + ddy})) touches = true;
                EXPECT_TRUE(touches) << tag << " at " << x << "," << y;
                rows.insert(y);
            }
            // Since no pixel lies more than ry from the centre row, this count means that every
            // row from top to bottom holds at least one outline pixel.
            EXPECT_EQ(rows.size(), size_t(2 * ry + 1)) << tag;

            // The filled ellipse is the outline plus whole runs between.
            clear_screen();
            fillellipse(cx, cy, rx, ry);
            for (int y = cy - ry; y <= cy + ry; ++y) {
                // Starting from these reversed limits, the first outline pixel in the row sets
                // both. The interior is then whatever lies strictly between the leftmost and the
                // rightmost outline pixel.
                int l = SCREEN_W, r = -1;
                for (auto [x, yy] : p)
                    if (yy == y) l = std::min(l, x), r = std::max(r, x);
                // Goes one column past the bounding box on each side, to catch a fill that spills
                // over the outline.
                for (int x = cx - rx - 1; x <= cx + rx + 1; ++x) {
                    const int want = p.count({x, y}) ? 1 : (x > l && x < r) ? 2 : 0;
                    ASSERT_EQ(getpixel(x, y), want) << tag << " at " << x << "," << y;
                }
            }
        }
}

// Angles run anticlockwise from the right while y grows downwards, so 0 to 90 is the upper right
// quarter. The pixels on both axes belong to it, hence the inclusive comparisons.
TEST_F(Bgi, ArcKeepsOnlyItsQuarter) {
    ellipse(50, 50, 0, 90, 8, 5);
    const Pixels arc = drawn();
    clear_screen();
    ellipse(50, 50, 0, 360, 8, 5);
    Pixels quarter;
    for (auto [x, y] : drawn())
        if (x >= 50 && y <= 50) quarter.insert({x, y});
    EXPECT_EQ(arc, quarter);
}

TEST_F(Bgi, ClippedEllipsesAreTheOnScreenPartOfTheWholeShape) {
    // Drawn whole in the middle, then again across each edge and corner.
    const int rx = 23, ry = 14;
    ellipse(160, 100, 0, 360, rx, ry);
    const Pixels whole = drawn();
    clear_screen();
    fillellipse(160, 100, rx, ry);
    const Pixels whole_filled = drawn();
    // The first four cross one edge each, the next two are centred on corners, and the last two
    // have their centre off the screen while part of the shape still reaches in.
    const std::pair<int, int> centres[] = {{5, 100}, {315, 100}, {160, 3}, {160, 196},
                                           {0, 0},   {319, 199}, {-20, 50}, {330, 210}};
    for (auto [cx, cy] : centres) {
        clear_screen();
        ellipse(cx, cy, 0, 360, rx, ry);
        // The reference was drawn around (160, 100), so the move is the difference of the centres.
        // Clipping must not alter the shape itself, only remove pixels.
        EXPECT_EQ(drawn(), on_screen_only(shifted(whole, cx - 160, cy - 100))) << cx << "," << cy;
        clear_screen();
        fillellipse(cx, cy, rx, ry);
        EXPECT_EQ(drawn(), on_screen_only(shifted(whole_filled, cx - 160, cy - 100)))
            << "filled " << cx << "," << cy;
    }
}

TEST_F(Bgi, FillpolyOfFourCornersCoversTheBox) {
    setcolor(1);
    setfillstyle(SOLID_FILL, 2);
    // Corners are flat x, y pairs, and the count passed to fillpoly() is in points, not in ints.
    // The first corner is not repeated; the shape is closed for the caller.
    const int box[] = {2, 1, 9, 1, 9, 5, 2, 5};
    fillpoly(4, box);
    EXPECT_EQ(picture(0, 0, 12, 7), join({"............",
                                          "..########..",
                                          "..#oooooo#..",
                                          "..#oooooo#..",
                                          "..#oooooo#..",
                                          "..########..",
                                          "............"}));
    // The same corners in the other winding, in one colour: a solid box.
    clear_screen();
    // With outline and fill in the same colour only the coverage matters: 8 columns by 5 rows,
    // with no gap where the border meets the inside.
    setcolor(7);
    setfillstyle(SOLID_FILL, 7);
    const int back[] = {2, 5, 9, 5, 9, 1, 2, 1};
    fillpoly(4, back);
    Pixels solid;
    for (int y = 1; y <= 5; ++y)
        for (int x = 2; x <= 9; ++x) solid.insert({x, y});
    EXPECT_EQ(drawn(), solid);
}

TEST_F(Bgi, FillpolyGeneralShapes) {
    const int triangle[] = {1, 1, 11, 1, 1, 11};
    fillpoly(3, triangle);
    EXPECT_EQ(picture(0, 0, 13, 13), join({".............",
                                           ".###########.",
                                           ".#oooooooo#..",
                                           ".#ooooooo#...",
                                           ".#oooooo#....",
                                           ".#ooooo#.....",
                                           ".#oooo#......",
                                           ".#ooo#.......",
                                           ".#oo#........",
                                           ".#o#.........",
                                           ".##..........",
                                           ".#...........",
                                           "............."}));
    // A notch from below: the rows through it are filled in two runs.
    clear_screen();
    // The point (6, 6) is the top of the notch. In row 8 its slanted sides are at x = 4 and x = 8,
    // so the fill covers 2 to 3 and 9 to 10 and leaves 5 to 7 untouched.
    const int notched[] = {1, 1, 11, 1, 11, 11, 6, 6, 1, 11};
    fillpoly(5, notched);
    EXPECT_EQ(picture(0, 0, 13, 13), join({".............",
                                           ".###########.",
                                           ".#ooooooooo#.",
                                           ".#ooooooooo#.",
                                           ".#ooooooooo#.",
                                           ".#ooooooooo#.",
                                           ".#oooo#oooo#.",
                                           ".#ooo#.#ooo#.",
                                           ".#oo#...#oo#.",
                                           ".#o#.....#o#.",
                                           ".##.......##.",
                                           ".#.........#.",
                                           "............."}));
}

TEST_F(Bgi, FillpolyCountsAVertexHalfwayDownASideOnce) {
    // The row through the vertex (3, 6) meets the two edges that share it;
    // counted twice it would leave the rest of the row empty.
    const int dented[] = {1, 1, 11, 1, 11, 11, 1, 11, 3, 6};
    fillpoly(5, dented);
    // In this row the inside runs from the dent at x = 3 to the right side at x = 11, so columns 4
    // to 10 must have the fill colour. Column 2 is outside, because the left side bends inwards
    // here.
    for (int x = 4; x <= 10; ++x) EXPECT_EQ(getpixel(x, 6), 2) << x;
    EXPECT_EQ(getpixel(3, 6), 1);
    EXPECT_EQ(getpixel(2, 6), 0);
}

TEST_F(Bgi, FillpolyClipsAndDegenerates) {
    // A box hanging over every edge fills the whole screen.
    const int over[] = {-10, -10, 400, -10, 400, 300, -10, 300};
    fillpoly(4, over);
    EXPECT_EQ(drawn().size(), size_t(SCREEN_BYTES));
    // The outline lies wholly off the screen, so even the corner pixels must show the fill colour
    // and not the drawing colour.
    EXPECT_EQ(getpixel(0, 0), 2);
    EXPECT_EQ(getpixel(319, 199), 2);

    clear_screen();
    const int one[] = {7, 8};
    fillpoly(1, one);
    EXPECT_EQ(drawn(), Pixels({{7, 8}}));

    clear_screen();
    // A count of zero is refused with an error, unlike the single point above, which is drawn as
    // one pixel.
    fillpoly(0, one);
    EXPECT_EQ(graphresult(), grError);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Bgi, ImageSizes) {
    struct Case {
        int x0, y0, x1, y1, size;
    };
    // The sizes follow the width rounded up to a multiple of 8, times the height, plus 6. Widths 1
    // and 8 both give 8 + 6 = 14, while width 9 gives 16 + 6 = 22. For 320 x 204 it is 65280 + 6 =
    // 65286, and one more row passes the limit.
    const Case cases[] = {
        {0, 0, 319, 199, 64006},
        {5, 5, 5, 5, 14},
        {0, 0, 7, 0, 14},
        {0, 0, 8, 0, 22},
        {8, 3, 0, 0, 8 * 2 * 4 + 6},   // corners in either order
        {0, 0, 319, 203, 65286},       // the largest that fits
        {0, 0, 319, 204, -1},          // 65606 does not
        {0, 0, 65535, 0, -1},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, -1},
    };
    for (const Case &c : cases) {
        // Drops any earlier error, so the result read below belongs to this case alone.
        graphresult();
        EXPECT_EQ(imagesize(c.x0, c.y0, c.x1, c.y1), c.size) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
        EXPECT_EQ(graphresult(), c.size < 0 ? grError : grOk);
    }
}

// A screen with a different value at nearly every pixel.
void fill_pattern() {
    // Modulo 256, the value changes by 7 from one column to the next and by 205 from one row to
    // the next, so a copy that is off by one column or row does not match. The value 0 does occur,
    // for instance at x = 73 in the top row.
    for (int i = 0; i < SCREEN_BYTES; ++i) vga_memory()[i] = uint8_t(i * 7 + i / SCREEN_W * 13 + 1);
}

TEST_F(Bgi, GetimageLayoutAndRoundTrip) {
    fill_pattern();
    std::vector<uint8_t> before(vga_memory(), vga_memory() + SCREEN_BYTES);
    // For 5 x 3 pixels the size is 8 * 3 + 6 = 30 bytes, but the header and pixels use only 19.
    // The filler value makes any write into the remaining bytes visible.
    std::vector<uint8_t> block(size_t(imagesize(10, 20, 14, 22)), 0xEE);
    getimage(10, 20, 14, 22, block.data());
    EXPECT_EQ(block[0], 4);   // width - 1, little-endian
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[2], 2);   // height - 1
    EXPECT_EQ(block[3], 0);
    // Rows are packed at their true width of 5, not at the rounded width used for the size. The
    // last pixel, r = 2 and c = 4, is at index 18, so index 19 is the first unused byte.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(block[4 + r * 5 + c], before[(20 + r) * SCREEN_W + 10 + c]);
    EXPECT_EQ(block[4 + 15], 0xEE);  // the slack after the pixels is left alone

    clear_screen();
    putimage(10, 20, block.data(), COPY_PUT);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(getpixel(10 + c, 20 + r), before[(20 + r) * SCREEN_W + 10 + c]);
    // Counting works only because none of the 15 copied values is 0: the rows hold 75 to 103, 24
    // to 52, and 229 to 250 followed by 1. Changing the pattern or the area could break this
    // count.
    EXPECT_EQ(drawn().size(), 15u);

    // Whole screen: the 64,006-byte buffer holds the 64,004-byte block.
    fill_pattern();
    std::vector<uint8_t> full(size_t(imagesize(0, 0, 319, 199)));
    getimage(0, 0, 319, 199, full.data());
    EXPECT_EQ(full[0] | full[1] << 8, 319);
    EXPECT_EQ(full[2] | full[3] << 8, 199);
    // The earlier copy is still a valid reference, because fill_pattern() writes the same values
    // on every call.
    EXPECT_EQ(0, std::memcmp(full.data() + 4, before.data(), SCREEN_BYTES));
    clear_screen();
    putimage(0, 0, full.data(), COPY_PUT);
    EXPECT_EQ(0, std::memcmp(vga_memory(), before.data(), SCREEN_BYTES));
}

TEST_F(Bgi, XorPutTwiceRestoresAndOverItselfClears) {
    fill_pattern();
    std::vector<uint8_t> before(vga_memory(), vga_memory() + SCREEN_BYTES);
    std::vector<uint8_t> block(size_t(imagesize(0, 0, 29, 19)));
    getimage(100, 50, 129, 69, block.data());

    putimage(40, 30, block.data(), XOR_PUT);
    // Without this check, a put that did nothing at all would pass the restore test that follows.
    EXPECT_NE(0, std::memcmp(vga_memory(), before.data(), SCREEN_BYTES));
    putimage(40, 30, block.data(), XOR_PUT);
    EXPECT_EQ(0, std::memcmp(vga_memory(), before.data(), SCREEN_BYTES));

    // Put over the place it came from, XOR leaves colour 0 exactly there.
    putimage(100, 50, block.data(), XOR_PUT);
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            // A value combined with itself by XOR is 0, so the source area must be cleared, and
            // every pixel around it must keep its old value.
            const bool inside = x >= 100 && x <= 129 && y >= 50 && y <= 69;
            ASSERT_EQ(getpixel(x, y), inside ? 0 : before[y * SCREEN_W + x]) << x << "," << y;
        }
}

TEST_F(Bgi, PutimageClipsAtEveryEdge) {
    // A 6 x 4 block of values 1..24.
    std::vector<uint8_t> block = {5, 0, 3, 0};
    // No value is 0, so drawn() sees every copied pixel, and each value tells which cell of the
    // block it came from.
    for (int i = 1; i <= 24; ++i) block.push_back(uint8_t(i));
    const std::pair<int, int> corners[] = {{-3, 50}, {317, 50}, {100, -2}, {100, 198},
                                           {-5, -3}, {318, 199}, {-6, 0},  {320, 10}};
    for (auto [x, y] : corners) {
        clear_screen();
        putimage(x, y, block.data(), COPY_PUT);
        Pixels expect;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c) {
                const int sx = x + c, sy = y + r;
                if (sx < 0 || sx >= SCREEN_W || sy < 0 || sy >= SCREEN_H) continue;
                expect.insert({sx, sy});
                // At corner (-5, -3) only the last cell is visible: r = 3 and c = 5 put 24 at (0,
                // 0). Clipping on the left or top must skip source cells and not start again from
                // the first one. The last two corners leave nothing on the screen.
                EXPECT_EQ(getpixel(sx, sy), r * 6 + c + 1) << x << "," << y;
            }
        EXPECT_EQ(drawn(), expect) << x << "," << y;
    }
}

TEST_F(Bgi, GetimageOffTheScreenStoresZeros) {
    fill_pattern();
    std::vector<uint8_t> block(size_t(imagesize(-2, -1, 1, 0)));
    getimage(-2, -1, 1, 0, block.data());
    EXPECT_EQ(block[0], 3);
    EXPECT_EQ(block[2], 1);
    // The first row of the 4 x 2 block lies above the screen, and so do the first two columns of
    // the second row to its left. Only the last two cells come from real pixels, which are 1 and 8
    // here.
    const uint8_t want[8] = {0, 0, 0, 0, 0, 0, vga_memory()[0], vga_memory()[1]};
    EXPECT_EQ(0, std::memcmp(block.data() + 4, want, 8));

    // Too big for a block: nothing is written.
    std::vector<uint8_t> guard(8, 0xAB);
    // 320 x 251 needs 80326 bytes, over the block limit. The buffer has only 8 bytes, so the call
    // must refuse before it writes even the header.
    getimage(0, 0, 319, 250, guard.data());
    EXPECT_EQ(graphresult(), grError);
    EXPECT_EQ(guard, std::vector<uint8_t>(8, 0xAB));
}

// Each graphresult() both checks a refusal and clears it, so every later check needs a new error
// from its own call. The screen must still be empty after the two puts.
TEST_F(Bgi, RefusedCallsChangeNothing) {
    std::vector<uint8_t> block = {0, 0, 0, 0, 9};
    putimage(5, 5, block.data(), 2);
    EXPECT_EQ(graphresult(), grError);
    putimage(5, 5, nullptr, COPY_PUT);
    EXPECT_EQ(graphresult(), grError);
    setfillstyle(0, 3);
    EXPECT_EQ(graphresult(), grError);
    EXPECT_TRUE(drawn().empty());
    setrgbpalette(256, 1, 2, 3);
    EXPECT_EQ(graphresult(), grError);
    EXPECT_STRNE(grapherrormsg(grError), grapherrormsg(grOk));
}

TEST_F(Bgi, PixelsColoursAndPalette) {
    putpixel(0, 0, 300);  // kept modulo 256
    putpixel(319, 199, 9);
    // These three points are just outside the screen and must be dropped. Without a check on x,
    // (320, 5) would land in memory on the first pixel of row 6.
    putpixel(-1, 0, 9);
    putpixel(320, 5, 9);
    putpixel(5, 200, 9);
    EXPECT_EQ(drawn(), Pixels({{0, 0}, {319, 199}}));
    EXPECT_EQ(getpixel(0, 0), 300 & 0xFF);
    EXPECT_EQ(getpixel(-1, -1), 0);
    // Colours are kept modulo 256 here as well: 260 - 256 = 4.
    setcolor(260);
    EXPECT_EQ(getcolor(), 4);

    setrgbpalette(17, 63, 0, 70);  // 6-bit components
    uint8_t r, g, b;
    dac_get(17, &r, &g, &b);
    EXPECT_EQ(r, 63);
    EXPECT_EQ(g, 0);
    // Only the low six bits of a component are kept, so 70 is stored as 70 - 64 = 6 and is not
    // limited to 63.
    EXPECT_EQ(b, 70 & 63);
}

// Runs without the Bgi fixture because it stops and starts the platform itself. It also ends with
// the platform shut down, so a test that follows in the same process cannot count on a display.
TEST(GraphInit, NeedsADisplayAndHonoursTheDetectionCallback) {
    platform_shutdown();
    EXPECT_EQ(graph_init(), grNotDetected);  // no backend at all
    EXPECT_EQ(graphresult(), grNotDetected);

    // The process number in the name keeps test processes running at the same time from sharing or
    // deleting each other's script.
    const std::string script = ::testing::TempDir() + "bgi_init_script_" + std::to_string(getpid()) + ".txt";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before platform_init() is given its name.
    std::ofstream(script) << "# nothing\n";
    PlatformOptions opts;
    opts.script = script;
    ASSERT_EQ(platform_init(opts), 0);
    // A negative result from the callback turns the display down even though the platform is now
    // running; the 0 returned further down accepts it.
    EXPECT_EQ(graph_init([] { return -1; }), grNotDetected);
    EXPECT_STRNE(grapherrormsg(grNotDetected), grapherrormsg(grOk));

    ASSERT_EQ(graph_init([] { return 0; }), grOk);
    EXPECT_EQ(platform_get_vmode(), VMODE_VGA256);
    // A successful start sets its own defaults, the drawing colour 255 and a solid line, whatever
    // earlier tests had left behind.
    EXPECT_EQ(getcolor(), 255);
    linesettingstype s{};
    getlinesettings(&s);
    EXPECT_EQ(s.linestyle, SOLID_LINE);
    graph_close();
    EXPECT_EQ(platform_get_vmode(), VMODE_TEXT);  // the mode it found is back
    platform_shutdown();
    std::remove(script.c_str());
}

}  // namespace
