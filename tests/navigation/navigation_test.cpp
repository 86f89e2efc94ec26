// The work file under random edits, checked against a plain list of
// pictures after every step; and the splicing copies on their own.
#include <optional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "restore.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/background.h"
#include "store/store.h"
#include "work_file.h"

namespace fs = std::filesystem;

namespace {

struct Pic {
    std::vector<uint8_t> px, map;
    bool operator==(const Pic &o) const { return px == o.px && map == o.map; }
};

Pic pic_of(const Vscreen *s) {
    return {std::vector<uint8_t>(s->p, s->p + SCREEN_BYTES), std::vector<uint8_t>(s->cmap, s->cmap + FLI_COLORS_SIZE)};
}
Pic display_pic() { return pic_of(aa_screen); }
Pic blank_pic() { return {std::vector<uint8_t>(SCREEN_BYTES, 0), std::vector<uint8_t>(FLI_COLORS_SIZE, 0)}; }

// Some rectangles in random colours on the screen, now and then a changed colour.
void paint_rects(std::mt19937 &rng, int rects = 3) {
    uint8_t *s = vga_memory();
    for (int r = 0; r < rects; r++) {
        int x0 = int(rng() % 320), y0 = int(rng() % 200);
        int w = 1 + int(rng() % 80), h = 1 + int(rng() % 60);
        uint8_t c = uint8_t(rng());
        for (int y = y0; y < y0 + h && y < 200; y++)
            for (int x = x0; x < x0 + w && x < 320; x++) s[y * 320 + x] = c;
    }
    if (rng() % 3 == 0) {
        aa_colors[rng() % FLI_COLORS_SIZE] = uint8_t(rng() % 64);
        aa_set_colors(0, 256, aa_colors);
    }
}

// A multi-frame run whose maker paints rectangles over each picture it is
// given, keeping what it drew.
std::mt19937 *run_rng = nullptr;
std::vector<Pic> drawn;
bool no_stop() { return false; }
bool draw_run_frame(int) {
    paint_rects(*run_rng);
    drawn.push_back(display_pic());
    return true;
}
bool next_run_frame(int) { return true; }
void no_blank() {}

class WorkFile : public ::testing::Test {
  public:
    std::optional<ScopedWorkPlace> place_;   // the work folders made in the test's folder
    void SetUp() override {
        char pattern[] = "/tmp/celorama-nav-XXXXXX";
        tmp = mkdtemp(pattern);
        place_.emplace(tmp.string());
        ASSERT_EQ(MakeWorkDir(), 0);
        work_frame = AllocScreen(FULL_IMAGE_SIZE);
        image_buffer = work_frame->p;
        last_frame = AllocScreen();
        std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
        restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
        object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
        background_flag = BACKGROUND_CARRY;
        for (int i = 0; i < FULL_IMAGE_SIZE; i++) restore_buffer[i] = uint8_t(i * 13 + 5);
        ASSERT_EQ(CreateBufferFiles(), 0);
        outfile = fli_create(anim().c_str(), &fliheader, 5);
        AdoptWorkFile();
        ASSERT_GE(outfile, 0);
        fliheader.frame1_off = dos_tell(outfile);
        crnt_frame = 1;
        wrapped = 0;
        std::memset(vga_memory(), 0, SCREEN_BYTES);
        undo = std::vector<uint8_t>(restore_buffer, restore_buffer + FULL_IMAGE_SIZE);
    }
    void TearDown() override {
        SetFrameCache(16, 256, 256);
        dos_close(outfile);
        outfile = -1;
        DeleteBufferFiles();
        FreeScreen(work_frame);
        FreeScreen(last_frame);
        work_frame = last_frame = nullptr;
        image_buffer = nullptr;
        afree(restore_buffer);
        restore_buffer = nullptr;
        afree(object_buffer);
        object_buffer = nullptr;
        background_flag = BACKGROUND_NONE;
        RemoveWorkDir();
        fs::remove_all(tmp);
    }
    static std::string anim() { return ::WorkFile("anim.taf"); }
    bool undo_intact() const { return std::equal(undo.begin(), undo.begin() + FULL_IMAGE_MOVE, restore_buffer); }

    void paint(std::mt19937 &rng, int rects = 3) { paint_rects(rng, rects); }
    void noise(std::mt19937 &rng) {
        for (int i = 0; i < SCREEN_BYTES; i++) vga_memory()[i] = uint8_t(rng());
    }
    // The commands themselves. A shot starts the next picture by the
    // background setting (CARRY here: the picture stays), which takes the
    // undo picture; whatever else runs must keep it.
    void shoot() {
        ASSERT_EQ(ShootIt(), Shot::Done);
        undo.assign(restore_buffer, restore_buffer + FULL_IMAGE_SIZE);
    }
    void shoot_scratch() { shoot(); }
    // A frame written as the navigation layer's own callers write one.
    void write_frame(Vscreen *pic, Vscreen *from) { ASSERT_EQ(fli_write_next(outfile, &fliheader, pic, from), 0); }
    void delete_frame(int c) {
        SetFrame(int16_t(c), 1);
        ASSERT_EQ(DeleteCurrentFrame(), AnimResult::Done);
    }
    void delete_last() { delete_frame(fliheader.frame_count); }
    void finish() {   // what playing and saving do first
        const int keep = crnt_frame;
        ASSERT_EQ(WrapAnimation(), AnimResult::Done);
        ReachFrame(keep, true);
    }

    // The work file read on its own, frame by frame, against the model.
    void check(const std::vector<Pic> &model, const char *step) {
        SCOPED_TRACE(step);
        const int n = int(model.size());
        ASSERT_EQ(fliheader.frame_count, n);
        std::vector<uint8_t> file = handle_bytes(outfile);
        Vscreen *s = aa_alloc_mem_screen();
        aa_clear_screen(s);
        std::memset(s->cmap, 0, FLI_COLORS_SIZE);
        std::vector<int32_t> ends;
        size_t off = FLI_HEAD_SIZE;
        auto apply = [&](const char *what) -> bool {
            if (file.size() < off + FLI_FRAME_HEAD_SIZE) return false;
            Fli_frame f;
            fli_frame_from_bytes(file.data() + off, &f);
            if (f.type != FLIF_MAGIC || f.size < FLI_FRAME_HEAD_SIZE || off + size_t(f.size) > file.size()) return false;
            EXPECT_EQ(fli_uncomp(s, &f, file.data() + off + FLI_FRAME_HEAD_SIZE), 0) << what;
            off += size_t(f.size);
            return true;
        };
        for (int i = 0; i < n; i++) {
            ASSERT_TRUE(apply("frame")) << "frame " << i + 1 << " missing";
            EXPECT_TRUE(pic_of(s) == model[size_t(i)]) << "frame " << i + 1;
            ends.push_back(int32_t(off));
        }
        int32_t expected = int32_t(off);
        if (wrapped && n > 0) {
            ASSERT_TRUE(apply("ring")) << "ring frame missing";
            EXPECT_TRUE(pic_of(s) == model[0]) << "the ring frame leads back to frame 1";
            expected = int32_t(off);
        }
        aa_free_mem_screen(s);
        EXPECT_EQ(fliheader.size, expected);
        ASSERT_GE(crnt_frame, 1);
        ASSERT_LE(crnt_frame, n + 1);
        const int k = crnt_frame < n ? crnt_frame : n;
        EXPECT_TRUE(pic_of(last_frame) == (k ? model[size_t(k - 1)] : blank_pic()));
        EXPECT_EQ(dos_tell(outfile), k ? ends[size_t(k - 1)] : FLI_HEAD_SIZE);
    }

    fs::path tmp;
    std::vector<uint8_t> undo;   // restore_buffer as it was at the start
};

// Without the cache, and with caches small enough that every path crosses
// kept frames, anchors and evictions.
TEST_F(WorkFile, RandomEditsKeepFileModelAndPositionInStep) {
    struct Cache {
        int stride, anchor, limit;
    };
    for (const Cache cache : {Cache{0, 0, 0}, Cache{1, 2, 3}, Cache{2, 4, 6}})
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", cache every " + std::to_string(cache.stride));
        SetFrameCache(cache.stride, cache.anchor, cache.limit);
        std::mt19937 rng(seed);
        std::vector<Pic> model;
        Pic scratch = blank_pic();
        scratch.map.assign(aa_colors, aa_colors + FLI_COLORS_SIZE);
        for (int step = 0; step < 120; step++) {
            const int n = int(model.size());
            const int op = n < 3 ? 0 : int(rng() % 11);
            const char *name = "";
            switch (op) {
                case 0:
                    name = "shoot scratch";
                    SetFrame(int16_t(n + 1), 1);
                    paint(rng);
                    model.push_back(display_pic());
                    shoot();
                    scratch = display_pic();
                    break;
                case 1:
                    name = "shoot last";
                    SetFrame(int16_t(n), 1);
                    paint(rng);
                    model.back() = display_pic();
                    shoot();
                    break;
                case 2: {
                    name = "shoot inner";
                    const int c = 1 + int(rng() % unsigned(n - 1));
                    SetFrame(int16_t(c), 1);
                    paint(rng, rng() % 2 ? 3 : 30);   // shorter and longer frames than before
                    model[size_t(c - 1)] = display_pic();
                    shoot();
                    break;
                }
                case 3:
                case 4: {
                    name = op == 3 ? "next" : "previous";
                    op == 3 ? NextFrame() : PreviousFrame();
                    const int c = crnt_frame;
                    EXPECT_TRUE(display_pic() == (c > n ? scratch : model[size_t(c - 1)])) << name;
                    break;
                }
                case 5: {
                    name = "jump";
                    const int t = 1 + int(rng() % unsigned(n + 1));
                    EXPECT_EQ(SetFrame(int16_t(t), 1), t);
                    EXPECT_TRUE(display_pic() == (t > n ? scratch : model[size_t(t - 1)]));
                    break;
                }
                case 6:
                    name = "finish";
                    finish();
                    break;
                case 7:
                    name = "delete last";
                    model.pop_back();
                    delete_last();
                    break;
                case 8: {
                    name = "delete inner";
                    const int c = 1 + int(rng() % unsigned(n - 1));
                    model.erase(model.begin() + (c - 1));
                    delete_frame(c);
                    break;
                }
                case 9: {
                    name = "insert";
                    const int c = 1 + int(rng() % unsigned(n));
                    SetFrame(int16_t(c), 1);
                    // CARRY: the new frame starts as the frame it goes in front of.
                    model.insert(model.begin() + (c - 1), model[size_t(c - 1)]);
                    ASSERT_EQ(InsertBeforeCurrent(), AnimResult::Done);
                    undo.assign(restore_buffer, restore_buffer + FULL_IMAGE_SIZE);
                    break;
                }
                case 10: {
                    name = "generate";
                    const int start = 1 + int(rng() % unsigned(n + 1));
                    const int count = 1 + int(rng() % 4u);
                    run_rng = &rng;
                    drawn.clear();
                    const RunSteps steps = {no_stop, draw_run_frame, next_run_frame, no_blank};
                    ASSERT_EQ(GenerateFrames(start, count, steps), RunEnd::Written);
                    for (int i = 0; i < count; i++) {
                        if (start - 1 + i < int(model.size())) model[size_t(start - 1 + i)] = drawn[size_t(i)];
                        else model.push_back(drawn[size_t(i)]);
                    }
                    // Past the end the scratch frame is what the last frame carried on.
                    if (start + count - 1 > n) scratch = drawn.back();
                    undo.assign(restore_buffer, restore_buffer + FULL_IMAGE_SIZE);
                    break;
                }
            }
            if (HasFatalFailure()) return;
            check(model, name);
            if (HasFatalFailure()) return;
            if (model.size() > 14) {   // keep the chain short; cut back to a few frames
                while (model.size() > 4) {
                    model.pop_back();
                    delete_last();
                }
                check(model, "cut back");
            }
        }
        EXPECT_TRUE(undo_intact());
        // The next seed starts afresh.
        dos_close(outfile);
        outfile = fli_create(anim().c_str(), &fliheader, 5);
        AdoptWorkFile();
        ASSERT_GE(outfile, 0);
        crnt_frame = 1;
        wrapped = 0;
        aa_clear_screen(last_frame);
        std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
        std::memset(vga_memory(), 0, SCREEN_BYTES);
        fseek(ScratchFile, 0, SEEK_SET);
        ASSERT_EQ(ftruncate(fileno(ScratchFile), 0), 0);
    }
}

// What a view reads of the frames without going there: every frame looked
// at is the stored one, navigation stays where it was (frame, picture,
// position, the frames kept), and a picture kept with the offset behind its
// frame stays right until a change in front of that offset is reported.
std::vector<std::pair<int, Pic>> peeked;
std::vector<int32_t> peeked_ends;
void keep_peek(const FramePeek &p, void *) {
    peeked.push_back({p.frame, pic_of(p.picture)});
    peeked_ends.push_back(p.end);
}

TEST_F(WorkFile, LooksAtFramesShowThemAndLeaveNavigationWhereItWas) {
    struct Cache {
        int stride, anchor, limit;
    };
    for (const Cache cache : {Cache{16, 256, 256}, Cache{0, 0, 0}, Cache{1, 2, 3}, Cache{3, 6, 4}}) {
        SCOPED_TRACE("cache every " + std::to_string(cache.stride));
        SetFrameCache(cache.stride, cache.anchor, cache.limit);
        std::mt19937 rng(unsigned(cache.stride) + 7u);
        std::vector<Pic> model;
        std::map<int, std::pair<int32_t, Pic>> held;   // as the frame strip keeps them
        (void)TakeFramesChanged();
        for (int step = 0; step < 150; step++) {
            const int n = int(model.size());
            const int op = n < 3 ? 0 : int(rng() % 7);
            switch (op) {
                case 0:
                    SetFrame(int16_t(n + 1), 1);
                    paint(rng);
                    model.push_back(display_pic());
                    shoot();
                    break;
                case 1: {
                    const int c = 1 + int(rng() % unsigned(n));
                    SetFrame(int16_t(c), 1);
                    paint(rng, rng() % 2 ? 3 : 30);
                    model[size_t(c - 1)] = display_pic();
                    shoot();
                    break;
                }
                case 2:
                    NextFrame();
                    break;
                case 3:
                    SetFrame(int16_t(1 + int(rng() % unsigned(n + 1))), 1);
                    break;
                case 4: {
                    const int c = 1 + int(rng() % unsigned(n));
                    model.erase(model.begin() + (c - 1));
                    delete_frame(c);
                    break;
                }
                case 5: {
                    const int c = 1 + int(rng() % unsigned(n));
                    SetFrame(int16_t(c), 1);
                    model.insert(model.begin() + (c - 1), model[size_t(c - 1)]);
                    ASSERT_EQ(InsertBeforeCurrent(), AnimResult::Done);
                    undo.assign(restore_buffer, restore_buffer + FULL_IMAGE_SIZE);
                    break;
                }
                case 6:
                    finish();
                    break;
            }
            if (HasFatalFailure()) return;
            if (model.size() > 20)
                while (model.size() > 6) {
                    model.pop_back();
                    delete_last();
                }
            const int32_t changed = TakeFramesChanged();
            for (auto it = held.begin(); it != held.end();)
                it = changed >= 0 && it->second.first > changed ? held.erase(it) : std::next(it);
            const int m = int(model.size());
            for (const auto &[frame, kept] : held) {
                ASSERT_LE(frame, m) << "step " << step;
                EXPECT_TRUE(kept.second == model[size_t(frame - 1)]) << "step " << step << ": kept frame " << frame;
            }
            // A look at a few frames around a random one.
            const int first = 1 + int(rng() % unsigned(m)), last = std::min(m, first + int(rng() % 6u));
            const int c = crnt_frame;
            const Pic before = pic_of(last_frame);
            const int32_t pos = dos_tell(outfile);
            const std::vector<int> kept_frames = KeptFrames();
            peeked.clear();
            peeked_ends.clear();
            PeekFrames(first - 1, last + 1, keep_peek, nullptr);   // clipped to the stored frames
            EXPECT_EQ(crnt_frame, c);
            EXPECT_TRUE(pic_of(last_frame) == before);
            EXPECT_EQ(dos_tell(outfile), pos);
            EXPECT_EQ(KeptFrames(), kept_frames);
            const int from = std::max(1, first - 1), to = std::min(m, last + 1);
            ASSERT_EQ(int(peeked.size()), to - from + 1) << "step " << step;
            for (size_t i = 0; i < peeked.size(); i++) {
                EXPECT_EQ(peeked[i].first, from + int(i));
                EXPECT_TRUE(peeked[i].second == model[size_t(from - 1) + i]) << "step " << step << ": frame " << from + int(i);
                if (i > 0) {
                    EXPECT_GT(peeked_ends[i], peeked_ends[i - 1]);
                }
                held[peeked[i].first] = {peeked_ends[i], peeked[i].second};
            }
            // Navigation goes on from where it was as if nothing had been read.
            const int t = 1 + int(rng() % unsigned(m + 1));
            SetFrame(int16_t(t), 1);
            if (t <= m) {
                EXPECT_TRUE(display_pic() == model[size_t(t - 1)]) << "step " << step;
            }
            check(model, "after a look");
            if (HasFatalFailure()) return;
        }
        EXPECT_TRUE(undo_intact());
        dos_close(outfile);
        outfile = fli_create(anim().c_str(), &fliheader, 5);
        AdoptWorkFile();
        ASSERT_GE(outfile, 0);
        crnt_frame = 1;
        wrapped = 0;
        DropFrameCache();
        aa_clear_screen(last_frame);
        std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
        std::memset(vga_memory(), 0, SCREEN_BYTES);
        fseek(ScratchFile, 0, SEEK_SET);
        ASSERT_EQ(ftruncate(fileno(ScratchFile), 0), 0);
    }
}

// Frame 5 painted anew and frame 6 written again behind it, the rest moved.
void splice_5(WorkFile &t, std::vector<Pic> &model, bool same_behind) {
    SetFrame(6, 0);
    aa_copy_screen(last_frame, work_frame);
    const int32_t to = dos_tell(outfile);
    SetFrame(4, 0);
    std::mt19937 rng(99);
    t.paint(rng, 12);
    model[4] = display_pic();
    Vscreen *const pictures[2] = {aa_screen, work_frame};
    ASSERT_EQ(SpliceFrames(to, 2, pictures, 2, same_behind), Spliced::Done);
    SetFrame(0, 0);
}

// Every frame kept, then one change at frame 5 of 8: the frames in front
// stay kept, those behind go (or move, where the change says they decode
// as before), and every frame still decodes as from frame 1.
TEST_F(WorkFile, AChangeAtAFrameKeepsTheFramesBeforeItAndDropsThoseBehind) {
    struct Case {
        const char *name;
        void (*change)(WorkFile &t, std::vector<Pic> &model);
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"frame 5 written again as the last frame",
         [](WorkFile &t, std::vector<Pic> &model) {
             SetFrame(4, 0);
             fliheader.size = dos_tell(outfile);
             fliheader.frame_count = 4;
             t.write_frame(aa_screen, last_frame);
             aa_copy_screen(aa_screen, last_frame);
             crnt_frame = 5;
             model.resize(5);
             model[4] = display_pic();
         },
         {1, 2, 3, 4}},
        {"the file cut behind frame 4",
         [](WorkFile &t, std::vector<Pic> &model) {
             SetFrame(4, 0);
             ASSERT_EQ(FileSet(), 0);
             model.resize(4);
             fliheader.frame_count = 4;
         },
         {1, 2, 3, 4}},
        {"the tail behind frame 5 chopped and appended, nothing said",
         [](WorkFile &, std::vector<Pic> &) {
             SetFrame(5, 0);
             ASSERT_EQ(FileChopper(), 0);
             SetFrame(5, 0);
             ASSERT_EQ(AppendFile(), 0);
             SetFrame(0, 0);
         },
         {1, 2, 3, 4, 5}},
        {"the same, the tail said to follow frame 5 again",
         [](WorkFile &, std::vector<Pic> &) {
             SetFrame(5, 0);
             ASSERT_EQ(FileChopper(), 0);
             SetFrame(5, 0);
             KeepChoppedPictures(5);
             ASSERT_EQ(AppendFile(), 0);
             SetFrame(0, 0);
         },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"frames 5 and 6 spliced, frame 6 as it was", [](WorkFile &t, std::vector<Pic> &model) { splice_5(t, model, true); },
         {1, 2, 3, 4, 6, 7, 8}},
        {"the same, nothing said", [](WorkFile &t, std::vector<Pic> &model) { splice_5(t, model, false); },
         {1, 2, 3, 4}},
        {"the header written again",
         [](WorkFile &, std::vector<Pic> &) {
             uint8_t bytes[FLI_HEAD_SIZE];
             fli_head_to_bytes(&fliheader, bytes);
             ASSERT_EQ(dos_seek(outfile, 0, DOS_SEEK_SET), 0);
             ASSERT_EQ(dos_rw(outfile, bytes, FLI_HEAD_SIZE, DOS_WRITE), FLI_HEAD_SIZE);
             SetFrame(0, 0);
         },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"another work file", [](WorkFile &, std::vector<Pic> &) { DropFrameCache(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetFrameCache(1, 0, 64);
        dos_close(outfile);
        outfile = fli_create(anim().c_str(), &fliheader, 5);
        AdoptWorkFile();
        crnt_frame = 1;
        aa_clear_screen(last_frame);
        std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
        std::mt19937 rng(4);
        std::vector<Pic> model;
        for (int i = 0; i < 8; i++) {
            paint(rng);
            model.push_back(display_pic());
            shoot_scratch();
        }
        SetFrame(0, 0);
        SetFrame(8, 0);
        ASSERT_EQ(KeptFrames(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        c.change(*this, model);
        if (HasFatalFailure()) return;
        EXPECT_EQ(KeptFrames(), c.kept);
        // Reached through what is kept, in both directions.
        for (int k : {int(model.size()), 1, 3, int(model.size()) - 1, 2}) {
            SetFrame(int16_t(k), 0);
            EXPECT_TRUE(pic_of(last_frame) == model[size_t(k - 1)]) << "frame " << k;
        }
        check(model, c.name);
    }
}

// Kept frames take only memory the editor can spare: under a memory limit
// they fill what is left, and give it all back when something the editor
// needs would not fit otherwise.
TEST_F(WorkFile, KeptFramesGiveWayToMemoryTheEditorNeeds) {
    constexpr uint64_t PICTURE = SCREEN_BYTES + FLI_COLORS_SIZE;
    SetFrameCache(1, 0, 64);
    std::mt19937 rng(8);
    std::vector<Pic> model;
    for (int i = 0; i < 12; i++) {
        paint(rng);
        model.push_back(display_pic());
        shoot_scratch();
    }
    SetMemoryLimit(MemoryInUse() + 8 * PICTURE);
    SetFrame(0, 0);
    SetFrame(12, 0);
    EXPECT_GE(KeptFrames().size(), 6u);
    EXPECT_LE(KeptFrames().size(), 8u) << "no more than the limit leaves room for";
    void *needed = amalloc(size_t(6 * PICTURE));   // would end the program if the pictures kept it
    EXPECT_TRUE(KeptFrames().empty());
    afree(needed);
    SetMemoryLimit(0);
    check(model, "after the pictures went");
    EXPECT_EQ(SetFrame(5, 1), 5);
    EXPECT_TRUE(display_pic() == model[4]);
}

TEST_F(WorkFile, StepsAroundTheScratchFrameAndAnEmptyAnimation) {
    // Empty: frame 1 is the scratch frame, shown from its file.
    EXPECT_EQ(SetFrame(1, 1), 1);
    std::mt19937 rng(7);
    std::vector<Pic> model;
    for (int i = 0; i < 3; i++) {
        paint(rng);
        model.push_back(display_pic());
        shoot_scratch();
    }
    paint(rng);
    const Pic scratch = display_pic();
    ASSERT_EQ(WriteScratchBuffer(), 0);
    crnt_frame = 1;
    SetFrame(0, 0);
    crnt_frame = SetFrame(1, 1);
    PreviousFrame();
    EXPECT_EQ(crnt_frame, 4) << "back from frame 1 is the scratch frame";
    EXPECT_TRUE(display_pic() == scratch);
    NextFrame();
    EXPECT_EQ(crnt_frame, 1) << "on from the scratch frame is frame 1";
    EXPECT_TRUE(display_pic() == model[0]);
    // Beyond the scratch frame there is nothing: the scratch frame it is.
    EXPECT_EQ(SetFrame(9, 1), 4);
    EXPECT_TRUE(display_pic() == scratch);
    EXPECT_EQ(SetFrame(3, 0), 3);
    EXPECT_TRUE(pic_of(last_frame) == model[2]);
    check(model, "after the steps");
    // On the scratch frame of an animation whose last frame was then taken
    // off the count, last_frame holds the frame that went, not the last one.
    crnt_frame = SetFrame(4, 1);
    fliheader.frame_count = 2;
    EXPECT_EQ(SetFrame(2, 0), 2);
    EXPECT_TRUE(pic_of(last_frame) == model[1]);
    fliheader.frame_count = 3;
}

TEST_F(WorkFile, TheLastOf32000FramesIsReachedAndStepsWrapAround) {
    // A prepared file: one full frame, then 31,999 frames without change.
    std::mt19937 rng(3);
    paint(rng, 20);
    const Pic first = display_pic();
    shoot_scratch();
    const int32_t end1 = dos_tell(outfile);
    std::vector<uint8_t> empty(size_t(31999) * FLI_FRAME_HEAD_SIZE, 0);
    for (size_t i = 0; i < empty.size(); i += FLI_FRAME_HEAD_SIZE) {
        Fli_frame f = {FLI_FRAME_HEAD_SIZE, FLIF_MAGIC, 0, {}};
        fli_frame_to_bytes(&f, empty.data() + i);
    }
    ASSERT_EQ(dos_rw(outfile, empty.data(), int32_t(empty.size()), DOS_WRITE), int32_t(empty.size()));
    fliheader.frame_count = 32000;
    fliheader.size = end1 + int32_t(empty.size());
    crnt_frame = 1;
    SetFrame(0, 0);
    EXPECT_EQ(SetFrame(32000, 1), 32000);
    EXPECT_TRUE(display_pic() == first);
    EXPECT_EQ(dos_tell(outfile), fliheader.size);
    EXPECT_EQ(ChainEnd(), fliheader.size);
    NextFrame();
    EXPECT_EQ(crnt_frame, 32001);
    crnt_frame = SetFrame(1, 1);
    PreviousFrame();
    EXPECT_EQ(crnt_frame, 32001);
}

TEST_F(WorkFile, AChoppedTailIsSetAsideAndOnlyTheLatestComesBack) {
    std::mt19937 rng(11);
    for (int i = 0; i < 3; i++) {   // noise: each frame near 64,000 bytes
        noise(rng);
        shoot_scratch();
    }
    const int32_t end = dos_tell(outfile);
    const std::vector<uint8_t> before = handle_bytes(outfile);
    // The tail behind frame 1 set aside: the file ends there, nothing is copied.
    SetFrame(1, 0);
    const int32_t cut = dos_tell(outfile);
    ASSERT_EQ(FileChopper(), 0);
    EXPECT_TRUE(undo_intact());
    EXPECT_EQ(fliheader.size, cut) << "the tail's frames left with it";
    EXPECT_EQ(dos_size(outfile), cut);
    EXPECT_EQ(dos_aside_size(outfile), end - cut);
    EXPECT_EQ(dos_tell(outfile), cut);
    EXPECT_EQ(fs::file_size(::WorkFile("chopfile.001")), 0u);
    // Back where it was: the file as it was.
    ASSERT_EQ(AppendFile(), 0);
    EXPECT_EQ(dos_tell(outfile), end);
    EXPECT_EQ(fliheader.size, end);
    EXPECT_TRUE(handle_bytes(outfile) == before);
    // Two chops in a row: the second takes what the first left, and only
    // that comes back; the first tail is given up.
    SetFrame(0, 0);
    SetFrame(2, 0);
    const int32_t cut2 = dos_tell(outfile);
    ASSERT_EQ(FileChopper(), 0);
    SetFrame(1, 0);
    ASSERT_EQ(FileChopper(), 0);
    EXPECT_EQ(dos_aside_size(outfile), cut2 - cut);
    ASSERT_EQ(AppendFile(), 0);
    EXPECT_EQ(fliheader.size, cut2);
    EXPECT_TRUE(handle_bytes(outfile) == std::vector<uint8_t>(before.begin(), before.begin() + cut2));
    EXPECT_TRUE(undo_intact());
    // At the end of the file: nothing to chop, nothing appended.
    ASSERT_EQ(FileChopper(), 0);
    EXPECT_EQ(dos_aside_size(outfile), 0);
    ASSERT_EQ(AppendFile(), 0);
    EXPECT_EQ(fliheader.size, cut2);
}

TEST_F(WorkFile, FailedChopsAndCutsReportAndKeepTheUndoPicture) {
    std::mt19937 rng(5);
    for (int i = 0; i < 2; i++) {
        noise(rng);
        shoot_scratch();
    }
    SetFrame(1, 0);
    const int32_t size = fliheader.size;
    // A work file opened plainly and read only takes no chop, no tail and no cut.
    const Jfile work = outfile;
    outfile = ::open(anim().c_str(), O_RDONLY);
    (void)dos_seek(outfile, dos_tell(work), DOS_SEEK_SET);   // the test checks what the calls do there
    EXPECT_EQ(FileChopper(), 1);
    EXPECT_EQ(fliheader.size, size) << "a failed chop counts nothing off";
    EXPECT_EQ(AppendFile(), 1);
    EXPECT_EQ(FileSet(), 1);
    EXPECT_TRUE(undo_intact());
    ::close(outfile);
    outfile = work;
    EXPECT_EQ(dos_size(outfile), size);
    // Nowhere to park the undo picture: the cut, which parks it, touches
    // nothing; setting the tail aside does not need it.
    std::fclose(HoldFile);
    HoldFile = std::fopen(::WorkFile("hldfile.001").c_str(), "rb");
    SetFrame(0, 0);
    SetFrame(1, 0);
    const int32_t frame1_end = FrameLengthAt(FLI_HEAD_SIZE) + FLI_HEAD_SIZE;
    EXPECT_EQ(FileSet(), 1);
    EXPECT_EQ(dos_size(outfile), size);
    EXPECT_EQ(dos_tell(outfile), frame1_end);
    EXPECT_EQ(FileChopper(), 0);
    EXPECT_TRUE(undo_intact());
}

TEST_F(WorkFile, FileSetCutsFileAndHeaderAtThePosition) {
    std::mt19937 rng(9);
    for (int i = 0; i < 3; i++) {
        paint(rng);
        shoot_scratch();
    }
    finish();
    SetFrame(2, 0);
    const int32_t p = dos_tell(outfile);
    fliheader.frame_count = 2;
    ASSERT_EQ(FileSet(), 0);
    EXPECT_EQ(dos_size(outfile), p);
    EXPECT_EQ(fliheader.size, p);
    EXPECT_EQ(wrapped, 0) << "the ring frame went with the cut";
    EXPECT_EQ(dos_tell(outfile), FLI_HEAD_SIZE);
    Fli_head back;
    std::vector<uint8_t> file = handle_bytes(outfile);
    fli_head_from_bytes(file.data(), &back);
    EXPECT_EQ(back.size, p);
    EXPECT_EQ(back.frame_count, 2);
    EXPECT_TRUE(undo_intact());
    // Inside the header there is nothing to cut.
    (void)dos_seek(outfile, 100, DOS_SEEK_SET);   // the test checks the position it gives
    EXPECT_EQ(FileSet(), 1);
    EXPECT_EQ(dos_size(outfile), p);
}

}  // namespace
