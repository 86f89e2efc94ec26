// PNG output where the build has no libpng (the wasm builds): the same
// pictures, the zlib stream made of stored blocks, so the files are larger
// but any PNG reader takes them. Headless snapshots of the wasm player use it.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Returns the raw register: the caller does the closing inversion, and a result passed back as c
// continues the sum over more bytes.
uint32_t crc32_png(const uint8_t *data, size_t n, uint32_t c = 0xFFFFFFFFu) {
    static uint32_t table[256];
    // Entry 1 is nonzero once the table is filled; entry 0 stays 0 even then, so it could not
    // serve as the mark.
    if (!table[1])
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t v = i;
            for (int k = 0; k < 8; k++) v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
            table[i] = v;
        }
    for (size_t i = 0; i < n; i++) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c;
}

// Highest byte first, the order PNG and the zlib checksum use: 0x01020304 goes out as 01 02 03 04.
void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, while the CRC covers type and data, so start is taken after
// the length.
void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32_png(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// pixels must hold w * h * channels bytes, rows without padding. A failed write can leave a
// partial file behind.
bool write_png(const std::string &path, int w, int h, const uint8_t *pixels, int channels) {
    if (w <= 0 || h <= 0) return false;
    // Each row: filter byte 0, then the pixels.
    const size_t row = size_t(w) * size_t(channels);
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * size_t(h));
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + row * size_t(y), pixels + row * size_t(y + 1));
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    // Adler-32 of the uncompressed rows, filter bytes included; reducing at each step keeps both
    // sums within 16 bits.
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    // A stored block's length has 16 bits. A 320 x 200 RGB picture gives 961 * 200 = 192200 bytes:
    // blocks of 65535, 65535 and 61130, the last marked final.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
        // The length again with its bits inverted, as the format demands.
        z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (raw.empty()) break;
    }
    put32(z, b << 16 | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(w)), put32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed after a short write too; buffered bytes may
    // fail only here.
    return std::fclose(f) == 0 && written;
}

}  // namespace

bool write_png_rgb(const std::string &path, int w, int h, const uint8_t *rgb) { return write_png(path, w, h, rgb, 3); }
bool write_png_rgba(const std::string &path, int w, int h, const uint8_t *rgba) { return write_png(path, w, h, rgba, 4); }

bool snap_screen(const std::string &path) {
    std::vector<uint8_t> rgb(size_t(SCREEN_BYTES) * 3);
    screen_to_rgb(rgb.data());
    return write_png_rgb(path, SCREEN_W, SCREEN_H, rgb.data());
}
