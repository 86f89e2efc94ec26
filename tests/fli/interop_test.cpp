// Our files as an independent decoder (ffmpeg) sees them: every frame, the
// ring frame included, must show the same colours pixel for pixel as our
// own decoding through the 6-to-8-bit expansion.
#include <gtest/gtest.h>

#include <cstdio>

#include "fli_test_util.h"
#include "platform/platform.h"

using namespace flitest;

namespace {

void expect_same_as_ffmpeg(const std::string &path, const std::vector<Screen> &pictures) {
    std::vector<uint8_t> theirs = ffmpeg_rgb(path);
    const size_t frame_bytes = 64000 * 3;
    ASSERT_EQ(theirs.size(), frame_bytes * (pictures.size() + 1)) << path << ": frames and the ring frame";
    for (size_t i = 0; i <= pictures.size(); i++) {
        std::vector<uint8_t> ours = to_rgb(pictures[i < pictures.size() ? i : 0].get());
        ASSERT_EQ(std::memcmp(ours.data(), theirs.data() + i * frame_bytes, frame_bytes), 0)
            << path << ": frame " << i + 1;
    }
}

}  // namespace

TEST(Interop, FfmpegDecodesOurFilesAsWeDo) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;

    // Pictures are compared after a round trip through our own reader too.
    auto check = [&](const std::string &name, const std::vector<Screen> &pictures) {
        std::string path = dir.file(name);
        write_animation(path, pictures);
        Fli_head head;
        Jfile file = fli_open(path.c_str(), &head);
        ASSERT_GE(file, 0);
        Screen shown = new_screen();
        for (size_t i = 0; i < pictures.size(); i++) {
            ASSERT_EQ(fli_read_display_frame(file, shown.get(), 0), AA_SUCCESS);
            ASSERT_TRUE(same_picture(shown.get(), pictures[i].get())) << name << " frame " << i + 1;
        }
        dos_close(file);
        expect_same_as_ffmpeg(path, pictures);
    };

    check("sequence.fli", edit_sequence());

    // Starting with an uncompressed frame, and with a black one.
    std::vector<Screen> noisy;
    noisy.push_back(new_screen());
    fill_noise(noisy[0].get(), 3);
    fill_ramp_palette(noisy[0].get());
    noisy.push_back(copy_of(noisy[0].get()));
    rect(noisy[1].get(), 0, 0, 319, 10, 4);
    check("noisy.fli", noisy);

    std::vector<Screen> dark;
    dark.push_back(new_screen());
    fill_ramp_palette(dark[0].get(), 5);
    dark.push_back(copy_of(dark[0].get()));
    fill_ramp_palette(dark[1].get(), 9);
    dark.push_back(copy_of(dark[1].get()));
    rect(dark[2].get(), 300, 190, 319, 199, 250);
    check("dark.fli", dark);

    // Moving shapes over a scrolling band with cycling colours.
    std::vector<Screen> lively;
    for (int t = 0; t < 24; t++) {
        lively.push_back(new_screen());
        Vscreen *s = lively.back().get();
        fill_ramp_palette(s, t);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) s->p[y * 320 + x] = uint8_t(y < 100 ? (x + y) / 8 : ((x + t * 5) / 3) & 31);
        rect(s, 10 + t * 12, 40, 40 + t * 12, 70, uint8_t(200 + t));
    }
    check("lively.fli", lively);
}
