// The PCX pieces: the line encoder's bytes, the decoders on sound and
// damaged data, and whole pictures through ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fli/fli.h"
#include "image/pcx.h"

namespace fs = std::filesystem;

namespace {

// Returns just the bytes the encoder produced: the writer leaves the file position at their end,
// so ftell gives the size before the rewind. The encoder takes no length, and the callers here
// hand it 320 pixels.
std::vector<uint8_t> encode_line(const std::vector<uint8_t> &line) {
    FILE *f = std::tmpfile();
    EXPECT_EQ(writepcxline(line.data(), f), 1);
    std::vector<uint8_t> out(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

FILE *file_of(const std::vector<uint8_t> &bytes) {
    FILE *f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

TEST(PcxLine, EncodesRunsAndLoneBytes) {
    std::vector<uint8_t> zeros(320, 0);
    std::vector<uint8_t> want;
    // A count byte is 0xC0 plus the count, at most 63, so 320 zeros take five runs of 63 (0xFF)
    // and one of 5 (0xC5).
    for (int i = 0; i < 5; i++) want.insert(want.end(), {0xFF, 0x00});
    want.insert(want.end(), {0xC5, 0x00});
    EXPECT_EQ(encode_line(zeros), want);

    std::vector<uint8_t> line(320);
    for (int i = 0; i < 320; i++) line[i] = uint8_t(i % 2 ? 1 : 2);   // no runs at all
    // A lone 0xC7 would read back as a count, so it needs a count of one in front (0xC1). 0x90 is
    // below 0xC0 and stands as itself; the two 5s become 0xC2 0x05.
    line[0] = 0xC7;
    line[1] = 0x90;
    line[2] = 0x05, line[3] = 0x05;
    const auto out = encode_line(line);
    const std::vector<uint8_t> head = {0xC1, 0xC7, 0x90, 0xC2, 0x05};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
    // The first four pixels take five bytes, and the 316 alternating ones after them one byte
    // each.
    EXPECT_EQ(out.size(), head.size() + 316);
}

TEST(PcxLine, RunsStopAtTheEndOfTheLine) {
    const std::vector<uint8_t> line(320, 9);
    header.Xmax = 319;
    // Two lines of 9s: each encodes alone, and decodes into exactly its own width.
    auto two = encode_line(line);
    const auto one = two;
    two.insert(two.end(), one.begin(), one.end());
    FILE *f = file_of(two);
    // Ten bytes more than a line, filled with 0xEE, so that a write past pixel 319 shows.
    std::vector<uint8_t> dest(330, 0xEE);
    EXPECT_EQ(quickreadpcxline(dest.data(), f), PcxResult::Done);
    // The reader must stop exactly where the second line's bytes begin, though the same value goes
    // on there.
    EXPECT_EQ(std::ftell(f), long(one.size()));
    EXPECT_EQ(dest[319], 9);
    EXPECT_EQ(dest[320], 0xEE);
    std::fclose(f);
}

// A header of w x h pixels, lines of bpl bytes.
void set_header(int w, int h, int bpl) {
    pcx_screen_header(&header);
    // Xmax and Ymax are the last column and row, not sizes: a width of 5 is stored as 4.
    header.Xmax = int16_t(w - 1);
    header.Ymax = int16_t(h - 1);
    header.bytes_per_line = int16_t(bpl);
    // The decoder keeps the unused part of a run between calls, in neither dest nor the file, so a
    // test starts the pixels anew before its first line.
    pcx_start_pixels();
}

TEST(PcxLine, RunsCarryIntoTheNextLineAndEmptyCountsGiveNothing) {
    set_header(5, 2, 5);
    // A count of 0 (0xC0) uses up its value 0x33 and gives no pixels. Then come three 7s, nine 8s
    // and a lone 0x44. The first line takes two of the 8s, the second five, the third the last
    // two.
    FILE *f = file_of({0xC0, 0x33, 0xC3, 0x07, 0xC9, 0x08, 0x44});
    std::vector<uint8_t> dest(8, 0xEE);
    EXPECT_EQ(quickreadpcxline(dest.data(), f), PcxResult::Done);
    EXPECT_EQ(dest, (std::vector<uint8_t>{7, 7, 7, 8, 8, 0xEE, 0xEE, 0xEE}));
    // The rest of the run of 9 fills the next line and begins the one after;
    // the file then ends.
    std::vector<uint8_t> next(5, 0xEE);
    EXPECT_EQ(quickreadpcxline(next.data(), f), PcxResult::Done);
    EXPECT_EQ(next, (std::vector<uint8_t>{8, 8, 8, 8, 8}));
    EXPECT_EQ(quickreadpcxline(next.data(), f), PcxResult::Ended);
    // After the 0x44 the data is gone: the last two pixels are set to 0 over the old 8s, and the
    // result is Ended.
    EXPECT_EQ(next, (std::vector<uint8_t>{8, 8, 0x44, 0, 0}));
    std::fclose(f);
}

TEST(PcxLine, PaddingBytesOfALineAreSkippedAndAMissingEndIsZero) {
    set_header(3, 3, 4);   // three pixels and one pad byte a line
    // 0x99 is the first line's pad. The run of five 5s gives the second line its three pixels and
    // its pad, and its last 5 opens the third line, where 6 follows and the missing pixel becomes
    // 0.
    FILE *f = file_of({1, 2, 3, 0x99, 0xC5, 5, 6});
    std::vector<uint8_t> rows(9, 0xEE);
    EXPECT_EQ(quickreadpcxline(rows.data(), f), PcxResult::Done);
    EXPECT_EQ(quickreadpcxline(rows.data() + 3, f), PcxResult::Done);
    EXPECT_EQ(quickreadpcxline(rows.data() + 6, f), PcxResult::Ended);
    EXPECT_EQ(rows, (std::vector<uint8_t>{1, 2, 3, 5, 5, 5, 5, 6, 0}));
    std::fclose(f);
}

// A 320 x 200 picture of colour indexes, and 256 colours of three levels each, 0 to 63.
struct Saved {
    std::vector<uint8_t> pixels, levels;
};

Saved test_picture() {
    Saved s{std::vector<uint8_t>(64000), std::vector<uint8_t>(768)};
    // Every seventh pixel jumps by 200, so runs stay at six pixels or fewer, and values of 0xC0
    // and above turn up, such as pixel 0 with 200. Sums above 255 wrap.
    for (int i = 0; i < 64000; i++) s.pixels[i] = uint8_t((i / 320) * 3 + (i % 320) / 17 + (i % 7 == 0 ? 200 : 0));
    for (int i = 0; i < 768; i++) s.levels[i] = uint8_t((i * 5) & 63);
    return s;
}

std::vector<uint8_t> write_picture(const Saved &s) {
    FILE *f = std::tmpfile();
    EXPECT_EQ(writepcxpicture(f, s.pixels.data(), s.levels.data()), PcxResult::Done);
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

// Decodes as start-up does: the trailer into aa_colors, then the fitting decoder.
PcxResult decode(const std::vector<uint8_t> &bytes, std::vector<uint8_t> &dest) {
    FILE *f = file_of(bytes);
    uint8_t h[PCX_HEADER_SIZE] = {};
    if (std::fread(h, 1, sizeof h, f) != sizeof h) { /* a short file: the rest of the header stays zero */ }
    pcx_header_from_bytes(h, &header);
    // The trailer's bytes go in as they stand, still shifted left by two; quickunpackpcxfile turns
    // them into levels in place, so this copy must come first. The marker 12 is not checked: in a
    // cut file these 768 bytes may be pixel data.
    if (bytes.size() >= size_t(PCX_TRAILER_SIZE)) std::memcpy(aa_colors, &bytes[bytes.size() - 768], 768);
    std::fseek(f, PCX_HEADER_SIZE, SEEK_SET);
    const PcxResult r = quickunpackpcxfile(f, dest.data());
    std::fclose(f);
    return r;
}

TEST(PcxPicture, RoundTripKeepsPixelsAndLevels) {
    // decode overwrites the global aa_colors, so each test that calls it keeps a copy and puts it
    // back at the end.
    const std::vector<uint8_t> start(aa_colors, aa_colors + 768);
    const Saved s = test_picture();
    const auto bytes = write_picture(s);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 5);
    // The marker 12 stands right before the 768 colour bytes that end the file.
    EXPECT_EQ(bytes[bytes.size() - 769], 12);
    EXPECT_EQ(bytes[bytes.size() - 768 + 1], 5 << 2) << "levels are written shifted left by two";
    std::vector<uint8_t> dest(64000, 0xEE);
    EXPECT_EQ(decode(bytes, dest), PcxResult::Done);
    EXPECT_EQ(dest, s.pixels);
    EXPECT_EQ(0, std::memcmp(aa_colors, s.levels.data(), 768));
    std::memcpy(aa_colors, start.data(), 768);
    aa_set_colors(0, 256, aa_colors);
}

TEST(PcxPicture, SmallPictureFillsOnlyItsCorner) {
    const std::vector<uint8_t> start(aa_colors, aa_colors + 768);
    PcxHeader h;
    pcx_screen_header(&h);
    // The picture is 200 x 100, while rows in the destination stay 320 bytes apart.
    h.Xmax = 199, h.Ymax = 99, h.bytes_per_line = 200;
    std::vector<uint8_t> bytes(PCX_HEADER_SIZE);
    pcx_header_to_bytes(&h, bytes.data());
    for (int row = 0; row < 100; row++)
        for (int k = 0; k < 4; k++) bytes.insert(bytes.end(), {0xF2, uint8_t(row)});   // 4 runs of 50
    bytes.push_back(12);
    bytes.insert(bytes.end(), 768, 255);
    std::vector<uint8_t> dest(64000, 0xEE);
    EXPECT_EQ(decode(bytes, dest), PcxResult::Done);
    // The corner's last pixel, then the byte to its right and the first byte of the row below,
    // which must both keep the fill.
    EXPECT_EQ(dest[99 * 320 + 199], 99);
    EXPECT_EQ(dest[99 * 320 + 200], 0xEE);
    EXPECT_EQ(dest[100 * 320], 0xEE);
    EXPECT_EQ(aa_colors[0], 63) << "byte 255 is level 63";
    std::memcpy(aa_colors, start.data(), 768);
    aa_set_colors(0, 256, aa_colors);
}

TEST(PcxPicture, DamagedFilesNeverReachPastTheDestination) {
    const std::vector<uint8_t> start(aa_colors, aa_colors + 768);
    const auto good = write_picture(test_picture());
    struct Case {
        const char *what;
        int16_t xmax, ymax;
        // Bytes of the good file to keep; 0 keeps the whole file.
        size_t keep;
        PcxResult result;
    };
    const Case cases[] = {
        {"too wide", 320, 199, 0, PcxResult::TooLarge},
        {"too high", 319, 200, 0, PcxResult::TooLarge},
        {"negative", -1, 199, 0, PcxResult::TooLarge},
        {"huge", 32767, 32767, 0, PcxResult::TooLarge},
        {"cut in the middle", 319, 199, 20000, PcxResult::Done},
        {"header only", 319, 199, PCX_HEADER_SIZE, PcxResult::Done},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.keep) bytes.resize(c.keep);
        // Xmax and Ymax are stored low byte first at offsets 8 to 11: 320 becomes 0x40, 0x01. The
        // cut comes before this, so keep must be at least 12.
        bytes[8] = uint8_t(c.xmax), bytes[9] = uint8_t(c.xmax >> 8);
        bytes[10] = uint8_t(c.ymax), bytes[11] = uint8_t(c.ymax >> 8);
        std::vector<uint8_t> dest(64000, 0xEE);
        EXPECT_EQ(decode(bytes, dest), c.result);
        // A picture that runs out of data still counts as Done, unlike a single line, which
        // reports Ended.
        if (c.result == PcxResult::Done) EXPECT_EQ(dest[63999], 0) << "what is missing comes out as 0";
        else EXPECT_EQ(dest[0], 0xEE) << "nothing decoded";
    }
    std::memcpy(aa_colors, start.data(), 768);
    aa_set_colors(0, 256, aa_colors);
}

TEST(PcxPicture, ImageMagickReadsWhatWeWrite) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const Saved s = test_picture();
    const auto bytes = write_picture(s);
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("celorama-pcx-" + std::to_string(getpid()));
    fs::create_directories(dir);
    FILE *f = std::fopen((dir / "p.pcx").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // The rgb: output has no header, just three bytes a pixel, so its size must be exactly 192000.
    const std::string cmd = "convert pcx:" + (dir / "p.pcx").string() + " -depth 8 rgb:" + (dir / "p.rgb").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> rgb(64000 * 3);
    f = std::fopen((dir / "p.rgb").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
    std::fclose(f);
    // Counting the wrong bytes gives one failure instead of up to 192000. Each colour byte should
    // be the pixel's level shifted left by two, as the trailer stores it.
    int wrong = 0;
    for (int i = 0; i < 64000; i++)
        for (int k = 0; k < 3; k++) wrong += rgb[i * 3 + k] != uint8_t(s.levels[s.pixels[i] * 3 + k] << 2);
    EXPECT_EQ(wrong, 0);
    fs::remove_all(dir);
}

}  // namespace
