// Any bytes as a palette file of every format: each reader refuses them and
// leaves the table as it was, or takes 1 to 256 colours of 6-bit levels
// into its first entries only; what it took, written in the same format and
// read again, is the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/palette_files.h"

namespace {

constexpr uint8_t UNTOUCHED = 0xA5;   // no 6-bit level: a reader's level is never this

constexpr PaletteFormat FORMATS[] = {PaletteFormat::Cpf, PaletteFormat::Gpl, PaletteFormat::Pal,
                                     PaletteFormat::Act, PaletteFormat::Hex, PaletteFormat::Png};

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
}

void write_seeds(const std::string &dir) {
    uint8_t levels[PALETTE_LEVELS];
    for (int i = 0; i < PALETTE_LEVELS; i++) levels[i] = uint8_t((i * 7 + i / 5) & 63);
    for (const PaletteFormat f : FORMATS)
        for (const int colours : {256, 5}) {
            std::vector<uint8_t> bytes;
            if (!encode_palette(f, levels, colours, "seed", bytes)) std::abort();
            write_file(dir + "/" + std::to_string(colours) + "." + palette_format_ext(f), bytes);
        }
    const char riff[] = "RIFF\x1c\0\0\0PAL data\x10\0\0\0\0\x03\x03\0\x01\x02\x03\0\x04\x05\x06\0\x07\x08\x09\0";
    write_file(dir + "/riff.pal", std::vector<uint8_t>(riff, riff + sizeof riff - 1));
    const char gpl[] = "GIMP Palette\r\nName: x\r\nChannels: RGBA\r\n#\r\n1 2 3 4 a\r\n";
    write_file(dir + "/rgba.gpl", std::vector<uint8_t>(gpl, gpl + sizeof gpl - 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    for (int i = 1; i + 1 < *argc; i++)
        if (!std::strcmp((*argv)[i], "--seeds")) {
            write_seeds((*argv)[i + 1]);
            std::exit(0);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The bytes on the heap at their own size, so the sanitizer sees a read past them.
    const std::vector<uint8_t> bytes(data, data + size);
    for (const PaletteFormat f : FORMATS) {
        std::vector<uint8_t> levels(PALETTE_LEVELS, UNTOUCHED);
        const PaletteRead r = decode_palette(f, bytes.data(), bytes.size(), levels.data());
        if (!r.ok()) {
            if (r.why.empty()) std::abort();
            for (const uint8_t v : levels)
                if (v != UNTOUCHED) std::abort();
            continue;
        }
        if (r.colours < 1 || r.colours > PALETTE_ENTRIES) std::abort();
        // A .cpf's last entry may be given in part.
        const size_t given = f == PaletteFormat::Cpf ? (size < size_t(PALETTE_LEVELS) ? size : size_t(PALETTE_LEVELS))
                                                     : size_t(r.colours) * 3;
        for (size_t i = 0; i < levels.size(); i++)
            if ((i < given) != (levels[i] != UNTOUCHED) || (i < given && levels[i] > 63)) std::abort();
        if (given % 3) continue;
        std::vector<uint8_t> again, back(PALETTE_LEVELS, UNTOUCHED);
        if (!encode_palette(f, levels.data(), r.colours, "x", again)) std::abort();
        const PaletteRead r2 = decode_palette(f, again.data(), again.size(), back.data());
        if (!r2.ok()) std::abort();
        if (std::memcmp(back.data(), levels.data(), given) != 0) std::abort();
    }
    return 0;
}
