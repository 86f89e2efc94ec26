// The frame commands' tests share one fixture: the panels' fixture (headless
// layer on a script, fonts, colours, buffers, work directory) plus the two
// off-screen screens, an empty work file, the background file and the main,
// options and background panels, as start-up leaves them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panels_fixture.h"
#include "store/animation_state.h"

// A picture as the animation stores it: pixels and colour map.
struct Pic {
    std::vector<uint8_t> px, map;
    bool operator==(const Pic &o) const { return px == o.px && map == o.map; }
};

Pic display_pic();
Pic pic_of_screen(const uint8_t *pixels, const uint8_t *map);

class FramesTest : public PanelsTest {
protected:
    void begin(const std::string &script);
    void TearDown() override;

    // Paints a few boxes on the screen, different for each seed, and marks
    // the frame as changed; the picture painted.
    static Pic paint(unsigned seed);
    // Paints and shoots the scratch frame; the picture shot.
    static Pic shoot_new(unsigned seed);

    // The work file read on its own: every frame decoded in turn; checks
    // that the header's size field is 128 plus the chain (plus the ring
    // frame, which must lead back to frame 1, while wrapped) and that
    // crnt_frame, last_frame and the file position are in step.
    void expect_file(const std::vector<Pic> &model);
    static std::vector<uint8_t> work_file_bytes();
};
