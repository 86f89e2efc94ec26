// Writes the animations the browser and node tests play into a folder:
//   own.fli      five frames of bands and palettes that change every frame, ring frame
//   noise.fli    four frames whose every pixel changes (full-size deltas), ring frame
//   damaged.fli  five frames cut short inside the fourth: three play, then the player stops
//   bad.fli      no FLI file at all: the player refuses it with its message
//   small.flc, screen.flc, large.flc  FLC files of 64 x 48, 320 x 200 and
//                640 x 480 with every pixel and colour chunk kind FLC writers use
//   lax.fli      as other writers bend the format and players accept: delta
//                packets that run past the end of their line into the next,
//                a chunk of odd size with the next chunk straight behind it
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../fli/flc_fixtures.h"
#include "../fli/fli_test_util.h"
#include "../player/fixtures.h"

namespace {

// A picture of levels the display can show (6-bit, expanded).
flitest::Canvas lax_picture() {
    flitest::Canvas c(320, 200);
    for (int i = 0; i < 256; i++) {
        c.rgb[size_t(i) * 3] = dac_expand(uint8_t(i & 63));
        c.rgb[size_t(i) * 3 + 1] = dac_expand(uint8_t((i / 4) & 63));
        c.rgb[size_t(i) * 3 + 2] = dac_expand(uint8_t((63 - i / 4) & 63));
    }
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) c.p[size_t(y) * 320 + size_t(x)] = uint8_t((x / 7 + y / 5) & 255);
    return c;
}

flitest::Screen screen_of(const flitest::Canvas &c) {
    flitest::Screen s = flitest::new_screen();
    std::memcpy(s->p, c.p.data(), 64000);
    for (int k = 0; k < 768; k++) s->cmap[k] = uint8_t(c.rgb[size_t(k)] >> 2);
    return s;
}

std::vector<uint8_t> lax_file() {
    using namespace flitest;
    Canvas a = lax_picture();
    HandFile f;
    f.frames.push_back(frame_of(cat({colour_chunk(a.rgb, FLI_COLOR), brun_chunk(a)}), 2));
    // Line 20: 40 bytes from column 290, ten of them on line 21; line 21: a
    // run of 50 from column 300, thirty on line 22. The chunk is 61 bytes,
    // and colour 1 changes in a chunk straight behind it.
    std::vector<uint8_t> literal(40);
    for (int i = 0; i < 40; i++) literal[size_t(i)] = uint8_t(200 + i);
    const auto lc = chunk_of(FLI_LC, cat({le16(20), le16(2), {2, 255, 0, 35, 40}, literal, {2, 255, 0, 45, uint8_t(-50), 9}}));
    const auto colour = chunk_of(FLI_COLOR, cat({le16(1), {1, 1, 63, 0, 0}}));
    f.frames.push_back(frame_of(cat({lc, colour}), 2));
    Canvas b = a;
    std::memcpy(&b.p[20 * 320 + 290], literal.data(), 40);
    std::memset(&b.p[21 * 320 + 300], 9, 50);
    b.rgb[3] = 255, b.rgb[4] = 0, b.rgb[5] = 0;
    // The ring frame, by our own writer.
    flitest::Screen sa = screen_of(a), sb = screen_of(b);
    f.frames.push_back(encode(sa.get(), sb.get(), false));
    return bytes_of(f);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_web_fixtures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<Picture> bands, noise;
    for (int k = 0; k < 5; k++) bands.push_back(banded_picture(k));
    for (int k = 0; k < 4; k++) noise.push_back(noisy_picture(k + 1, 200));
    write_file(dir + "/own.fli", build_anim(bands, 3).bytes);
    write_file(dir + "/noise.fli", build_anim(noise, 2).bytes);
    Anim damaged = build_anim(bands, 3);
    damaged.bytes.resize(size_t(damaged.frame_offsets[3] + 20));
    write_file(dir + "/damaged.fli", damaged.bytes);
    std::vector<uint8_t> bad(300, 0x5A);
    write_file(dir + "/bad.fli", bad);
    write_file(dir + "/lax.fli", lax_file());
    write_file(dir + "/small.flc", flitest::bytes_of(flitest::flc_anim(64, 48).file));
    write_file(dir + "/screen.flc", flitest::bytes_of(flitest::flc_anim(320, 200).file));
    write_file(dir + "/large.flc", flitest::bytes_of(flitest::flc_anim(640, 480).file));
    return 0;
}
