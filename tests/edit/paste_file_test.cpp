// The paste buffer file: its exact length and layout, and the reader's
// refusal of files that are cut short or describe more than the screen.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "objects/objects.h"
#include "panels_fixture.h"
#include "shell/shell.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// A block header and pixels i + 1 in object_buffer.
void make_block(int w, int h) {
    object_buffer[0] = uint8_t((w - 1) & 0xFF);
    object_buffer[1] = uint8_t((w - 1) >> 8);
    object_buffer[2] = uint8_t((h - 1) & 0xFF);
    object_buffer[3] = uint8_t((h - 1) >> 8);
    for (int i = 0; i < w * h; i++) object_buffer[4 + i] = uint8_t(i + 1);
}

// A file of the given header words followed by n bytes of 7.
Bytes file_of(uint16_t w1, uint16_t h1, size_t n) {
    Bytes b = {uint8_t(w1 & 0xFF), uint8_t(w1 >> 8), uint8_t(h1 & 0xFF), uint8_t(h1 >> 8)};
    b.insert(b.end(), n, 7);
    return b;
}

class PasteFile : public PanelsTest {};

TEST_F(PasteFile, LengthIsTheImageSizeAndTheBlockComesBack) {
    start("");
    struct Size {
        int w, h;
        size_t length;
    };
    const Size sizes[] = {{10, 2, 38}, {1, 1, 14}, {8, 3, 30}, {9, 1, 22}, {320, 200, 64006}};
    for (const Size &s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        make_block(s.w, s.h);
        // Stale bytes after the pixels are not written out.
        std::memset(object_buffer + 4 + s.w * s.h, 0xEE, FULL_IMAGE_SIZE - 4 - size_t(s.w * s.h));
        const Bytes block(object_buffer, object_buffer + 4 + s.w * s.h);
        ASSERT_EQ(WritePasteBuffer(), 0);
        const Bytes file = read_file(PasteFileName());
        ASSERT_EQ(file.size(), s.length);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + long(block.size())), block);
        for (size_t i = block.size(); i < file.size(); i++) ASSERT_EQ(file[i], 0) << "padding byte " << i;
        std::memset(object_buffer, 0, FULL_IMAGE_SIZE);
        ASSERT_EQ(ReadPasteBuffer(), 0);
        EXPECT_EQ(Bytes(object_buffer, object_buffer + block.size()), block);
    }
}

TEST_F(PasteFile, DamagedOrForeignFilesAreRefused) {
    start("");
    struct Case {
        const char *name;
        Bytes file;
        int16_t result;
    };
    const Case cases[] = {
        {"empty", {}, 2},
        {"one byte", {9}, 2},
        {"wider than the screen", file_of(320, 0, 100), 2},
        {"width word 0xFFFF", file_of(0xFFFF, 0, 100), 2},
        {"no height word", {3, 0, 1}, 3},
        {"taller than the screen", file_of(0, 200, 300), 3},
        {"height word 0xFFFF", file_of(9, 0xFFFF, 300), 3},
        {"pixels cut short", file_of(9, 1, 15), 4},
        {"padding cut short", file_of(9, 1, 8 * 2 * 2 + 1), 4},
        {"a whole screen less one byte", file_of(319, 199, 64001), 4},
        {"a whole screen", file_of(319, 199, 64002), 0},
        {"bytes after the block", file_of(1, 1, 10 + 50), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(PasteFileName(), c.file);
        make_block(3, 2);
        EXPECT_EQ(ReadPasteBuffer(), c.result);
        if (c.result != 0) {
            // The block that was there keeps its size words.
            EXPECT_EQ(object_buffer[0], 2);
            EXPECT_EQ(object_buffer[2], 1);
        }
    }
    std::remove(PasteFileName().c_str());
    EXPECT_EQ(ReadPasteBuffer(), 1);
}

TEST(PasteStream, NeverWritesPastTheBuffer) {
    // A valid 16 x 2 block needs 38 bytes; a buffer with room for less is
    // refused before anything is read into it.
    Bytes file = file_of(15, 1, 34);
    FILE *f = fmemopen(file.data(), file.size(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes buffer(40, 0xAA);
    EXPECT_EQ(ReadPasteStream(f, buffer.data(), 37), 4);
    std::fclose(f);
    for (size_t i = 0; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0xAA);
    f = fmemopen(file.data(), file.size(), "rb");
    EXPECT_EQ(ReadPasteStream(f, buffer.data(), 38), 0);
    std::fclose(f);
    EXPECT_EQ(buffer[38], 0xAA);
}

TEST_F(PasteFile, UnwritableFileIsReported) {
    start("");
    // A folder where the file should be cannot be opened for writing.
    ASSERT_EQ(mkdir(PasteFileName().c_str(), 0700), 0);
    make_block(4, 4);
    EXPECT_EQ(WritePasteBuffer(), 1);
    rmdir(PasteFileName().c_str());
}

}  // namespace
