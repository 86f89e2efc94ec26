// FLI files through the library: writing, finishing, opening, reading frame
// by frame, and damaged or hostile files; handle I/O, screens, colours and
// the allocator.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include "restore.h"
#include "fli_test_util.h"
#include "platform/platform.h"

using namespace flitest;

namespace {

// Reads every frame of an open file onto screen, comparing with the
// pictures; then the ring frame, which must give the first picture again.
void expect_frames(Jfile file, const std::vector<Screen> &pictures) {
    // One screen is carried through all the frames, because each later frame holds just the
    // changes to the one before. A failed ASSERT leaves this helper only; the calling test goes on
    // and still closes the file.
    Screen shown = new_screen();
    for (size_t i = 0; i < pictures.size(); i++) {
        ASSERT_EQ(fli_read_display_frame(file, shown.get(), 0), AA_SUCCESS) << "frame " << i + 1;
        ASSERT_TRUE(same_picture(shown.get(), pictures[i].get())) << "frame " << i + 1;
    }
    ASSERT_EQ(fli_read_display_frame(file, shown.get(), 0), AA_SUCCESS) << "ring frame";
    // The ring frame leads from the last picture back to the first, so that the animation can loop
    // without reading the full first frame again.
    EXPECT_TRUE(same_picture(shown.get(), pictures[0].get())) << "ring frame";
    // Nothing may follow the ring frame, so one more read has to find the end of the file.
    EXPECT_EQ(fli_read_display_frame(file, shown.get(), 0), AA_ERR_SHORTREAD) << "behind the ring frame";
}

}  // namespace

TEST(FliFile, WritesAndReadsBackEveryKindOfChange) {
    TempDir dir;
    std::vector<Screen> seq = edit_sequence();
    std::string path = dir.file("seq.fli");
    Fli_head written = write_animation(path, seq, 7);
    ASSERT_EQ(written.type, FLIH_MAGIC) << "a write failed";

    Fli_head head;
    Jfile file = fli_open(path.c_str(), &head);
    ASSERT_GE(file, 0);
    // The size field covers the whole file with header and ring frame, while the frame count below
    // leaves the ring frame out.
    EXPECT_EQ(head.size, int32_t(read_file(path).size()));
    EXPECT_EQ(head.size, written.size);
    EXPECT_EQ(head.frame_count, seq.size());
    EXPECT_EQ(head.flags, FLI_FINISHED);
    EXPECT_EQ(head.frame1_off, 128);
    EXPECT_EQ(head.speed, 7);
    // Opening leaves the position right behind the 128-byte header, and expect_frames relies on
    // that for its first read.
    EXPECT_EQ(dos_tell(file), 128);
    expect_frames(file, seq);
    dos_close(file);
}

TEST(FliFile, CreateWritesTheHeaderOfAnEmptyAnimation) {
    TempDir dir;
    std::string path = dir.file("empty.fli");
    Fli_head head;
    head.flags = 99;   // must be zeroed
    Jfile file = fli_create(path.c_str(), &head, 5);
    ASSERT_GE(file, 0);
    EXPECT_EQ(dos_tell(file), 128);
    dos_close(file);
    // The expected file is built byte by byte, so fields that are not set here, such as the frame
    // count and the flags, must be zero in the file too. The numbers are offsets into the header.
    std::vector<uint8_t> want(128, 0);
    put_le32(&want[0], 128);
    put_le16(&want[4], FLIH_MAGIC);
    put_le16(&want[8], 320);
    put_le16(&want[10], 200);
    put_le16(&want[12], 8);
    put_le16(&want[16], 5);
    put_le32(&want[28], 128);
    EXPECT_EQ(read_file(path), want);
    EXPECT_EQ(head.flags, 0);

    // Finishing it with no frames keeps it a bare header.
    file = dos_open(path.c_str(), 2);
    (void)dos_seek(file, 0, DOS_SEEK_END);   // the test checks the write that follows
    // Two blank screens are enough, since without frames there is no first picture to read back
    // and no ring frame to write.
    Screen last = new_screen(), first = new_screen();
    ASSERT_EQ(fli_end(file, &head, last.get(), first.get()), AA_SUCCESS);
    EXPECT_EQ(dos_tell(file), 128);
    dos_close(file);
    std::vector<uint8_t> bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 128u);
    // On disk the size stays 128, and the flags at offset 14 now say finished.
    EXPECT_EQ(get_le32(&bytes[0]), 128u);
    EXPECT_EQ(get_le16(&bytes[14]), uint32_t(FLI_FINISHED));
}

TEST(FliFile, HeaderAndPositionFollowEachWrite) {
    TempDir dir;
    std::string path = dir.file("three.fli");
    Fli_head head;
    Jfile file = fli_create(path.c_str(), &head, 5);
    Screen a = new_screen(), last = new_screen(), first = new_screen();
    fill_ramp_palette(a.get());
    rect(a.get(), 10, 10, 50, 50, 3);
    ASSERT_EQ(fli_write_next(file, &head, a.get(), last.get()), AA_SUCCESS);
    // The position must agree with the size in the header after each write. It is kept as the base
    // for the sums below, as the size of the first frame itself does not matter here.
    int32_t after_first = dos_tell(file);
    EXPECT_EQ(head.size, after_first);
    // Passing the same screen as new and old gives a frame without chunks, which is just its
    // 16-byte header. Two of them make the 32 bytes.
    ASSERT_EQ(fli_write_next(file, &head, a.get(), a.get()), AA_SUCCESS);
    ASSERT_EQ(fli_write_next(file, &head, a.get(), a.get()), AA_SUCCESS);
    EXPECT_EQ(head.frame_count, 3);
    EXPECT_EQ(head.size, after_first + 32) << "unchanged frames are bare frame headers";
    ASSERT_EQ(fli_end(file, &head, a.get(), first.get()), AA_SUCCESS);
    EXPECT_EQ(head.size, after_first + 48) << "the ring frame of a still picture is empty too";
    EXPECT_TRUE(same_picture(first.get(), a.get())) << "fli_end leaves frame 1 in first";
    EXPECT_EQ(head.frame_count, 3) << "the ring frame is not counted";
    EXPECT_EQ(int32_t(read_file(path).size()), head.size);

    // Finishing again after the last frame was rewritten shorter: what lay
    // behind the new ring frame does not stay in the file.
    head.size -= 32;   // the ring frame and frame 3 are taken off
    head.frame_count = 2;
    // Writing goes on at the file position and not at head.size, so the two have to be brought
    // together by hand after the header was changed.
    ASSERT_EQ(dos_seek(file, head.size, DOS_SEEK_SET), head.size);
    ASSERT_EQ(fli_end(file, &head, a.get(), first.get()), AA_SUCCESS);
    dos_close(file);
    // The new ring frame ends 16 bytes before the old end: after_first + 16 for frame 2, then 16
    // more, against 48 before. The lengths agree only if the file was cut there.
    EXPECT_EQ(int32_t(read_file(path).size()), head.size);
    EXPECT_EQ(head.size, after_first + 32);
}

TEST(FliFile, FailedWriteLeavesTheHeaderAlone) {
    TempDir dir;
    std::string path = dir.file("ro.fli");
    Fli_head head;
    dos_close(fli_create(path.c_str(), &head, 5));
    // Mode 0 opens for reading, so the write itself fails while the handle is good.
    Jfile file = dos_open(path.c_str(), 0);
    Screen a = new_screen();
    EXPECT_EQ(fli_write_next(file, &head, a.get(), nullptr), AA_ERR_SHORTWRITE);
    // Size and count move on only after a successful write, so the header goes on describing what
    // is really in the file.
    EXPECT_EQ(head.size, 128);
    EXPECT_EQ(head.frame_count, 0);
    dos_close(file);
}

struct OpenCase {
    const char *name;
    int offset, value;   // a 16-bit field changed, or a length when offset < 0
    int result;
};

TEST(FliFile, OpenRejectsWhatIsNotOurKindOfFli) {
    TempDir dir;
    std::string good = dir.file("good.fli");
    std::vector<Screen> one;
    one.push_back(new_screen());
    write_animation(good, one);
    const std::vector<uint8_t> bytes = read_file(good);
    // Each case changes one thing in a copy of a good file. Offset 0 changes nothing and shows
    // that the base file itself is accepted.
    const OpenCase cases[] = {
        {"good", 0, 0, AA_SUCCESS},
        {"wrong type", 4, 0xAF12, AA_ERR_BADTYPE},
        {"wide", 8, 640, AA_ERR_BADTYPE},
        {"short", 10, 100, AA_ERR_BADTYPE},
        {"deep", 12, 16, AA_ERR_BADTYPE},
        {"cut header", -1, 100, AA_ERR_SHORTREAD},
        {"empty file", -1, 0, AA_ERR_SHORTREAD},
    };
    for (const OpenCase &c : cases) {
        std::vector<uint8_t> b = bytes;
        if (c.offset > 0) put_le16(&b[size_t(c.offset)], uint32_t(c.value));
        if (c.offset < 0) b.resize(size_t(c.value));
        std::string path = dir.file("case.fli");
        write_file(path, b);
        Fli_head head;
        Jfile file = fli_open(path.c_str(), &head);
        if (c.result == AA_SUCCESS) {
            EXPECT_GE(file, 0) << c.name;
            EXPECT_EQ(dos_tell(file), 128) << c.name;
            dos_close(file);
        } else {
            EXPECT_EQ(file, c.result) << c.name;
        }
        // The caller's header is filled in even when the file is refused, so it can tell what it
        // was given. Cut files are left out, as there may be no full header to compare.
        if (c.offset > 0) {
            EXPECT_EQ(get_le16(&b[4]), head.type) << c.name << ": the header read is kept";
        }
    }
    Fli_head head;
    // A missing file has its own result, apart from one that opens but cannot be used.
    EXPECT_EQ(fli_open(dir.file("missing.fli").c_str(), &head), AA_ERR_CANTFIND);
}

namespace {

// Makes a file unwritable even for root (where the filesystem allows it).
bool set_immutable(const std::string &path, bool on) {
    // Reading access is enough for changing these flags, so this also works on a file whose write
    // permission was taken away.
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Sets or clears the one bit in the flags just read, so the file's other attributes stay
        // as they were.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

}  // namespace

TEST(FliFile, OpenFallsBackToReadingOnly) {
    TempDir dir;
    std::string path = dir.file("ro.fli");
    std::vector<Screen> one;
    one.push_back(new_screen());
    write_animation(path, one);
    chmod(path.c_str(), 0444);
    // Root may write regardless of permission bits, so chmod alone proves nothing there and the
    // immutable flag has to help. Where it cannot be set, the test is skipped.
    if (geteuid() == 0 && !set_immutable(path, true)) GTEST_SKIP() << "no way to make a file read-only for root here";
    Jfile rw = dos_open(path.c_str(), 2);
    EXPECT_LT(rw, 0) << "the file should refuse writing";
    dos_close(rw);
    Fli_head head;
    Jfile file = fli_open(path.c_str(), &head);
    // The checks from here on do not stop the test, so that the last line is reached. A file left
    // immutable could not be deleted, even by root.
    EXPECT_GE(file, 0);
    Screen s = new_screen();
    EXPECT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS);
    // The handle reads well but refuses writing, and this is where the caller learns that the file
    // was opened for reading only.
    EXPECT_EQ(fli_write_next(file, &head, s.get(), s.get()), AA_ERR_SHORTWRITE);
    dos_close(file);
    if (geteuid() == 0) set_immutable(path, false);
}

struct FrameHeadCase {
    const char *name;
    int32_t size;        // frame size field, or 0 to keep it
    uint16_t type;       // frame type field, or 0 to keep it
    int cut;             // bytes of the frame kept, or -1 for all
    int result;
};

TEST(FliFile, ReadingChecksTheFrameHeaderFirst) {
    TempDir dir;
    std::vector<Screen> seq;
    seq.push_back(new_screen());
    // Noise does not compress, so the frame holds some 64000 bytes and a cut after 1000 falls
    // inside its data.
    fill_noise(seq[0].get(), 1);
    std::string good = dir.file("good.fli");
    write_animation(good, seq);
    const std::vector<uint8_t> bytes = read_file(good);
    // A size below the 16 bytes of the header, or a negative one, cannot be right and is bad data.
    // A huge positive size could be, so it gives a short read once the file ends too soon.
    const FrameHeadCase cases[] = {
        {"good", 0, 0, -1, AA_SUCCESS},
        {"wrong type", 0, 0xF100, -1, AA_ERR_BADDATA},
        {"size below the header", 15, 0, -1, AA_ERR_BADDATA},
        {"negative size", -16, 0, -1, AA_ERR_BADDATA},
        {"size far beyond the file", 0x7FFFFFF0, 0, -1, AA_ERR_SHORTREAD},
        {"cut in the header", 0, 0, 9, AA_ERR_SHORTREAD},
        {"cut in the data", 0, 0, 1000, AA_ERR_SHORTREAD},
    };
    for (const FrameHeadCase &c : cases) {
        std::vector<uint8_t> b = bytes;
        // The first frame starts at offset 128, with its size in four bytes and its type behind
        // that at 132. A cut is likewise counted from the start of the frame.
        if (c.size) put_le32(&b[128], uint32_t(c.size));
        if (c.type) put_le16(&b[132], c.type);
        if (c.cut >= 0) b.resize(size_t(128 + c.cut));
        std::string path = dir.file("case.fli");
        write_file(path, b);
        Fli_head head;
        Jfile file = fli_open(path.c_str(), &head);
        ASSERT_GE(file, 0) << c.name;
        Screen s = new_screen();
        EXPECT_EQ(fli_read_display_frame(file, s.get(), 0), c.result) << c.name;
        dos_close(file);
    }
}

TEST(FliFile, DamagedFilesGiveNegativeResultsNeverACrash) {
    TempDir dir;
    std::vector<Screen> seq = edit_sequence();
    std::string path = dir.file("cut.fli");
    write_animation(path, seq);
    const std::vector<uint8_t> bytes = read_file(path);
    // One more than the pictures, for the ring frame.
    const int frames = int(seq.size()) + 1;
    Screen s = new_screen();
    // Gives the first error met in opening or reading, or success when every frame was read. Each
    // way out behind a successful open closes the file, which matters with hundreds of calls.
    auto read_all = [&](const std::string &p) {
        Fli_head head;
        Jfile file = fli_open(p.c_str(), &head);
        if (file < 0) return file;
        int err = AA_SUCCESS;
        for (int i = 0; i < frames && err == AA_SUCCESS; i++) err = fli_read_display_frame(file, s.get(), 0);
        dos_close(file);
        return err;
    };

    // Cut short at many points, from the end down, by truncating one file.
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Long files are cut in steps of 61 bytes to save time, and below 2000 every length is tried,
    // which takes in all cuts within the file header. Even one missing byte has to fail, as the
    // ring frame is read too and lies at the very end.
    for (int64_t cut = int64_t(bytes.size()) - 1; cut >= 0; cut -= cut > 2000 ? 61 : 1) {
        // The lengths go down, so each cut only shortens the file and the bytes before it are
        // still the original ones.
        ASSERT_EQ(ftruncate(fd, cut), 0);
        EXPECT_LT(read_all(path), 0) << "cut at " << cut;
    }
    close(fd);

    // Damaged bytes anywhere: whatever the result, nothing is read or written
    // out of bounds (the sanitizer build watches).
    std::mt19937 rng(5);
    for (int trial = 0; trial < 300; trial++) {
        std::vector<uint8_t> b = bytes;
        // Starts behind the file header, so that the file still opens and the damage reaches the
        // frame reader. Up to four bytes are replaced, enough for a whole size field.
        size_t at = 128 + rng() % (b.size() - 128);
        for (int k = 0; k < 4 && at + size_t(k) < b.size(); k++) b[at + size_t(k)] = uint8_t(rng());
        write_file(path, b);
        // The result is not checked, because changed pixel values still make a valid frame.
        read_all(path);
    }
}

TEST(FliFile, NextFrameShowsOnTheDisplay) {
    const SavedColours colours;
    TempDir dir;
    std::vector<Screen> seq;
    seq.push_back(new_screen());
    fill_noise(seq[0].get(), 21);
    fill_ramp_palette(seq[0].get(), 3);
    seq.push_back(copy_of(seq[0].get()));
    // The second picture differs in one line and one colour, so its frame is a small delta. It
    // comes out right only on top of what the first frame left on the display.
    rect(seq[1].get(), 0, 0, 319, 0, 1);
    seq[1]->cmap[100] = 2;
    std::string path = dir.file("show.fli");
    write_animation(path, seq);
    Fli_head head;
    Jfile file = fli_open(path.c_str(), &head);
    ASSERT_GE(file, 0);
    for (const Screen &p : seq) {
        ASSERT_EQ(fli_next_frame(file), AA_SUCCESS);
        EXPECT_EQ(std::memcmp(vga_memory(), p->p, 64000), 0);
        EXPECT_EQ(std::memcmp(aa_colors, p->cmap, 768), 0);
        // Pixels, colour table and DAC are looked at separately, since a colour change has to
        // reach both the table and the hardware side.
        EXPECT_EQ(std::memcmp(dac_table(), p->cmap, 768), 0);
    }
    dos_close(file);
}

TEST(DosIo, MovesLargeCountsAndReportsWhatMoved) {
    TempDir dir;
    std::string path = dir.file("io.bin");
    // More than a 16-bit count can hold, and an odd length, so a transfer done in blocks would
    // show a lost or doubled piece.
    std::vector<uint8_t> data(150001);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
    Jfile file = dos_create(path.c_str());
    ASSERT_GE(file, 0);
    EXPECT_EQ(dos_rw(file, data.data(), int32_t(data.size()), DOS_WRITE), int32_t(data.size()));
    EXPECT_EQ(dos_seek(file, 0, DOS_SEEK_SET), 0);
    std::vector<uint8_t> back(200000);
    // Asks for more than the file has. The answer is the number of bytes that were there, not an
    // error.
    EXPECT_EQ(dos_rw(file, back.data(), int32_t(back.size()), DOS_READ), int32_t(data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(dos_seek(file, -1, DOS_SEEK_END), int32_t(data.size()) - 1);
    EXPECT_EQ(dos_seek(file, -5, DOS_SEEK_SET), -1);
    // A seek to before the start fails and must leave the position where the last good seek put
    // it.
    EXPECT_EQ(dos_tell(file), int32_t(data.size()) - 1);
    dos_close(file);
    EXPECT_LT(dos_open(dir.file("none").c_str(), 0), 0);
    EXPECT_LT(dos_create(dir.file("no/such/dir").c_str()), 0);
}

TEST(Screens, MemoryScreensCopyAndClear) {
    Screen a = new_screen();
    EXPECT_EQ(a->w, 320);
    EXPECT_EQ(a->h, 200);
    EXPECT_EQ(a->bpr, 320);
    EXPECT_EQ(std::count(a->p, a->p + 64000, 0), 64000);
    fill_noise(a.get(), 9);
    fill_ramp_palette(a.get());
    Screen b = copy_of(a.get());
    EXPECT_TRUE(same_picture(a.get(), b.get()));
    aa_clear_screen(b.get());
    EXPECT_EQ(std::count(b->p, b->p + 64000, 0), 64000);
    // Colours and pixels are cleared apart: aa_clear_screen empties the picture, and the map
    // copied from a is still there.
    EXPECT_EQ(std::memcmp(a->cmap, b->cmap, 768), 0) << "clearing keeps the colour map";
}

TEST(Screens, SetColorsKeepsTheTableEqualToTheDisplay) {
    const SavedColours colours;
    EXPECT_EQ(std::memcmp(aa_colors, dac_table(), 768), 0) << "from the start";
    uint8_t rgb[30];
    for (int i = 0; i < 30; i++) rgb[i] = uint8_t(i * 9);   // some above 63
    // Entries 250 to 255 are set from the first 18 bytes, and the other four triples must not be
    // written behind the table.
    aa_set_colors(250, 10, rgb);                             // runs off the end: six entries
    EXPECT_EQ(aa_colors[250 * 3 + 1], 9);
    // The last byte used is rgb[17] = 153, and its low six bits are 25, which is what the DAC can
    // hold.
    EXPECT_EQ(aa_colors[255 * 3 + 2], (17 * 9) & 63);
    EXPECT_EQ(std::memcmp(aa_colors, dac_table(), 768), 0);
    Screen s = new_screen();
    fill_ramp_palette(s.get(), 40);
    aa_copy_screen(s.get(), aa_screen);
    EXPECT_EQ(std::memcmp(aa_colors, s->cmap, 768), 0);
    EXPECT_EQ(std::memcmp(aa_colors, dac_table(), 768), 0) << "after a copy onto the display";
    // The display's screen has no map or pixels of its own: it points at the shared table and the
    // video memory, so drawing on it shows at once.
    EXPECT_EQ(aa_screen->cmap, aa_colors);
    EXPECT_EQ(aa_screen->p, vga_memory());
}

#if defined(__SANITIZE_ADDRESS__)
#define FLI_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Kept in a nested #if, because a compiler without __has_feature could not parse the call in the
// same condition as the test for it.
#define FLI_TEST_ASAN 1
#endif
#endif

TEST(Memory, RunningOutEndsTheProgramWithStatusThree) {
#ifdef FLI_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer stops a failing allocation itself";
#else
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // fli_alloc ends the process when it fails, so it is called in a child, and the parent looks
    // at the exit status and the output.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        fli_alloc(size_t(1) << 62);
        // Reached only if the allocation came back. Status 0 then fails the check for 3, and _exit
        // keeps the child from running on into the rest of the tests.
        _exit(0);
    }
    // As long as the parent holds a writing end of its own, the read loop would not see the end of
    // the output and would wait for ever.
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Tells a proper exit from an end by a signal, for which there is no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(text, "ERROR - Insufficient memory\n");
#endif
}
