// PREVIEW, GENERATE and REBOUND checked in the work file: every frame, the
// frame count, the size field and the navigation state against a model of
// the whole run built from the frames as they were, the object's source
// form, the path and the settings; runs stopped with Esc at the first, a
// middle and the last frame.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "multi_fixture.h"
#include "objects/background.h"
#include "small_disk.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "core/state.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

struct RunCase {
    std::string name;
    int n, start, count;
    int16_t option;
    bool rotate;
    int16_t mode;
    int16_t background;
};

int scaled(int size, int percent) { return int16_t(float(size) * (float(percent) / 100.0f)); }

// The object on frame i of a run: the change applied i times to the size,
// the source form resampled to it and turned by i rotation steps.
Obj model_form(const Obj &src, int i, int16_t option, bool rotate) {
    int w = src.w, h = src.h, angle = 0;
    auto squeeze = [&] { if (w > 1 && shrink_percent != 100) w = std::max(1, scaled(w, shrink_percent)); };
    auto squash = [&] { if (h > 1 && shrink_percent != 100) h = std::max(1, scaled(h, shrink_percent)); };
    auto xstr = [&] { if (w < SCREEN_W) w = std::min(SCREEN_W, scaled(w, expand_percent + 100)); };
    auto ystr = [&] { if (h < SCREEN_H) h = std::min(SCREEN_H, scaled(h, expand_percent + 100)); };
    for (int k = 0; k < i; k++) {
        switch (option) {
        case 0: squeeze(); ystr(); break;
        case 1: squash(); xstr(); break;
        case 2: xstr(); break;
        case 3: ystr(); break;
        case 4: if (w > 1 && h > 1) { squeeze(); squash(); } break;
        case 5: xstr(); ystr(); break;
        default: break;
        }
        if (rotate) angle = (angle + rotate_step) % 360;
    }
    std::vector<uint8_t> in(FULL_IMAGE_SIZE), out(FULL_IMAGE_SIZE);
    set_block_size(in.data(), src.w, src.h);
    std::memcpy(in.data() + BLOCK_HEAD, src.px.data(), src.px.size());
    SizeImage(in.data(), out.data(), int16_t(src.w), int16_t(src.h), int16_t(src.w), int16_t(w), int16_t(h), int16_t(w));
    Obj o{w, h, std::vector<uint8_t>(out.begin() + BLOCK_HEAD, out.begin() + BLOCK_HEAD + w * h)};
    if (angle % 360 == 0) return o;
    std::vector<uint8_t> turned(SCREEN_BYTES, 0);
    int16_t tw = int16_t(w), th = int16_t(h);
    RotateImage(o.px.data(), turned.data(), &tw, &th, int16_t(angle));
    return Obj{tw, th, std::vector<uint8_t>(turned.begin(), turned.begin() + tw * th)};
}

PathPoint model_point(const std::vector<PathPoint> &path, float target) {
    for (const PathPoint &p : path)
        if (float(p.distance) >= target) return p;
    return path.back();
}

// The animation after a run that wrote `written` frames: frames of the
// range drawn on with the object, frames past the end made by the
// background setting from the frame before, the rest as they were.
std::vector<Pic> model_run(const std::vector<Pic> &frames, const Pic &first_new, const Obj &src,
                           const std::vector<PathPoint> &path, const RunCase &r, int written) {
    std::vector<Pic> out = frames;
    const int n = int(frames.size());
    const float step = float(double(path.back().distance) / double(std::max(r.count - 1, 1)));
    float target = 0;
    for (int i = 0; i < written; i++) {
        const int c = r.start + i;
        Pic base;
        if (c <= n) {
            base = frames[size_t(c - 1)];
        } else if (i == 0) {
            base = first_new;
        } else {
            base = out[size_t(c - 2)];
            if (r.background == BACKGROUND_NONE) base.px.assign(SCREEN_BYTES, 0);
        }
        const PathPoint p = model_point(path, target);
        const Obj f = model_form(src, i, r.option, r.rotate);
        const int hx = std::min(SCREEN_W - 1, int(float(f.w) * 0.5f)), hy = std::min(SCREEN_H - 1, int(float(f.h) * 0.5f));
        base.px = model_put(base.px, f, p.x, p.y, hx, hy, r.mode, {});
        if (c <= n) out[size_t(c - 1)] = base;
        else out.push_back(base);
        target += step;
    }
    return out;
}

// A path over the screen and past its edges' reach: dense, in jumps, and a sharp turn.
std::vector<PathPoint> test_path() {
    std::vector<std::pair<int, int>> corners;
    for (int x = 5; x <= 150; x += 3) corners.push_back({x, 5 + (x - 5) * 2 / 3});
    corners.push_back({310, 20});
    corners.push_back({200, 195});
    corners.push_back({0, 120});
    return path_of(corners);
}

std::string keys(int before_esc, bool confirm) {
    std::string s;
    for (int i = 0; i < before_esc; i++) s += "key x\n";
    return s + "key Esc\n" + (confirm ? "key Enter\n" : "key Esc\n");
}

class Run : public MultiTest {
protected:
    // The session before the run: n frames, the object, the path, the
    // settings of the case; the user on frame 2 (or the scratch frame).
    void set_up(const RunCase &r, const std::string &script, bool plain = false) {
        open_multi(script);
        ASSERT_FALSE(HasFatalFailure());
        frames_ = make_frames(r.n, plain);
        crnt_frame = SetFrame(int16_t(r.n >= 2 ? 2 : r.n + 1), 1);
        first_new_ = scratch_;
        if (r.n == 0) {
            // The work frame of an empty animation is what the run draws on first.
            paint_background();
            first_new_ = display_pic();
        }
        ParkWorkFrame();
        src_ = asymmetric(12, 9);
        define_object(src_);
        path_ = test_path();
        write_path(path_);
        path_option = r.option;
        rotate_it = r.rotate ? 1 : 0;
        rotate_step = 45;
        put_mode = r.mode;
        background_flag = r.background;
        std::snprintf(framestartbuff, sizeof framestartbuff, "%d", r.start);
        std::snprintf(framecountbuff, sizeof framecountbuff, "%d", r.count);
        before_ = object;
    }

    // After a GENERATE: the model's frames, frame 1 shown and current, the
    // object as before the run, nothing held any more.
    void expect_generated(const RunCase &r, int written) {
        const std::vector<Pic> model = model_run(frames_, first_new_, src_, path_, r, written);
        expect_file(model);
        EXPECT_EQ(crnt_frame, 1);
        if (!model.empty()) {
            EXPECT_TRUE(pic_of_screen(image_buffer + BLOCK_HEAD, aa_colors) == model[0]) << "frame 1 is the work frame";
        }
        EXPECT_EQ(object.width, before_.width);
        EXPECT_EQ(object.angle, before_.angle);
        EXPECT_EQ(current_form(), src_);
        EXPECT_EQ(wrapped, 0);
        EXPECT_FALSE(fs::exists(WorkFile("temp.taf")));
    }

    std::vector<Pic> frames_;
    Pic first_new_;
    Obj src_;
    std::vector<PathPoint> path_;
    ObjectHead before_{};
};

std::vector<RunCase> generate_cases() {
    std::vector<RunCase> cases = {
        {"frames 3..5 of 10", 10, 3, 3, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE},
        {"the last frame only", 10, 10, 1, PATH_NORMAL, false, PUT_OR, BACKGROUND_NONE},
        {"frames 9..12 of 10", 10, 9, 4, PATH_NORMAL, true, PUT_XOR, BACKGROUND_CARRY},
        {"from the scratch frame", 10, 11, 3, 4, false, PUT_UNDERLAY, BACKGROUND_NONE},
        {"over all 10", 10, 1, 10, 5, true, PUT_AND, BACKGROUND_NONE},
        {"from frame 1 past the end", 10, 1, 14, 2, false, PUT_SET, BACKGROUND_CARRY},
        {"one frame at frame 1", 10, 1, 1, 0, true, PUT_SET, BACKGROUND_NONE},
        {"into an empty animation", 0, 1, 3, 3, false, PUT_SET, BACKGROUND_CARRY},
        {"one frame of one", 1, 1, 1, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE},
    };
    // Every change with and without rotation, over places and modes in turn.
    const int places[][2] = {{2, 6}, {8, 5}, {11, 4}, {1, 3}, {5, 1}};
    for (int option = 0; option <= 6; option++)
        for (int rotate = 0; rotate < 2; rotate++) {
            const int k = option * 2 + rotate;
            const auto &p = places[k % 5];
            cases.push_back({"change " + std::to_string(option) + (rotate ? " turning" : ""), 10, p[0], p[1],
                             int16_t(option), rotate == 1, int16_t(k % 5), int16_t(k % 2 ? BACKGROUND_CARRY : BACKGROUND_NONE)});
        }
    return cases;
}

TEST_F(Run, GenerateMatchesTheModelOfTheWholeRun) {
    // With the frame cache as the editor has it, and small enough that
    // frames kept in the held tail and before the run give way.
    const struct {
        const char *name;
        int stride, anchor, limit;
    } caches[] = {{"cache as used", 16, 256, 256}, {"small cache", 2, 4, 3}};
    for (const auto &cache : caches)
        for (const RunCase &r : generate_cases()) {
            SCOPED_TRACE(r.name + ", " + cache.name);
            set_up(r, "");
            ASSERT_FALSE(HasFatalFailure());
            SetFrameCache(cache.stride, cache.anchor, cache.limit);
            // The frames reached before the run are kept, as in a session.
            if (r.n > 0) {
                for (int k = 1; k <= r.n; k++) SetFrame(int16_t(k), 0);
                crnt_frame = SetFrame(int16_t(r.n >= 2 ? 2 : r.n + 1), 1);
                ParkWorkFrame();
            }
            GenerateRun();
            expect_generated(r, r.count);
            EXPECT_EQ(fli_modified, 1);
            SetFrameCache(16, 256, 256);
            TearDown();
            if (HasFailure()) return;
        }
}

TEST_F(Run, EscStopsGenerateAfterTheFramesDoneAndTheRestFollowsThem) {
    const RunCase runs[] = {
        {"inside", 10, 3, 5, 4, true, PUT_SET, BACKGROUND_NONE},
        {"over the end", 10, 9, 4, 5, false, PUT_XOR, BACKGROUND_CARRY},
        {"from frame 1", 10, 1, 6, PATH_NORMAL, true, PUT_SET, BACKGROUND_NONE},
    };
    for (const RunCase &r : runs)
        for (int at : {0, 1, r.count / 2, r.count - 1}) {
            SCOPED_TRACE(r.name + ", Esc before frame " + std::to_string(at + 1) + " of the run");
            set_up(r, keys(at, true));
            ASSERT_FALSE(HasFatalFailure());
            GenerateRun();
            expect_generated(r, at);
            TearDown();
            if (HasFailure()) return;
        }
    // Esc answered with CANCEL goes on to the end.
    const RunCase &r = runs[0];
    set_up(r, keys(2, false));
    GenerateRun();
    expect_generated(r, r.count);
}

TEST_F(Run, PreviewShowsTheRunAndLeavesTheFileAsItWas) {
    const RunCase runs[] = {
        {"over the end", 10, 8, 6, 5, true, PUT_SET, BACKGROUND_NONE},
        {"of one frame", 1, 1, 3, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE},
        {"of none", 0, 1, 2, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE},
    };
    for (const RunCase &r : runs)
        for (bool stopped : {false, true}) {
            SCOPED_TRACE(r.name + (stopped ? ", stopped" : ""));
            set_up(r, stopped ? keys(1, true) : "");
            ASSERT_FALSE(HasFatalFailure());
            fli_modified = 0;
            const std::vector<uint8_t> file = work_file_bytes();
            PreviewRun();
            EXPECT_TRUE(work_file_bytes() == file) << "the work file byte for byte";
            expect_file(frames_);
            EXPECT_EQ(crnt_frame, r.n >= 2 ? 1 : r.n + 1);
            EXPECT_EQ(fli_modified, 0);
            EXPECT_EQ(current_form(), src_);
            EXPECT_FALSE(key_still_waiting());
            TearDown();
            if (HasFailure()) return;
        }
}

TEST_F(Run, TheChecksBeforeTheRunChangeNothingButTheirField) {
    const struct {
        const char *start, *count;
        bool path;
        const char *start_after, *count_after;
    } checks[] = {
        {"3", "2", false, "3", "2"},          // "PATH" / "NOT DEFINED"
        {"0", "2", true, "0", "2"},           // "FRAME 0" / "NOT VALID FRAME"
        {"12", "2", true, "12", "2"},         // "START FRAME BEYOND" / "END OF FLIC"
        {"007", "0", true, "7", "0"},         // "INVALID" / "FRAME COUNT"
        {"11", "31991", true, "11", "31991"}, // "COUNT EXCEEDS" / "MAXIMUM FRAMES"
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(std::string(c.start) + " " + c.count);
        set_up({"", 10, 1, 1, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE}, "key Enter\n");
        ASSERT_FALSE(HasFatalFailure());
        std::strcpy(framestartbuff, c.start);
        std::strcpy(framecountbuff, c.count);
        if (!c.path) pathdefined = 0;
        fli_modified = 0;
        const std::vector<uint8_t> file = work_file_bytes();
        GenerateRun();
        EXPECT_FALSE(key_still_waiting()) << "a message was shown";
        EXPECT_TRUE(work_file_bytes() == file);
        EXPECT_EQ(crnt_frame, 2);
        EXPECT_STREQ(framestartbuff, c.start_after);
        EXPECT_STREQ(framecountbuff, c.count_after);
        TearDown();
    }
}

TEST_F(Run, APathFileThatDisagreesWithItsCountEndsTheRunCleanly) {
    set_up({"", 10, 3, 4, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE}, "key Enter\n");
    // The header promises more points than the file holds.
    uint8_t bytes[2];
    put_le16(bytes, uint16_t(path_.size() + 5));
    std::fseek(PathFile, 0, SEEK_SET);
    std::fwrite(bytes, 1, 2, PathFile);
    std::fflush(PathFile);
    const std::vector<uint8_t> file = work_file_bytes();
    GenerateRun();
    EXPECT_FALSE(key_still_waiting()) << "\"ERROR READING\" / \"PATH FILE\"";
    EXPECT_TRUE(work_file_bytes() == file);
    EXPECT_EQ(pathdefined, 0);
}

TEST_F(Run, ReboundAppendsTheFramesInReverse) {
    const struct {
        int n, at;
        std::string script;
        int appended;   // frames n - 1 down to ..., -1 for the message
    } cases[] = {
        {0, 1, "key Enter\n", -1}, {1, 1, "key Enter\n", -1}, {2, 2, "key z\n", 0},
        {5, 2, "", 3}, {5, 6, "", 3}, {7, 3, keys(2, true), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " frames, on frame " + std::to_string(c.at));
        set_up({"", c.n, 1, 1, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE}, c.script);
        ASSERT_FALSE(HasFatalFailure());
        crnt_frame = SetFrame(int16_t(c.at), 1);
        ReboundRoutine();
        std::vector<Pic> model = frames_;
        for (int k = c.n - 1; k >= 2 && k > c.n - 1 - c.appended; k--) model.push_back(frames_[size_t(k - 1)]);
        expect_file(model);
        if (c.appended >= 0) {
            const int now = c.at > c.n ? int(model.size()) + 1 : c.at;
            EXPECT_EQ(crnt_frame, now);
            if (c.n == 2) {
                EXPECT_TRUE(key_still_waiting()) << "no message for two frames";
            }
        }
        EXPECT_FALSE(key_still_waiting());
        TearDown();
        if (HasFailure()) return;
    }
}

TEST_F(Run, ReboundStopsAtTheMostFramesAnAnimationHolds) {
    // The answer waits until the run, which reads and drops the keys it
    // finds (one look a frame), is over.
    open_multi("wait 350\nkey Enter\n");
    // 16002 small frames written straight: REBOUND has room for 15998 more.
    uint8_t *s = vga_memory();
    std::memset(s, 3, SCREEN_BYTES);
    for (int k = 1; k <= 16002; k++) {
        s[k % SCREEN_BYTES] = uint8_t(k % 200 + 1);
        ASSERT_EQ(fli_write_next(outfile, &fliheader, aa_screen, last_frame), 0);
        aa_copy_screen(aa_screen, last_frame);
    }
    crnt_frame = int16_t(fliheader.frame_count + 1);
    SetFrame(0, 0);
    crnt_frame = SetFrame(5, 1);
    SetFrame(0, 0);
    crnt_frame = SetFrame(16001, 1);
    const Pic k16001 = display_pic();
    SetFrame(0, 0);
    crnt_frame = SetFrame(4, 1);
    const Pic k4 = display_pic();
    ReboundRoutine();
    EXPECT_FALSE(key_still_waiting()) << "\"REACHED MAXIMUM\" / \"FLIC FRAME COUNT\"";
    EXPECT_EQ(fliheader.frame_count, MAX_FRAMES);
    EXPECT_EQ(crnt_frame, 4);
    SetFrame(16003, 1);
    EXPECT_TRUE(display_pic() == k16001) << "the first frame appended";
    SetFrame(MAX_FRAMES, 1);
    EXPECT_TRUE(display_pic() == k4) << "the last one: frame 4";
}

TEST_F(Run, AFullDiskLeavesTheAnimationWholeAsBeforeOrGenerated) {
    if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here: the tmpfs cannot be made";
    // Frames that differ a little, and a large object of noise moving over
    // them: the run's frames are larger than the ones they replace, so the
    // disk runs out while holding the frames, while writing the run and
    // while joining the held frames back; a run over the end runs out while
    // appending too.
    const RunCase cases[] = {{"frames 2..3 of 6", 6, 2, 2, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE},
                             {"frames 5..8 of 6", 6, 5, 4, PATH_NORMAL, false, PUT_SET, BACKGROUND_NONE}};
    const char *saved_tmpdir = std::getenv("TMPDIR");
    const std::string keep_tmpdir = saved_tmpdir ? saved_tmpdir : "";
    const char *saved_state = std::getenv("XDG_STATE_HOME");
    const std::string keep_state = saved_state ? saved_state : "";
    const fs::path base = fs::temp_directory_path();
    for (const RunCase &r : cases) {
        SCOPED_TRACE(r.name);
        int done = 0, refused = 0, put_back = 0;
        for (long free_bytes = 0; free_bytes <= 1024 * 1024 && done < 3; free_bytes += 4096) {
            SCOPED_TRACE("free " + std::to_string(free_bytes));
            SmallDisk disk;
            ASSERT_TRUE(disk.mount_it(base));
            setenv("TMPDIR", disk.dir().c_str(), 1);
            setenv("XDG_STATE_HOME", disk.dir().c_str(), 1);
            // Answers for the messages; the run reads and drops a key
            // before each frame.
            std::string answers;
            for (int i = 0; i < 12; i++) answers += "key Enter\n";
            set_up(r, answers, true);
            ASSERT_FALSE(HasFatalFailure());
            std::mt19937 rng(5);
            Obj noise{100, 80, std::vector<uint8_t>(8000)};
            for (uint8_t &v : noise.px) v = uint8_t(1 + rng() % 250);
            src_ = noise;
            define_object(src_);
            before_ = object;
            ASSERT_EQ(WriteBuffer(restore_buffer, 1), 0);   // the undo picture parked once, as a session has it
            ASSERT_TRUE(disk.leave_free(free_bytes));
            GenerateRun();
            ASSERT_TRUE(disk.roomy());
            // Refused before the run: the user stays on frame 2; otherwise
            // the start frame as stored says whether the run was written or
            // put back.
            const bool stayed = crnt_frame == 2;
            SetFrame(int16_t(r.start), 0);
            const bool written =
                !stayed && !(pic_of_screen(last_frame->p, last_frame->cmap) == frames_[size_t(r.start - 1)]);
            crnt_frame = SetFrame(int16_t(stayed ? 2 : 1), 0);
            if (written) {
                expect_generated(r, r.count);
                done++;
            } else {
                expect_file(frames_);
                (stayed ? refused : put_back)++;
            }
            EXPECT_FALSE(fs::exists(WorkFile("temp.taf")));
            TearDown();
            if (HasFailure()) break;
        }
        std::printf("%s: done %d, refused before the run %d, put back as before %d\n", r.name.c_str(), done, refused,
                    put_back);
        EXPECT_GT(done, 0);
        EXPECT_GT(refused, 0);
        EXPECT_GT(put_back, 0);
        if (HasFailure()) break;
    }
    if (keep_tmpdir.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", keep_tmpdir.c_str(), 1);
    if (keep_state.empty()) unsetenv("XDG_STATE_HOME");
    else setenv("XDG_STATE_HOME", keep_state.c_str(), 1);
}

}  // namespace
