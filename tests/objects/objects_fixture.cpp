/*
 * Builds the starting state for the object tests and a plain per-pixel model to check them
 * against. ObjectsTest::open starts the frame fixture and sets the object globals, and
 * define_object then fills object_buffer and stores it as a new object. model_put works out the
 * expected picture without calling the drawing code, so a test can compare the two.
 */
#include "objects_fixture.h"

#include <cstring>

#include "browser/browser.h"
#include "core/state.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "store/store.h"

Obj current_form() {
    Obj o;
    o.w = block_width(object_buffer);
    o.h = block_height(object_buffer);
    o.px.assign(object_buffer + BLOCK_HEAD, object_buffer + BLOCK_HEAD + o.w * o.h);
    return o;
}

Obj asymmetric(int w, int h) {
    Obj o{w, h, std::vector<uint8_t>(size_t(w * h))};
    // Values run from 1 to 250, so a 0 comes only from the pixel planted below; (2, 1) gives 14 +
    // 13 + 1 = 28.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) o.px[size_t(y * w + x)] = uint8_t((x * 7 + y * 13) % 250 + 1);
    // A transparent pixel near one corner only.
    o.px[size_t(w > 2 ? 1 : 0)] = 0;
    return o;
}

void define_object(const Obj &o) {
    object = {1, 0, int16_t(o.w), int16_t(o.h), int16_t(o.w), int16_t(o.h)};
    hflipped = vflipped = 0;
    ObjXFact = ObjYFact = 0.5f;
    set_block_size(object_buffer, o.w, o.h);
    std::memcpy(object_buffer + BLOCK_HEAD, o.px.data(), o.px.size());
    // The hook is computed once the block has its size, and saved before the object is stored.
    AdjustHook();
    saved_hook_x = hook_x;
    saved_hook_y = hook_y;
    ASSERT_EQ(StoreNewObject(), ObjectResult::Done);
}

Obj screen_rect(int l, int t, int r, int b) {
    Obj o{r - l + 1, b - t + 1, {}};
    for (int y = t; y <= b; y++)
        for (int x = l; x <= r; x++) o.px.push_back(vga_memory()[y * SCREEN_W + x]);
    return o;
}

uint8_t model_pixel(int mode, uint8_t d, uint8_t s, const std::vector<uint8_t> &forward) {
    if (s == 0) return d;
    bool front = false;
    // A 0 in the list protects nothing: with {0, 77}, d = 77 stays while d = 0 is drawn over.
    for (uint8_t f : forward) front = front || (d != 0 && f == d);
    if (mode == PUT_UNDERLAY) return d != 0 ? d : s;
    if (front) return d;
    switch (mode) {
    case PUT_OR: return uint8_t(d | s);
    case PUT_AND: return uint8_t(d & s);
    case PUT_XOR: return uint8_t(d ^ s);
    default: return s;
    }
}

std::vector<uint8_t> model_put(std::vector<uint8_t> frame, const Obj &o, int x, int y, int hx, int hy, int mode,
                               const std::vector<uint8_t> &forward) {
    for (int r = 0; r < o.h; r++)
        for (int c = 0; c < o.w; c++) {
            // With x = 3 and hx = 8, columns 0 to 4 land at -5 to -1 and are skipped.
            const int sx = x - hx + c, sy = y - hy + r;
            if (sx < 0 || sy < 0 || sx >= SCREEN_W || sy >= SCREEN_H) continue;
            uint8_t &d = frame[size_t(sy * SCREEN_W + sx)];
            d = model_pixel(mode, d, o.at(c, r), forward);
        }
    return frame;
}

std::string pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

std::string choose(int ax, int ay, int bx, int by) {
    return "wait 1\nclick " + pt(ax, ay) + "\nmove " + pt(bx, by) + "\nwait 1\nclick " + pt(bx, by) + "\n";
}

void ObjectsTest::open(const std::string &script) {
    begin(script);
    // A fatal failure inside begin returns only from begin, so it is checked before the panel is
    // built.
    if (HasFatalFailure()) return;
    MakeObjectPanel();
    ObjectReset();
    hflipped = vflipped = 0;
    ObjXFact = ObjYFact = 0.5f;
    std::strcpy(objfilebuff, "UNTITLED");
    forward_count = 0;
    // A picture in which every rectangle differs from every other.
    paint_background();
}

void ObjectsTest::TearDown() {
    DestroyObjectPanel();
    FramesTest::TearDown();
}
