// What the player shows, frame by frame, from memory and from disk: the
// order of the frames, streams that cross the staging page, and files that
// are cut short or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fixtures.h"
#include "player/player.h"

namespace {

using Shown = std::vector<const Picture *>;

// Frames 1..N for each pass from memory.
Shown memory_order(const Anim &a, int passes) {
    Shown s;
    for (int p = 0; p < passes; p++)
        for (const Picture &pic : a.pictures) s.push_back(&pic);
    return s;
}

// From disk: frame 1 once, then per pass frames 2..N and the ring frame.
Shown disk_order(const Anim &a, int passes) {
    Shown s{&a.pictures.front()};
    for (int p = 0; p < passes; p++) {
        for (size_t i = 1; i < a.pictures.size(); i++) s.push_back(&a.pictures[i]);
        s.push_back(&a.pictures.front());
    }
    return s;
}

std::vector<Picture> banded(int n) {
    std::vector<Picture> pics;
    for (int k = 0; k < n; k++) pics.push_back(banded_picture(k));
    return pics;
}

RunResult play(const TempDir &dir, const Anim &a, std::vector<std::string> args) {
    write_file(dir.file("a.fli"), a.bytes);
    args.push_back("a.fli");
    return run_celoview(dir, args);
}

TEST(FrameOrder, TwoPassesFromMemoryAndFromDisk) {
    TempDir dir;
    Anim a = build_anim(banded(5), 0);
    RunResult mem = play(dir, a, {"/r=2"});
    EXPECT_EQ(mem.status, 0);
    EXPECT_EQ(mem.presented, present_lines(memory_order(a, 2)));
    RunResult disk = play(dir, a, {"/r=2", "/d"});
    EXPECT_EQ(disk.status, 0);
    EXPECT_EQ(disk.presented, present_lines(disk_order(a, 2)));
}

TEST(FrameOrder, EmptyScriptPlaysOnceAndEnds) {
    TempDir dir;
    Anim a = build_anim(banded(3), 3);
    RunResult r = play(dir, a, {"/r=1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.presented, present_lines(memory_order(a, 1)));
}

TEST(MemoryStream, FramesCrossingPagesReadWhole) {
    TempDir dir;
    std::vector<Picture> pics;
    for (int k = 0; k < 6; k++) pics.push_back(noisy_picture(k, 90));
    Anim a = build_anim(pics, 0);
    // The fixture must really put page boundaries inside frames.
    for (int64_t boundary : {128 + 64000, 128 + 2 * 64000}) {
        bool inside = false;
        for (size_t i = 0; i + 1 < a.frame_offsets.size(); i++)
            inside |= a.frame_offsets[i] + 16 < boundary && boundary < a.frame_offsets[i + 1];
        ASSERT_TRUE(inside) << boundary;
    }
    for (const char *memory : {"/n", "/x", "/e"}) {
        RunResult r = play(dir, a, {"/r=2", memory});
        EXPECT_EQ(r.status, 0) << memory;
        EXPECT_EQ(r.presented, present_lines(memory_order(a, 2))) << memory;
    }
}

TEST(MemoryStream, FileOfExactlyOnePage) {
    TempDir dir;
    std::vector<Picture> pics = banded(3);
    Anim a = build_anim({pics[0], pics[1]}, 0, false);
    // The last frame carries a chunk of a kind no one reads, sized so that
    // the frames fill exactly 64000 bytes: 201 rows, one full staging page.
    std::vector<uint8_t> last = encode_change(&pics[1], pics[2]);
    size_t pad = 64000 - (a.bytes.size() - 128) - last.size();
    ASSERT_GT(pad, 6u);
    size_t at = last.size();
    last.resize(last.size() + pad, 0);
    put32(last, at, uint32_t(pad));
    put16(last, at + 4, 0x7777);
    put32(last, 0, uint32_t(last.size()));
    put16(last, 6, uint16_t(last[6] + 1));
    append_frame(a, last, pics[2]);
    ASSERT_EQ(a.bytes.size(), 128u + 64000u);

    RunResult r = play(dir, a, {"/r=2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.presented, present_lines(memory_order(a, 2)));
}

TEST(MemoryStream, EmptyFrameChangesNothing) {
    TempDir dir;
    std::vector<Picture> pics = banded(3);
    Anim a = build_anim({pics[0], pics[1]}, 0, false);
    std::vector<uint8_t> empty(16, 0);
    put32(empty, 0, 16);
    put16(empty, 4, 0xF1FA);
    append_frame(a, empty, pics[1]);
    append_frame(a, encode_change(&pics[1], pics[2]), pics[2]);
    RunResult r = play(dir, a, {"/r=2"});
    EXPECT_EQ(r.status, 0);
    // Nothing is drawn for the empty frame, so nothing is shown for it.
    EXPECT_EQ(r.presented, present_lines({&pics[0], &pics[1], &pics[2], &pics[0], &pics[1], &pics[2]}));
}

// A sound animation of five frames with something wrong from frame 3 on.
struct Damage {
    const char *name;
    void (*spoil)(Anim &a);
    int memory_shown;   // frames shown by one pass from memory
    int disk_shown;     // the same from disk, frame 1 included, ring frame as frame 6
};

void PrintTo(const Damage &c, std::ostream *os) { *os << c.name; }


class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, PlaysWhatIsSoundAndEnds) {
    const Damage &d = GetParam();
    TempDir dir;
    Anim a = build_anim(banded(5), 0);
    d.spoil(a);
    // Ring frame included: pictures 1..5 and then 1 again.
    Shown all;
    for (const Picture &p : a.pictures) all.push_back(&p);
    all.push_back(&a.pictures.front());
    for (bool disk : {false, true}) {
        std::vector<std::string> args{"/r=1"};
        if (disk) args.push_back("/d");
        RunResult r = play(dir, a, args);
        int n = disk ? d.disk_shown : d.memory_shown;
        EXPECT_EQ(r.status, 0) << (disk ? "disk" : "memory");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.presented, present_lines(Shown(all.begin(), all.begin() + n))) << (disk ? "disk" : "memory");
    }
}

INSTANTIATE_TEST_SUITE_P(Input, Damaged, ::testing::Values(
    Damage{"CutInsideFrame3", [](Anim &a) { a.bytes.resize(size_t(a.frame_offsets[2] + 20)); }, 2, 2},
    Damage{"CutInsideFrame3Header", [](Anim &a) { a.bytes.resize(size_t(a.frame_offsets[2] + 5)); }, 2, 2},
    Damage{"CutAfterFrame3", [](Anim &a) { a.bytes.resize(size_t(a.frame_offsets[3])); }, 3, 3},
    Damage{"Frame3WrongType", [](Anim &a) { put16(a.bytes, size_t(a.frame_offsets[2] + 4), 0x1234); }, 2, 2},
    Damage{"Frame3SmallerThanItsHeader", [](Anim &a) { put32(a.bytes, size_t(a.frame_offsets[2]), 8); }, 2, 2},
    Damage{"Frame3SizeNegative", [](Anim &a) { put32(a.bytes, size_t(a.frame_offsets[2]), 0x80000010u); }, 2, 2},
    Damage{"Frame3SizePastTheEnd", [](Anim &a) { put32(a.bytes, size_t(a.frame_offsets[2]), 60000); }, 2, 2},
    Damage{"Frame3ChunkTooBig", [](Anim &a) { put32(a.bytes, size_t(a.frame_offsets[2] + 16), 0x00FFFFFF); }, 2, 2},
    // The header promises more frames than there are: the ring frame is read
    // as one more, then the stream runs out.
    Damage{"FrameCountTooHigh", [](Anim &a) { put16(a.bytes, 6, 200); }, 6, 6}),
    [](const auto &info) { return std::string(info.param.name); });

// Frames as large as other writers make them, each a valid frame: every
// line of a line-compressed frame changed in literal packets (65426 bytes),
// a byte-run frame of short literal packets (65622 bytes), a full colour
// chunk with an uncompressed picture and a chunk of a kind readers pass
// over (64822 bytes).
std::vector<uint8_t> frame_of(uint16_t kind, const std::vector<uint8_t> &data, int chunks = 1) {
    std::vector<uint8_t> f(16 + 6);
    f.insert(f.end(), data.begin(), data.end());
    put32(f, 0, uint32_t(f.size()));
    put16(f, 4, 0xF1FA);
    put16(f, 6, uint16_t(chunks));
    put32(f, 16, uint32_t(6 + data.size()));
    put16(f, 20, kind);
    return f;
}

std::vector<uint8_t> every_line_changed(const Picture &pic) {
    std::vector<uint8_t> d{0, 0, 200, 0};   // from line 0, 200 lines
    for (int y = 0; y < 200; y++) {
        d.push_back(3);
        for (int x = 0; x < 320;) {
            const int n = std::min(127, 320 - x);
            d.push_back(0);
            d.push_back(uint8_t(n));
            d.insert(d.end(), pic.pixels.begin() + y * 320 + x, pic.pixels.begin() + y * 320 + x + n);
            x += n;
        }
    }
    return frame_of(12, d);
}

std::vector<uint8_t> literal_runs(const Picture &pic) {
    std::vector<uint8_t> d;
    for (int y = 0; y < 200; y++) {
        d.push_back(7);
        for (int x = 0; x < 320;) {
            const int n = std::min(48, 320 - x);
            d.push_back(uint8_t(-n));
            d.insert(d.end(), pic.pixels.begin() + y * 320 + x, pic.pixels.begin() + y * 320 + x + n);
            x += n;
        }
    }
    return frame_of(15, d);
}

std::vector<uint8_t> uncompressed_with_extra(const Picture &pic) {
    std::vector<uint8_t> d{1, 0, 0, 0};   // colours: one packet of all 256
    d.insert(d.end(), pic.colors.begin(), pic.colors.end());
    std::vector<uint8_t> f = frame_of(11, d, 3);
    std::vector<uint8_t> copy(6, 0);
    put32(copy, 0, 6 + 64000);
    put16(copy, 4, 16);
    copy.insert(copy.end(), pic.pixels.begin(), pic.pixels.end());
    std::vector<uint8_t> extra(6 + 16, 0);
    put32(extra, 0, uint32_t(extra.size()));
    put16(extra, 4, 99);
    f.insert(f.end(), copy.begin(), copy.end());
    f.insert(f.end(), extra.begin(), extra.end());
    put32(f, 0, uint32_t(f.size()));
    return f;
}

struct LargeFrames {
    Anim anim;
    std::vector<Picture> shown;
};

LargeFrames large_frames() {
    std::vector<Picture> pics = banded(2);
    LargeFrames l{build_anim(pics, 0, false), pics};
    Picture lc = noisy_picture(5, 200), brun = noisy_picture(6, 200), copy = noisy_picture(7, 200);
    lc.colors = brun.colors = pics[1].colors;   // the frames without colours keep those before
    const std::vector<uint8_t> frames[] = {every_line_changed(lc), literal_runs(brun), uncompressed_with_extra(copy)};
    EXPECT_EQ(frames[0].size(), 65426u);
    EXPECT_EQ(frames[1].size(), 65622u);
    EXPECT_EQ(frames[2].size(), 64822u);
    const Picture *after[] = {&lc, &brun, &copy};
    for (int i = 0; i < 3; i++) {
        append_frame(l.anim, frames[i], *after[i]);
        l.shown.push_back(*after[i]);
    }
    return l;
}

TEST(MemoryStream, TheLargestFramesPlayFromMemory) {
    TempDir dir;
    const LargeFrames l = large_frames();
    write_file(dir.file("a.fli"), l.anim.bytes);
    const std::string check = std::string(FLITOOL_PATH) + " check '" + dir.file("a.fli") + "' >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0) << "flitool check accepts the file";
    Shown all;
    for (const Picture &p : l.shown) all.push_back(&p);
    for (const char *memory : {"/n", "/x", "/e", "/d"}) {
        RunResult r = play(dir, l.anim, {"/r=1", memory});
        EXPECT_EQ(r.status, 0) << memory;
        EXPECT_EQ(r.presented, present_lines(all)) << memory;
    }
}

// The frame buffer comes from conventional memory, as large as the largest
// frame: 65606 bytes of chunks, 206 rows of 320 bytes. So conventional
// memory must hold 65920 bytes for it before the staging page.
TEST(MemoryStream, TheFrameBufferTakesWhatTheLargestFrameNeeds) {
    TempDir dir;
    const LargeFrames l = large_frames();
    write_file(dir.file("a.fli"), l.anim.bytes);
    struct Case {
        int64_t conventional;
        const char *out;
        int status;
    };
    const Case cases[] = {
        {65919, "\nERROR - Insufficient memory\n", 4},
        {65920 + 63999, "", 4},   // the frame buffer, but no staging page
        {65920 + 64000, "Loading flic into Extended memory...\n", 0},
        {65920 + 64000 + 320 * int64_t((l.anim.bytes.size() - 128) / 320 + 1),
         "Loading flic into Conventional memory...\n", 0},
    };
    for (const Case &c : cases) {
        RunOptions opts;
        opts.env = {{"CELOVIEW_CONV_FREE", std::to_string(c.conventional)}};
        RunResult r = run_celoview(dir, {"/n", "/r=1", "a.fli"}, opts);
        EXPECT_EQ(r.out, c.out) << c.conventional;
        EXPECT_EQ(r.status, c.status) << c.conventional;
        EXPECT_EQ(r.presented.size(), c.status == 0 ? l.shown.size() : 0u) << c.conventional;
    }
}

}  // namespace

namespace {

// Passes without frames would spin for ever without looking at the keys.
TEST(FrameOrder, NoFramesEndsAtOnce) {
    TempDir dir;
    Anim a = build_anim(banded(2), 0);
    put16(a.bytes, 6, 0);
    RunResult mem = play(dir, a, {});
    EXPECT_EQ(mem.status, 0);
    EXPECT_TRUE(mem.presented.empty());
    RunResult disk = play(dir, a, {"/d"});
    EXPECT_EQ(disk.status, 0);
    EXPECT_EQ(disk.presented, present_lines({&a.pictures[0]}));
    Anim header_only = build_anim({}, 0, false);
    for (const char *mode : {"/n", "/d"}) {
        RunResult r = play(dir, header_only, {mode});
        EXPECT_EQ(r.status, 0) << mode;
        EXPECT_TRUE(r.presented.empty()) << mode;
    }
}

}  // namespace
