// The codecs report and never show: for each of PCX, palette files, object
// files and FLI files, a table of bad inputs and the result each gives, and
// not one call of the message layer from any of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/state.h"
#include "fli/fli.h"
#include "image/pcx.h"
#include "objects/objects.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "toolkit.h"
#include "ui/message.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the codecs on small inputs, most of them a sound sample with one byte changed or the end
// cut off, and compares the result codes. The bytes reach a codec either through an anonymous
// stream or through a file in a scratch folder that the fixture makes before each test and removes
// after it. The fixture also compares a running count of message calls around the test body, so a
// codec that shows something fails its test even when the codes are right. The PCX parts work
// through shared globals such as the header and the colours, which must be set before a call.
class Codecs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs side by side apart; tests within one process reuse the name,
        // which is why TearDown has to empty it.
        dir_ = fs::path(::testing::TempDir()) / ("codecs_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The count is compared with its value here, not with zero, so calls made by earlier tests
        // do not matter.
        calls_ = MessagePanelCalls();
    }
    void TearDown() override {
        // EXPECT rather than ASSERT, so the folder is still removed when this check fails.
        EXPECT_EQ(MessagePanelCalls(), calls_) << "a codec entered the message layer";
        fs::remove_all(dir_);
    }
    std::string file(const std::string &name, const Bytes &bytes) {
        const fs::path p = dir_ / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is handed out.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    fs::path dir_;
    long calls_ = 0;
};

// Gives a stream positioned at its first byte; the caller closes it, which also deletes the
// temporary file.
FILE *stream_of(const Bytes &bytes) {
    FILE *f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// The sample comes from the project's own writer, so the reading tests depend on it. The writer
// must leave the stream open and positioned at the end, since ftell there gives the length.
Bytes sound_pcx() {
    Bytes pixels(SCREEN_BYTES, 3), levels(FLI_COLORS_SIZE, 20);
    FILE *f = std::tmpfile();
    EXPECT_EQ(writepcxpicture(f, pixels.data(), levels.data()), PcxResult::Done);
    Bytes out(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

TEST_F(Codecs, PcxReadsSayWhatIsWrong) {
    const Bytes good = sound_pcx();
    // Works on a copy, so each case carries exactly one fault and the sound sample stays intact
    // for the next.
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char *what;
        Bytes bytes;
        PcxResult result;
    };
    // The marker is the first byte of the trailer, hence the offset counted back from the end. A
    // complete header with nothing after it gives NoPalette, not ShortHeader.
    const Case cases[] = {
        {"sound", good, PcxResult::Done},
        {"empty", {}, PcxResult::ShortHeader},
        {"half a header", Bytes(good.begin(), good.begin() + 60), PcxResult::ShortHeader},
        {"not a PCX file", with(0, 7), PcxResult::Unsupported},
        {"version 3", with(1, 3), PcxResult::Unsupported},
        {"four bits a pixel", with(3, 4), PcxResult::Unsupported},
        {"three planes", with(65, 3), PcxResult::Unsupported},
        {"no palette marker", with(good.size() - PCX_TRAILER_SIZE, 0), PcxResult::NoPalette},
        {"header and nothing else", Bytes(good.begin(), good.begin() + PCX_HEADER_SIZE), PcxResult::NoPalette},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *f = stream_of(c.bytes);
        uint8_t palette[FLI_COLORS_SIZE];
        EXPECT_EQ(pcx_read_head(f, palette), c.result);
        std::fclose(f);
    }
}

TEST_F(Codecs, PcxDecodersAndWritersSayWhatHappened) {
    // A picture larger than the fitting decoder takes is refused whole; the
    // reducing decoder takes it.
    const std::vector<uint8_t> saved(aa_colors, aa_colors + FLI_COLORS_SIZE);
    Bytes dest(SCREEN_BYTES);
    pcx_screen_header(&header);
    // Xmax is the last column, not the width: 639 stands for 640 columns.
    header.Xmax = 639;
    header.bytes_per_line = 640;
    // 0x11 lies below the PCX run codes, so each byte is one literal pixel. 2000 bytes fill three
    // lines of 640 and 80 pixels of a fourth, yet the reducing decoder below still answers Done.
    FILE *f = stream_of(Bytes(2000, 0x11));
    EXPECT_EQ(quickunpackpcxfile(f, dest.data()), PcxResult::TooLarge);
    // Both decoders must start at the same first byte, however much the first one read.
    std::rewind(f);
    EXPECT_EQ(unpackpcxfile(f, dest.data()), PcxResult::Done);
    header.Xmax = -5;
    EXPECT_EQ(unpackpcxfile(f, dest.data()), PcxResult::Unsupported);
    std::fclose(f);
    // A line cut short says so; the picture it belongs to is still decoded.
    pcx_screen_header(&header);
    pcx_start_pixels();
    // 100 literal pixels end before the line is full.
    f = stream_of(Bytes(100, 0x01));
    EXPECT_EQ(quickreadpcxline(dest.data(), f), PcxResult::Ended);
    std::fclose(f);
    // The colours go back both in the array and through the toolkit call, and before the skip
    // below, which would leave the test early.
    std::memcpy(aa_colors, saved.data(), FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);

    // A disk that takes nothing: every writer says NotWritten.
    FILE *full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    // Without buffering each write meets the full device at once; a buffered header would seem
    // written until a later flush. setvbuf must come before any other use of the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    const Bytes pixels(SCREEN_BYTES, 9), levels(FLI_COLORS_SIZE, 9);
    EXPECT_EQ(writepcxheader(full), PcxResult::NotWritten);
    EXPECT_EQ(writepcxtrailer(full, levels.data()), PcxResult::NotWritten);
    EXPECT_EQ(writepcxpixels(full, pixels.data(), levels.data()), PcxResult::NotWritten);
    EXPECT_EQ(writepcxpicture(full, pixels.data(), levels.data()), PcxResult::NotWritten);
    std::fclose(full);
}

TEST_F(Codecs, PcxScreenWriterReportsAFailedLineWithoutAMessage) {
    // packpcxfile marks each line on the screen: it runs on the toolkit.
    const std::string script = (dir_ / "script.txt").string();
    write_script(script, "");
    start_toolkit(script);
    // A fatal failure inside the helper only returns from the helper, so it has to be asked for
    // here.
    ASSERT_FALSE(HasFatalFailure());
    // The buffer is shared, so one that already exists is kept.
    if (!image_buffer) image_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    const Bytes before(vga_memory(), vga_memory() + SCREEN_BYTES);
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(packpcxfile(full), PcxResult::NotWritten);   // closes the file
    EXPECT_EQ(Bytes(vga_memory(), vga_memory() + SCREEN_BYTES), before) << "the progress mark stayed";
    FILE *fine = std::fopen((dir_ / "fine.pcx").c_str(), "wb");
    // The header goes first on the same stream; packpcxfile then adds to it and closes it, so
    // there is no fclose here.
    ASSERT_EQ(writepcxheader(fine), PcxResult::Done);
    EXPECT_EQ(packpcxfile(fine), PcxResult::Done);
    stop_toolkit();
}

TEST_F(Codecs, PaletteFilesSayWhatHappened) {
    uint8_t levels[PALETTE_FILE_SIZE];
    // The cases share this array and it is not refilled between them, so their order matters: the
    // three that read nothing must leave 0x2A in place before "short" puts 7 there and "long" 9.
    std::memset(levels, 0x2A, sizeof levels);
    struct Case {
        const char *what;
        std::string path;
        PaletteResult result;
        int first;   // levels[0] afterwards
    };
    const Case cases[] = {
        {"missing", (dir_ / "none.cpf").string(), PaletteResult::CannotOpen, 0x2A},
        {"a directory", dir_.string(), PaletteResult::NothingRead, 0x2A},
        {"empty", file("empty.cpf", {}), PaletteResult::NothingRead, 0x2A},
        {"short", file("short.cpf", Bytes(5, 7)), PaletteResult::Done, 7},
        {"long", file("long.cpf", Bytes(2000, 9)), PaletteResult::Done, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadPaletteFile(c.path.c_str(), levels), c.result);
        EXPECT_EQ(levels[0], c.first);
    }
    EXPECT_EQ(WritePaletteFile((dir_ / "none" / "x.cpf").c_str(), levels), PaletteResult::NotWritten);
    // The file already has the full size, so the size check below shows that writing replaces the
    // contents; appending would double it.
    const std::string kept = file("kept.cpf", Bytes(PALETTE_FILE_SIZE, 1));
    EXPECT_EQ(WritePaletteFile(kept.c_str(), levels), PaletteResult::Done);
    EXPECT_EQ(fs::file_size(kept), uintmax_t(PALETTE_FILE_SIZE));
}

TEST_F(Codecs, ObjectFilesSayWhatHappened) {
    // A 2 x 1 object: record, size words, two pixels and the padding.
    Bytes good(OBJECT_RECORD_SIZE + 4 + 8 + 2, 0);
    // The size words hold width and height less one, low byte first: 1 and 0 mean 2 x 1. In the
    // wide copy 0x0140 is 320, so 321 columns.
    good[OBJECT_RECORD_SIZE] = 1;
    good[OBJECT_RECORD_SIZE + 4] = 5, good[OBJECT_RECORD_SIZE + 5] = 6;
    Bytes wide = good;
    wide[OBJECT_RECORD_SIZE] = 0x40, wide[OBJECT_RECORD_SIZE + 1] = 0x01;   // 321 wide
    struct Case {
        const char *what;
        std::string path;
        ObjectResult result;
    };
    // An unreadable path gives NotRead, while a file that reads but does not parse gives Damaged.
    // "pixels cut" keeps the four size bytes and one of the two pixels.
    const Case cases[] = {
        {"sound", file("good.cob", good), ObjectResult::Done},
        {"missing", (dir_ / "none.cob").string(), ObjectResult::NotRead},
        {"a directory", dir_.string(), ObjectResult::NotRead},
        {"empty", file("empty.cob", {}), ObjectResult::Damaged},
        {"record only", file("record.cob", Bytes(OBJECT_RECORD_SIZE, 1)), ObjectResult::Damaged},
        {"pixels cut", file("cut.cob", Bytes(good.begin(), good.begin() + OBJECT_RECORD_SIZE + 5)), ObjectResult::Damaged},
        {"wider than the screen", file("wide.cob", wide), ObjectResult::Damaged},
    };
    std::vector<uint8_t> block(FULL_IMAGE_SIZE);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ObjectHead rec{};
        EXPECT_EQ(ReadObjectFile(c.path.c_str(), &rec, block.data(), block.size()), c.result);
    }
    ObjectHead rec{};
    // The sample has 4 + 8 + 2 = 14 bytes after the record, more than the 8 offered.
    EXPECT_EQ(ParseObjectFile(good.data(), good.size(), &rec, block.data(), 8), ObjectResult::Damaged)
        << "a block larger than the room given";
    EXPECT_EQ(WriteObjectFile((dir_ / "none" / "x.cob").c_str(), &rec, good.data() + OBJECT_RECORD_SIZE),
              ObjectResult::NotWritten);
    // The folder exists this time, so only the width can be the reason; the size must be checked
    // before the file is created, as the next check shows.
    EXPECT_EQ(WriteObjectFile((dir_ / "wide2.cob").c_str(), &rec, wide.data() + OBJECT_RECORD_SIZE),
              ObjectResult::Damaged);
    EXPECT_FALSE(fs::exists(dir_ / "wide2.cob"));
}

TEST_F(Codecs, FliFilesKeepTheLibrarysCodes) {
    Fli_head head;
    const std::string made = (dir_ / "a.fli").string();
    const Jfile out = fli_create(made.c_str(), &head, 5);
    ASSERT_GE(out, 0);
    dos_close(out);
    std::ifstream in(made, std::ios::binary);
    Bytes good((std::istreambuf_iterator<char>(in)), {});
    // A newly created file is the header alone, which makes it a base for the damaged copies.
    ASSERT_EQ(good.size(), size_t(FLI_HEAD_SIZE));
    Bytes bad_type = good;
    bad_type[4] = 0x12;   // 0xAF12: an FLC file
    Bytes bad_width = good;
    // The width word starts at offset 8, low byte first: 0x0140 (320) becomes 0x0141 (321).
    bad_width[8] = 0x41;
    struct Case {
        const char *what;
        std::string path;
        int result;
    };
    const Case cases[] = {
        {"missing", (dir_ / "none.fli").string(), AA_ERR_CANTFIND},
        {"an FLC file", file("c.flc", bad_type), AA_ERR_BADTYPE},
        {"another width", file("w.fli", bad_width), AA_ERR_BADTYPE},
        {"half a header", file("h.fli", Bytes(good.begin(), good.begin() + 60)), AA_ERR_SHORTREAD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Jfile j = fli_open(c.path.c_str(), &head);
        EXPECT_LT(j, 0);
        // A negative return is the error code itself; a handle that opened against expectation is
        // closed so it does not leak.
        if (j >= 0) dos_close(j);
        else EXPECT_EQ(j, c.result);
    }
    // The untouched file must open, which shows that the refusals above come from the changes made
    // to it.
    const Jfile j = fli_open(made.c_str(), &head);
    EXPECT_GE(j, 0);
    if (j >= 0) dos_close(j);
}

}  // namespace
