/*
 * Puts the editor's global animation state into a known empty condition, paints and shoots test
 * pictures into it, and checks the resulting work file against a list of expected pictures. begin
 * opens the files and builds the screens and panels that TearDown closes and frees, so a test that
 * runs begin more than once calls TearDown in between. paint and shoot_new return the pictures a
 * test collects as its model, and expect_file decodes the file from its first frame on to compare
 * with that model.
 */
#include "frames_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "objects/background.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation_state.h"
#include "store/store.h"
#include "ui/panel.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "work_file.h"

Pic pic_of_screen(const uint8_t *pixels, const uint8_t *map) {
    return {std::vector<uint8_t>(pixels, pixels + SCREEN_BYTES), std::vector<uint8_t>(map, map + FLI_COLORS_SIZE)};
}

Pic display_pic() { return pic_of_screen(vga_memory(), aa_colors); }

void FramesTest::begin(const std::string &script) {
    // Every test starts from the start-up palette, whatever the one before did to it.
    static std::vector<uint8_t> startup_colors(aa_colors, aa_colors + FLI_COLORS_SIZE);
    // The static copy is filled on the first call only, so that call has to come before anything
    // changes aa_colors.
    std::memcpy(aa_colors, startup_colors.data(), FLI_COLORS_SIZE);
    std::memcpy(default_map, startup_colors.data(), FLI_COLORS_SIZE);
    work_frame = AllocScreen(FULL_IMAGE_SIZE);
    image_buffer = work_frame->p;
    last_frame = AllocScreen();
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
    start(script);
    // A fatal assertion inside start leaves only start itself, so without this check the set-up
    // would carry on.
    if (HasFatalFailure()) return;
    backfp = std::fopen(WorkFile("bckgrd.bbb").c_str(), "w+b");
    ASSERT_NE(backfp, nullptr);
    outfile = fli_create(WorkFile("anim.taf").c_str(), &fliheader, 0);
    ASSERT_GE(outfile, 0);
    AdoptWorkFile();
    fliheader.frame1_off = dos_tell(outfile);
    fliheader.speed = 5;
    crnt_frame = 1;
    wrapped = fli_modified = frame_modified = 0;
    draw_tool = 2;
    crnt_color = 60;
    ResetOptions();
    ResetEffects();
    MakeMainPanel();
    MakeOptionsPanel();
    MakeEffectsPanel();
    std::memset(vga_memory(), 0, SCREEN_BYTES);
}

void FramesTest::TearDown() {
    // A test that calls TearDown itself gets a second call from the test framework; the handle
    // back at -1 and the null pointer keep the files from being closed twice.
    if (outfile >= 0) dos_close(outfile);
    outfile = -1;
    if (backfp) std::fclose(backfp);
    backfp = nullptr;
    DestroyMainPanel();
    DestroyOptionsPanel();
    DestroyEffectsPanel();
    FreeScreen(work_frame);
    FreeScreen(last_frame);
    work_frame = last_frame = nullptr;
    image_buffer = nullptr;
    PanelsTest::TearDown();
}

Pic FramesTest::paint(unsigned seed) {
    uint8_t *s = vga_memory();
    for (unsigned r = 0; r < 4; r++) {
        // Seed 1, first box: k is 7919, so x0 is 79, y0 is 28, the box is 11 by 15 and its colour
        // is 170. Colours stay within 1 to 250, so a box always differs from the cleared
        // background.
        const unsigned k = seed * 7919u + r * 104729u;
        const int x0 = int(k % 280), y0 = int((k / 280) % 170), w = 10 + int(k % 37), h = 8 + int(k % 23);
        for (int y = y0; y < y0 + h && y < SCREEN_H; y++)
            for (int x = x0; x < x0 + w && x < SCREEN_W; x++) s[y * SCREEN_W + x] = uint8_t(1 + (k + r) % 250);
    }
    frame_modified = 1;
    return display_pic();
}

Pic FramesTest::shoot_new(unsigned seed) {
    const Pic p = paint(seed);
    (void)ShootIt();
    return p;
}

std::vector<uint8_t> FramesTest::work_file_bytes() { return handle_bytes(outfile); }

void FramesTest::expect_file(const std::vector<Pic> &model) {
    const int n = int(model.size());
    ASSERT_EQ(fliheader.frame_count, n);
    const std::vector<uint8_t> file = work_file_bytes();
    Vscreen *s = aa_alloc_mem_screen();
    aa_clear_screen(s);
    std::memset(s->cmap, 0, FLI_COLORS_SIZE);
    size_t off = FLI_HEAD_SIZE;
    std::vector<size_t> ends;
    auto apply = [&]() -> bool {
        if (file.size() < off + FLI_FRAME_HEAD_SIZE) return false;
        Fli_frame f;
        fli_frame_from_bytes(file.data() + off, &f);
        // The size is checked at both ends before decoding: one smaller than the frame head would
        // not carry off past it, and one too large would read beyond the file.
        if (f.type != FLIF_MAGIC || f.size < FLI_FRAME_HEAD_SIZE || off + size_t(f.size) > file.size()) return false;
        EXPECT_EQ(fli_uncomp(s, &f, file.data() + off + FLI_FRAME_HEAD_SIZE), 0);
        off += size_t(f.size);
        return true;
    };
    for (int i = 0; i < n; i++) {
        ASSERT_TRUE(apply()) << "frame " << i + 1 << " missing";
        EXPECT_TRUE(pic_of_screen(s->p, s->cmap) == model[size_t(i)]) << "frame " << i + 1;
        ends.push_back(off);
    }
    if (wrapped && n > 0) {
        ASSERT_TRUE(apply()) << "ring frame missing";
        EXPECT_TRUE(pic_of_screen(s->p, s->cmap) == model[0]) << "the ring frame leads back to frame 1";
    }
    aa_free_mem_screen(s);
    EXPECT_EQ(fliheader.size, int32_t(off)) << "size field";
    ASSERT_GE(crnt_frame, 1);
    ASSERT_LE(crnt_frame, n + 1);
    // With three frames, crnt_frame 2 gives k = 2, while 3 and the scratch frame 4 both give 3.
    // last_frame must hold frame k and the file must stand just behind it.
    const int k = crnt_frame < n ? crnt_frame : n;
    if (k > 0) {
        EXPECT_TRUE(pic_of_screen(last_frame->p, last_frame->cmap) == model[size_t(k - 1)]) << "last_frame";
        EXPECT_EQ(dos_tell(outfile), int32_t(ends[size_t(k - 1)])) << "file position";
    } else {
        EXPECT_EQ(dos_tell(outfile), FLI_HEAD_SIZE);
    }
}
