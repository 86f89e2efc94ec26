// The work file through the editor's own commands: random sequences of
// paints, shots (ShootIt and ShootRoutine on the scratch, first, last and
// inner frames), INSERT and DELETE on every kind of frame, steps, typed and
// direct jumps, saves through the FLIC panel and playback stopped by a key,
// checked after every step against a plain list of pictures. Every saved file must pass flitool and decode in ffmpeg
// to the same frames followed by frame 1 again.
//
// The script of answers is fixed before the layer starts, so a first pass
// plans the sequence and the keys each command will ask for; the second
// runs it and keeps the model. Playback leaves the frame it stopped on open,
// so a shot is planned only once a jump has made the position known again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pictures.h"
#include "browser/browser.h"
#include "fli/fli.h"
#include "frames_fixture.h"
#include "objects/background.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "flic/files_panel.h"
#include "image/image.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

constexpr int MODEL_FRAMES = 9;   // the sequences stay below this many frames
constexpr int STEPS = 70;         // commands in one sequence

enum class Op { Paint, Shoot, ShootAsked, Prev, Next, Typed, Jump, Save, Play, Insert, Delete };

struct Step {
    Op op = Op::Paint;
    bool paint_first = false;   // Shoot: the picture changes before the shot
    bool noise = false;         // the change covers the whole screen
    bool agree = true;          // ShootAsked on an unchanged frame, Delete: OK or CANCEL
    int target = 0;             // Jump: frame asked for
    std::string typed;          // Typed: the text in the frame-number field
    int background = BACKGROUND_NONE;   // Shoot, Insert: what the next picture starts as
    const char *name = "";      // Save
};

struct Plan {
    std::vector<Step> steps;
    std::string script;
};

// Chooses the commands and writes the answers they will ask for.
Plan make_plan(unsigned seed) {
    std::mt19937 rng(seed);
    Plan plan;
    int n = 0, at = 1;            // frame count, current frame
    bool known = true, modified = false;
    auto pick = [&](int k) { return int(rng() % unsigned(k)); };
    for (int i = 0; i < STEPS; i++) {
        Step s;
        const int r = pick(100);
        s.op = r < 8    ? Op::Paint
               : r < 22 ? Op::Shoot
               : r < 31 ? Op::ShootAsked
               : r < 38 ? Op::Prev
               : r < 44 ? Op::Next
               : r < 55 ? Op::Typed
               : r < 65 ? Op::Jump
               : r < 71 ? Op::Save
               : r < 77 ? Op::Play
               : r < 89 ? Op::Insert
                        : Op::Delete;
        // Towards the end the animations are mostly deleted again, down to none.
        if (i >= STEPS - 25 && pick(5) < 2) s.op = Op::Delete;
        const bool shot = s.op == Op::Shoot || s.op == Op::ShootAsked || s.op == Op::Insert;
        const bool grows = at > n || s.op == Op::Insert;
        if ((shot || s.op == Op::Delete) && (!known || (shot && grows && n >= MODEL_FRAMES)))
            s.op = pick(2) ? Op::Typed : Op::Jump;
        switch (s.op) {
            case Op::Paint:
                s.noise = pick(8) == 0;
                modified = true;
                break;
            case Op::Shoot:
            case Op::ShootAsked:
                s.paint_first = pick(5) != 0;
                s.noise = pick(8) == 0;
                s.background = pick(3) == 0 ? BACKGROUND_CARRY : BACKGROUND_NONE;
                if (s.paint_first) modified = true;
                if (s.op == Op::ShootAsked && !modified && at <= n) {
                    s.agree = pick(3) != 0;
                    plan.script += s.agree ? "key Enter\n" : "key Esc\n";
                    if (!s.agree) break;
                }
                if (at > n) {
                    n++;
                    at++;
                }
                modified = false;
                break;
            case Op::Prev:
            case Op::Next:
                if (n == 0) {
                    plan.script += "key Enter\n";   // "CONTAINS NO FRAMES"
                    break;
                }
                if (known) at = s.op == Op::Prev ? (at <= 1 ? n + 1 : at - 1) : (at > n ? 1 : at + 1);
                modified = false;
                break;
            case Op::Typed:
            case Op::Jump: {
                // Frame 1, the last, an inner one, the scratch frame, beyond it.
                const int kind = pick(5);
                int t = kind == 0 ? 1 : kind == 1 ? n : kind == 2 ? 2 + pick(n > 2 ? n - 2 : 1) : kind == 3 ? n + 1 : n + 7;
                if (t < 1) t = 1;
                s.target = t;
                if (s.op == Op::Typed) {
                    static const char *const scratch_names[] = {"SCR", "S", "SCRAT"};
                    s.typed = kind == 3 && pick(2) ? scratch_names[pick(3)] : kind == 4 ? "999" : std::to_string(t);
                }
                at = t > n + 1 ? n + 1 : t;
                known = true;
                modified = false;
                break;
            }
            case Op::Save:
                s.name = pick(2) ? "TAKEA" : "takeb";
                plan.script += "key Enter\n";   // "SAVE" or "OVERWRITE"
                modified = false;
                break;
            case Op::Play:
                if (n == 0) {
                    plan.script += "key Enter\n";
                    break;
                }
                plan.script += "wait " + std::to_string(pick(7)) + "\nkey x\n";
                known = false;
                modified = false;
                break;
            case Op::Insert:
                s.paint_first = pick(3) == 0;   // changes not shot are dropped
                s.background = pick(3) == 0 ? BACKGROUND_CARRY : BACKGROUND_NONE;
                n++;
                if (at > n) at = n;   // the scratch frame was shot and is current
                modified = false;
                break;
            case Op::Delete:
                if (at > n) {
                    plan.script += "key Enter\n";   // "CANNOT DELETE" / "SCRATCH FRAME"
                    break;
                }
                s.agree = pick(5) != 0;
                plan.script += s.agree ? "key Enter\n" : "key Esc\n";
                if (!s.agree) break;
                at = at < n ? at : n > 1 ? at - 1 : 1;
                n--;
                modified = false;
                break;
        }
        plan.steps.push_back(s);
    }
    return plan;
}

std::vector<uint8_t> read_file(const fs::path &name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> to_rgb(const Pic &pic) {
    std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
    for (int i = 0; i < SCREEN_BYTES; i++)
        for (int c = 0; c < 3; c++) rgb[size_t(i) * 3 + size_t(c)] = dac_expand(pic.map[pic.px[size_t(i)] * 3u + unsigned(c)]);
    return rgb;
}

std::vector<uint8_t> ffmpeg_frames(const fs::path &file) {
    return command_output("ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -");
}

// The cache of decoded frames: none, or one so small that the short
// sequences cross kept frames, anchors and evictions all the time.
struct CacheSetting {
    const char *name;
    int stride, anchor, limit;
};
void PrintTo(const CacheSetting &c, std::ostream *os) { *os << c.name; }

class WorkFileModel : public FramesTest, public ::testing::WithParamInterface<CacheSetting> {
protected:
    void TearDown() override {
        SetFrameCache(16, 256, 256);
        FramesTest::TearDown();
        if (!user_dir.empty()) fs::remove_all(user_dir);
        user_dir.clear();
    }

    void run_sequence(unsigned seed);

    // A picture that differs from the one on screen, now and then in new colours.
    Pic paint(std::mt19937 &rng, bool noise) {
        uint8_t *s = vga_memory();
        if (noise)
            for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t(rng());
        for (int b = 0; b < 3; b++) {
            const int w = 5 + int(rng() % 60), h = 5 + int(rng() % 40);
            const int x0 = int(rng() % unsigned(SCREEN_W - w)), y0 = int(rng() % unsigned(SCREEN_H - h));
            const uint8_t c = uint8_t(rng() % 256);
            for (int y = y0; y < y0 + h; y++) std::memset(s + y * SCREEN_W + x0, c, size_t(w));
        }
        if (rng() % 3 == 0) {
            for (int k = 0; k < 4; k++) aa_colors[rng() % (251 * 3)] = uint8_t(rng() % 64);
            aa_set_colors(0, 256, aa_colors);
        }
        frame_modified = 1;
        return display_pic();
    }

    // The saved file: the finished work file byte for byte, accepted by
    // flitool and shown by ffmpeg as the model's frames and frame 1 again.
    void expect_saved(const fs::path &file, const std::vector<Pic> &frames) {
        const std::vector<uint8_t> bytes = read_file(file);
        ASSERT_GE(bytes.size(), size_t(FLI_HEAD_SIZE)) << file;
        Fli_head head;
        fli_head_from_bytes(bytes.data(), &head);
        EXPECT_EQ(head.frame_count, frames.size());
        EXPECT_EQ(head.size, int32_t(bytes.size()));
        std::vector<uint8_t> work = work_file_bytes();
        work.resize(bytes.size());
        EXPECT_TRUE(work == bytes) << "the saved file is not the finished work file";
        const std::string check = std::string(FLITOOL_PATH) + " check '" + file.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << "flitool check " << file;
        if (!ffmpeg || frames.empty()) return;
        const std::vector<uint8_t> theirs = ffmpeg_frames(file);
        const size_t one = size_t(SCREEN_BYTES) * 3;
        ASSERT_EQ(theirs.size(), one * (frames.size() + 1)) << "ffmpeg frames of " << file;
        for (size_t i = 0; i <= frames.size(); i++)
            EXPECT_TRUE(to_rgb(frames[i % frames.size()]) ==
                        std::vector<uint8_t>(theirs.begin() + long(i * one), theirs.begin() + long((i + 1) * one)))
                << "ffmpeg frame " << i + 1 << " of " << file;
    }

    fs::path user_dir;
    bool ffmpeg = false;
    int shots[4] = {0, 0, 0, 0};   // shots made on the scratch, first, last and inner frames
    int saves = 0, plays = 0;      // saves and playbacks of animations with frames
    // Inserts on the scratch, first, last and inner frames; deletes of the
    // only, first, last and an inner frame.
    int edits[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

void WorkFileModel::run_sequence(unsigned seed) {
    const Plan plan = make_plan(seed);
    SetFrameCache(GetParam().stride, GetParam().anchor, GetParam().limit);
    begin(plan.script);
    ASSERT_FALSE(HasFatalFailure());
    ffmpeg = have_ffmpeg();
    user_dir = fs::path(::testing::TempDir()) / ("workfile_model_" + std::to_string(getpid()) + "_" + std::to_string(seed));
    fs::remove_all(user_dir);
    fs::create_directories(user_dir);
    std::strcpy(sourcepath, user_dir.c_str());

    std::mt19937 rng(seed * 31u + 7u);
    std::vector<Pic> frames;                      // the animation
    Pic shown = display_pic();                    // what the screen must show
    Pic scratch{shown.px, {}};                    // the stored scratch frame; its colours unknown until written
    std::vector<uint8_t> undo(SCREEN_BYTES, 0);   // the undo picture's pixels
    bool modified = false, changed = false;       // frame_modified, fli_modified

    // Frame k as stored; a scratch frame never written shows empty in the
    // colours already on display.
    auto stored = [&](int k) {
        if (k <= int(frames.size())) return frames[size_t(k - 1)];
        return scratch.map.empty() ? Pic{scratch.px, display_pic().map} : scratch;
    };

    for (size_t i = 0; i < plan.steps.size(); i++) {
        const Step &s = plan.steps[i];
        const int n = int(frames.size());
        const int c = crnt_frame;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(i) + ", op " +
                     std::to_string(int(s.op)) + ", frame " + std::to_string(c) + " of " + std::to_string(n));
        switch (s.op) {
            case Op::Paint:
                shown = paint(rng, s.noise);
                modified = true;
                break;
            case Op::Shoot:
            case Op::ShootAsked: {
                if (s.paint_first) {
                    shown = paint(rng, s.noise);
                    modified = true;
                }
                background_flag = int16_t(s.background);
                const bool asked = s.op == Op::ShootAsked && !modified && c <= n;
                if (s.op == Op::ShootAsked)
                    ShootRoutine();
                else
                    (void)ShootIt();
                if (asked && !s.agree) break;
                if (c > n) {
                    frames.push_back(shown);
                    undo = shown.px;
                    if (s.background == BACKGROUND_NONE) shown.px.assign(SCREEN_BYTES, 0);
                    scratch = shown;
                    shots[0]++;
                } else {
                    frames[size_t(c - 1)] = shown;
                    shots[c == 1 ? 1 : c == n ? 2 : 3]++;
                }
                modified = false;
                changed = true;
                break;
            }
            case Op::Prev:
            case Op::Next: {
                if (s.op == Op::Prev)
                    MainPrevRoutine();
                else
                    MainNextRoutine();
                if (n == 0) break;
                if (c > n && modified) scratch = shown;
                const int t = s.op == Op::Prev ? (c <= 1 ? n + 1 : c - 1) : (c > n ? 1 : c + 1);
                EXPECT_EQ(crnt_frame, t);
                shown = stored(t);
                modified = false;
                break;
            }
            case Op::Typed:
            case Op::Jump: {
                const int t = s.target > n + 1 ? n + 1 : s.target;
                if (s.op == Op::Typed) {
                    std::snprintf(crnt_framebuff, sizeof crnt_framebuff, "%s", s.typed.c_str());
                    PositionFrameRoutine();
                    if (t > n) {
                        EXPECT_STREQ(crnt_framebuff, "SCR");
                    }
                } else {
                    crnt_frame = SetFrame(int16_t(s.target), 1);
                    frame_modified = 0;
                }
                EXPECT_EQ(crnt_frame, t);
                shown = stored(t);
                modified = false;
                break;
            }
            case Op::Save: {
                std::strcpy(savefilebuff, s.name);
                AnimSaveRoutine();
                EXPECT_EQ(crnt_frame, n > 0 ? c : 1);
                if (n > 0) shown = stored(c);
                modified = changed = false;
                EXPECT_EQ(wrapped, 1);
                expect_saved(user_dir / (std::string(s.name) + ".fli"), frames);
                if (n > 0) saves++;
                break;
            }
            case Op::Play:
                PlayRoutine();
                if (n == 0) break;
                EXPECT_EQ(wrapped, 1);
                EXPECT_GE(crnt_frame, 1);
                EXPECT_LE(crnt_frame, n);
                if (crnt_frame >= 1 && crnt_frame <= n) shown = frames[size_t(crnt_frame - 1)];
                modified = false;
                plays++;
                break;
            case Op::Insert: {
                if (s.paint_first) shown = paint(rng, false);
                background_flag = int16_t(s.background);
                InsertFrame();
                if (c > n) {
                    // The scratch frame is shot and becomes current.
                    frames.push_back(shown);
                    undo = shown.px;
                    scratch = shown;
                    if (s.background == BACKGROUND_NONE) scratch.px.assign(SCREEN_BYTES, 0);
                    edits[0]++;
                } else {
                    const Pic old = frames[size_t(c - 1)];
                    undo = old.px;
                    shown = old;
                    if (s.background == BACKGROUND_NONE) shown.px.assign(SCREEN_BYTES, 0);
                    frames.insert(frames.begin() + (c - 1), shown);
                    edits[c == 1 ? 1 : c == n ? 2 : 3]++;
                }
                EXPECT_EQ(crnt_frame, c);
                shown = frames[size_t(c - 1)];
                modified = false;
                changed = true;
                break;
            }
            case Op::Delete: {
                DeleteFrame();
                if (c > n || !s.agree) {
                    EXPECT_EQ(crnt_frame, c) << "nothing changes";
                    break;
                }
                frames.erase(frames.begin() + (c - 1));
                const int now = c < n ? c : n > 1 ? c - 1 : 1;
                EXPECT_EQ(crnt_frame, now);
                shown = stored(now);
                modified = false;
                changed = true;
                edits[n == 1 ? 4 : c == 1 ? 5 : c == n ? 6 : 7]++;
                break;
            }
        }
        expect_file(frames);
        const Pic now = display_pic();
        EXPECT_TRUE(now.px == shown.px) << "the picture on screen";
        EXPECT_TRUE(now.map == shown.map) << "the colours on screen";
        EXPECT_EQ(frame_modified, modified ? 1 : 0);
        EXPECT_EQ(fli_modified, changed ? 1 : 0);
        EXPECT_TRUE(std::equal(undo.begin(), undo.end(), restore_buffer + 4)) << "the undo picture";
        if (HasFailure()) return;
    }
    EXPECT_FALSE(kb_hit()) << "a scripted answer was not asked for";
}

TEST_P(WorkFileModel, EveryCommandKeepsTheWorkFileInStepWithTheModel) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        run_sequence(seed);
        TearDown();
        if (HasFailure()) return;
    }
    // The sequences reached every kind of shot and the other commands.
    for (int k = 0; k < 4; k++) EXPECT_GT(shots[k], 0) << "shot kind " << k;
    for (int k = 0; k < 8; k++) EXPECT_GT(edits[k], 0) << "insert or delete kind " << k;
    EXPECT_GT(saves, 0);
    EXPECT_GT(plays, 0);
    std::printf("shots on the scratch, first, last, inner frames: %d %d %d %d; saves %d; plays %d\n", shots[0],
                shots[1], shots[2], shots[3], saves, plays);
    std::printf("inserts on the scratch, first, last, inner frames: %d %d %d %d; deletes of the only, first, last, "
                "inner frame: %d %d %d %d\n", edits[0], edits[1], edits[2], edits[3], edits[4], edits[5], edits[6],
                edits[7]);
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed: the saved files were not decoded by it";
}

INSTANTIATE_TEST_SUITE_P(Cache, WorkFileModel,
                         ::testing::Values(CacheSetting{"Off", 0, 0, 0}, CacheSetting{"EveryOtherFrame", 2, 4, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
