// The FLI library's frame decoding, alone: every frame of a file (ring
// frame included) read from memory and decoded onto a screen, over and
// over. Prints the time per frame; built natively and as wasm for node
// (scripts/web.sh), so that web_bench.mjs can set the two side by side.
//   decode_bench FILE SECONDS    decodes for about that long (at least one pass)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fli/fli.h"
#include "fli/frame_reader.h"

namespace {

// One pass over the file's frames; the frames decoded. A function of its
// own, called pass after pass through a pointer (so that no optimiser folds
// it into main): a wasm engine moves a function to its optimised code only
// between calls, so a loop inside main would run on its first, quick
// compile all along, as no player's decoding does.
long decode_pass(MemorySource &source, const Fli_head &head, Vscreen *screen) {
    long frames = 0;
    int64_t at = FLI_HEAD_SIZE;
    for (int i = 0; i <= head.frame_count; i++) {
        FrameAt frame;
        if (read_frame(source, at, &frame) != FrameStatus::Ok) break;
        if (fli_uncomp(screen, &frame.head, frame.chunks) != AA_SUCCESS) break;
        at = frame.end();
        frames++;
    }
    return frames;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: decode_bench FILE SECONDS\n");
        return 2;
    }
    FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "decode_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < FLI_HEAD_SIZE) {
        std::fprintf(stderr, "decode_bench: %s is no FLI file\n", argv[1]);
        return 1;
    }
    Fli_head head;
    fli_head_from_bytes(bytes.data(), &head);
    const double seconds = std::atof(argv[2]);

    Vscreen *screen = aa_alloc_mem_screen();
    MemorySource source(bytes.data(), int64_t(bytes.size()));
    using Clock = std::chrono::steady_clock;
    long (*volatile pass)(MemorySource &, const Fli_head &, Vscreen *) = decode_pass;
    long frames = 0;
    uint32_t check = 0;
    const auto start = Clock::now();
    do {
        frames += pass(source, head, screen);
        check += screen->p[frames % screen->psize];
    } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    aa_free_mem_screen(screen);
    if (frames == 0) {
        std::fprintf(stderr, "decode_bench: no frame of %s could be read\n", argv[1]);
        return 1;
    }
    std::printf("frames %ld ns_per_frame %.0f check %u\n", frames, ns / double(frames), check);
    return 0;
}
