// Palette files: every written format read back gives the palette written;
// files as other programs write them (comments, CRLF, headers with fields
// missing, alpha, RIFF chunks and sizes that lie) are read; bad ones are
// refused with what is wrong and leave the table as it was; files that are
// no regular file, or too large, are not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "fli_test_util.h"
#include "formats/palette_files.h"
#include "platform/platform.h"

using namespace flitest;

namespace {

using Bytes = std::vector<uint8_t>;

// The fill for tables before a decode. It is itself a possible 6-bit level (0 to 63), so one byte
// of 42 proves nothing; the tests compare whole tables instead.
constexpr uint8_t UNTOUCHED = 42;

// Copies the characters as they stand, so CR, tabs and a byte-order mark in a literal reach the
// decoder unaltered, with no closing NUL.
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A palette of 6-bit levels in which no two entries are alike.
Bytes sample_levels() {
    // Red repeats after 64 entries, but blue falls by 16 over the same distance, so no triple
    // comes twice: entry 1 is (1, 5, 63), entry 65 is (1, 6, 47).
    Bytes l(PALETTE_LEVELS);
    for (int i = 0; i < PALETTE_ENTRIES; i++) {
        l[size_t(i * 3)] = uint8_t(i % 64);
        l[size_t(i * 3 + 1)] = uint8_t((i * 5 + i / 64) % 64);
        l[size_t(i * 3 + 2)] = uint8_t(63 - i / 4);
    }
    return l;
}

// The outcome of one decode. levels is the whole table, including the entries the file had no
// colour for, which must still hold UNTOUCHED.
struct Decoded {
    PaletteRead read;
    Bytes levels;
};

// Starts from a table full of UNTOUCHED, so a test sees which bytes the decoder wrote, on success
// and on refusal alike. An empty file goes in as length 0 with a data pointer that may be null.
Decoded decode(PaletteFormat f, const Bytes &bytes) {
    Decoded d{{}, Bytes(PALETTE_LEVELS, UNTOUCHED)};
    d.read = decode_palette(f, bytes.data(), bytes.size(), d.levels.data());
    return d;
}

// The table after reading these 8-bit colours over an untouched one.
Bytes over_untouched(const std::vector<std::vector<int>> &rgb) {
    // Three colours replace the first 9 levels and leave the rest at 42. The index is not checked,
    // so rgb must hold no more than 256 colours.
    Bytes l(PALETTE_LEVELS, UNTOUCHED);
    for (size_t i = 0; i < rgb.size(); i++)
        for (int c = 0; c < 3; c++) l[i * 3 + size_t(c)] = fli_level6(uint8_t(rgb[i][size_t(c)]));
    return l;
}

// A RIFF palette: chunks before the data chunk, a RIFF size that may lie.
Bytes riff(const std::vector<std::vector<int>> &rgb, uint32_t riff_size, int count, bool with_extra_chunk) {
    Bytes b = text("RIFF");
    b.resize(8);
    // The caller's value goes in as given; the true one would be the length of the file less 8.
    put_le32(b.data() + 4, riff_size);
    const Bytes kind = text("PAL ");
    b.insert(b.end(), kind.begin(), kind.end());
    if (with_extra_chunk) {   // an odd-sized chunk, padded to even
        // The size field says 3, but the next chunk starts 4 bytes on, after the padding. A reader
        // that steps by the bare size lands on the pad byte and misses "data".
        const Bytes extra = {'I', 'N', 'F', 'O', 3, 0, 0, 0, 'a', 'b', 'c', 0};
        b.insert(b.end(), extra.begin(), extra.end());
    }
    Bytes data = {'d', 'a', 't', 'a', 0, 0, 0, 0, 0, 3, 0, 0};
    // The chunk size follows from rgb, while the count below is the caller's: two colours give 4 +
    // 8 = 12 whatever count says. That lets a test make the two disagree.
    put_le32(data.data() + 4, uint32_t(4 + 4 * rgb.size()));
    put_le16(data.data() + 10, uint32_t(count));
    for (const auto &c : rgb) data.insert(data.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 0});
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Makes the 768 colour bytes and, unless trailer_count is negative, a trailer of four more that
// starts with the count, high byte first: 300 is stored as 1, 44. Colours not given are black.
Bytes act(const std::vector<std::vector<int>> &rgb, int trailer_count) {
    Bytes b(768, 0);
    for (size_t i = 0; i < rgb.size(); i++)
        for (int c = 0; c < 3; c++) b[i * 3 + size_t(c)] = uint8_t(rgb[i][size_t(c)]);
    if (trailer_count >= 0) b.insert(b.end(), {uint8_t(trailer_count >> 8), uint8_t(trailer_count), 0, 0});
    return b;
}

// An indexed PNG holding these colours in its palette.
Bytes indexed_png(const std::vector<std::vector<int>> &rgb) {
    // The picture is a single row in which pixel i has index i, so every colour given is in use.
    // rgb must hold 1 to 256 colours, as pixels has room for no more.
    uint8_t pixels[256], plte[PALETTE_LEVELS] = {};
    for (size_t i = 0; i < rgb.size(); i++) {
        pixels[i] = uint8_t(i);
        for (int c = 0; c < 3; c++) plte[i * 3 + size_t(c)] = uint8_t(rgb[i][size_t(c)]);
    }
    Bytes png;
    // ASSERT_TRUE cannot stand here: it returns without a value, which a function returning Bytes
    // does not allow.
    EXPECT_TRUE(encode_png_indexed(int(rgb.size()), 1, pixels, plte, png));
    return png;
}

std::string lines(int n, const char *eol = "\n") {
    std::string s;
    for (int i = 0; i < n; i++) s += std::to_string(i % 256) + " 0 0" + eol;
    return s;
}

}  // namespace

// Each format written and read back gives the palette it was written from,
// all 256 entries or, for the formats that count their colours, the first
// ones only; .cpf is the table byte for byte.
TEST(PaletteFiles, EveryWrittenFormatReadsBackAsWritten) {
    const Bytes levels = sample_levels();
    const PaletteFormat formats[] = {PaletteFormat::Cpf, PaletteFormat::Gpl, PaletteFormat::Pal,
                                     PaletteFormat::Act, PaletteFormat::Hex, PaletteFormat::Png};
    for (const PaletteFormat f : formats) {
        for (const int colours : {256, 16}) {
            SCOPED_TRACE(std::string(palette_format_ext(f)) + " of " + std::to_string(colours));
            Bytes file;
            ASSERT_TRUE(encode_palette(f, levels.data(), colours, "sample", file));
            const Decoded d = decode(f, file);
            ASSERT_TRUE(d.read.ok()) << d.read.why;
            // .cpf and .png come back with 256 entries even when 16 colours were asked for; the
            // other formats carry their own count.
            const bool all = colours == 256 || f == PaletteFormat::Cpf || f == PaletteFormat::Png;
            EXPECT_EQ(d.read.colours, all ? 256 : colours);
            Bytes want(PALETTE_LEVELS, UNTOUCHED);
            // For 16 colours this sets 48 levels and leaves 720 at 42, so the comparison also
            // fails if the decoder fills entries past the file's count.
            std::copy_n(levels.begin(), (all ? 256 : colours) * 3, want.begin());
            EXPECT_EQ(d.levels, want);
        }
    }
    Bytes cpf;
    ASSERT_TRUE(encode_palette(PaletteFormat::Cpf, levels.data(), 256, "", cpf));
    EXPECT_EQ(cpf, levels);
    // The name goes into the .gpl's header without breaking its lines.
    Bytes gpl;
    // LF and CR each become one space, the last one included, hence "warm sky " with a space at
    // its end. Entry 1 has the 6-bit levels 1, 5, 63, written as 4, 20, 255.
    ASSERT_TRUE(encode_palette(PaletteFormat::Gpl, levels.data(), 2, "warm\nsky\r", gpl));
    EXPECT_EQ(std::string(gpl.begin(), gpl.end()),
              "GIMP Palette\nName: warm sky \nColumns: 16\n#\n  0   0 255\tIndex 0\n  4  20 255\tIndex 1\n");
}

// Files as other programs write them.
TEST(PaletteFiles, FilesOtherProgramsWriteAreRead) {
    const std::vector<std::vector<int>> three = {{255, 0, 0}, {0, 128, 255}, {17, 34, 51}};
    struct Case {
        const char *what;
        PaletteFormat format;
        Bytes bytes;
        std::vector<std::vector<int>> want;
    };
    // Most files here spell the same three colours, so one expected table serves them. In the
    // byte-order mark's literal the G of GIMP ends the escape \xBF, as G is no hex digit; a letter
    // from A to F there would be taken into it.
    const Case cases[] = {
        {"gpl with name, columns, comments and names", PaletteFormat::Gpl,
         text("GIMP Palette\nName: Warm\nColumns: 4\n#\n# made by hand\n255   0   0\tRed\n  0 128 255\tSky blue\n"
              " 17  34  51\tUntitled\n"),
         three},
        {"gpl with CRLF, a byte-order mark, no fields, blank lines", PaletteFormat::Gpl,
         text("\xEF\xBB\xBFGIMP Palette\r\n\r\n255 0 0\r\n0\t128\t255   \r\n17 34 51\r\n"), three},
        {"gpl with alpha", PaletteFormat::Gpl,
         text("GIMP Palette\nName: A\nChannels: RGBA\n#\n255 0 0 255 Red\n0 128 255 0\n17 34 51 128 x\n"), three},
        {"gpl with its fields as comments, tabs and hex names", PaletteFormat::Gpl,
         text("GIMP Palette\n#Palette Name: Three\n#Colors: 3\n255\t0\t0\tff0000\n0\t128\t255\t0080ff\n"
              "17\t34\t51\t112233\n"),
         three},
        {"gpl of one colour, no line end", PaletteFormat::Gpl, text("GIMP Palette\n255 0 0"), {{255, 0, 0}}},
        {"JASC with CRLF", PaletteFormat::Pal, text("JASC-PAL\r\n0100\r\n3\r\n255 0 0\r\n0 128 255\r\n17 34 51\r\n"),
         three},
        {"JASC without its version, lines after the counted ones", PaletteFormat::Pal,
         text("JASC-PAL\n2\n255 0 0\n0 128 255\nnot read\n"), {{255, 0, 0}, {0, 128, 255}}},
        {"JASC with alpha", PaletteFormat::Pal, text("JASC-PAL\n0100\n3\n255 0 0 255\n0 128 255 255\n17 34 51 0\n"),
         three},
        {"RIFF with another chunk first and a RIFF size too large", PaletteFormat::Pal, riff(three, 99999, 3, true),
         three},
        {"RIFF with its RIFF size 0", PaletteFormat::Pal, riff(three, 0, 3, false), three},
        {"act of 768 bytes", PaletteFormat::Act, act(three, -1), [&] {
             // With no trailer the count is 768 / 3 = 256, so the zero bytes after the third
             // colour are read as black entries and overwrite the 42s.
             auto all = three;
             all.resize(256, {0, 0, 0});
             return all;
         }()},
        {"act with a count of 3", PaletteFormat::Act, act(three, 3), three},
        {"hex with #, capitals, CRLF and blank lines", PaletteFormat::Hex, text("#FF0000\r\n\r\n0080ff\r\n  #112233  \r\n"),
         three},
        {"hex with a comment", PaletteFormat::Hex, text("; three colours\nff0000\n0080FF\n112233"), three},
        {"indexed PNG of three colours", PaletteFormat::Png, indexed_png(three), three},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.format, c.bytes);
        ASSERT_TRUE(d.read.ok()) << d.read.why;
        EXPECT_EQ(d.read.colours, int(c.want.size()));
        // The wanted colours are 8-bit and the table 6-bit, so they pass through fli_level6 first.
        // Entries after the last colour are compared too.
        EXPECT_EQ(d.levels, over_untouched(c.want));
    }
    // The editor's own: the start of the table, each byte by its low 6 bits.
    const Decoded cpf = decode(PaletteFormat::Cpf, {10, 20, 30, 64 + 5, 255});
    ASSERT_TRUE(cpf.read.ok());
    EXPECT_EQ(cpf.read.colours, 2);
    Bytes want(PALETTE_LEVELS, UNTOUCHED);
    // The temporary vector lives until the end of this statement, so its iterator is valid for the
    // whole copy.
    std::copy_n(Bytes{10, 20, 30, 5, 63}.begin(), 5, want.begin());
    EXPECT_EQ(cpf.levels, want);
}

// What is not a palette of at most 256 colours is refused with what is
// wrong, and the table stays as it was.
TEST(PaletteFiles, BadFilesAreRefusedWithWhatIsWrong) {
    const std::vector<std::vector<int>> two = {{1, 2, 3}, {4, 5, 6}};
    Bytes riff_cut = riff(two, 28, 2, false);
    // Takes 3 of the 32 bytes, leaving the second colour with its red alone while the chunk still
    // claims 12 bytes.
    riff_cut.resize(riff_cut.size() - 3);
    Bytes png_damaged = indexed_png(two);
    // The signature and IHDR take 33 bytes and PLTE's length and type 8 more, so its colours start
    // at 41 and byte 42 is the first colour's green, turned from 2 into 87.
    png_damaged[42] ^= 0x55;   // in PLTE's colours: its CRC no longer fits
    TempDir dir;
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(write_png_rgb(dir.file("rgb.png"), 2, 1, rgb));
    const Bytes png_rgb = read_file(dir.file("rgb.png"));
    const Bytes garbage = {0x00, 0xFF, 0x13, 0x37, 'x', '\n', 0x80};
    struct Case {
        const char *what;
        PaletteFormat format;
        Bytes bytes;
        PaletteStatus status;
        const char *why;   // a part of the reason given
    };
    // The status tells a palette that is too big from a file that is no palette. A RIFF count of
    // 1000 is reported as too many although its data holds two colours, so the limit outranks the
    // missing data; a count of 9 is within the limit and gives "truncated".
    const Case cases[] = {
        {"gpl of 257", PaletteFormat::Gpl, text("GIMP Palette\n" + lines(257)), PaletteStatus::TooManyColours, "257 colours"},
        {"JASC counting 300", PaletteFormat::Pal, text("JASC-PAL\n0100\n300\n" + lines(300, "\r\n")),
         PaletteStatus::TooManyColours, "300 colours"},
        {"RIFF counting 1000", PaletteFormat::Pal, riff(two, 28, 1000, false), PaletteStatus::TooManyColours, "1000"},
        {"act counting 300", PaletteFormat::Act, act(two, 300), PaletteStatus::TooManyColours, "300"},
        {"hex of 257", PaletteFormat::Hex, [] {
             std::string s;
             for (int i = 0; i < 257; i++) s += "000000\n";
             return text(s);
         }(),
         PaletteStatus::TooManyColours, "257 colours"},
        {"gpl without its header", PaletteFormat::Gpl, text("Name: x\n1 2 3\n"), PaletteStatus::NotAPalette, "header"},
        {"gpl with a level of 300", PaletteFormat::Gpl, text("GIMP Palette\n1 2 3\n4 300 6\n"), PaletteStatus::NotAPalette,
         "line 3: 300"},
        {"gpl with two levels", PaletteFormat::Gpl, text("GIMP Palette\n1 2\n"), PaletteStatus::NotAPalette, "line 2"},
        {"gpl of no colours", PaletteFormat::Gpl, text("GIMP Palette\nName: empty\n#\n"), PaletteStatus::NotAPalette,
         "no colours"},
        {"JASC cut short", PaletteFormat::Pal, text("JASC-PAL\r\n0100\r\n4\r\n1 2 3\r\n4 5 6\r\n"),
         PaletteStatus::NotAPalette, "2 of the 4"},
        {"JASC with a word for a level", PaletteFormat::Pal, text("JASC-PAL\n0100\n2\n1 2 3\n4 five 6\n"),
         PaletteStatus::NotAPalette, "line 5"},
        {"RIFF cut in its data", PaletteFormat::Pal, riff_cut, PaletteStatus::NotAPalette, "truncated"},
        {"RIFF counting more than its data holds", PaletteFormat::Pal, [&] {
             Bytes b = riff(two, 28, 2, false);
             // The count sits at 22: 12 bytes of RIFF header, then 10 into the data chunk. Nine
             // colours would need 36 bytes where 8 are present.
             put_le16(b.data() + 22, 9);
             return b;
         }(),
         PaletteStatus::NotAPalette, "truncated"},
        {"RIFF without a data chunk", PaletteFormat::Pal, [&] {
             Bytes b = riff(two, 4, 2, false);
             // Keeps "RIFF", the size and "PAL ". The size of 4 given above covers just that last
             // word, so the header agrees with the file and the missing chunk is the one fault.
             b.resize(12);
             return b;
         }(),
         PaletteStatus::NotAPalette, "no data chunk"},
        {"act of 700 bytes", PaletteFormat::Act, Bytes(700, 1), PaletteStatus::NotAPalette, "700 bytes"},
        {"hex of eight digits", PaletteFormat::Hex, text("ff0000\nff0000ff\n"), PaletteStatus::NotAPalette, "line 2"},
        {"hex not hex", PaletteFormat::Hex, text("#GG0000\n"), PaletteStatus::NotAPalette, "line 1"},
        {"damaged PNG", PaletteFormat::Png, png_damaged, PaletteStatus::NotAPalette, "damaged"},
        {"PNG of RGB", PaletteFormat::Png, png_rgb, PaletteStatus::NotAPalette, "not an indexed"},
        {"cut PNG", PaletteFormat::Png, [&] {
             Bytes b = indexed_png(two);
             // Byte 30 falls inside IHDR's CRC, before PLTE begins.
             b.resize(30);
             return b;
         }(),
         PaletteStatus::NotAPalette, "damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.format, c.bytes);
        EXPECT_EQ(int(d.read.status), int(c.status));
        EXPECT_NE(d.read.why.find(c.why), std::string::npos) << d.read.why;
        EXPECT_EQ(d.levels, Bytes(PALETTE_LEVELS, UNTOUCHED));
    }
    for (const PaletteFormat f : {PaletteFormat::Cpf, PaletteFormat::Gpl, PaletteFormat::Pal, PaletteFormat::Act,
                                  PaletteFormat::Hex, PaletteFormat::Png}) {
        SCOPED_TRACE(palette_format_ext(f));
        EXPECT_EQ(decode(f, {}).read.status, PaletteStatus::NotAPalette);
        // A .cpf has no header or signature to check, so the garbage bytes would pass as levels;
        // of the two inputs here it refuses just the empty one.
        if (f != PaletteFormat::Cpf) {
            EXPECT_EQ(decode(f, garbage).read.status, PaletteStatus::NotAPalette);
        }
    }
}

// Only regular files are read, a FIFO without waiting for a writer, and
// none larger than a palette file can be.
TEST(PaletteFiles, OnlyRegularFilesOfAPalettesSizeAreRead) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.gpl"), big = dir.file("big.gpl"), good = dir.file("good.hex");
    // Nothing ever opens the other end, so a plain blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(good, text("010203\n"));
    {
        std::string huge = "GIMP Palette\n";
        // With the 13 bytes of the header line the file is 13 over the limit. It also has no
        // colours, so the reason is checked below: the status alone would be the same for both
        // faults.
        huge.append(PALETTE_FILE_LIMIT, '#');
        write_file(big, text(huge));
    }
    uint8_t levels[PALETTE_LEVELS];
    std::memset(levels, UNTOUCHED, sizeof levels);
    EXPECT_EQ(read_palette_file(fifo.c_str(), PaletteFormat::Gpl, levels).status, PaletteStatus::CannotOpen);
    // On POSIX a directory can be opened for reading, so a successful open does not settle that
    // the path is a regular file.
    EXPECT_EQ(read_palette_file(dir.path.c_str(), PaletteFormat::Gpl, levels).status, PaletteStatus::CannotOpen);
    EXPECT_EQ(read_palette_file(dir.file("none.gpl").c_str(), PaletteFormat::Gpl, levels).status,
              PaletteStatus::CannotOpen);
    const PaletteRead too_big = read_palette_file(big.c_str(), PaletteFormat::Gpl, levels);
    EXPECT_EQ(too_big.status, PaletteStatus::NotAPalette);
    EXPECT_NE(too_big.why.find("too large"), std::string::npos) << too_big.why;
    EXPECT_EQ(levels[0], UNTOUCHED);
    // The same table that the refused files left alone now takes a colour, which shows that the
    // checks above were watching the right memory.
    ASSERT_TRUE(read_palette_file(good.c_str(), PaletteFormat::Hex, levels).ok());
    EXPECT_EQ(levels[0], fli_level6(1));
}
