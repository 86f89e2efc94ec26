// The frame commands as steps of the undo history: each one taken back
// gives exactly the frames, the current frame and the picture on screen
// from before it (the change painted before it then goes back too), and
// brought back again exactly those it made; steps are kept within the
// history's byte bound, oldest dropped first.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/history.h"
#include "core/state.h"
#include "fli/fli.h"
#include "fli/spliced.h"
#include "frames_fixture.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"

namespace {

bool never() { return false; }
bool draw_run_frame(int i) {
    uint8_t *s = vga_memory();
    for (int y = 30 + 7 * i; y < 70 + 7 * i; y++)
        for (int x = 40 + 13 * i; x < 140 + 13 * i; x++) s[y * SCREEN_W + x] = uint8_t(180 + i);
    return true;
}
bool always(int) { return true; }
void blank() { std::memset(vga_memory(), 0, SCREEN_BYTES); }

class FrameUndo : public FramesTest {
protected:
    void SetUp() override {
        begin("");
        if (HasFatalFailure()) return;
        SetHistoryFrameHooks(CurrentFrame, FrameCount);
        HistorySetByteLimit(0);
        SetFrameCache(1, 0, 64);   // every frame kept decoded: the steps must move them right
        // Four frames, the third with colours of its own.
        for (unsigned k = 1; k <= 4; k++) {
            if (k == 3) {
                for (int i = 0; i < 48; i++) aa_colors[i] = uint8_t(63 - i);
                aa_set_colors(0, 256, aa_colors);
            }
            (void)shoot_new(k);
        }
        HistoryForget();
    }
    void TearDown() override {
        HistoryForget();
        HistorySetByteLimit(0);
        SetHistoryFrameHooks(nullptr, nullptr);
        SetFrameCache(16, 256, 256);
        FramesTest::TearDown();
    }

    // Every frame of the work file, decoded from frame 1 on.
    static std::vector<Pic> frames() {
        const std::vector<uint8_t> file = work_file_bytes();
        Vscreen *s = aa_alloc_mem_screen();
        aa_clear_screen(s);
        std::memset(s->cmap, 0, FLI_COLORS_SIZE);
        std::vector<Pic> out;
        size_t off = FLI_HEAD_SIZE;
        for (int i = 0; i < fliheader.frame_count; i++) {
            Fli_frame f;
            if (file.size() < off + FLI_FRAME_HEAD_SIZE) break;
            fli_frame_from_bytes(file.data() + off, &f);
            if (f.type != FLIF_MAGIC || off + size_t(f.size) > file.size()) break;
            if (fli_uncomp(s, &f, file.data() + off + FLI_FRAME_HEAD_SIZE) != 0) break;
            off += size_t(f.size);
            out.push_back(pic_of_screen(s->p, s->cmap));
        }
        aa_free_mem_screen(s);
        return out;
    }
    static void go(int k) {
        crnt_frame = SetFrame(int16_t(k), 1);
        frame_modified = 0;
    }

    // What the user sees and has: the frames, the current frame, the picture.
    struct State {
        std::vector<Pic> frames;
        int frame;
        Pic picture;
        uint8_t modified;
    };
    static State now() { return {frames(), crnt_frame, display_pic(), frame_modified}; }
    void expect_state(const State &s, const char *when) {
        SCOPED_TRACE(when);
        expect_file(s.frames);   // the frames, the size field, the navigation in step
        // Nothing behind the chain that a recovery would take for frames (a ring frame of the other side).
        EXPECT_EQ(dos_size(outfile), fliheader.size);
        // Every frame reached through the kept ones is the frame stored.
        const int16_t at = crnt_frame;
        for (int k = int(s.frames.size()); k >= 1; k--) {
            SetFrame(int16_t(k), 0);
            EXPECT_TRUE(pic_of_screen(last_frame->p, last_frame->cmap) == s.frames[size_t(k - 1)]) << "frame " << k;
        }
        crnt_frame = SetFrame(at, 0);
        crnt_frame = at;
        EXPECT_EQ(crnt_frame, s.frame);
        EXPECT_TRUE(display_pic() == s.picture) << "the picture on screen";
        // On the scratch frame the picture is marked changed, so that it is kept when the frame is left.
        EXPECT_EQ(frame_modified, crnt_frame > FrameCount() ? 1 : s.modified);
    }
};

struct Command {
    const char *name;
    int at;            // the current frame (5: the scratch frame)
    void (*run)();
};

TEST_F(FrameUndo, EachCommandTakenBackAndBroughtBackAfterAPaintedChange) {
    const Command commands[] = {
        {"DELETE frame 1", 1, [] { (void)DeleteCurrentFrame(); }},
        {"DELETE frame 3", 3, [] { (void)DeleteCurrentFrame(); }},
        {"DELETE the last frame", 4, [] { (void)DeleteCurrentFrame(); }},
        {"INSERT at frame 1", 1, [] { (void)InsertBeforeCurrent(); }},
        {"INSERT at frame 3", 3, [] { (void)InsertBeforeCurrent(); }},
        {"INSERT on the scratch frame", 5, [] { (void)InsertBeforeCurrent(); }},
        {"SHOOT frame 1", 1, [] { (void)ShootIt(); }},
        {"SHOOT frame 2", 2, [] { (void)ShootIt(); }},
        {"SHOOT the last frame", 4, [] { (void)ShootIt(); }},
        {"SHOOT the scratch frame", 5, [] { (void)ShootIt(); }},
        {"GENERATE over frames 2 and 3", 2, [] { (void)GenerateFrames(2, 2, RunSteps{never, draw_run_frame, always, blank}); }},
        {"GENERATE past the end", 5, [] { (void)GenerateFrames(5, 3, RunSteps{never, draw_run_frame, always, blank}); }},
        {"REBOUND", 2, [] {
             Shot why;
             (void)AppendReversed(never, &why);
         }},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        // Each from the same four frames, the animation finished by a SAVE or
        // playback (its ring frame written) before and after the command in
        // every other case.
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        if ((&c - commands) % 2 == 1) {
            ASSERT_EQ(WrapAnimation(), AnimResult::Done);
        }
        go(c.at);
        HistoryNote();   // the frame reached is the base
        const State stored = now();
        (void)paint(unsigned(&c - commands) + 40);
        HistoryNote();
        ASSERT_EQ(HistoryUndoDepth(), 1);
        const State before = now();
        c.run();
        HistoryNote();
        const State after = now();
        if ((&c - commands) % 2 == 1) {
            ASSERT_EQ(WrapAnimation(), AnimResult::Done);   // saved or played after the command too
            go(after.frame);
            frame_modified = after.modified;
            std::memcpy(vga_memory(), after.picture.px.data(), SCREEN_BYTES);
        }
        ASSERT_FALSE(after.frames == before.frames && after.frame == before.frame) << "the command changed nothing";
        ASSERT_EQ(HistoryUndoDepth(), 2);

        ASSERT_TRUE(HistoryUndo(nullptr));
        HistoryNote();   // as the main loop notes after Ctrl+Z: nothing new
        expect_state(before, "the command taken back");
        ASSERT_TRUE(HistoryUndo(nullptr));
        HistoryNote();
        EXPECT_TRUE(display_pic() == stored.picture) << "then the change painted before it";
        EXPECT_EQ(crnt_frame, stored.frame);
        EXPECT_FALSE(HistoryUndo(nullptr));

        ASSERT_TRUE(HistoryRedo(nullptr));
        ASSERT_TRUE(HistoryRedo(nullptr));
        HistoryNote();
        expect_state(after, "brought back");
        EXPECT_FALSE(HistoryRedo(nullptr));
        // And once more back: the exchange works either way more than once.
        ASSERT_TRUE(HistoryUndo(nullptr));
        expect_state(before, "taken back again");
        // A new change drops what could be brought back.
        (void)paint(99);
        HistoryNote();
        EXPECT_EQ(HistoryRedoDepth(), 0);
    }
}

// A step to another frame empties the history as before; a command that
// changes nothing leaves no step.
TEST_F(FrameUndo, StepsAndRefusedCommandsKeepNoStep) {
    go(2);
    HistoryNote();
    (void)paint(5);
    HistoryNote();
    ASSERT_EQ(HistoryUndoDepth(), 1);
    go(3);
    HistoryNote();
    EXPECT_EQ(HistoryUndoDepth(), 0);
    // A shot of a frame as it is stored writes the same bytes: no step.
    (void)ShootIt();
    HistoryNote();
    EXPECT_EQ(HistoryUndoDepth(), 0);
}

TEST_F(FrameUndo, StepsStayWithinTheByteBoundOldestDroppedFirst) {
    // Frames of noise: each step keeps tens of kilobytes.
    std::mt19937 rng(3);
    auto shoot_noise = [&] {
        go(FrameCount() + 1);
        for (int i = 0; i < SCREEN_BYTES; i++) vga_memory()[i] = uint8_t(rng());
        frame_modified = 1;
        HistoryNote();
        ASSERT_EQ(ShootIt(), Shot::Done);
        HistoryNote();
    };
    const size_t limit = 600 * 1024;
    HistorySetByteLimit(limit);
    go(5);
    HistoryNote();
    std::vector<std::vector<Pic>> states{frames()};
    for (int k = 0; k < 8; k++) {
        shoot_noise();
        ASSERT_FALSE(HasFatalFailure());
        states.push_back(frames());
        EXPECT_LE(HistoryBytes(), limit) << k;
    }
    const int kept = HistoryUndoDepth();
    // Each shot is a picture change (the noise) and a step; some were forgotten.
    ASSERT_GT(kept, 2);
    ASSERT_LT(kept, 16);
    // Taking a shot back keeps its frame for bringing it back: older steps
    // may give way to it.
    int steps_back = 0;
    for (bool frames_step = HistoryUndoIsFrames(); HistoryUndo(nullptr); frames_step = HistoryUndoIsFrames()) {
        steps_back += frames_step;
        EXPECT_LE(HistoryBytes(), limit);
    }
    ASSERT_GT(steps_back, 1);
    EXPECT_TRUE(frames() == states[states.size() - 1 - size_t(steps_back)]) << steps_back << " shots back";
    int steps_on = 0;
    for (bool frames_step = HistoryRedoIsFrames(); HistoryRedo(nullptr); frames_step = HistoryRedoIsFrames()) {
        steps_on += frames_step;
        EXPECT_LE(HistoryBytes(), limit);
    }
    EXPECT_GT(steps_on, 1);
    EXPECT_TRUE(frames() == states[states.size() - 1 - size_t(steps_back - steps_on)]);

    // A step larger than the whole bound is not kept: nothing to take back.
    HistorySetByteLimit(40 * 1024);
    HistoryForget();
    go(2);
    HistoryNote();
    ASSERT_EQ(DeleteCurrentFrame(), AnimResult::Done);
    HistoryNote();
    const std::vector<Pic> deleted = frames();
    EXPECT_EQ(HistoryUndoDepth(), 0);
    EXPECT_FALSE(HistoryUndo(nullptr));
    EXPECT_TRUE(frames() == deleted);
}

}  // namespace
