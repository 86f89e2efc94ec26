// Writes a few small animations into a directory: the seed corpus of
// fuzz_player_stream.
#include <string>

#include "../fuzz/flc_seed.h"
#include "fixtures.h"

// Writes nothing and returns 2 unless given exactly one argument, the directory; the seeds differ
// in structure: with a ring frame, without one, and with a frame that has no chunks.
int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::string dir = argv[1];
    std::vector<Picture> pics;
    for (int k = 0; k < 3; k++) pics.push_back(banded_picture(k));
    write_file(dir + "/three.fli", build_anim(pics, 0).bytes);
    write_file(dir + "/unfinished.fli", build_anim({pics[0], pics[1]}, 1, false).bytes);
    Anim empty = build_anim({pics[0]}, 0, false);
    // Only a frame header: its size of 16 counts the header itself, and the chunk count at offset
    // 6 stays 0, so the picture remains pics[0].
    std::vector<uint8_t> frame(16, 0);
    put32(frame, 0, 16);
    put16(frame, 4, 0xF1FA);
    append_frame(empty, frame, pics[0]);
    write_file(dir + "/empty-frame.fli", empty.bytes);
    write_file(dir + "/small.flc", flc_seed());
    return 0;
}
