// INSERT and DELETE on a disk that fills up. The work files live on a small
// tmpfs whose free space is set, page by page, from "not even the new
// frames fit" to "everything fits"; at every size the command either gives
// the model's result or says it failed and leaves the animation, the
// navigation and the picture on screen exactly as they were.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "frames_fixture.h"
#include "small_disk.h"
#include "objects/background.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "restore.h"
#include "shell/shell.h"
#include "image/image.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

constexpr long PAGE = 4096;

struct Case {
    const char *name;
    bool insert;
    int at;   // the current frame of four
};

enum Outcome { DONE, FAILED };


class DiskFull : public FramesTest {
protected:
    // Four frames of noise (one with colours of its own), a stored
    // background of noise, frame `at` current with changes not shot.
    // A frame of noise shot, so that no frame fits into the slack of a
    // page the file has already taken.
    static Pic shoot_noise(std::mt19937 &rng) {
        for (int i = 0; i < SCREEN_BYTES; i++) vga_memory()[i] = uint8_t(rng());
        frame_modified = 1;
        const Pic pic = display_pic();
        EXPECT_EQ(ShootIt(), Shot::Done);
        return pic;
    }

    void build(int at) {
        std::mt19937 rng(7);
        model_.clear();
        for (int k = 0; k < 4; k++) {
            if (k == 2) {
                for (int i = 0; i < 30; i++) aa_colors[i] = uint8_t(i);
                aa_set_colors(0, 256, aa_colors);
            }
            model_.push_back(shoot_noise(rng));
        }
        for (int i = 0; i < SCREEN_BYTES; i++) vga_memory()[i] = uint8_t(rng());
        background_ = std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES);
        StoreRoutine();
        background_flag = BACKGROUND_PRELOAD;
        crnt_frame = SetFrame(int16_t(at), 1);
        user_ = paint(99);
    }

    int64_t file_size(const char *name) {
        std::error_code ec;
        const auto size = fs::file_size(WorkFile(name), ec);
        return ec ? -1 : int64_t(size);
    }

    std::vector<Pic> model_;
    std::vector<uint8_t> background_;
    Pic user_;
};

TEST_F(DiskFull, AFailedStepLeavesTheAnimationAsItWas) {
    if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here: the tmpfs cannot be made";
    const Case cases[] = {
        {"INSERT at frame 1", true, 1},  {"INSERT at frame 2", true, 2},  {"INSERT at the last frame", true, 4},
        {"DELETE frame 1", false, 1},    {"DELETE frame 2", false, 2},    {"DELETE the next-to-last frame", false, 3},
        {"DELETE the last frame", false, 4},
    };
    const fs::path base = fs::temp_directory_path();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int outcomes[3] = {0, 0, 0};
        for (long free_bytes = 0; free_bytes <= 320 * 1024; free_bytes += 4 * PAGE) {
            SCOPED_TRACE("free " + std::to_string(free_bytes));
            SmallDisk disk;
            ASSERT_TRUE(disk.mount_it(base));
            ScopedWorkPlace place(disk.dir().string());   // where the work folder is made
            begin("key Enter\nkey Enter\n");   // the question, the error message
            ASSERT_FALSE(HasFatalFailure());
            build(c.at);
            ASSERT_FALSE(HasFatalFailure());
            const std::vector<uint8_t> undo(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES);
            ASSERT_TRUE(disk.leave_free(free_bytes));
            c.insert ? InsertFrame() : DeleteFrame();
            ASSERT_TRUE(disk.roomy());
            int keys_left = 0;
            while (kb_hit()) {
                kb_read();
                keys_left++;
            }
            const bool said = keys_left == (c.insert ? 1 : 0);
            const bool done = keys_left == (c.insert ? 2 : 1);
            ASSERT_TRUE(said || done) << keys_left << " keys left";
            if (done) {
                std::vector<Pic> expected = model_;
                if (c.insert)
                    expected.insert(expected.begin() + (c.at - 1), Pic{background_, model_[size_t(c.at - 1)].map});
                else
                    expected.erase(expected.begin() + (c.at - 1));
                expect_file(expected);
                const int now = c.insert || c.at < 4 ? c.at : 3;
                EXPECT_EQ(crnt_frame, now);
                EXPECT_TRUE(display_pic() == expected[size_t(now - 1)]);
                EXPECT_EQ(frame_modified, 0);
                outcomes[DONE]++;
            } else {
                expect_file(model_);
                EXPECT_EQ(crnt_frame, c.at);
                EXPECT_TRUE(display_pic() == user_) << "the picture on screen, with its changes";
                EXPECT_EQ(frame_modified, 1);
                EXPECT_EQ(fli_modified, 1);
                if (!c.insert) {
                    EXPECT_TRUE(std::equal(undo.begin(), undo.end(), restore_buffer + 4)) << "the undo picture";
                }
                // In the middle the new frames take the old ones' place at
                // once: the tail is never copied out.
                if (c.at < 4) {
                    EXPECT_LE(file_size("chopfile.001"), 0) << "the tail was copied out";
                }
                outcomes[FAILED]++;
            }
            TearDown();
            if (HasFailure()) break;
        }
        std::printf("%s: done %d, failed %d\n", c.name, outcomes[DONE], outcomes[FAILED]);
        EXPECT_GT(outcomes[DONE], 0) << "it works once there is room";
        // Every case but cutting off the last frame writes new frames, and
        // at first there is no room for them.
        if (c.insert || c.at < 4) {
            EXPECT_GT(outcomes[FAILED], 0);
        }
        if (HasFailure()) return;
    }
}

// SHOOT of a picture of noise, which no page's slack can take, from "no
// room" to "room enough": the shot is made, or it says so and leaves the
// animation, the picture and the navigation as they were.
TEST_F(DiskFull, AShotThatFindsNoRoomChangesNothing) {
    if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here: the tmpfs cannot be made";
    const struct {
        const char *name;
        int at;
    } cases[] = {{"the scratch frame", 5}, {"the last frame", 4}, {"frame 2", 2}};
    const fs::path base = fs::temp_directory_path();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int outcomes[2] = {0, 0};
        for (long free_bytes = 0; free_bytes <= 160 * 1024; free_bytes += 4 * PAGE) {
            SCOPED_TRACE("free " + std::to_string(free_bytes));
            SmallDisk disk;
            ASSERT_TRUE(disk.mount_it(base));
            ScopedWorkPlace place(disk.dir().string());
            begin("key Enter\n");   // the error message
            ASSERT_FALSE(HasFatalFailure());
            build(c.at);
            ASSERT_FALSE(HasFatalFailure());
            std::mt19937 noise{uint32_t(free_bytes)};
            for (int i = 0; i < SCREEN_BYTES; i++) vga_memory()[i] = uint8_t(noise());
            const Pic shot = display_pic();
            ASSERT_TRUE(disk.leave_free(free_bytes));
            ShootRoutine();
            ASSERT_TRUE(disk.roomy());
            if (kb_hit()) {
                std::vector<Pic> expected = model_;
                if (c.at > 4) expected.push_back(shot);
                else expected[size_t(c.at - 1)] = shot;
                expect_file(expected);
                EXPECT_EQ(crnt_frame, c.at > 4 ? c.at + 1 : c.at);
                EXPECT_EQ(frame_modified, 0);
                outcomes[DONE]++;
            } else {
                expect_file(model_);
                EXPECT_EQ(crnt_frame, c.at);
                EXPECT_TRUE(display_pic() == shot) << "the picture on screen";
                EXPECT_EQ(frame_modified, 1);
                outcomes[FAILED]++;
            }
            TearDown();
            if (HasFailure()) break;
        }
        std::printf("SHOOT %s: done %d, failed %d\n", c.name, outcomes[DONE], outcomes[FAILED]);
        EXPECT_GT(outcomes[DONE], 0);
        EXPECT_GT(outcomes[FAILED], 0);
        if (HasFailure()) return;
    }
}

// REBOUND running out of room keeps the frames it appended before, each
// whole, and says why it stopped.
TEST_F(DiskFull, ReboundStopsAtTheFrameThatFindsNoRoom) {
    if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here: the tmpfs cannot be made";
    const fs::path base = fs::temp_directory_path();
    int counts[3] = {0, 0, 0};
    for (long free_bytes = 0; free_bytes <= 160 * 1024; free_bytes += 4 * PAGE) {
        SCOPED_TRACE("free " + std::to_string(free_bytes));
        SmallDisk disk;
        ASSERT_TRUE(disk.mount_it(base));
        ScopedWorkPlace place(disk.dir().string());
        begin("");
        ASSERT_FALSE(HasFatalFailure());
        build(4);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(disk.leave_free(free_bytes));
        Shot why = Shot::Full;
        const int count = AppendReversed([] { return false; }, &why);
        ASSERT_TRUE(disk.roomy());
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 2);
        EXPECT_EQ(why, count == 2 ? Shot::Done : Shot::NotWritten);
        std::vector<Pic> expected = model_;
        for (int k = 0; k < count; k++) expected.push_back(model_[size_t(2 - k)]);
        expect_file(expected);
        counts[count]++;
        TearDown();
        if (HasFailure()) break;
    }
    std::printf("REBOUND: none %d, one %d, both %d\n", counts[0], counts[1], counts[2]);
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[2], 0);
}

TEST_F(DiskFull, TheQuestionsAndMessagesSayWhatHappens) {
    if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here: the tmpfs cannot be made";
    const fs::path base = fs::temp_directory_path();
    // Each box snapped once it is open (a key that only a box reads comes
    // first) and answered; then the expected boxes.
    const char *const answers[] = {"Esc", "Enter", "Enter", "Enter", "Enter"};
    std::string script;
    std::vector<std::string> shown, expected;
    for (int i = 0; i < 5; i++) {
        shown.push_back(temp("shown" + std::to_string(i) + ".png"));
        script += "key F10\nwait 1\nsnap " + shown.back() + "\nkey " + answers[i] + "\n";
    }
    for (int i = 0; i < 5; i++) {
        expected.push_back(temp("expected" + std::to_string(i) + ".png"));
        script += "key F10\nwait 1\nsnap " + expected.back() + "\nkey Enter\n";
    }
    SmallDisk disk;
    ASSERT_TRUE(disk.mount_it(base));
    ScopedWorkPlace place(disk.dir().string());   // where the work folder is made
    snaps_ = shown;
    snaps_.insert(snaps_.end(), expected.begin(), expected.end());
    begin(script);
    ASSERT_FALSE(HasFatalFailure());
    SetComponents();   // the interface colours' targets, so the boxes show on every frame's colours
    SetInterfaceColors();
    std::vector<Pic> model;
    std::mt19937 rng(3);
    for (int k = 0; k < 3; k++) model.push_back(shoot_noise(rng));
    crnt_frame = SetFrame(3, 1);
    DeleteFrame();   // CANCEL
    crnt_frame = SetFrame(4, 1);
    DeleteFrame();   // the scratch frame
    expect_file(model);
    // No room at all: the new frames cannot be written.
    ASSERT_TRUE(disk.leave_free(0));
    crnt_frame = SetFrame(2, 1);
    InsertFrame();
    crnt_frame = SetFrame(1, 1);
    DeleteFrame();
    ASSERT_TRUE(disk.roomy());
    expect_file(model);
    const char *const lines[][2] = {{"DELETE FRAME", "3 ?"},
                                    {"CANNOT DELETE", "SCRATCH FRAME"},
                                    {"ERROR", "INSERTING FRAME"},
                                    {"DELETE FRAME", "1 ?"},
                                    {"ERROR", "DELETING FRAME"}};
    for (int i = 0; i < 5; i++) {
        MessagePanel(lines[i][0], lines[i][1], 0);
        EXPECT_EQ(message_text(shown[size_t(i)]), message_text(expected[size_t(i)]))
            << "message " << i << " is not " << lines[i][0] << " / " << lines[i][1];
    }
    TearDown();
}

}  // namespace
