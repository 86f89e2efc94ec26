// CRC-32C by its definition, eight bytes a step through tables made from
// the polynomial (bits reflected: 0x82F63B78), so that a frame of 64000
// bytes costs a few tens of microseconds.
#include "fli/crc32c.h"

#include "platform/le.h"

namespace {

struct Tables {
    uint32_t t[8][256];
    constexpr Tables() : t() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[0][i] = c;
        }
        // t[k][i]: byte i followed by k zero bytes.
        for (int k = 1; k < 8; k++)
            for (uint32_t i = 0; i < 256; i++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

constexpr Tables TABLES;

}  // namespace

uint32_t crc32c(uint32_t crc, const void *bytes, size_t n) {
    const auto &t = TABLES.t;
    auto *p = static_cast<const uint8_t *>(bytes);
    crc = ~crc;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t lo = crc ^ get_le32(p), hi = get_le32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; p++, n--) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
