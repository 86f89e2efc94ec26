// An FLC given from outside the real editor: one of 320 x 200 becomes the
// animation frame for frame, its colours rounded to 6-bit levels, and SAVE
// writes it as an FLI beside it; one of another size, or one whose frames
// are damaged, is refused or cut with a message, and nothing else changes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../fli/flc_fixtures.h"
#include "editor_sandbox.h"
#include "fli/fli.h"
#include "platform/platform.h"
#include "toolkit.h"
#include "ui/panel.h"

using namespace e2e;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char *TITLE = "key Enter\nwait 2\n";   // the title box answered

// A picture of the FLC as the editor shows it: each 8-bit level as the
// nearest 6-bit one.
Bytes as_shown(const flitest::Canvas &c) {
    Bytes rgb = c.as_rgb();
    for (uint8_t &v : rgb) v = dac_expand(fli_level6(v));
    return rgb;
}

Bytes rgb_of(const Vscreen *s) {
    Bytes rgb(SCREEN_BYTES * 3);
    for (int i = 0; i < SCREEN_BYTES; i++)
        for (int c = 0; c < 3; c++) rgb[size_t(i) * 3 + size_t(c)] = dac_expand(s->cmap[s->p[i] * 3 + c] & 63);
    return rgb;
}

std::vector<Bytes> frames_of(const fs::path &file) {
    std::vector<Bytes> frames;
    Fli_head head;
    Jfile in = fli_open(file.c_str(), &head);
    if (in < 0) return frames;
    Vscreen *s = aa_alloc_mem_screen();
    aa_clear_screen(s);
    for (int i = 0; i < head.frame_count && fli_read_display_frame(in, s, 0) >= 0; i++) frames.push_back(rgb_of(s));
    dos_close(in);
    aa_free_mem_screen(s);
    return frames;
}

std::vector<std::string> lines_of(const fs::path &file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Given on the command line and dropped: every frame as the file has it
// (stepped through with Right), the name in the title as an FLI's, Ctrl+S
// writing Clip.fli beside it with the same frames.
TEST(OpenFlc, A320By200OneBecomesTheAnimation) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "argument");
        Sandbox box;
        fs::create_directories(box.path("away"));
        const flitest::FlcAnim a = flitest::flc_anim(320, 200);
        box.write("away/Clip.flc", flitest::bytes_of(a.file));
        std::vector<std::string> args;
        std::string s = TITLE;
        if (dropped) s += "drop " + box.path("away/Clip.flc").string() + "\nwait 2\n";
        else args.push_back("away/Clip.flc");
        const size_t n = a.pictures.size();
        for (size_t i = 1; i <= n; i++) s += "snap f" + std::to_string(i) + ".png\ntitle title.txt\nkey Right\nwait 1\n";
        s += "key Ctrl+S\nwait 1\nkey Enter\nwait 2\nkey F9\n";
        const RunResult r = box.run(s, {}, args);
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<Bytes> want;
        std::vector<std::string> titles;
        for (size_t i = 0; i < n; i++) {
            want.push_back(as_shown(a.pictures[i]));
            EXPECT_EQ(read_png(box.path("f" + std::to_string(i + 1) + ".png")), want.back()) << "frame " << i + 1;
            titles.push_back("Clip.fli - " + std::to_string(i + 1) + " / " + std::to_string(n) + " - BRUSH 60 - celorama");
        }
        EXPECT_EQ(lines_of(box.path("title.txt")), titles);
        EXPECT_EQ(frames_of(box.path("away/Clip.fli")), want) << "saved beside it as an FLI";
        Fli_head head;
        const Jfile saved = fli_open(box.path("away/Clip.fli").c_str(), &head);
        ASSERT_GE(saved, 0);
        dos_close(saved);
        EXPECT_EQ(head.speed, 5) << "70 ms as the nearest 1/70 s";
        EXPECT_TRUE(box.leftovers().empty());
    }
}

// Another size is refused before anything is asked, with the command that
// scales it; so is one without a readable header, and one of which no
// frame decodes leaves the animation as it was. Frames that stop
// decoding cut the animation before them, which is then marked changed.
TEST(OpenFlc, OtherSizesAndDamageAreTold) {
    Sandbox box;
    box.write("Big.flc", flitest::bytes_of(flitest::flc_anim(640, 480).file));
    box.write("Huge.flc", [] {
        flitest::HandFile f = flitest::flc_anim(4, 4).file;
        f.w = f.h = 65535;
        return flitest::bytes_of(f);
    }());
    box.write("Junk.flc", Bytes(300, 'x'));
    flitest::FlcAnim cut = flitest::flc_anim(320, 200);
    put_le32(cut.file.frames[3].data() + 16, 1u << 20);   // a chunk past its frame: frame 4
    box.write("Cut.flc", flitest::bytes_of(cut.file));
    flitest::FlcAnim broken = flitest::flc_anim(320, 200);
    broken.file.frames[0] = flitest::frame_of(flitest::chunk_of(FLI_BRUN, {1, 64, 3}), 1);   // lines missing
    box.write("Broken.flc", flitest::bytes_of(broken.file));
    struct Case {
        const char *file, *line1, *line2;
    } cases[] = {
        {"Big.flc", "640 X 480 FLC: USE", "FLITOOL RECODE --FIT"},
        {"Huge.flc", "ERROR OPENING", "Huge.flc"},
        {"Junk.flc", "ERROR OPENING", "Junk.flc"},
        {"Broken.flc", "ERROR ACCESSING", "Broken.flc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(box.path("title.txt"));
        const RunResult r = box.run(std::string(TITLE) + "drop " + box.path(c.file).string() +
                                        "\nwait 2\nsnap told.png\nkey Enter\nwait 2\ntitle title.txt\nkey F9\n",
                                    {}, {});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(message_text(box.path("told.png").string()), message_box_text(c.line1, c.line2)) << "not " << c.line1;
        EXPECT_EQ(lines_of(box.path("title.txt")), std::vector<std::string>{"UNTITLED.fli - SCR - BRUSH 60 - celorama"});
    }
    // A header that counts more frames than the file holds is no damage:
    // the frames there are the animation (the ring frame one of them).
    flitest::FlcAnim more = flitest::flc_anim(320, 200);
    more.file.count = 20;
    box.write("More.flc", flitest::bytes_of(more.file));
    for (auto [file, title] : {std::pair{"Cut.flc", "Cut.fli * - 1 / 3 - BRUSH 60 - celorama"},
                               std::pair{"More.flc", "More.fli - 1 / 7 - BRUSH 60 - celorama"}}) {
        fs::remove(box.path("title.txt"));
        const RunResult r = box.run(std::string(TITLE) + "title title.txt\nkey F9\n", {}, {file});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(lines_of(box.path("title.txt")), std::vector<std::string>{title});
    }
}
