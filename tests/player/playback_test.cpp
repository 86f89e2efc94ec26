// What the player shows, frame by frame, from memory and from disk: the
// order of the frames, streams that cross the staging page, and files that
// are cut short or damaged.
#include <gtest/gtest.h>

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

// A frame of a full colour chunk and an uncompressed picture is the largest
// a correct file needs; it plays from memory. Anything larger is refused
// there, while the library reads it from disk.
TEST(MemoryStream, FrameLargerThanWorkBufferIsRefused) {
    TempDir dir;
    std::vector<Picture> pics = banded(4);
    Anim a = build_anim({pics[0], pics[1]}, 0, false);
    auto uncompressed = [&](const Picture &pic, size_t extra) {
        // Colour chunk (all 256), uncompressed picture, and `extra` bytes of an
        // unknown chunk kind that readers skip.
        std::vector<uint8_t> f(16 + 778 + 6 + 64000 + extra);
        put32(f, 0, uint32_t(f.size()));
        put16(f, 4, 0xF1FA);
        put16(f, 6, extra ? 3 : 2);
        put32(f, 16, 778);
        put16(f, 20, 11);
        put16(f, 22, 1);
        f[24] = 0, f[25] = 0;
        std::copy(pic.colors.begin(), pic.colors.end(), f.begin() + 26);
        put32(f, 16 + 778, 6 + 64000);
        put16(f, 16 + 778 + 4, 16);
        std::copy(pic.pixels.begin(), pic.pixels.end(), f.begin() + 16 + 778 + 6);
        if (extra) {
            put32(f, 16 + 778 + 6 + 64000, uint32_t(extra));
            put16(f, 16 + 778 + 6 + 64000 + 4, 99);
        }
        return f;
    };
    Picture p2{pics[2].pixels, pics[2].colors};
    std::vector<uint8_t> largest = uncompressed(p2, 0);
    ASSERT_EQ(largest.size() - 16, size_t(WORK_BUFFER_SIZE));
    append_frame(a, largest, p2);
    Picture p3{pics[3].pixels, pics[3].colors};
    append_frame(a, uncompressed(p3, 6), p3);

    RunResult mem = play(dir, a, {"/r=1"});
    EXPECT_EQ(mem.status, 0);
    EXPECT_EQ(mem.presented, present_lines({&pics[0], &pics[1], &p2}));
    RunResult disk = play(dir, a, {"/r=1", "/d"});
    EXPECT_EQ(disk.status, 0);
    EXPECT_EQ(disk.presented, present_lines({&pics[0], &pics[1], &p2, &p3}));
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
