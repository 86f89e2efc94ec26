// Files from outside the editor on the real editor through --script: each
// of the four kinds given on the command line and dropped onto the window,
// opened as its panel's LOAD opens it (from its own folder, not from a file
// of the same name in the start folder), refused files with their panel's
// messages, the question before a dropped animation replaces a changed one;
// Ctrl+S with a name and without one; the window title along the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "editor_sandbox.h"
#include "fli/fli.h"
#include "image/pcx.h"
#include "pictures.h"
#include "platform/platform.h"
#include "toolkit.h"
#include "ui/panel.h"

using namespace e2e;

namespace {

using Bytes = std::vector<uint8_t>;

// Picture k: stripes and a box in a palette of its own.
Vscreen *clip_picture(int k) {
    Vscreen *s = aa_alloc_mem_screen();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) s->p[y * SCREEN_W + x] = uint8_t(1 + ((x + y * k) / 16) % 12);
    for (int y = 40; y < 90; y++) std::memset(s->p + y * SCREEN_W + 30 + 70 * (k % 4), 20 + k, 50);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) s->cmap[i * 3 + c] = uint8_t((i * (c + 1) + k * 11) % 64);
    return s;
}

Bytes rgb_of(const uint8_t *pixels, const uint8_t *levels) {
    Bytes rgb(SCREEN_BYTES * 3);
    for (int i = 0; i < SCREEN_BYTES; i++)
        for (int c = 0; c < 3; c++) rgb[size_t(i) * 3 + size_t(c)] = dac_expand(levels[pixels[i] * 3 + c] & 63);
    return rgb;
}

// A finished animation of pictures first, first + 1, ...; its pictures as shown.
std::vector<Bytes> write_clip(const fs::path &file, int first, int count) {
    std::vector<Bytes> shown;
    Fli_head head;
    Jfile out = fli_create(file.c_str(), &head, 3);
    EXPECT_GE(out, 0) << file;
    Vscreen *last = aa_alloc_mem_screen(), *start = aa_alloc_mem_screen();
    aa_clear_screen(last);
    std::memset(last->cmap, 0, FLI_COLORS_SIZE);
    for (int k = first; k < first + count; k++) {
        Vscreen *p = clip_picture(k);
        EXPECT_GE(fli_write_next(out, &head, p, last), 0);
        aa_copy_screen(p, last);
        shown.push_back(rgb_of(p->p, p->cmap));
        aa_free_mem_screen(p);
    }
    EXPECT_GE(fli_end(out, &head, last, start), 0);
    dos_close(out);
    aa_free_mem_screen(last);
    aa_free_mem_screen(start);
    return shown;
}

// Every frame of an animation as shown; empty when it does not open.
std::vector<Bytes> frames_of(const fs::path &file) {
    std::vector<Bytes> frames;
    Fli_head head;
    Jfile in = fli_open(file.c_str(), &head);
    if (in < 0) return frames;
    Vscreen *s = aa_alloc_mem_screen();
    aa_clear_screen(s);
    for (int i = 0; i < head.frame_count && fli_read_display_frame(in, s, 0) >= 0; i++)
        frames.push_back(rgb_of(s->p, s->cmap));
    dos_close(in);
    aa_free_mem_screen(s);
    return frames;
}

Bytes read_file(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> lines_of(const fs::path &file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A palette file: 768 six-bit levels, entry 0 the given colour.
Bytes palette_file(uint8_t r, uint8_t g, uint8_t b) {
    Bytes levels(FLI_COLORS_SIZE);
    for (int i = 0; i < FLI_COLORS_SIZE; i++) levels[size_t(i)] = uint8_t((i * 7 + 5) % 64);
    levels[0] = r, levels[1] = g, levels[2] = b;
    return levels;
}

// A 320 x 200 PCX picture in levels.
Bytes pcx_file(const Bytes &pixels, const Bytes &levels) {
    FILE *f = std::tmpfile();
    EXPECT_EQ(writepcxpicture(f, pixels.data(), levels.data()), PcxResult::Done);
    Bytes bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

constexpr int OBJ_W = 20, OBJ_H = 10, OBJ_COLOUR = 9;

// An object file: the record, then a w x h block of one colour with a hole.
Bytes object_file() {
    const size_t length = size_t(8 * ((OBJ_W + 7) / 8) * OBJ_H + 6);
    Bytes bytes(12 + length, 0);
    auto put16 = [&](size_t at, int v) { bytes[at] = uint8_t(v), bytes[at + 1] = uint8_t(v >> 8); };
    put16(0, 1);
    put16(4, OBJ_W), put16(6, OBJ_H), put16(8, OBJ_W), put16(10, OBJ_H);
    put16(12, OBJ_W - 1), put16(14, OBJ_H - 1);
    for (int i = 0; i < OBJ_W * OBJ_H; i++) bytes[16 + size_t(i)] = i == 3 * OBJ_W + 4 ? 0 : OBJ_COLOUR;
    return bytes;
}

// The colour every pixel of a shown picture has, or -1 when they differ.
long one_colour(const Bytes &rgb) {
    for (size_t i = 3; i < rgb.size(); i++)
        if (rgb[i] != rgb[i % 3]) return -1;
    return rgb.empty() ? -1 : long(rgb[0]) << 16 | long(rgb[1]) << 8 | rgb[2];
}

constexpr const char *TITLE = "key Enter\nwait 2\n";   // the title box answered
constexpr const char *UNTITLED_SCRATCH = "UNTITLED.fli - SCR - BRUSH 60 - celorama";

// A sandbox with a folder "away" beside the start folder (the sandbox's
// root): the files are opened from there, and the start folder holds an
// animation of the same name that must not be the one opened.
struct Folders {
    Sandbox box;
    std::vector<Bytes> walk, decoy;
    Bytes pcx_pixels, pcx_levels, palette;
    Folders() {
        fs::create_directories(box.path("away"));
        walk = write_clip(box.path("away/Walk.fli"), 1, 3);
        decoy = write_clip(box.path("Walk.fli"), 7, 1);
        pcx_pixels.resize(SCREEN_BYTES);
        for (int i = 0; i < SCREEN_BYTES; i++) pcx_pixels[size_t(i)] = uint8_t((i % SCREEN_W) / 20 + 16 * ((i / SCREEN_W) / 25));
        pcx_levels = palette_file(0, 0, 0);
        box.write("away/Picture.pcx", pcx_file(pcx_pixels, pcx_levels));
        palette = palette_file(10, 20, 30);
        box.write("away/warm.cpf", palette);
        box.write("away/ball.cob", object_file());
    }
};

// ---- the four kinds -------------------------------------------------------------------

// Each kind given on the command line (from the start folder's view) and
// dropped (by its full path, as the desktop gives it) opens as its LOAD:
// the animation's frame 1, its name in the title; the PCX picture under its
// palette; the palette (the black picture takes its colour 0); the object,
// shown alone in the object panel, under the palette loaded before it.
TEST(OpenFromOutside, EachKindOpensAsItsPanelsLoad) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "argument");
        Folders f;
        auto open = [&](std::vector<std::string> files) {
            std::vector<std::string> args;
            std::string steps = TITLE;
            for (const std::string &file : files) {
                if (dropped) steps += "drop " + f.box.path(file).string() + "\nwait 2\n";
                else args.push_back(file);
            }
            return std::make_pair(args, steps);
        };
        {
            auto [args, steps] = open({"away/Walk.fli"});
            const RunResult r = f.box.run(steps + "snap shown.png\ntitle title.txt\nkey Right\nwait 1\ntitle title.txt\n"
                                                  "key F9\n", {}, args);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(read_png(f.box.path("shown.png")), f.walk[0]) << "frame 1 of the file opened, not of the decoy";
            EXPECT_EQ(lines_of(f.box.path("title.txt")),
                      (std::vector<std::string>{"Walk.fli - 1 / 3 - BRUSH 60 - celorama", "Walk.fli - 2 / 3 - BRUSH 60 - celorama"}));
        }
        fs::remove(f.box.path("title.txt"));
        {
            auto [args, steps] = open({"away/Picture.pcx"});
            const RunResult r = f.box.run(steps + "snap shown.png\ntitle title.txt\nkey F9\n", {}, args);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(read_png(f.box.path("shown.png")), rgb_of(f.pcx_pixels.data(), f.pcx_levels.data()));
            EXPECT_EQ(lines_of(f.box.path("title.txt")), std::vector<std::string>{UNTITLED_SCRATCH});
        }
        {
            auto [args, steps] = open({"away/warm.cpf", "away/ball.cob"});
            const RunResult r = f.box.run(steps + "snap object.png\nkey Esc\nwait 2\nsnap shown.png\nkey F9\n", {}, args);
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(one_colour(read_png(f.box.path("shown.png"))),
                      long(dac_expand(10)) << 16 | long(dac_expand(20)) << 8 | dac_expand(30));
            const Bytes object = read_png(f.box.path("object.png"));
            ASSERT_FALSE(object.empty());
            const uint8_t *colour = &f.palette[3 * OBJ_COLOUR], *black = &f.palette[0];
            for (int y = 0; y < SCREEN_H; y++)
                for (int x = 0; x < 130; x++) {   // left of the object panel
                    const bool in = x < OBJ_W && y < OBJ_H && !(x == 4 && y == 3);
                    const uint8_t *p = &object[size_t(y * SCREEN_W + x) * 3], *want = in ? colour : black;
                    ASSERT_TRUE(p[0] == dac_expand(want[0]) && p[1] == dac_expand(want[1]) && p[2] == dac_expand(want[2]))
                        << "object view at " << x << ", " << y;
                }
        }
    }
}

// A PNG or a GIF opens as LOAD PCX opens a PCX: the picture into the
// frame under its colours, an animated GIF's first frame, a smaller picture
// at the top left on colour 0, a larger one reduced by LOAD PCX's steps
// after its question (CANCEL keeps the frame as it was).
TEST(OpenFromOutside, PngAndGifPicturesOpenAsLoadPcx) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ImageMagick";
    Folders f;
    const Bytes shown = rgb_of(f.pcx_pixels.data(), f.pcx_levels.data());
    auto convert = [&](const Bytes &rgb, int w, int h, const std::string &rest) {
        f.box.write("away/in.rgb", rgb);
        const std::string cmd = "cd '" + f.box.path("away").string() + "' && convert -size " + std::to_string(w) + "x" +
                                std::to_string(h) + " -depth 8 rgb:in.rgb " + rest;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    // The picture, indexed and true-colour; the GIF's second frame differs.
    Bytes second = shown;
    for (size_t k = 0; k < 3000; k++) second[k] = 255;
    convert(shown, 320, 200, "PNG8:indexed.png");
    convert(shown, 320, 200, "PNG24:rgb.png");
    f.box.write("away/in2.rgb", second);
    convert(shown, 320, 200, "-delay 10 rgb:in.rgb -size 320x200 -depth 8 rgb:in2.rgb anim.gif");
    // 160 x 100, and 640 x 400 (every second pixel of each second row kept).
    Bytes small(size_t(160) * 100 * 3), large(size_t(640) * 400 * 3);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 160; x++) std::memcpy(&small[(size_t(y) * 160 + size_t(x)) * 3], &shown[(size_t(y) * 320 + size_t(x)) * 3], 3);
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++)
            std::memcpy(&large[(size_t(y) * 640 + size_t(x)) * 3], &shown[(size_t(y / 2) * 320 + size_t(x / 2)) * 3], 3);
    convert(small, 160, 100, "PNG24:small.png");
    convert(large, 640, 400, "PNG8:large.png");
    Bytes small_shown(shown.size(), 0);
    for (int y = 0; y < 100; y++) std::memcpy(&small_shown[size_t(y) * 960], &shown[size_t(y) * 960], 480);
    struct Case {
        const char *file;
        bool dropped, asked, answered;
        const Bytes *want;
    } cases[] = {
        {"away/indexed.png", false, false, true, &shown},
        {"away/rgb.png", true, false, true, &shown},
        {"away/anim.gif", false, false, true, &shown},
        {"away/small.png", true, false, true, &small_shown},
        {"away/large.png", false, true, true, &shown},
        {"away/large.png", true, true, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args;
        std::string s = TITLE;
        if (c.dropped) s += "drop " + f.box.path(c.file).string() + "\nwait 2\n";
        else args.push_back(c.file);
        if (c.asked) s += std::string("snap asked.png\nkey ") + (c.answered ? "Enter" : "Esc") + "\nwait 2\n";
        const RunResult r = f.box.run(s + "snap shown.png\nkey F9\n", {}, args);
        ASSERT_EQ(r.status, 0) << r.out;
        if (c.asked) {
            EXPECT_EQ(message_text(f.box.path("asked.png").string()), message_box_text("SELECTED IMAGE", "WILL BE REDUCED"));
        }
        if (c.want)
            EXPECT_EQ(read_png(f.box.path("shown.png")), *c.want);
        else
            EXPECT_EQ(one_colour(read_png(f.box.path("shown.png"))), 0) << "the frame as it was";
    }
}

// What a panel's LOAD refuses is refused with its message, and nothing
// changes: the picture stays black, the animation UNTITLED and empty. A
// folder that is not there is no source directory: the decoy of the same
// name in the start folder is not opened instead.
TEST(OpenFromOutside, RefusedFilesGetTheirPanelsMessages) {
    struct Case {
        const char *file;
        Bytes bytes;   // written to away/FILE unless empty
        const char *line1, *line2;
        bool drop;
    };
    const Bytes text(300, 'x');
    const Case cases[] = {
        {"away/bad.fli", text, "ERROR OPENING", "bad.fli", false},
        {"nowhere/Walk.fli", {}, "Walk.fli", "DOES NOT EXIST", false},
        {"away/gone.fli", {}, "gone.fli", "DOES NOT EXIST", true},
        {"away/short.pcx", Bytes(60, 10), "ERROR READING", "short.PCX", false},
        {"away/empty.cpf", {}, "ERROR CREATING", "PALETTE FILE", false},   // created empty below
        {"away/short.cob", Bytes(20, 1), "ERROR OPENING", "OBJECT FILE", true},
        {"away/notes.txt", text, "UNKNOWN", "FILE TYPE", true},
        {"away/words.png", text, "UNSUPPORTED", "PNG FILE", false},
        {"away/cut.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, "ERROR READING",
         "cut.PNG", true},
        {"away/cut.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "ERROR READING", "cut.GIF", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Folders f;
        if (!c.bytes.empty() || std::string(c.file) == "away/empty.cpf") f.box.write(c.file, c.bytes);
        std::vector<std::string> args;
        std::string s = TITLE;
        if (c.drop) s += std::string("drop ") + c.file + "\nwait 2\n";
        else args.push_back(c.file);
        s += "snap told.png\nkey Enter\nwait 2\n";
        if (std::string(c.file).find(".cob") != std::string::npos) s += "key Esc\nwait 2\n";   // the object panel
        const RunResult r = f.box.run(s + "snap after.png\ntitle title.txt\nkey F9\n", {}, args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(message_text(f.box.path("told.png").string()), message_box_text(c.line1, c.line2))
            << "not " << c.line1 << " / " << c.line2;
        EXPECT_EQ(one_colour(read_png(f.box.path("after.png"))), 0);
        EXPECT_EQ(lines_of(f.box.path("title.txt")), std::vector<std::string>{UNTITLED_SCRATCH});
        EXPECT_TRUE(f.box.leftovers().empty());
    }
}

// A name that is there but is no file to read (a FIFO, a device, a folder)
// cannot be opened, whatever its kind: never "does not exist", and a FIFO
// is never opened, so nothing waits on a writer.
TEST(OpenFromOutside, WhatIsThereButIsNoFileCannotBeOpened) {
    struct Kind {
        const char *ext;    // of the name given
        const char *shown;  // the extension its panel's message shows
    };
    const Kind kinds[] = {{"fli", ".fli"}, {"pcx", ".PCX"}, {"cpf", ".CPF"}, {"cob", ".cob"}, {"png", ".PNG"}, {"gif", ".GIF"}};
    const char *const things[] = {"fifo", "device", "folder"};
    for (const Kind &k : kinds) {
        for (const std::string thing : things) {
            SCOPED_TRACE(thing + " ." + k.ext);
            Folders f;
            const fs::path at = f.box.path("away/" + thing + "." + k.ext);
            if (thing == "fifo") {
                ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
            }
            if (thing == "device") fs::create_symlink("/dev/null", at);
            if (thing == "folder") fs::create_directory(at);
            std::string s = std::string(TITLE) + "snap told.png\nkey Enter\nwait 2\n";
            if (std::string(k.ext) == "cob") s += "key Esc\nwait 2\n";   // the object panel
            const RunResult r = f.box.run(s + "snap after.png\nkey F9\n", {}, {at.lexically_relative(f.box.root)});
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(message_text(f.box.path("told.png").string()),
                      message_box_text("CANNOT OPEN", (thing + k.shown).c_str()));
            EXPECT_EQ(one_colour(read_png(f.box.path("after.png"))), 0) << "nothing changed";
        }
    }
}

// So is one whose name is too long for the name fields (the browser has no
// short name for what is not a file): its name is shown as given.
TEST(OpenFromOutside, ALongNameThatIsNoFileCannotBeOpened) {
    for (const char *ext : {"fli", "pcx"}) {
        SCOPED_TRACE(ext);
        Folders f;
        const std::string name = std::string("longer_fifo.") + ext;
        const fs::path at = f.box.path("away/" + name);
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        const RunResult r = f.box.run(std::string(TITLE) + "snap told.png\nkey Enter\nwait 2\nsnap after.png\nkey F9\n", {},
                                      {at.lexically_relative(f.box.root)});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(message_text(f.box.path("told.png").string()), message_box_text("CANNOT OPEN", name.c_str()));
        EXPECT_EQ(one_colour(read_png(f.box.path("after.png"))), 0) << "nothing changed";
    }
}

// A dropped animation asks before it replaces one with frames, as LOAD
// does: CANCEL keeps the animation, OK opens the dropped one.
TEST(OpenFromOutside, ADroppedAnimationAsksBeforeItReplacesOne) {
    Folders f;
    const std::vector<Bytes> run = write_clip(f.box.path("away/Run.fli"), 4, 2);
    const std::string drop = "drop " + f.box.path("away/Run.fli").string() + "\nwait 2\n";
    const RunResult r = f.box.run(std::string(TITLE) + drop + "snap ask.png\nkey Esc\nwait 2\nsnap kept.png\n"
                                  "title title.txt\n" + drop + "key Enter\nwait 2\nsnap opened.png\ntitle title.txt\n"
                                  "key F9\n", {}, {"away/Walk.fli"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(message_text(f.box.path("ask.png").string()), message_box_text("DISCARD", "CURRENT ANIMATION ?"));
    EXPECT_EQ(read_png(f.box.path("kept.png")), f.walk[0]);
    EXPECT_EQ(read_png(f.box.path("opened.png")), run[0]);
    EXPECT_EQ(lines_of(f.box.path("title.txt")),
              (std::vector<std::string>{"Walk.fli - 1 / 3 - BRUSH 60 - celorama", "Run.fli - 1 / 2 - BRUSH 60 - celorama"}));
}

// A name longer than the name field goes by the browser's alias of it, and
// Ctrl+S saves back to the long-named file under it.
TEST(OpenFromOutside, ALongNameGoesByItsAlias) {
    Folders f;
    fs::rename(f.box.path("away/Walk.fli"), f.box.path("away/very_long_walk.fli"));
    const RunResult r = f.box.run(std::string(TITLE) + "snap shown.png\ntitle title.txt\nmove 40 150\npress left\n"
                                  "move 80 100\nrelease\nwait 1\nsnap painted.png\nkey F5\nwait 2\nkey Ctrl+S\nwait 1\n"
                                  "snap ask.png\nkey Enter\nwait 2\ntitle title.txt\nkey F9\n", {}, {"away/very_long_walk.fli"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_png(f.box.path("shown.png")), f.walk[0]);
    EXPECT_EQ(message_text(f.box.path("ask.png").string()), message_box_text("OVERWRITE", "VERYLO~1.fli ?"));
    EXPECT_EQ(lines_of(f.box.path("title.txt")),
              (std::vector<std::string>{"VERYLO~1.fli - 1 / 3 - BRUSH 60 - celorama", "VERYLO~1.fli - 1 / 3 - BRUSH 60 - celorama"}));
    EXPECT_EQ(frames_of(f.box.path("away/very_long_walk.fli")),
              (std::vector<Bytes>{read_png(f.box.path("painted.png")), f.walk[1], f.walk[2]}));
    EXPECT_FALSE(fs::exists(f.box.path("away/VERYLO~1.fli")));
}

// The command line takes files of the four kinds only, and takes a name
// starting with "-" as a file when there is one.
TEST(OpenFromOutside, TheCommandLineTakesTheFourKinds) {
    Folders f;
    RunResult r = f.box.run("", {}, {"away/notes.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "celorama: 'away/notes.txt' is not a .fli, .flc, .pcx, .cpf, .cob, .gpl, .pal, .act, .hex, .png or .gif file\n");
    r = f.box.run("", {}, {"-x.fli"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("unknown argument '-x.fli'"), std::string::npos) << r.out;
    fs::copy_file(f.box.path("away/Walk.fli"), f.box.path("-x.fli"));
    r = f.box.run(std::string(TITLE) + "snap shown.png\ntitle title.txt\nkey F9\n", {}, {"-x.fli"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_png(f.box.path("shown.png")), f.walk[0]);
    EXPECT_EQ(lines_of(f.box.path("title.txt")), std::vector<std::string>{"-x.fli - 1 / 3 - BRUSH 60 - celorama"});
    r = f.box.run("", {}, {"--help"}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("[FILE ...]"), std::string::npos);
    EXPECT_NE(r.out.find("Ctrl+S"), std::string::npos);
}

// ---- Ctrl+S ---------------------------------------------------------------------------

// A brush stroke over frame 1 of the animation opened from away, shot
// there: the title marks the change. Ctrl+S asks SAVE's question for the
// file's own name; CANCEL saves nothing, OK saves it there (the decoy in
// the start folder stays as it was) and the mark goes.
TEST(CtrlS, SavesUnderTheAnimationsNameWithSavesQuestion) {
    Folders f;
    const Bytes before = read_file(f.box.path("away/Walk.fli")), decoy = read_file(f.box.path("Walk.fli"));
    const RunResult r = f.box.run(std::string(TITLE) +
                                      "move 40 150\npress left\nmove 80 100\nmove 120 140\nrelease\nwait 1\n"
                                      "snap painted.png\nkey F5\nwait 2\ntitle title.txt\n"
                                      "key Ctrl+S\nwait 1\nsnap ask.png\nkey Esc\nwait 2\nsnap cancelled.png\n"
                                      "title title.txt\nkey Ctrl+S\nwait 1\nkey Enter\nwait 2\ntitle title.txt\nkey F9\n",
                                  {}, {"away/Walk.fli"});
    ASSERT_EQ(r.status, 0) << r.out;
    const Bytes painted = read_png(f.box.path("painted.png"));
    EXPECT_NE(painted, f.walk[0]);
    EXPECT_EQ(message_text(f.box.path("ask.png").string()), message_box_text("OVERWRITE", "Walk.fli ?"));
    EXPECT_EQ(read_png(f.box.path("cancelled.png")), painted);
    EXPECT_EQ(lines_of(f.box.path("title.txt")),
              (std::vector<std::string>{"Walk.fli * - 1 / 3 - BRUSH 60 - celorama", "Walk.fli * - 1 / 3 - BRUSH 60 - celorama",
                                        "Walk.fli - 1 / 3 - BRUSH 60 - celorama"}));
    EXPECT_NE(read_file(f.box.path("away/Walk.fli")), before);
    EXPECT_EQ(frames_of(f.box.path("away/Walk.fli")), (std::vector<Bytes>{painted, f.walk[1], f.walk[2]}));
    EXPECT_EQ(read_file(f.box.path("Walk.fli")), decoy);
}

// Without a name of its own (UNTITLED) Ctrl+S opens the FLIC panel, where
// the name is typed and SAVE asks and saves as it does.
TEST(CtrlS, AnUntitledAnimationIsNamedInTheFlicPanel) {
    Sandbox sandbox;
    std::string s = std::string(TITLE) + "move 40 150\npress left\nmove 80 100\nrelease\nwait 1\nsnap painted.png\n"
                                         "key F5\nwait 2\ntitle title.txt\nkey Ctrl+S\nwait 2\nclick 280 117\n";
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    // The title follows the save at once, with the FLIC panel still up.
    s += "type WALK\nkey Enter\nwait 2\npress SAVE\nwait 2\nsnap ask.png\nkey Enter\nwait 4\ntitle title.txt\n"
         "key Esc\nwait 2\ntitle title.txt\nkey F9\n";
    const RunResult r = sandbox.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(message_text(sandbox.path("ask.png").string()), message_box_text("SAVE", "WALK.fli ?"));
    EXPECT_EQ(frames_of(sandbox.path("WALK.fli")), std::vector<Bytes>{read_png(sandbox.path("painted.png"))});
    EXPECT_EQ(lines_of(sandbox.path("title.txt")),
              (std::vector<std::string>{"UNTITLED.fli * - SCR - BRUSH 60 - celorama",
                                        "WALK.fli - SCR - BRUSH 60 - celorama", "WALK.fli - SCR - BRUSH 60 - celorama"}));
}

// The title names the tool and the drawing colour, and follows each as it
// is chosen, while its panel is still up.
TEST(Title, FollowsTheToolAndTheColourAtOnce) {
    Sandbox sandbox;
    const RunResult r = sandbox.run(std::string(TITLE) + "title title.txt\nkey F6\nwait 1\npress FILL\nwait 1\n"
                                    "title title.txt\nkey Esc\nwait 1\nkey F2\nwait 1\nkey Right\nwait 1\n"
                                    "title title.txt\nkey Esc\nwait 1\ntitle title.txt\nkey F9\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(lines_of(sandbox.path("title.txt")),
              (std::vector<std::string>{"UNTITLED.fli - SCR - BRUSH 60 - celorama", "UNTITLED.fli - SCR - FILL 60 - celorama",
                                        "UNTITLED.fli - SCR - FILL 61 - celorama", "UNTITLED.fli - SCR - FILL 61 - celorama"}));
}

// ---- Ctrl+O and Ctrl+Q -----------------------------------------------------------------

std::string repeat(const std::string &step, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += step;
    return out;
}

// Ctrl+O is the FLIC panel's BROWSE and then its LOAD: the browser lists the
// start folder ("..", the sandbox's seven folders from [away] to [tmp], then
// Walk.fli); into away, where Walk.fli is chosen and loaded. Again, from
// away (where the last LOAD left the source folder) up to the start folder:
// with frames there, LOAD's DISCARD question, then the start folder's
// Walk.fli. Esc in the browser loads nothing.
TEST(CtrlO, BrowsesThenLoadsAsTheFlicPanelDoes) {
    Folders f;
    const std::string pick_away = "key Down\nkey Enter\nwait 1\n", pick_file = "key Down\nkey Enter\nwait 2\n";
    const RunResult r = f.box.run(std::string(TITLE) + "key Ctrl+O\nwait 1\nkey Esc\nwait 1\ntitle title.txt\n" +
                                      "key Ctrl+O\nwait 1\nsnap browser.png\n" + pick_away + pick_file +
                                      "snap loaded.png\ntitle title.txt\n"
                                      "key Ctrl+O\nwait 1\nkey Up\nkey Enter\nwait 1\n"   // ".." from away
                                      + repeat("key Down\n", 8) + "key Enter\nwait 1\nsnap ask.png\nkey Enter\nwait 2\n"
                                      "snap decoy.png\ntitle title.txt\nkey F9\n",
                                  {}, {});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_png(f.box.path("loaded.png")), f.walk[0]);
    EXPECT_EQ(message_text(f.box.path("ask.png").string()), message_box_text("DISCARD", "CURRENT ANIMATION ?"));
    EXPECT_EQ(read_png(f.box.path("decoy.png")), f.decoy[0]);
    EXPECT_EQ(lines_of(f.box.path("title.txt")),
              (std::vector<std::string>{UNTITLED_SCRATCH, "Walk.fli - 1 / 3 - BRUSH 60 - celorama",
                                        "Walk.fli - 1 / 1 - BRUSH 60 - celorama"}));
}

// Ctrl+Q asks EXIT's question as Esc does: CANCEL goes back, OK ends the editor.
TEST(CtrlQ, AsksExitAsEscDoes) {
    Sandbox sandbox;
    const RunResult r = sandbox.run(std::string(TITLE) + "key Ctrl+Q\nwait 1\nsnap q.png\nkey Esc\nwait 1\n"
                                    "key Esc\nwait 1\nsnap esc.png\nkey Esc\nwait 1\nkey Ctrl+Q\nwait 1\nkey Enter\nwait 2\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(message_text(sandbox.path("q.png").string()), message_box_text("EXIT", "CELORAMA ?"));
    EXPECT_EQ(read_png(sandbox.path("q.png")), read_png(sandbox.path("esc.png")));
}

}  // namespace
