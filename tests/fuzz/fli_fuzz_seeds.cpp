// Writes the seed corpus of the FLI fuzz target: small animations made with
// our writer (every chunk kind among them) and single frames' chunks.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "flc_seed.h"

namespace {

std::vector<uint8_t> slurp(const std::string &path) {
    std::vector<uint8_t> b;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
        std::fclose(f);
    }
    return b;
}

bool spill(const std::string &path, const std::vector<uint8_t> &b) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// Writes the pictures made by draw(t, screen) for t = 0..n-1 as an animation.
template <class Draw>
bool animation(const std::string &path, int n, Draw draw) {
    Fli_head head;
    Jfile file = fli_create(path.c_str(), &head, 3);
    if (file < 0) return false;
    Vscreen *now = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    bool ok = true;
    for (int t = 0; t < n && ok; t++) {
        draw(t, now);
        ok = fli_write_next(file, &head, now, last) == AA_SUCCESS;
        aa_copy_screen(now, last);
    }
    ok = ok && fli_end(file, &head, last, first) == AA_SUCCESS;
    dos_close(file);
    aa_free_mem_screen(now);
    aa_free_mem_screen(last);
    aa_free_mem_screen(first);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fli_fuzz_seeds SEED_DIR WORK_DIR\n");
        return 2;
    }
    std::string seeds = argv[1], work = argv[2];
    for (const std::string &d : {std::string(argv[1]).substr(0, seeds.rfind('/')), seeds, work}) mkdir(d.c_str(), 0777);
    bool ok = true;
    // Small changes: byte-run first frame, then deltas and colour packets.
    ok &= animation(seeds + "/moving.fli", 4, [](int t, Vscreen *s) {
        std::memset(s->p, 1, 64000);
        for (int y = 20; y < 30; y++) std::memset(s->p + y * 320 + 10 + t * 9, 40 + t, 12);
        s->cmap[3 * 40 + t] = uint8_t(t * 10);
    });
    // Black frames and whole-map colour changes.
    ok &= animation(seeds + "/dark.fli", 3, [](int t, Vscreen *s) {
        std::memset(s->p, t == 1 ? 0 : 2, 64000);
        for (int i = 0; i < 768; i++) s->cmap[i] = uint8_t((i + t) & 63);
    });
    // An uncompressed frame, then a sparse change with long skips.
    ok &= animation(seeds + "/noise.fli", 2, [](int t, Vscreen *s) {
        uint32_t x = 1;
        for (int i = 0; i < 64000; i++) s->p[i] = uint8_t((x = x * 1103515245 + 12345) >> 16);
        if (t) s->p[5 * 320 + 300] ^= 1, s->p[6 * 320] ^= 1;
    });
    // The chunks of single frames, for the in-memory pass.
    std::vector<uint8_t> moving = slurp(seeds + "/moving.fli");
    size_t at = 128;
    for (int i = 0; i < 3 && at + 16 <= moving.size(); i++) {
        uint32_t size = get_le32(&moving[at]);
        if (size < 16 || at + size > moving.size()) break;
        std::vector<uint8_t> chunks(moving.begin() + long(at) + 6, moving.begin() + long(at + size));
        chunks.erase(chunks.begin() + 2, chunks.begin() + 10);   // chunk count, then the chunks
        ok &= spill(seeds + "/frame" + std::to_string(i + 1), chunks);
        at += size;
    }
    // FLC chunks: colours of 8-bit levels, then a word-oriented change with
    // a line skip, the last pixel of an odd line, a literal and a run.
    std::vector<uint8_t> flc = {2, 0,
                                16, 0, 0, 0, 4, 0, 1, 0, 3, 2, 255, 0, 9, 10, 20, 30,
                                28, 0, 0, 0, 7, 0, 2, 0, 0xFE, 0xFF, 7, 0x80, 2, 0, 3, 1, 5, 6, 2, 0xFE, 8, 9, 1, 0, 0, 1, 4, 4};
    ok &= spill(seeds + "/flc-chunks", flc);
    ok &= spill(seeds + "/small.flc", flc_seed());
    if (!ok) {
        std::fprintf(stderr, "fli_fuzz_seeds: could not write the seeds\n");
        return 1;
    }
    return 0;
}
