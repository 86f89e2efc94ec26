// LOAD PCX and SAVE PCX as the user runs them: pictures written by
// ImageMagick at the screen's size, smaller, larger in both dimensions and
// in one, files the editor cannot take (each with its message, and nothing
// changed), and our saves read back by ImageMagick.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "fli/fli.h"
#include "image/image.h"
#include "image/pcx.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "panels_fixture.h"
#include "platform/platform.h"
#include "restore.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

bool have_convert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

Bytes read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path &p, const Bytes &b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// Interface colours, to see that they were bound again (or not).
std::vector<int16_t> interface_colours() {
    std::vector<int16_t> v(PanelColors, PanelColors + 3);
    v.insert(v.end(), ButtonColors, ButtonColors + 3);
    v.insert(v.end(), SliderColors, SliderColors + 4);
    v.insert(v.end(), TextColors, TextColors + 2);
    return v;
}

// What the editor's state is made of, for "nothing has changed".
struct State {
    Bytes screen, colors, dac, undo;
    std::vector<int16_t> interface;
    int modified;
    bool operator==(const State &o) const {
        return screen == o.screen && colors == o.colors && dac == o.dac && undo == o.undo &&
               interface == o.interface && modified == o.modified;
    }
};

State state_now() {
    return {Bytes(vga_memory(), vga_memory() + SCREEN_BYTES), Bytes(aa_colors, aa_colors + FLI_COLORS_SIZE),
            Bytes(dac_table(), dac_table() + FLI_COLORS_SIZE), Bytes(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES),
            interface_colours(), frame_modified};
}

class PcxPanel : public PanelsTest {
protected:
    void SetUp() override { dir_ = fs::path(::testing::TempDir()) / ("pcx_panel_" + std::to_string(getpid())); }
    void TearDown() override {
        PanelsTest::TearDown();
        fs::remove_all(dir_);
    }

    // Starts on a script that answers each message with `answers` (Enter
    // or Esc), snapping each box as it opens, then shows the expected boxes
    // the same way, for comparison.
    void start_answering(const std::vector<std::string> &answers, int expected_boxes) {
        std::string s;
        for (size_t i = 0; i < answers.size(); i++)
            s += "wait 1\nsnap " + snap_name(int(i)) + "\nkey " + answers[i] + "\n";
        for (int i = 0; i < expected_boxes; i++) s += "wait 1\nsnap " + snap_name(100 + i) + "\nkey Enter\n";
        start(s);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::strcpy(sourcepath, dir_.c_str());
        crnt_color = int16_t(getcolor());
        SetComponents();   // the interface colours' targets, as start-up sets them
        SetInterfaceColors();
        frame_modified = 0;
    }
    std::string snap_name(int i) {
        const std::string n = temp("box" + std::to_string(i) + ".png");
        snaps_.push_back(n);
        return n;
    }
    // The i-th message box shown is the one with these lines.
    void expect_box(int i, const char *line1, const char *line2, int reference) {
        MessagePanel(line1, line2, 0);
        EXPECT_EQ(message_text(snap_name(i)), message_text(snap_name(100 + reference)))
            << "message " << i << " is not " << line1 << " / " << line2;
    }

    // A picture of ImageMagick's logo in 200 colours, w x h, as NAME.PCX;
    // its pixels as ImageMagick reads them back, 8-bit RGB.
    Bytes make_logo(const char *name, int w, int h, const char *extra = "-colors 200 -type Palette") {
        const fs::path file = dir_ / (std::string(name) + ".PCX");
        const std::string cmd = "convert logo: -resize " + std::to_string(w) + "x" + std::to_string(h) + "! " + extra +
                                " pcx:" + file.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return command_output("convert pcx:" + file.string() + " -depth 8 rgb:-");
    }

    fs::path dir_;
    SavedColours colours_;   // the loaded pictures' palettes go when the test does
};

// The screen through the palette as 8-bit RGB.
Bytes screen_rgb() {
    Bytes rgb(SCREEN_BYTES * 3);
    screen_to_rgb(rgb.data());
    return rgb;
}

TEST_F(PcxPanel, PicturesOfEverySizeLandAsImageMagickShowsThem) {
    if (!have_convert()) GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char *name;
        int w, h;
        int row_step, column_step;   // 0: not reduced
    };
    // A side that fits keeps every line; a larger side keeps every k-th,
    // k its size over the screen's, and what is beyond 200 rows or 320
    // columns is left out.
    const Case cases[] = {
        {"SCREEN", 320, 200, 0, 0}, {"SMALL", 160, 100, 0, 0},   {"ODD", 161, 99, 0, 0},
        {"BOTH", 640, 400, 2, 2},    {"LARGE", 800, 600, 3, 2},   {"WIDE", 640, 150, 1, 2},
        {"TALL", 200, 450, 2, 1},    {"NEARLY", 321, 201, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool reduced = c.row_step != 0;
        start_answering(reduced ? std::vector<std::string>{"Enter"} : std::vector<std::string>{}, reduced ? 1 : 0);
        const Bytes theirs = make_logo(c.name, c.w, c.h);
        ASSERT_EQ(theirs.size(), size_t(c.w) * size_t(c.h) * 3);
        const State before = state_now();
        std::strcpy(PCXfilebuff, c.name);
        LoadPCXFile();
        if (reduced) expect_box(0, "SELECTED IMAGE", "WILL BE REDUCED", 0);
        const Bytes ours = screen_rgb();
        const int rs = reduced ? c.row_step : 1, cs = reduced ? c.column_step : 1;
        int wrong = 0;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++) {
                const int sx = x * cs, sy = y * rs;
                const bool inside = sx < c.w && sy < c.h;
                for (int k = 0; k < 3; k++) {
                    // The file's 8-bit levels are shown as 6-bit ones.
                    const uint8_t want = inside ? dac_expand(uint8_t(theirs[(size_t(sy) * c.w + sx) * 3 + k] >> 2))
                                                : dac_expand(aa_colors[k]);
                    wrong += ours[(size_t(y) * SCREEN_W + x) * 3 + k] != want;
                }
                if (!inside) wrong += vga_memory()[y * SCREEN_W + x] != 0;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(Bytes(restore_buffer + 4, restore_buffer + 4 + SCREEN_BYTES) == before.screen) << "the undo picture";
        EXPECT_EQ(frame_modified, 1);
        const std::vector<int16_t> bound = interface_colours();
        SetInterfaceColors();
        EXPECT_EQ(bound, interface_colours()) << "the interface colours are bound to the new palette";
        EXPECT_NE(bound, before.interface);
        TearDown();
    }
}

// A header as the saver writes it, changed by the case.
Bytes pcx_bytes(void (*change)(PcxHeader *), size_t data_bytes, bool trailer, uint8_t marker = 12) {
    PcxHeader h;
    pcx_screen_header(&h);
    if (change) change(&h);
    Bytes b(PCX_HEADER_SIZE);
    pcx_header_to_bytes(&h, b.data());
    for (size_t i = 0; i < data_bytes; i++) b.push_back(uint8_t(i % 0xC0));
    if (trailer) {
        b.push_back(marker);
        for (int i = 0; i < FLI_COLORS_SIZE; i++) b.push_back(uint8_t(i));
    }
    return b;
}

TEST_F(PcxPanel, FilesItCannotTakeAreRefusedWithTheirMessageAndChangeNothing) {
    struct Case {
        const char *name;
        Bytes bytes;   // empty: no such file
        const char *line1, *line2;
    };
    const size_t full = SCREEN_BYTES;
    std::vector<Case> cases = {
        {"MISSING", {}, "CANNOT OPEN", "MISSING.PCX"},
        {"SHORT", Bytes(50, 10), "ERROR READING", "SHORT.PCX"},
        {"V3", pcx_bytes([](PcxHeader *h) { h->version = 3; }, full, true), "UNSUPPORTED", "PCX FILE"},
        {"MAKER", pcx_bytes([](PcxHeader *h) { h->manufacturer = 11; }, full, true), "UNSUPPORTED", "PCX FILE"},
        {"FOURBIT", pcx_bytes([](PcxHeader *h) { h->bits_per_pixel = 4; h->bytes_per_line = 160; }, full / 2, true),
         "UNSUPPORTED", "PCX FILE"},
        {"EGA", pcx_bytes([](PcxHeader *h) { h->bits_per_pixel = 1; h->planes = 4; h->bytes_per_line = 40; }, 32000, true),
         "UNSUPPORTED", "PCX FILE"},
        {"RAW", pcx_bytes([](PcxHeader *h) { h->encoding = 0; }, full, true), "UNSUPPORTED", "PCX FILE"},
        {"NARROW", pcx_bytes([](PcxHeader *h) { h->bytes_per_line = 100; }, full, true), "UNSUPPORTED", "PCX FILE"},
        {"NOSIZE", pcx_bytes([](PcxHeader *h) { h->Xmin = 10; h->Xmax = 5; }, full, true), "UNSUPPORTED", "PCX FILE"},
        {"NOPAL", pcx_bytes(nullptr, full, false), "ERROR", "READING PALETTE"},
        {"MARKER", pcx_bytes(nullptr, full, true, 11), "ERROR", "READING PALETTE"},
        {"TINY", pcx_bytes(nullptr, 0, false), "ERROR", "READING PALETTE"},
    };
    if (have_convert()) {
        cases.push_back({"TRUECOL", {}, "UNSUPPORTED", "PCX FILE"});
        cases.push_back({"CUT", {}, "ERROR", "READING PALETTE"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_answering({"Enter"}, 1);
        Bytes bytes = c.bytes;
        const fs::path file = dir_ / (std::string(c.name) + ".PCX");
        if (!std::strcmp(c.name, "TRUECOL")) make_logo(c.name, 100, 80, "-type TrueColor");
        if (!std::strcmp(c.name, "CUT")) {
            make_logo(c.name, 320, 200);
            bytes = read_file(file);
            bytes.resize(bytes.size() / 2);   // ends in the middle of the pixels
        }
        if (!bytes.empty()) write_file(file, bytes);
        const State before = state_now();
        std::strcpy(PCXfilebuff, c.name);
        LoadPCXFile();
        expect_box(0, c.line1, c.line2, 0);
        EXPECT_TRUE(state_now() == before) << "something changed";
        TearDown();
    }
}

TEST_F(PcxPanel, DecliningTheReductionChangesNothing) {
    if (!have_convert()) GTEST_SKIP() << "ImageMagick is not installed";
    start_answering({"Esc"}, 1);
    make_logo("HUGE", 640, 480);
    const State before = state_now();
    std::strcpy(PCXfilebuff, "HUGE");
    LoadPCXFile();
    expect_box(0, "SELECTED IMAGE", "WILL BE REDUCED", 0);
    EXPECT_TRUE(state_now() == before);
}

TEST_F(PcxPanel, APictureNotAtTheOriginAndAnyCaseOfTheNameLoad) {
    // Xmin and Ymin other than 0: the picture is Xmax - Xmin + 1 wide; lines
    // of an odd width padded to an even number of bytes.
    start_answering({}, 0);
    PcxHeader h;
    pcx_screen_header(&h);
    h.Xmin = 100, h.Xmax = 102, h.Ymin = 50, h.Ymax = 51, h.bytes_per_line = 4;
    Bytes b(PCX_HEADER_SIZE);
    pcx_header_to_bytes(&h, b.data());
    b.insert(b.end(), {1, 2, 3, 0x77, 0xC3, 4, 0x77});
    b.push_back(12);
    for (int i = 0; i < FLI_COLORS_SIZE; i++) b.push_back(uint8_t(255 - i % 256));
    write_file(dir_ / "origin.pcx", b);
    std::strcpy(PCXfilebuff, "ORIGIN");
    LoadPCXFile();
    const uint8_t *s = vga_memory();
    EXPECT_EQ(Bytes(s, s + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(Bytes(s + SCREEN_W, s + SCREEN_W + 4), (Bytes{4, 4, 4, 0}));
    EXPECT_EQ(aa_colors[0], 63) << "file byte 255 is level 63";
    EXPECT_EQ(aa_colors[253], 0) << "file bytes 0..3 are level 0";
}

TEST_F(PcxPanel, SavesAskFirstAndImageMagickReadsThemPixelForPixel) {
    // All 256 colours on the screen, each in a level of its own.
    start_answering({"Enter", "Esc"}, 2);
    uint8_t *s = vga_memory();
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t((i % SCREEN_W) * 256 / SCREEN_W + (i / SCREEN_W) % 3);
    for (int i = 0; i < FLI_COLORS_SIZE; i++) aa_colors[i] = uint8_t((i * 7 + i / 3) & 63);
    aa_set_colors(0, 256, aa_colors);
    const State before = state_now();
    std::strcpy(PCXfilebuff, "ALLCOL");
    SavePCXFile();   // "SAVE": OK
    const fs::path file = dir_ / "ALLCOL.PCX";
    ASSERT_TRUE(fs::exists(file));
    const Bytes saved = read_file(file);
    SavePCXFile();   // "OVERWRITE": CANCEL
    expect_box(0, "SAVE", "ALLCOL.PCX ?", 0);
    expect_box(1, "OVERWRITE", "ALLCOL.PCX ?", 1);
    EXPECT_EQ(read_file(file), saved);
    EXPECT_TRUE(state_now() == before) << "saving changes nothing";

    // Loaded back: the same pixels and levels.
    std::memset(s, 0, SCREEN_BYTES);
    LoadPCXFile();
    EXPECT_TRUE(Bytes(s, s + SCREEN_BYTES) == before.screen);
    EXPECT_TRUE(Bytes(aa_colors, aa_colors + FLI_COLORS_SIZE) == before.colors);
    if (!have_convert()) GTEST_SKIP() << "ImageMagick is not installed";
    const Bytes theirs = command_output("convert pcx:" + file.string() + " -depth 8 rgb:-");
    ASSERT_EQ(theirs.size(), size_t(SCREEN_BYTES) * 3);
    int wrong = 0;
    for (int i = 0; i < SCREEN_BYTES; i++)
        for (int k = 0; k < 3; k++) wrong += theirs[size_t(i) * 3 + k] != uint8_t(before.colors[before.screen[size_t(i)] * 3u + unsigned(k)] << 2);
    EXPECT_EQ(wrong, 0) << "levels are written as 8-bit bytes, v << 2";
}

TEST_F(PcxPanel, AFailedSaveLeavesTheOldFile) {
    struct Case {
        const char *name;
        bool no_folder;       // the source folder does not exist
        bool read_only;       // the file may not be written
        rlim_t limit;         // largest file the process may write; 0: none
        const char *line1, *line2;
    };
    const Case cases[] = {
        {"no folder", true, false, 0, "CANNOT CREATE", "PCX FILE"},
        {"a file that may not be written", false, true, 0, "CANNOT CREATE", "PCX FILE"},
        {"the disk fills up", false, false, 20000, "ERROR WRITING", "PCX FILE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_answering({"Enter", "Enter"}, 1);
        const fs::path file = dir_ / "KEEP.PCX";
        const Bytes old(5000, 0x42);
        write_file(file, old);
        if (c.no_folder) std::strcpy(sourcepath, (dir_ / "gone").c_str());
        if (c.read_only) fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        std::strcpy(PCXfilebuff, "KEEP");
        for (int i = 0; i < SCREEN_BYTES; i++) vga_memory()[i] = uint8_t(i * 7919 % 251);   // hardly any runs
        struct rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        void (*was)(int) = std::signal(SIGXFSZ, SIG_IGN);
        if (c.limit) {
            struct rlimit small = {c.limit, saved.rlim_max};
            setrlimit(RLIMIT_FSIZE, &small);
        }
        SavePCXFile();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, was);
        expect_box(1, c.line1, c.line2, 0);
        EXPECT_EQ(read_file(file), old) << "the old file is kept";
        for (const auto &e : fs::directory_iterator(dir_))
            EXPECT_TRUE(e.path() == file || e.is_directory()) << "left behind: " << e.path();
        TearDown();
    }
}

}  // namespace
