// Writes the animations the browser and node tests play into a folder:
//   own.fli      five frames of bands and palettes that change every frame, ring frame
//   noise.fli    four frames whose every pixel changes (full-size deltas), ring frame
//   damaged.fli  five frames cut short inside the fourth: three play, then the player stops
//   bad.fli      no FLI file at all: the player refuses it with its message
#include <cstdio>
#include <string>
#include <vector>

#include "../player/fixtures.h"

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
    return 0;
}
