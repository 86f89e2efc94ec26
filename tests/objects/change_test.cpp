// Flips, the size buttons and rotation, checked against a model that builds
// the object's current form from the source form the way the rules say:
// resampling runs with their error terms, the fixed-point turn, the flips.
// The model is written here on its own; nothing of the editor's transforms
// is used to make the expected pictures.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "objects_fixture.h"
#include "platform/platform.h"
#include "core/state.h"
#include "store/store.h"
#include "ui/panel.h"

namespace {

// ---- the model ----------------------------------------------------------------------

// n elements (step apart) onto m.
std::vector<uint8_t> model_run(const std::vector<uint8_t> &src, int m) {
    // A shrinking run groups the source by its error term: for 11 onto 5, err starts at 5 - 22 =
    // -17 and gains 10 a pass, which puts elements 0-1, 2-3, 4-6, 7-8 and 9-10 together. A later
    // non-zero element overwrites an earlier one, while a 0 leaves what is there, so thin details
    // outlive transparent neighbours.
    const int n = int(src.size());
    std::vector<uint8_t> out(size_t(m), 0);
    if (n == m) return src;
    if (n > m) {
        // Each destination element keeps the last non-zero source element
        // that fell on it; beyond four to one the elements that would fall
        // past the end are held on the last one, as the image library does.
        const int L = 2 * n, S = 2 * m;
        int err = (L >> 2) - L, k = 0;
        for (int i = 0; i < n; i++) {
            if (src[size_t(i)]) out[size_t(k)] = src[size_t(i)];
            err += S;
            if (err > 0) {
                err -= L;
                if (k < m - 1) k++;
            }
        }
    } else {
        // A growing run writes one destination element a pass and moves to the next source element
        // when err passes 0. For 2 onto 3, err goes -5, -1, 3, so the sources used are 0, 0, 1.
        // Beyond one to four j can reach n before the end, and the last element is then repeated.
        const int L = 2 * m, S = 2 * n;
        int err = (L >> 2) - L, counter = L, j = 0;
        for (int k = 0; k < m; k++) {
            out[size_t(k)] = src[size_t(j < n ? j : n - 1)];
            err += S;
            counter -= 2;
            if (err > 0 || counter == 0) {
                err -= L;
                j++;
            }
        }
    }
    return out;
}

// Rows are resampled before columns, and the order shows where pixels are 0. Shrinking the rows
// {0, 5} and {6, 0} to one pixel gives 5 and 6, then 6; columns first would end at 5.
Obj model_size(const Obj &s, int nw, int nh) {
    Obj rows{nw, s.h, std::vector<uint8_t>(size_t(nw * s.h))};
    for (int y = 0; y < s.h; y++) {
        const auto r = model_run(std::vector<uint8_t>(s.px.begin() + y * s.w, s.px.begin() + (y + 1) * s.w), nw);
        std::copy(r.begin(), r.end(), rows.px.begin() + y * nw);
    }
    Obj out{nw, nh, std::vector<uint8_t>(size_t(nw * nh))};
    for (int x = 0; x < nw; x++) {
        std::vector<uint8_t> col;
        for (int y = 0; y < s.h; y++) col.push_back(rows.at(x, y));
        const auto c = model_run(col, nh);
        for (int y = 0; y < nh; y++) out.px[size_t(y * nw + x)] = c[size_t(y)];
    }
    return out;
}

// Turns clockwise as seen on the screen, where y grows downwards: at 90 a destination pixel right
// of the centre reads the source above its centre. n must not be negative, since only whole turns
// above 360 are taken off.
Obj model_turn(const Obj &s, int n) {
    while (n >= 360) n -= 360;
    if (n == 0) return s;
    const double th = n * (-3.1415926) / 180;
    // Sine and cosine are held with 15 fraction bits. The conversion cuts towards zero, so each
    // value is first pushed 1e-6 away from zero, with the sign it has in that quadrant. At 90 the
    // sine then becomes exactly -32768; without the push it could end at -32767 and shift pixels.
    const int32_t c = int32_t((std::cos(th) + (n <= 90 || n > 270 ? 1e-6 : -1e-6)) * 32768);
    const int32_t sn = int32_t((std::sin(th) + (n <= 180 ? -1e-6 : 1e-6)) * 32768);
    const int W = s.w, H = s.h;
    int xs[4] = {0, W - 1, W - 1, 0}, ys[4] = {0, 0, H - 1, H - 1};
    int rx[4], ry[4];
    // Corners run clockwise from the top left and are taken relative to (W / 2, H / 2), the same
    // centre the sampling below uses. The right shift rounds negative products down, unlike a
    // division.
    for (int i = 0; i < 4; i++) {
        const int x = xs[i] - W / 2, y = ys[i] - H / 2;
        rx[i] = (c * x - sn * y) >> 15;
        ry[i] = (c * y + sn * x) >> 15;
    }
    const int q = n <= 90 ? 0 : n <= 180 ? 1 : n <= 270 ? 2 : 3;
    // For each quadrant, the first two entries are the opposite corners furthest apart in x, the
    // last two those furthest apart in y. A 4 x 2 source at 90 gives |0| + |-1| + 1 = 2 wide and
    // |-1| + |2| + 1 = 4 high.
    const int a[4][4] = {{2, 0, 1, 3}, {3, 1, 2, 0}, {0, 2, 3, 1}, {1, 3, 0, 2}};
    int nw = std::abs(rx[a[q][0]]) + std::abs(rx[a[q][1]]) + 1;
    int nh = std::abs(ry[a[q][2]]) + std::abs(ry[a[q][3]]) + 1;
    // The limit comes before the centre is taken from nw and nh, so an oversized turn loses pixels
    // on both sides and keeps its middle.
    nw = nw > 320 ? 320 : nw;
    nh = nh > 200 ? 200 : nh;
    Obj out{nw, nh, std::vector<uint8_t>(size_t(nw * nh), 0)};
    for (int Y = 0; Y < nh; Y++)
        for (int X = 0; X < nw; X++) {
            // The loop goes over the destination and fetches from the source, so rounding cannot
            // leave holes inside the picture. Places that map outside the source stay 0, which is
            // transparent.
            const int dx = X - nw / 2, dy = Y - nh / 2;
            const int sx = ((c * dx - sn * dy) >> 15) + W / 2, sy = ((c * dy + sn * dx) >> 15) + H / 2;
            if (sx >= 0 && sx < W && sy >= 0 && sy < H) out.px[size_t(Y * nw + X)] = s.at(sx, sy);
        }
    return out;
}

Obj model_flip(const Obj &s, bool horizontal) {
    Obj out = s;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++)
            out.px[size_t(y * s.w + x)] = horizontal ? s.at(s.w - 1 - x, y) : s.at(x, s.h - 1 - y);
    return out;
}

// The object as the rules see it: the source form with its flips, the
// current size and the accumulated angle.
struct Model {
    // Flips change the source itself, so they act before the size and the turn even when the
    // button comes after them. w and h are the size before the turn.
    Obj source;
    int w, h, angle = 0;
    explicit Model(const Obj &o) : source(o), w(o.w), h(o.h) {}
    Obj form() const { return model_turn(model_size(source, w, h), angle); }
};

// The size rules with the sliders at 50 and 50.
int half(int v) { return v <= 1 ? v : v / 2 < 1 ? 1 : v / 2; }
// Integer arithmetic rounds down: 7 becomes 10, 1 stays 1, and 250 with a limit of 320 is held at
// 320 instead of 375.
int grown(int v, int most) { return v >= most ? v : v * 3 / 2 > most ? most : v * 3 / 2; }

// Pairs a button's routine with the same change made on the Model, so a test can run both and
// compare.
struct Step {
    const char *name;
    void (*routine)();
    std::function<void(Model &)> model;
};

const Step STEPS[] = {
    {"H FLIP", HFlipObjRoutine, [](Model &m) { m.source = model_flip(m.source, true); }},
    {"V FLIP", VFlipObjRoutine, [](Model &m) { m.source = model_flip(m.source, false); }},
    {"SQUEEZE", SqueezeObjRoutine, [](Model &m) { m.w = half(m.w); m.h = grown(m.h, 200); }},
    {"SQUASH", SquashObjRoutine, [](Model &m) { m.h = half(m.h); m.w = grown(m.w, 320); }},
    {"X STRETCH", XStretchObjRoutine, [](Model &m) { m.w = grown(m.w, 320); }},
    {"Y STRETCH", YStretchObjRoutine, [](Model &m) { m.h = grown(m.h, 200); }},
    {"SHRINK", ShrinkObjRoutine, [](Model &m) { m.w = half(m.w); m.h = half(m.h); }},
    {"EXPAND", ExpandObjRoutine, [](Model &m) { m.w = grown(m.w, 320); m.h = grown(m.h, 200); }},
    {"ROTATE 45", [] { rotate_step = 45; RotateObjRoutine(); }, [](Model &m) { m.angle = (m.angle + 45) % 360; }},
};

// Names in the chains must match the table exactly, because an unknown one falls back to the first
// entry, H FLIP.
const Step &step_named(const std::string &name) {
    for (const Step &s : STEPS)
        if (name == s.name) return s;
    return STEPS[0];
}

// The record keeps the size before the turn while the block has the turned size: a 40 x 20 object
// at 90 is still 40 x 20 in the record, but its form is 20 x 40. That is why the record is
// compared with m.w and m.h, and the form with the model's picture.
void expect_model(const Model &m) {
    EXPECT_EQ(object.width, m.w);
    EXPECT_EQ(object.height, m.h);
    EXPECT_EQ(object.angle, m.angle);
    const Obj expected = m.form();
    const Obj seen = current_form();
    EXPECT_EQ(seen.w, expected.w);
    EXPECT_EQ(seen.h, expected.h);
    EXPECT_TRUE(seen == expected) << "the current form differs from the model";
}

class Change : public ObjectsTest {};

TEST_F(Change, EachButtonOnOddAndEvenSizes) {
    for (const Step &s : STEPS) {
        for (const auto &size : {std::pair{11, 7}, std::pair{12, 8}, std::pair{1, 5}}) {
            SCOPED_TRACE(std::string(s.name) + " on " + std::to_string(size.first) + " x " + std::to_string(size.second));
            open("");
            const Obj o = asymmetric(size.first, size.second);
            define_object(o);
            Model m(o);
            s.routine();
            // SHRINK refuses an object one pixel wide, so the model stays at 1 x 5; its own rule
            // would have made the height 2.
            if (!(s.routine == ShrinkObjRoutine && o.w == 1)) s.model(m);
            expect_model(m);
            // Each pass opens the fixture anew and must close it first. The framework calls
            // TearDown once more after the last pass, so it has to bear a second call.
            TearDown();
        }
    }
}

TEST_F(Change, ChainsAreBuiltFromTheSourceForm) {
    // The second chain flips after a turn, which tells a flip of the source from a flip of the
    // turned picture. The third loses size to rounding: 23 x 14 goes to 11 x 7, 5 x 3, 7 x 4, 10 x
    // 6 and ends at 10 x 9.
    const std::vector<std::vector<std::string>> chains = {
        {"H FLIP", "SQUEEZE", "ROTATE 45", "EXPAND", "ROTATE 90"},
        {"V FLIP", "ROTATE 45", "SHRINK", "H FLIP", "X STRETCH", "ROTATE 90", "SQUASH"},
        {"SHRINK", "SHRINK", "EXPAND", "EXPAND", "Y STRETCH"},
    };
    for (const auto &chain : chains) {
        open("");
        const Obj o = asymmetric(23, 14);
        define_object(o);
        Model m(o);
        for (const std::string &name : chain) {
            SCOPED_TRACE(name);
            if (name == "ROTATE 90") {
                rotate_step = 90;
                RotateObjRoutine();
                m.angle = (m.angle + 90) % 360;
            } else {
                const Step &s = step_named(name);
                s.routine();
                s.model(m);
            }
            expect_model(m);
        }
        TearDown();
    }
}

TEST_F(Change, TheAngleWrapsAtAFullTurn) {
    open("");
    const Obj o = asymmetric(30, 17);
    define_object(o);
    Model m(o);
    rotate_step = 300;
    // 300 + 300 is 600, less 360 gives 240; another 300 gives 540, which wraps to 180.
    for (int expected : {300, 240, 180}) {
        RotateObjRoutine();
        m.angle = expected;
        expect_model(m);
    }
    // A step of 0 or of a full turn does nothing, and leaves no undo state.
    for (int16_t step : {int16_t(0), int16_t(360)}) {
        rotate_step = step;
        // A stored change goes to the other of the two slots, so an index that stands still shows
        // that none was written.
        const int16_t slot = OrigObjIndex;
        RotateObjRoutine();
        EXPECT_EQ(OrigObjIndex, slot);
        expect_model(m);
    }
}

TEST_F(Change, SizeRulesAtTheirLimits) {
    struct Case {
        const char *name;
        int w, h;
        int16_t shrink, expand;
        void (*routine)();
        int ew, eh;
    };
    const Case cases[] = {
        {"squeeze", 100, 40, 50, 50, SqueezeObjRoutine, 50, 60},
        {"squash", 100, 40, 50, 50, SquashObjRoutine, 150, 20},
        {"squeeze at 0", 100, 40, 0, 50, SqueezeObjRoutine, 1, 60},
        {"squeeze at 100", 100, 40, 100, 50, SqueezeObjRoutine, 100, 60},
        {"x stretch limited", 250, 10, 50, 50, XStretchObjRoutine, 320, 10},
        {"x stretch at 320", 320, 10, 50, 50, XStretchObjRoutine, 320, 10},
        {"y stretch limited", 10, 150, 50, 50, YStretchObjRoutine, 10, 200},
        {"expand at 0", 10, 10, 50, 0, ExpandObjRoutine, 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open("");
        define_object(asymmetric(c.w, c.h));
        // Set after open, which brings the panel up with its settings at their defaults.
        shrink_percent = c.shrink;
        expand_percent = c.expand;
        c.routine();
        EXPECT_EQ(object.width, c.ew);
        EXPECT_EQ(object.height, c.eh);
        EXPECT_EQ(current_form().w, c.ew);
        EXPECT_EQ(current_form().h, c.eh);
        TearDown();
    }
}

TEST_F(Change, ShrinkOfAOnePixelObjectDoesNothingAtAll) {
    open("");
    define_object(asymmetric(1, 9));
    const int16_t slot = OrigObjIndex;
    ShrinkObjRoutine();
    EXPECT_EQ(OrigObjIndex, slot) << "no undo state is written";
    EXPECT_EQ(object.height, 9);
}

TEST_F(Change, ShrinkThenExpandGivesTheCapturedPixelsBack) {
    open("");
    const Obj o = asymmetric(40, 30);
    define_object(o);
    // At 100 the growth doubles, so 20 x 15 returns to exactly 40 x 30. The pixels match because
    // the form is resampled from the source again, not from the shrunk picture.
    expand_percent = 100;
    ShrinkObjRoutine();
    ASSERT_EQ(object.width, 20);
    ExpandObjRoutine();
    EXPECT_EQ(current_form(), o);
}

TEST_F(Change, ATurnSurvivesAShrinkAndUndoGoesBackToTheLargerTurn) {
    open("");
    const Obj o = asymmetric(40, 20);
    define_object(o);
    Model m(o);
    rotate_step = 45;
    RotateObjRoutine();
    m.angle = 45;
    const Obj turned = current_form();
    // SHRINK halves the 40 x 20 size before the turn, not the larger turned picture, and the 45
    // degrees are then applied to 20 x 10.
    ShrinkObjRoutine();
    m.w = 20;
    m.h = 10;
    expect_model(m);
    // The hook keeps its fraction of the turned picture.
    EXPECT_EQ(hook_x, current_form().w / 2);
    UndoObjRoutine();
    EXPECT_EQ(current_form(), turned);
    EXPECT_EQ(object.width, 40);
}

TEST_F(Change, AFlipUndoneStaysUndoneForTheNextChange) {
    open("");
    const Obj o = asymmetric(16, 9);
    define_object(o);
    Model m(o);
    HFlipObjRoutine();
    VFlipObjRoutine();
    UndoObjRoutine();   // the V FLIP taken back
    // UNDO has to bring back the flip flags along with the picture; with vflipped left at 1, the
    // next change would rebuild the object upside down.
    EXPECT_EQ(hflipped, 1);
    EXPECT_EQ(vflipped, 0);
    ShrinkObjRoutine();
    m.source = model_flip(o, true);
    m.w = 8;
    m.h = 4;
    expect_model(m);
    // UNDO twice: back before the shrink, then the shrink again.
    UndoObjRoutine();
    UndoObjRoutine();
    expect_model(m);
    // Back to before both flips: the next change starts from the object as cut out.
    RestoreObjRoutine();
    HFlipObjRoutine();
    UndoObjRoutine();
    EXPECT_EQ(hflipped, 0);
    ExpandObjRoutine();
    // A fresh Model without flips: 16 x 9 grows to 24 x 13, as 27 / 2 rounds down.
    Model e(o);
    e.w = 24;
    e.h = 13;
    expect_model(e);
}

TEST_F(Change, ASliderMovedShowsItsNumberAndLeavesTheObject) {
    const std::string seen = temp("slider.png");
    snaps_ = {seen};
    // The script drags two sliders, takes the picture and leaves with Esc. It is handed over
    // before ObjectsRoutine runs, since that call returns only once the panel is left.
    open("wait 1\nmove 200 70\npress left\nwait 1\nmove 180 70\nwait 1\nrelease\nwait 1\nmove 151 112\npress left\n"
         "wait 1\nmove 160 112\nwait 1\nrelease\nwait 1\nsnap " + seen + "\nkey Esc\nwait 1\n");
    const Obj o = asymmetric(21, 13);
    define_object(o);
    ObjectsRoutine();
    EXPECT_EQ(shrink_percent, 30);
    EXPECT_EQ(rotate_step, 45);
    EXPECT_EQ(current_form(), o);
    expect_picture(EXPECTED_DIR, "sliders_moved", snap_crop(seen, 136, 60, 130, 68), 130, 68);
}

}  // namespace
