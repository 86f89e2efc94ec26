// A picture from another program made into an animation on the real editor:
// ImageMagick's logo imported with LOAD PCX, mirrored and pixelated, shot;
// two painted frames shot after it; a frame inserted in front of the second
// and the last one deleted; the animation saved. The screen, flitool and
// ffmpeg must all show the frames the commands made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor_sandbox.h"
#include "pictures.h"
#include "platform/platform.h"

using namespace e2e;

namespace {

using Rgb = std::vector<uint8_t>;

std::string stroke(int x0, int y0, int x1, int y1) {
    auto pt = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    return "move " + pt(x0, y0) + "\nwait 1\npress left\nwait 1\nmove " + pt(x1, y1) + "\nwait 1\nrelease\nwait 1\n";
}

// Into the FRAME panel from the bare picture, and out of it again.
const std::string FRAME_PANEL = "rclick 100 100\nwait 1\npress FRAME\nwait 1\n";
const std::string CLOSE_TWO = "key Esc\nwait 1\nkey Esc\nwait 1\n";

// A name typed into a text field whose right end is at (x, y).
std::string type_name(int x, int y, const std::string &name) {
    std::string s = "click " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\n";
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\nwait 1\n";
}

std::string session() {
    std::string s = "key Enter\nwait 1\n";
    // LOAD PCX, then L MIRR and PXLTE, and the picture shot as frame 1.
    s += FRAME_PANEL + "press PCX\nwait 1\n" + type_name(225, 110, "LOGO") + "press LOAD PCX\nwait 2\n";
    s += "key Esc\nwait 1\npress L MIRR\nwait 1\npress PXLTE\nwait 1\n" + CLOSE_TWO + "snap effects.png\n";
    s += "key F5\nwait 1\n";
    // Frames 2 and 3 painted on the empty scratch frame.
    s += stroke(20, 20, 100, 60) + "snap a.png\nkey F5\nwait 1\n";
    s += stroke(40, 100, 200, 150) + "snap b.png\nkey F5\nwait 1\n";
    // INSERT in front of frame 2, then DELETE of the last frame.
    s += "key Left\nwait 1\nkey Left\nwait 1\nsnap at2.png\n";
    s += FRAME_PANEL + "press INSERT\nwait 2\n" + CLOSE_TWO + "snap inserted.png\n";
    s += "key Right\nwait 1\nkey Right\nwait 1\nsnap at4.png\n";
    s += FRAME_PANEL + "press DELETE\nwait 1\nkey Enter\nwait 2\n" + CLOSE_TWO + "snap deleted.png\n";
    // SAVE as IMAGES.fli through the FLIC panel.
    s += "rclick 100 100\nwait 1\npress FLIC\nwait 1\n" + type_name(284, 117, "IMAGES");
    s += "press SAVE\nwait 1\nkey Enter\nwait 2\n" + CLOSE_TWO;
    return s + "key F9\n";
}

// The picture as the editor shows it: the file's levels as 6-bit ones.
Rgb as_shown(const Rgb &file_rgb) {
    Rgb out(file_rgb.size());
    for (size_t i = 0; i < out.size(); i++) out[i] = dac_expand(uint8_t(file_rgb[i] >> 2));
    return out;
}

// L MIRR then PXLTE with 2 x 2 squares, on an RGB picture.
Rgb mirrored_and_pixelated(const Rgb &in) {
    Rgb m = in;
    for (int y = 0; y < SCREEN_H; y++)
        for (int j = 0; j < SCREEN_W / 2; j++)
            for (int k = 0; k < 3; k++)
                m[size_t((y * SCREEN_W + 160 + j) * 3 + k)] = m[size_t((y * SCREEN_W + 159 - j) * 3 + k)];
    Rgb p(m.size());
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            for (int k = 0; k < 3; k++)
                p[size_t((y * SCREEN_W + x) * 3 + k)] = m[size_t(((y & ~1) * SCREEN_W + (x & ~1)) * 3 + k)];
    return p;
}

TEST(ImageSession, ImportEffectsShootInsertDeleteAndSave) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    Sandbox box;
    const std::string logo = box.path("LOGO.PCX").string();
    ASSERT_EQ(std::system(("convert logo: -resize '320x200!' -colors 200 -type Palette pcx:" + logo).c_str()), 0);
    const Rgb theirs = command_output("convert pcx:" + logo + " -depth 8 rgb:-");
    ASSERT_EQ(theirs.size(), size_t(SCREEN_BYTES) * 3);

    const RunResult r = box.run(session());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(box.leftovers().empty());
    auto pic = [&](const char *name) { return read_png(box.path(name)); };

    const Rgb effects = pic("effects.png");
    EXPECT_EQ(effects, mirrored_and_pixelated(as_shown(theirs))) << "the imported picture, mirrored and pixelated";
    EXPECT_EQ(pic("at2.png"), pic("a.png"));
    // The inserted frame starts empty (the background setting NONE), in the
    // colours of the frame it was put in front of.
    const Rgb inserted = pic("inserted.png");
    ASSERT_FALSE(inserted.empty());
    for (size_t i = 0; i < inserted.size(); i++) ASSERT_EQ(inserted[i], inserted[i % 3]) << "pixel " << i / 3;
    EXPECT_EQ(pic("at4.png"), pic("b.png")) << "frame 3 moved on to 4";
    EXPECT_EQ(pic("deleted.png"), pic("a.png")) << "after the last frame, the one before it is current";

    const std::vector<Rgb> frames = {effects, inserted, pic("a.png")};
    const fs::path movie = box.path("IMAGES.fli");
    ASSERT_TRUE(fs::exists(movie)) << r.out;
    EXPECT_EQ(std::system(("'" + std::string(FLITOOL_PATH) + "' check '" + movie.string() + "'").c_str()), 0);
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const Rgb decoded = ffmpeg_rgb(movie.string());
    const size_t one = size_t(SCREEN_BYTES) * 3;
    ASSERT_EQ(decoded.size(), one * 4) << "three frames and the ring frame";
    for (size_t i = 0; i < 4; i++)
        EXPECT_TRUE(Rgb(decoded.begin() + long(i * one), decoded.begin() + long((i + 1) * one)) == frames[i % 3])
            << "ffmpeg frame " << i + 1;
}

}  // namespace
