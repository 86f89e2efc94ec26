// Colour end to end on the real editor: colour 100 chosen in the strip,
// painted with, its red taken from 39 to 20 in the editor over the strip,
// the picture shot and the animation saved; flitool and ffmpeg show the
// stroke in the new colour. Then the palette is saved as DEFAULT.CPF,
// entry 101 changed with P and D, and the file loaded back: the strip shows
// every entry as the file holds it, each level v as (v << 2) | (v >> 4).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor_sandbox.h"

using namespace e2e;

namespace {

const char *const SESSION = R"(key Enter
wait 1
# colour 100 from the strip
key F2
wait 1
move 45 155
press left
wait 1
release
wait 1
key Esc
wait 1
# a brush stroke in it
move 20 20
press left
wait 1
move 100 60
wait 1
move 140 30
wait 1
release
wait 1
# its red from 39 down to 20 in the editor over the strip
key F2
wait 1
key Enter
wait 1
move 79 81
press left
wait 1
move 60 81
wait 1
release
wait 1
key Esc
wait 1
key Esc
wait 1
# shoot, and save as UNTITLED.fli
key F5
wait 1
key F1
wait 1
press FLIC
wait 1
press SAVE
wait 1
key Enter
wait 5
key Esc
wait 1
# the palette saved as DEFAULT.CPF
press COLORS
wait 1
press FILES
wait 1
press SAVE
wait 1
key Enter
wait 1
key Esc
wait 1
key Esc
wait 1
key Esc
wait 1
# entry 101 takes 100's levels
key F2
wait 1
key p
key Right
key d
wait 1
key Esc
wait 1
# loaded back
key F1
wait 1
press COLORS
wait 1
press FILES
wait 1
press LOAD
wait 1
key Esc
wait 1
key Esc
wait 1
key Esc
wait 1
key F2
wait 1
snap loaded.png
key Esc
wait 1
key F9
)";

uint8_t expand(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

std::vector<uint8_t> at(const std::vector<uint8_t> &rgb, int x, int y) {
    const auto p = rgb.begin() + (y * 320 + x) * 3;
    return std::vector<uint8_t>(p, p + 3);
}

std::vector<uint8_t> ffmpeg_first_frame(const fs::path &file) {
    const std::string cmd = "ffmpeg -v error -f flic -i '" + file.string() +
                            "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    std::vector<uint8_t> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

TEST(ColourSession, PickPaintMixShootSaveAndAPaletteFileRoundTrip) {
    Sandbox box;
    const RunResult r = box.run(SESSION);
    ASSERT_EQ(r.status, 0) << r.out;

    // The stroke starts at (20, 20) and is drawn in colour 100 at (20, 63, 3).
    const std::vector<uint8_t> want = {expand(20), expand(63), expand(3)};
    const fs::path movie = box.path("UNTITLED.fli");
    const std::string flitool = FLITOOL_PATH;
    ASSERT_EQ(std::system((flitool + " check '" + movie.string() + "' >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((flitool + " frames '" + movie.string() + "' '" + box.path("frames").string() +
                           "' >/dev/null").c_str()), 0);
    const std::vector<uint8_t> frame = read_png(box.path("frames") / "frame-00001.png");
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(at(frame, 20, 20), want);
    EXPECT_EQ(at(frame, 140, 30), want);
    EXPECT_EQ(at(frame, 200, 100), (std::vector<uint8_t>{0, 0, 0}));

    // The palette file: 768 bytes with the edited entry.
    std::ifstream in(box.path("DEFAULT.CPF"), std::ios::binary);
    const std::vector<uint8_t> cpf((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(cpf.size(), 768u);
    EXPECT_EQ(std::vector<uint8_t>(cpf.begin() + 300, cpf.begin() + 303), (std::vector<uint8_t>{20, 63, 3}));
    // Loaded back, entry 101 is the file's again (P and D had made it 100's).
    const std::vector<uint8_t> strip = read_png(box.path("loaded.png"));
    ASSERT_FALSE(strip.empty());
    for (int c = 0; c < 256; c++) {
        const std::vector<uint8_t> file = {expand(cpf[size_t(3 * c)]), expand(cpf[size_t(3 * c + 1)]),
                                           expand(cpf[size_t(3 * c + 2)])};
        EXPECT_EQ(at(strip, 10 * (c % 32) + 4, 120 + 10 * (c / 32) + 4), file) << "entry " << c;
    }
    EXPECT_TRUE(box.leftovers().empty());

    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    EXPECT_EQ(ffmpeg_first_frame(movie), frame) << "ffmpeg shows frame 1 otherwise";
}

}  // namespace
