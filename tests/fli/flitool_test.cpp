// flitool as a user runs it: info, check, frames and recode on a generated
// animation, check on damaged ones, and its usage text.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "fli_test_util.h"
#include "platform/platform.h"

using namespace flitest;

namespace {

// Names that start with a dot are left out, which drops the "." and ".." entries. readdir gives no
// fixed order, so the names are sorted; callers rely on that when they take front() and back() as
// the first and last frame. A directory that cannot be opened gives an empty list, the same as an
// empty one.
std::vector<std::string> list_dir(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// googletest builds a new fixture object for each test, so every test gets its own directory and
// its own copy of the animation and may damage or replace files freely.
class Flitool : public testing::Test {
protected:
    TempDir dir;
    std::vector<Screen> seq = edit_sequence();
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string anim = dir.file("anim.fli");
    // The speed of 4 comes back in the header line that the info test looks for.
    void SetUp() override { write_animation(anim, seq, 4); }
};

}  // namespace

TEST_F(Flitool, InfoShowsTheHeaderAndEveryFramesChunks) {
    ToolRun r = flitool("info " + anim);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("frames " + std::to_string(seq.size()) + ", 320 x 200, 8 bits, flags 3, speed 4"),
              std::string::npos) << r.output;
    // The first frame starts right behind the 128-byte file header.
    EXPECT_NE(r.output.find("frame 1 at 128: "), std::string::npos) << r.output;
    // 778 is a full palette in one packet: 6 bytes of chunk header, 2 for the packet count, 2 for
    // skip and count, and 256 * 3 = 768 colour bytes.
    EXPECT_NE(r.output.find("colour 778, byte-run"), std::string::npos) << r.output;
    // The edit sequence has to keep pictures that lead the writer to each of these chunk kinds, or
    // this loop fails.
    for (const char *kind : {"delta", "black", "copy", "ring frame at"})
        EXPECT_NE(r.output.find(kind), std::string::npos) << kind << "\n" << r.output;
}

TEST_F(Flitool, CheckPassesAGoodFileAndFailsDamagedOnes) {
    ToolRun good = flitool("check " + anim);
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_NE(good.output.find("OK, 12 frames and the ring frame"), std::string::npos) << good.output;
    // A note alone would leave the status at 0, so its absence is asked for separately; it is also
    // what lets --strict pass below.
    EXPECT_EQ(good.output.find("note"), std::string::npos) << good.output;
    EXPECT_EQ(flitool("check --strict " + anim).status, 0);

    const std::vector<uint8_t> bytes = read_file(anim);
    // A frame's size field counts its own 16-byte header, so 128 + frame1 is where frame 2 starts,
    // and 4 bytes further on lies its type word.
    const uint32_t frame1 = get_le32(&bytes[128]);
    // Each damage hits one spot: 128 + 16 is the size field of frame 1's first chunk, and byte 4
    // the low byte of the file's type word. The flipped last byte belongs to the ring frame's
    // data, so every size still fits and just the resulting picture differs from frame 1.
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> damage;
        const char *says;
    } cases[] = {
        {"cut short", [](std::vector<uint8_t> &b) { b.resize(b.size() - 3); }, "past the end"},
        {"frame type", [&](std::vector<uint8_t> &b) { b[128 + frame1 + 4] ^= 1; }, "type"},
        {"chunk size", [](std::vector<uint8_t> &b) { put_le32(&b[128 + 16], 60000); }, "damaged"},
        {"ring frame leads elsewhere", [&](std::vector<uint8_t> &b) { b[b.size() - 1] ^= 1; }, "does not lead back"},
        {"not an FLI", [](std::vector<uint8_t> &b) { b[4] = 0; }, "not an FLI"},
        {"tiny", [](std::vector<uint8_t> &b) { b.resize(20); }, "too short"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so that damages do not add up.
        std::vector<uint8_t> b = bytes;
        c.damage(b);
        std::string path = dir.file("bad.fli");
        write_file(path, b);
        ToolRun r = flitool("check " + path);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
    }
}

// Departures from the format that players accept are notes: check passes,
// --strict fails, and recode writes a sound file of the same pictures.
TEST_F(Flitool, CheckNotesWhatPlayersAcceptAndRecodeMendsIt) {
    const std::vector<uint8_t> bytes = read_file(anim);
    // Steps over the twelve frames by their size fields, starting behind the header, and so ends
    // at the first byte of the ring frame.
    size_t ring_at = 128;
    for (size_t i = 0; i < seq.size(); i++) ring_at += get_le32(&bytes[ring_at]);
    // With a count of 13 the ring frame is taken for frame 13 and nothing follows it, hence that
    // message. The case that drops the ring frame also sets the size field to the new length, so
    // that a wrong header size cannot be what raises the note.
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> change;
        const char *says;
    } cases[] = {
        {"size field", [](std::vector<uint8_t> &b) { put_le32(&b[0], get_le32(&b[0]) + 2); }, "header size"},
        {"size field zero", [](std::vector<uint8_t> &b) { put_le32(&b[0], 0); }, "header size 0"},
        {"count one too many", [](std::vector<uint8_t> &b) { put_le16(&b[6], get_le16(&b[6]) + 1); }, "no ring frame behind frame 13"},
        {"count one too few", [](std::vector<uint8_t> &b) { put_le16(&b[6], get_le16(&b[6]) - 1); }, "header counts 11 frames, the file holds 12 and the ring"},
        {"count far off", [](std::vector<uint8_t> &b) { put_le16(&b[6], 400); }, "header counts 400 frames, the file holds 12 and the ring"},
        {"no ring frame", [&](std::vector<uint8_t> &b) { b.resize(ring_at); put_le32(&b[0], uint32_t(ring_at)); }, "no ring frame behind frame 12"},
        {"not finished", [](std::vector<uint8_t> &b) { put_le16(&b[14], 0); }, "flags 0"},
        {"frame1_off 0", [](std::vector<uint8_t> &b) { put_le32(&b[28], 0); }, "frame1_off 0"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = bytes;
        c.change(b);
        std::string path = dir.file("lax.fli"), mended = dir.file("mended.fli");
        write_file(path, b);
        ToolRun r = flitool("check " + path);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find("note: "), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
        ToolRun strict = flitool("check --strict " + path);
        EXPECT_EQ(strict.status, 1) << c.name << "\n" << strict.output;
        EXPECT_NE(strict.output.find(c.says), std::string::npos) << c.name << "\n" << strict.output;

        // An ASSERT, because the rest of the loop body reads the mended file.
        ASSERT_EQ(flitool("recode " + path + " " + mended).status, 0) << c.name;
        ToolRun again = flitool("check --strict " + mended);
        EXPECT_EQ(again.status, 0) << c.name << "\n" << again.output;
        Fli_head head;
        Jfile file = fli_open(mended.c_str(), &head);
        ASSERT_GE(file, 0);
        // With the count one too high, the former ring frame is kept as a thirteenth picture and
        // the mended file gets a new ring frame behind it. In the other cases the count comes back
        // to twelve.
        size_t frames = std::string(c.name) == "count one too many" ? seq.size() + 1 : seq.size();
        EXPECT_EQ(head.frame_count, frames) << c.name;
        // One screen serves the whole loop: a delta frame holds just the changes to the picture
        // before it, so frames must be read in order onto the same screen.
        Screen s = new_screen();
        for (size_t i = 0; i < seq.size(); i++) {
            ASSERT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS);
            EXPECT_TRUE(same_picture(s.get(), seq[i].get())) << c.name << ": frame " << i + 1;
        }
        dos_close(file);
    }
}

TEST_F(Flitool, FramesWritesEveryFrameButTheRing) {
    std::string out = dir.file("frames");
    ToolRun r = flitool("frames " + anim + " " + out);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> names = list_dir(out);
    ASSERT_EQ(names.size(), seq.size());
    EXPECT_EQ(names.front(), "frame-00001.png");
    // Numbers start at 1 and are padded to five digits, which makes the sorted order of the names
    // the order of the frames.
    char last[32];
    std::snprintf(last, sizeof last, "frame-%05zu.png", seq.size());
    EXPECT_EQ(names.back(), last);
    // Names and their number are tested before this point, so they are covered even where the
    // pixels cannot be read back.
    if (!have_convert()) GTEST_SKIP() << "ImageMagick is not installed";
    for (size_t i : {size_t(0), size_t(6), seq.size() - 1}) {
        std::vector<uint8_t> want(64000 * 3);
        const Vscreen *s = seq[i].get();
        // Each pixel is looked up in the palette and its 6-bit levels are expanded to 8 bits. If
        // pixel 2 has colour 5, want[6] to want[8] come from cmap[15] to cmap[17].
        for (int k = 0; k < 64000; k++)
            for (int c = 0; c < 3; c++) want[size_t(k) * 3 + size_t(c)] = dac_expand(s->cmap[s->p[k] * 3 + c]);
        EXPECT_EQ(png_rgb(out + "/" + names[i]), want) << names[i];
    }
}

// What each command reports counts its frames and pictures in words a user
// reads: one of them is "1 frame", never "1 frames".
TEST_F(Flitool, ReportsCountOneFrameInTheSingular) {
    std::string one = dir.file("one.fli"), again = dir.file("again.fli");
    std::vector<Screen> single;
    single.push_back(copy_of(seq.back().get()));
    write_animation(one, single, 4);
    // The order matters: recode writes the file that the second frames command reads, and that
    // command fills the directory from which make takes its one picture.
    struct Case {
        std::string args, says;
    } cases[] = {
        {"check " + one, "OK, 1 frame and the ring frame, "},
        {"frames " + one + " " + dir.file("frames"), ": 1 frame written to "},
        {"recode " + one + " " + again, ": 1 frame, "},
        {"frames " + again + " " + dir.file("png"), ": 1 frame written to "},
        {"make " + dir.file("made.fli") + " " + dir.file("png"), ": 1 frame from 1 picture, "},
        {"check " + anim, "OK, 12 frames and the ring frame, "},
    };
    for (const Case &c : cases) {
        ToolRun r = flitool(c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
    // A header that counts two frames in a file that holds one, no ring frame.
    std::vector<uint8_t> b = read_file(one);
    // Keeps the header and frame 1, whose size field gives its whole length, and drops the ring
    // frame behind it.
    b.resize(128 + get_le32(&b[128]));
    put_le16(&b[6], 2);
    write_file(dir.file("short.fli"), b);
    ToolRun r = flitool("recode " + dir.file("short.fli") + " " + again);
    EXPECT_NE(r.output.find("the header counts 2 frames; 1 decodes soundly and was kept"), std::string::npos)
        << r.output;
}

TEST_F(Flitool, RecodeGivesTheSamePicturesAndLeavesNoTrace) {
    // A file of the same pictures, written wastefully: every frame full.
    std::string fat = dir.file("fat.fli");
    {
        Fli_head head;
        // Speed 9 differs from the fixture's 4, so finding it in the recoded file shows that it
        // was carried over from this input.
        Jfile file = fli_create(fat.c_str(), &head, 9);
        Screen last = new_screen(), first = new_screen();
        for (const Screen &p : seq) {
            // The count is set aside while it reads 0 for the call, then put back one higher, so
            // the header ends with the true number of frames.
            uint16_t n = head.frame_count;
            head.frame_count = 0;   // makes the frame a full one
            // Ignored: flitool is what the test asks about this file.
            (void)fli_write_next(file, &head, p.get(), last.get());
            head.frame_count = uint16_t(n + 1);
            aa_copy_screen(p.get(), last.get());
        }
        // Ignored: flitool is what the test asks about this file.
        (void)fli_end(file, &head, last.get(), first.get());
        dos_close(file);
    }
    std::string out = dir.file("out.fli");
    ToolRun r = flitool("recode " + fat + " " + out);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(flitool("check " + out).status, 0);
    // Full frames repeat pixels that did not change; recoding them as deltas has to make the file
    // smaller.
    EXPECT_LT(read_file(out).size(), read_file(fat).size());
    Fli_head head;
    Jfile file = fli_open(out.c_str(), &head);
    ASSERT_GE(file, 0);
    EXPECT_EQ(head.speed, 9);
    EXPECT_EQ(head.frame_count, seq.size());
    Screen s = new_screen();
    for (size_t i = 0; i < seq.size(); i++) {
        ASSERT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS);
        EXPECT_TRUE(same_picture(s.get(), seq[i].get())) << "frame " << i + 1;
    }
    dos_close(file);

    // An input of which no frame decodes leaves the target as it was and no temporary file.
    std::vector<uint8_t> bad = read_file(anim);
    // What remains is the file header, the 16-byte frame header and 24 bytes of chunk data, so
    // even frame 1 is cut short.
    bad.resize(FLI_HEAD_SIZE + 40);
    write_file(dir.file("bad.fli"), bad);
    const std::vector<uint8_t> before = read_file(out);
    // Counted after bad.fli is written, so that the input itself does not look like a leftover.
    const size_t files = list_dir(dir.path).size();
    ToolRun failed = flitool("recode " + dir.file("bad.fli") + " " + out);
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_EQ(read_file(out), before);
    EXPECT_EQ(list_dir(dir.path).size(), files);
}

// recode writes where a link points, keeps the mode of the file it
// replaces and refuses one made read-only.
TEST_F(Flitool, RecodeRespectsLinksModesAndReadOnlyTargets) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    write_file(dir.file("target.fli"), old);
    chmod(dir.file("target.fli").c_str(), 0600);
    // The link's text is relative and is resolved from the directory that holds the link, so it
    // leads to target.fli beside it.
    ASSERT_EQ(symlink("target.fli", dir.file("link.fli").c_str()), 0);
    ToolRun r = flitool("recode " + anim + " " + dir.file("link.fli"));
    ASSERT_EQ(r.status, 0) << r.output;
    struct stat st;
    // lstat describes the link itself, whereas the stat below follows it to the target.
    ASSERT_EQ(lstat(dir.file("link.fli").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still a link";
    ASSERT_EQ(stat(dir.file("target.fli").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the mode is kept";
    EXPECT_EQ(flitool("check --strict " + dir.file("target.fli")).status, 0);

    write_file(dir.file("readonly.fli"), old);
    // A rename onto a file needs write permission on its directory, not on the file, so mode 0444
    // alone would not stop one.
    chmod(dir.file("readonly.fli").c_str(), 0444);
    const size_t files = list_dir(dir.path).size();
    ToolRun refused = flitool("recode " + anim + " " + dir.file("readonly.fli"));
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_EQ(read_file(dir.file("readonly.fli")), old);
    EXPECT_EQ(list_dir(dir.path).size(), files) << "no temporary file is left";
}

// Status 2 is kept for a command line that cannot be understood: no command, an unknown one, or
// too few or too many operands. A well-formed command that fails on its file gives 1, as the last
// case shows.
TEST(FlitoolUsage, BadArgumentsGiveTheUsageAndStatusTwo) {
    for (const char *args : {"", "info", "frames x", "recode a", "play x", "check a b"}) {
        ToolRun r = flitool(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("usage: flitool"), std::string::npos) << args;
    }
    ToolRun missing = flitool("info /nonexistent/x.fli");
    EXPECT_EQ(missing.status, 1);
}
