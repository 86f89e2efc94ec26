// The object tests share one fixture: the frame commands' fixture (headless
// layer, buffers, buffer files, an empty work file, the main panel) plus the
// object panel with its settings at their defaults, the patterned picture
// on the screen, and small helpers for object pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"
#include "frames_fixture.h"
#include "toolkit.h"

// A picture of w x h palette indices, row by row.
struct Obj {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    bool operator==(const Obj &o) const { return w == o.w && h == o.h && px == o.px; }
    uint8_t at(int x, int y) const { return px[size_t(y * w + x)]; }
};

// The object's current form, object_buffer's block.
Obj current_form();
// No two pixels alike along a row or a column, with a few 0 pixels: every
// flip, turn and resampling shows.
Obj asymmetric(int w, int h);
// The object as GET leaves it after cutting o out: source form, both slots,
// the hook at the centre.
void define_object(const Obj &o);
// The rectangle l..r x t..b of the screen.
Obj screen_rect(int l, int t, int r, int b);

// One pixel of the drawing modes' table: picture pixel d under object pixel
// s, the forward colours given.
uint8_t model_pixel(int mode, uint8_t d, uint8_t s, const std::vector<uint8_t> &forward);
// The picture with o put in mode with its hook (hx, hy) on (x, y), cut at
// the screen's edges.
std::vector<uint8_t> model_put(std::vector<uint8_t> frame, const Obj &o, int x, int y, int hx, int hy, int mode,
                               const std::vector<uint8_t> &forward);

std::string pt(int x, int y);
// Choosing a rectangle: press on the anchor, let go, move to the far corner,
// rest, click there.
std::string choose(int ax, int ay, int bx, int by);

class ObjectsTest : public FramesTest {
protected:
    void open(const std::string &script);
    void TearDown() override;
};

// A buffer file's stream swapped for one that cannot be written.
struct ReadOnly {
    FILE **stream;
    FILE *kept;
    ReadOnly(FILE **s, const char *name) : stream(s), kept(*s) { *s = std::fopen(WorkFile(name).c_str(), "rb"); }
    ~ReadOnly() {
        std::fclose(*stream);
        *stream = kept;
    }
};
