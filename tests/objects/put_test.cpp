// Putting the object into the frame: the five modes against the mode table
// over a picture with forward colours, clipping at the screen's edges, the
// interactive PUT and its cancel, the main panel's undo after it, and
// SHOOT, "<" and ">" from the object panel checked in the work file.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "objects_fixture.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "core/state.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/panel.h"

namespace {

using Pixels = std::vector<uint8_t>;

Pixels screen_pixels() { return Pixels(vga_memory(), vga_memory() + SCREEN_BYTES); }
void set_screen(const Pixels &p) { std::memcpy(vga_memory(), p.data(), SCREEN_BYTES); }
Pixels undo_pixels() { return Pixels(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES); }

void park() { ParkWorkFrame(); }

// The object's block from a picture.
void load_block(const Obj &o) {
    set_block_size(object_buffer, o.w, o.h);
    std::memcpy(object_buffer + BLOCK_HEAD, o.px.data(), o.px.size());
}

// A picture of stripes in a forward colour, colour 0 and others.
Pixels striped() {
    Pixels p(SCREEN_BYTES);
    for (int i = 0; i < SCREEN_BYTES; i++) {
        const int x = i % SCREEN_W, y = i / SCREEN_W;
        p[size_t(i)] = (x + y) % 5 == 0 ? 0 : (x / 3) % 4 == 0 ? 77 : uint8_t(1 + (x * 5 + y * 3) % 200);
    }
    return p;
}

class Put : public ObjectsTest {};

TEST_F(Put, EveryModeOverForwardColoursAndTheEdges) {
    open("");
    const std::vector<uint8_t> forward = {0, 77, 150};
    forward_count = int16_t(forward.size());
    std::memcpy(forward_list, forward.data(), forward.size());
    const Obj o = asymmetric(17, 10);
    load_block(o);
    hook_x = 8;
    hook_y = 5;
    // Inside, past each edge and each corner (half of the object off the
    // screen), and with the hook outside the object.
    struct Place {
        int x, y, hx, hy;
    };
    const Place places[] = {{100, 80, 8, 5},  {3, 60, 8, 5},   {316, 60, 8, 5},  {150, 1, 8, 5},
                            {150, 197, 8, 5}, {0, 0, 8, 5},    {319, 199, 8, 5}, {319, 0, 8, 5},
                            {60, 60, 40, 30}, {0, 199, 16, 0}, {200, 100, 0, 0}};
    for (int mode = PUT_SET; mode <= PUT_UNDERLAY; mode++) {
        for (const Place &p : places) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " at " + pt(p.x, p.y) + " hook " + pt(p.hx, p.hy));
            put_mode = int16_t(mode);
            hook_x = int16_t(p.hx);
            hook_y = int16_t(p.hy);
            set_screen(striped());
            putimg(int16_t(p.x), int16_t(p.y), object_buffer);
            ASSERT_EQ(screen_pixels(), model_put(striped(), o, p.x, p.y, p.hx, p.hy, mode, forward));
        }
    }
}

TEST_F(Put, SpecialObjectsAndPictures) {
    open("");
    // XOR twice with no forward colours gives the frame back.
    load_block(asymmetric(30, 20));
    hook_x = hook_y = 0;
    put_mode = PUT_XOR;
    set_screen(striped());
    putimg(50, 50, object_buffer);
    EXPECT_NE(screen_pixels(), striped());
    putimg(50, 50, object_buffer);
    EXPECT_EQ(screen_pixels(), striped());
    // An object of colour 0 only changes nothing in any mode.
    load_block(Obj{12, 12, Pixels(144, 0)});
    for (int mode = PUT_SET; mode <= PUT_UNDERLAY; mode++) {
        put_mode = int16_t(mode);
        putimg(5, 5, object_buffer);
        EXPECT_EQ(screen_pixels(), striped());
    }
    // Dropped at (0, 0) with the hook at its centre, only the lower-right quarter shows.
    load_block(Obj{10, 10, Pixels(100, 9)});
    hook_x = hook_y = 5;
    put_mode = PUT_SET;
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    putimg(0, 0, object_buffer);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) ASSERT_EQ(vga_memory()[y * SCREEN_W + x], x < 5 && y < 5 ? 9 : 0) << pt(x, y);
}

TEST_F(Put, PutDropsWhereClickedAndMainUndoTakesItAway) {
    open("wait 1\nmove 40 50\nwait 1\nmove 300 190\nwait 1\nclick 300 190\nwait 1\n");
    const Obj o = asymmetric(20, 16);
    define_object(o);
    set_screen(striped());
    park();
    std::memset(restore_buffer, 0x55, FULL_IMAGE_MOVE);
    PutObjRoutine();
    const Pixels placed = model_put(striped(), o, 300, 190, 10, 8, PUT_SET, {});
    ASSERT_EQ(ReadImageBuffer(), 0);
    EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), placed);
    EXPECT_EQ(undo_pixels(), striped()) << "the undo picture is the frame before the PUT";
    EXPECT_EQ(frame_modified, 1);
    // The screen shows the object alone again; on the frame, UNDO takes it away.
    EXPECT_EQ(vga_memory()[0], o.at(0, 0));
    set_screen(placed);
    UndoRoutine();
    EXPECT_EQ(screen_pixels(), striped());
}

TEST_F(Put, TheRightButtonCancelsAPut) {
    open("wait 1\nmove 40 50\nwait 1\nmove 100 120\nwait 2\nrclick 100 120\nwait 1\n");
    define_object(asymmetric(20, 16));
    set_screen(striped());
    park();
    std::memcpy(restore_buffer + 4, image_buffer + 4, SCREEN_BYTES);
    PutObjRoutine();
    ASSERT_EQ(ReadImageBuffer(), 0);
    EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), striped());
    EXPECT_EQ(undo_pixels(), striped());
    EXPECT_EQ(frame_modified, 0);
}

TEST_F(Put, ShootFromThePanelOnTheScratchFrameAndAnInnerFrame) {
    open("wait 1\nclick 60 50\nwait 1\nwait 1\nclick 200 100\nwait 1\nkey Esc\nwait 1\n");
    const Obj o = asymmetric(24, 18);
    std::vector<Pic> model;
    // The scratch frame: a picture, the object put on it, SHOOT.
    paint(1);
    frame_modified = 0;
    const Pic bare = display_pic();
    park();
    define_object(o);
    PutObjRoutine();
    ObjShootRoutine();
    model.push_back({model_put(bare.px, o, 60, 50, 12, 9, PUT_SET, {}), bare.map});
    expect_file(model);
    EXPECT_EQ(crnt_frame, 2);
    EXPECT_EQ(frame_modified, 0);
    EXPECT_EQ(fli_modified, 1);
    // The next frame starts empty (no background is set): that is the work frame now.
    ASSERT_EQ(ReadImageBuffer(), 0);
    EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), Pixels(SCREEN_BYTES, 0));
    // Two more frames, then frame 2 with the object put on it is shot in its place.
    crnt_frame = SetFrame(2, 1);
    model.push_back(shoot_new(2));
    crnt_frame = SetFrame(3, 1);
    model.push_back(shoot_new(3));
    crnt_frame = SetFrame(2, 1);
    park();
    PutObjRoutine();
    ObjShootRoutine();
    model[1].px = model_put(model[1].px, o, 200, 100, 12, 9, PUT_SET, {});
    expect_file(model);
    EXPECT_EQ(crnt_frame, 2);
    ASSERT_EQ(ReadImageBuffer(), 0);
    EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), model[1].px);
    // A frame not changed since is shot only after the question; cancelled, nothing changes.
    const auto file = work_file_bytes();
    ObjShootRoutine();
    EXPECT_EQ(work_file_bytes(), file);
}

TEST_F(Put, AShotThatFindsNoRoomKeepsTheAnimationAndTheWorkFrame) {
    open("wait 1\nkey Enter\nwait 1\n");
    // Three flat frames and a noisy one; a noisy frame 2 makes the file grow.
    std::vector<Pic> model;
    for (int i = 0; i < 4; i++) {
        uint8_t *s = vga_memory();
        for (int k = 0; k < SCREEN_BYTES; k++) s[k] = i < 3 ? 3 : uint8_t(k * 2654435761u >> 13);
        frame_modified = 1;
        model.push_back(display_pic());
        (void)ShootIt();
    }
    crnt_frame = SetFrame(2, 1);
    uint8_t *s = vga_memory();
    for (int k = 0; k < SCREEN_BYTES; k++) s[k] = uint8_t(k * 40503u >> 7);
    frame_modified = 1;
    const Pixels changed = screen_pixels();
    park();
    const Obj o = asymmetric(8, 8);
    define_object(o);
    const auto file = work_file_bytes();
    // A file size limit refuses the longer file before anything moves.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = rlim_t(file.size() + 100);
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ObjShootRoutine();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(key_still_waiting()) << "ERROR / CHOPPING FRAME was asked";
    EXPECT_EQ(work_file_bytes(), file);
    expect_file(model);
    EXPECT_EQ(frame_modified, 1);
    ASSERT_EQ(ReadImageBuffer(), 0);
    EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), changed);
    EXPECT_EQ(vga_memory()[0], o.at(0, 0)) << "the object is shown again";
}

TEST_F(Put, StepsFromThePanelMakeTheFrameSteppedToTheWorkFrame) {
    open("wait 1\nkey Enter\nwait 1\n");
    ObjPrevRoutine();   // no frames: the message, answered
    EXPECT_EQ(crnt_frame, 1);
    std::vector<Pic> model;
    model.push_back(shoot_new(1));
    crnt_frame = SetFrame(2, 1);
    model.push_back(shoot_new(2));
    crnt_frame = SetFrame(3, 1);
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    park();
    ObjPrevRoutine();
    EXPECT_EQ(crnt_frame, 2);
    ASSERT_EQ(ReadImageBuffer(), 0);
    EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), model[1].px);
    ObjNextRoutine();
    ObjNextRoutine();
    EXPECT_EQ(crnt_frame, 1) << "past the scratch frame to frame 1";
    ASSERT_EQ(ReadImageBuffer(), 0);
    EXPECT_EQ(Pixels(image_buffer + 4, image_buffer + 4 + SCREEN_BYTES), model[0].px);
    EXPECT_FALSE(key_still_waiting());
}

}  // namespace
