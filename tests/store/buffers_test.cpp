// The disk buffer files in a work folder of the test's own: what each
// transfer puts into its file, what comes back, and what fails.
#include <optional>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "restore.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh set of buffer files and an image buffer with known contents. Environment
// first, work folder second, files last: CreateBufferFiles already saves the image buffer, so the
// pattern must be in place by then.
class BufferFiles : public ::testing::Test {
  protected:
    std::optional<ScopedWorkPlace> place_;   // the work folders made in the test's folder
    void SetUp() override {
        char pattern[] = "/tmp/celorama-store-XXXXXX";
        tmp = mkdtemp(pattern);
        place_.emplace(tmp.string());
        ASSERT_EQ(MakeWorkDir(), 0);
        image.assign(FULL_IMAGE_SIZE, 0);
        image_buffer = image.data();
        // Only the part that is transferred gets the pattern; the rest of the block stays 0. As 7
        // is odd, any 256 neighbouring bytes all differ, so data shifted by a few bytes would not
        // compare equal.
        for (int i = 0; i < FULL_IMAGE_MOVE; i++) image[i] = uint8_t(i * 7);
        ASSERT_EQ(CreateBufferFiles(), 0);
    }
    // The files are closed and deleted while the environment still points into the test's folder;
    // place_ restores it only when the fixture is destroyed. image_buffer is cleared because the
    // vector it points into dies with the fixture.
    void TearDown() override {
        DeleteBufferFiles();
        RemoveWorkDir();
        image_buffer = nullptr;
        fs::remove_all(tmp);
    }
    // Asks the file system, so bytes still waiting in a stdio buffer do not count: the size checks
    // also require that a write has reached the file.
    static uintmax_t size_of(const char *name) { return fs::file_size(WorkFile(name)); }

    fs::path tmp;
    std::vector<uint8_t> image;
};

TEST_F(BufferFiles, CreatesAllNineAndTheFirstHoldsTheImageBuffer) {
    for (int n = 1; n <= BUFFER_FILE_COUNT; n++) EXPECT_TRUE(fs::exists(WorkFile(BufferFileName(n)))) << n;
    EXPECT_EQ(size_of("imgfile.001"), uintmax_t(FULL_IMAGE_MOVE));
    EXPECT_EQ(OrigObjFile, OrigObjFiles[0]);
    std::vector<uint8_t> written(image.begin(), image.begin() + FULL_IMAGE_MOVE);
    // Wiped first, so that the comparison can only succeed with bytes that came from the file.
    std::memset(image_buffer, 0, FULL_IMAGE_SIZE);
    EXPECT_EQ(ReadImageBuffer(), 0);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), image.begin()));
    DeleteBufferFiles();
    for (int n = 1; n <= BUFFER_FILE_COUNT; n++) EXPECT_FALSE(fs::exists(WorkFile(BufferFileName(n)))) << n;
    DeleteBufferFiles();   // twice is harmless
}

TEST_F(BufferFiles, CreationStopsAtTheFirstFileThatCannotBeMade) {
    DeleteBufferFiles();
    // A directory of that name makes the open for writing fail. The result is the number of the
    // file that failed, and files after it, such as ChopFile's, are not opened.
    fs::create_directory(WorkFile("scrfile.001"));   // file 4 cannot be opened as a file
    EXPECT_EQ(CreateBufferFiles(), 4);
    EXPECT_NE(HoldFile, nullptr) << "the ones before stay open";
    EXPECT_EQ(ChopFile, -1);
    DeleteBufferFiles();
    fs::remove(WorkFile("scrfile.001"));
}

// Flag 1 moves 64,004 bytes and flag 0 the 64,000 of a screen. After a long write of 0xAB and a
// short one of 0x11, a long read gives 0x11 up to offset 63,999, 0xAB in the next four bytes, and
// leaves the 0 at 64,004 alone.
TEST_F(BufferFiles, HoldBufferMovesTheLengthTheFlagSays) {
    std::vector<uint8_t> buf(FULL_IMAGE_SIZE, 0xAB), back(FULL_IMAGE_SIZE, 0);
    EXPECT_EQ(WriteBuffer(buf.data(), 1), 0);
    EXPECT_EQ(size_of("hldfile.001"), uintmax_t(FULL_IMAGE_MOVE));
    std::fill(buf.begin(), buf.end(), 0x11);
    EXPECT_EQ(WriteBuffer(buf.data(), 0), 0);
    EXPECT_EQ(size_of("hldfile.001"), uintmax_t(FULL_IMAGE_MOVE)) << "never truncated";
    EXPECT_EQ(ReadBuffer(back.data(), 1), 0);
    EXPECT_EQ(back[SCREEN_BYTES - 1], 0x11);
    EXPECT_EQ(back[SCREEN_BYTES], 0xAB) << "the old tail stays behind the shorter record";
    EXPECT_EQ(back[FULL_IMAGE_MOVE], 0) << "nothing past 64,004 bytes";
}

TEST_F(BufferFiles, ReadsOfEmptyFilesFail) {
    EXPECT_EQ(ReadBuffer(image.data(), 0), 2);
    testing::internal::CaptureStdout();
    std::fclose(ImgBufFile);
    // Mode "w+b" truncates the file that set-up had filled. The new handle goes back into
    // ImgBufFile, so the read and the later clean-up both use it.
    ImgBufFile = std::fopen(WorkFile("imgfile.001").c_str(), "w+b");   // emptied
    EXPECT_EQ(ReadImageBuffer(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Read ERROR\n");
}

TEST_F(BufferFiles, ScratchFrameRoundTripsPaletteAndPixels) {
    uint8_t *screen = vga_memory();
    // 251 does not divide the row length of 320, so each row starts 69 values further on than the
    // one above, and a picture displaced by a row would show. Offset 12345 holds 46.
    for (int i = 0; i < SCREEN_BYTES; i++) screen[i] = uint8_t(i % 251);
    std::vector<uint8_t> colors(aa_colors, aa_colors + FLI_COLORS_SIZE);
    aa_colors[3 * 9] = 41;
    aa_set_colors(0, 256, aa_colors);
    EXPECT_EQ(WriteScratchBuffer(), 0);
    EXPECT_EQ(size_of("scrfile.001"), uintmax_t(FLI_COLORS_SIZE + SCREEN_BYTES));
    std::memset(screen, 0, SCREEN_BYTES);
    // Table and display both get a different value, so finding 41 in each afterwards proves that
    // the read restored them both.
    aa_colors[3 * 9] = 5;
    aa_set_colors(0, 256, aa_colors);
    EXPECT_EQ(ReadScratchBuffer(), 0);
    EXPECT_EQ(aa_colors[3 * 9], 41);
    EXPECT_EQ(dac_table()[3 * 9], 41) << "the palette is on the display";
    EXPECT_EQ(screen[12345], uint8_t(12345 % 251));
    // The palette belongs to the whole process, so it is put back for the tests that run after
    // this one.
    std::memcpy(aa_colors, colors.data(), FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);
}

TEST_F(BufferFiles, ScratchFrameOfEmptyOrCutFiles) {
    uint8_t *screen = vga_memory();
    std::vector<uint8_t> colors(aa_colors, aa_colors + FLI_COLORS_SIZE);
    // Never written: a black screen, palette unchanged, success.
    std::memset(screen, 9, SCREEN_BYTES);
    EXPECT_EQ(ReadScratchBuffer(), 0);
    EXPECT_EQ(std::count(screen, screen + SCREEN_BYTES, 0), SCREEN_BYTES);
    EXPECT_EQ(0, std::memcmp(aa_colors, colors.data(), FLI_COLORS_SIZE));
    // A palette cut short is no palette: nothing of it reaches aa_colors.
    std::vector<uint8_t> half(400, 63);
    std::fwrite(half.data(), 1, half.size(), ScratchFile);
    std::fflush(ScratchFile);
    std::memset(screen, 9, SCREEN_BYTES);
    EXPECT_EQ(ReadScratchBuffer(), 0);
    EXPECT_EQ(0, std::memcmp(aa_colors, colors.data(), FLI_COLORS_SIZE));
    EXPECT_EQ(0, std::memcmp(aa_colors, dac_table(), FLI_COLORS_SIZE));
    // A whole palette and a cut picture: the palette is loaded, the screen stays, 2.
    std::vector<uint8_t> pal(FLI_COLORS_SIZE + 1000, 7);
    // Overwrites from the start: 768 palette bytes and then 1,000 of the 64,000 pixels. The
    // palette is complete and takes effect, though the result is 2.
    std::fseek(ScratchFile, 0, SEEK_SET);
    std::fwrite(pal.data(), 1, pal.size(), ScratchFile);
    std::fflush(ScratchFile);
    std::memset(screen, 9, SCREEN_BYTES);
    EXPECT_EQ(ReadScratchBuffer(), 2);
    EXPECT_EQ(aa_colors[0], 7);
    EXPECT_EQ(dac_table()[0], 7);
    EXPECT_EQ(screen[0], 9);
    std::memcpy(aa_colors, colors.data(), FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);
}

// An object picture of w x h pixels whose pixels count up from seed.
std::vector<uint8_t> object_picture(int w, int h, int seed) {
    // The size words hold width - 1 and height - 1, low byte first, ahead of the pixels. A 16 x 16
    // picture takes 262 bytes: 4 for the size words, 256 pixels and 2 at the end that stay 0.
    std::vector<uint8_t> pic(size_t(imagesize(0, 0, w - 1, h - 1)), 0);
    pic[0] = uint8_t(w - 1), pic[1] = uint8_t((w - 1) >> 8);
    pic[2] = uint8_t(h - 1), pic[3] = uint8_t((h - 1) >> 8);
    for (int i = 0; i < w * h; i++) pic[4 + i] = uint8_t(seed + i);
    return pic;
}

// The first object fills 12 + 1,206 bytes of the file and the second only 12 + 21, so the file
// keeps its length. The read must go by the size words in the picture and not by the length of the
// file, or it would run on into the first object's pixels.
TEST_F(BufferFiles, ObjectsTakeOnlyTheLengthTheirSizeWordsGive) {
    object = {1, 90, 40, 30, 20, 10};
    const auto big = object_picture(40, 30, 1), small = object_picture(5, 3, 100);
    ASSERT_EQ(WriteObjectBuffer(big.data()), 0);
    EXPECT_EQ(size_of("objfile.001"), uintmax_t(OBJECT_RECORD_SIZE + imagesize(0, 0, 39, 29)));
    object = {1, 0, 5, 3, 5, 3};
    ASSERT_EQ(WriteObjectBuffer(small.data()), 0);
    EXPECT_EQ(size_of("objfile.001"), uintmax_t(OBJECT_RECORD_SIZE + imagesize(0, 0, 39, 29))) << "the old tail stays";
    std::vector<uint8_t> buf(FULL_IMAGE_SIZE, 0xEE);
    // Cleared so that the fields checked below must come from the file.
    object = {};
    ASSERT_EQ(ReadObjectBuffer(buf.data()), 0);
    EXPECT_EQ(object.width, 5);
    EXPECT_EQ(object.orig_height, 3);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), buf.begin()));
    EXPECT_EQ(buf[small.size()], 0xEE) << "nothing read past the picture";
    // The record's bytes in the file: six little-endian words.
    std::ifstream in(WorkFile("objfile.001"), std::ios::binary);
    uint8_t rec[OBJECT_RECORD_SIZE];
    in.read(reinterpret_cast<char *>(rec), sizeof rec);
    const uint8_t want[OBJECT_RECORD_SIZE] = {1, 0, 0, 0, 5, 0, 3, 0, 5, 0, 3, 0};
    EXPECT_EQ(0, std::memcmp(rec, want, sizeof rec));
}

// Three ways for a read to end in 2: a picture larger than the room the caller states, size words
// beyond any picture, and a file that ends too early.
TEST_F(BufferFiles, ObjectReadRefusesSizesThatDoNotFit) {
    std::vector<uint8_t> buf(64, 0xEE);
    const auto pic = object_picture(16, 16, 3);   // 262 bytes
    ASSERT_EQ(WriteObject(&object, pic.data(), OrigObjFile), 0);
    // The last argument is the room in buf: 64 bytes against the 262 needed. Offset 4 is where the
    // first pixel would go.
    EXPECT_EQ(ReadObject(&object, buf.data(), OrigObjFile, buf.size()), 2);
    EXPECT_EQ(buf[4], 0xEE) << "refused before any pixel is read";
    // Size words of a file: 65535 x 65535 is no picture at all.
    const uint8_t wild[OBJECT_RECORD_SIZE + 4] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::fseek(OrigObjFile, 0, SEEK_SET);
    std::fwrite(wild, 1, sizeof wild, OrigObjFile);
    std::fflush(OrigObjFile);
    std::vector<uint8_t> full(FULL_IMAGE_SIZE);
    EXPECT_EQ(ReadObject(&object, full.data(), OrigObjFile), 2);
    EXPECT_EQ(graphresult(), grOk) << "no drawing error left behind";
    // A picture cut short.
    std::fseek(OrigObjFile, 0, SEEK_SET);
    ASSERT_EQ(WriteObject(&object, pic.data(), OrigObjFile), 0);
    // OrigObjIndex tells which slot's file is open under OrigObjFile. The 100 bytes left hold the
    // 12-byte record, the size words and 84 pixels, so the sizes are good and only the pixels run
    // out.
    fs::resize_file(WorkFile(OrigObjIndex ? "orgobj.002" : "orgobj.001"), 100);
    EXPECT_EQ(ReadObject(&object, full.data(), OrigObjFile), 2);
}

TEST_F(BufferFiles, ObjectSlotsSwapAndSwapBack) {
    FILE *first = OrigObjFile;
    SwapObjFileBuffers();
    EXPECT_EQ(OrigObjFile, OrigObjFiles[1]);
    EXPECT_NE(OrigObjFile, first);
    SwapObjFileBuffers();
    EXPECT_EQ(OrigObjFile, first);
    // A third swap leaves the second slot selected, so the check after the files are made anew
    // would fail if the selection carried over.
    SwapObjFileBuffers();
    DeleteBufferFiles();
    ASSERT_EQ(CreateBufferFiles(), 0);
    EXPECT_EQ(OrigObjFile, OrigObjFiles[0]) << "a new set starts on the first slot";
}

}  // namespace
