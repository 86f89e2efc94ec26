// A small FLC file for the fuzzers' seeds, of 6 x 3 pixels: a prefix frame,
// then frames of every chunk kind FLC writers use (8-bit and 6-bit colours,
// byte run, word and line-compressed changes, black, uncompressed, a
// postage stamp) and a ring frame.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds the file in memory from the inside out: chunks wrap their data, frames wrap their chunks,
// and the frames go behind 128 zero bytes whose header fields are filled in last, once the total
// size and the two frame offsets are known.
inline std::vector<uint8_t> flc_seed() {
    using Bytes = std::vector<uint8_t>;
    auto le16 = [](Bytes &b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto le32 = [&](Bytes &b, uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); };
    // Padding comes before the size is taken, so the size field counts the pad byte as well as the
    // 6 header bytes.
    auto chunk = [&](int kind, Bytes data) {
        if (data.size() % 2) data.push_back(0);
        Bytes c;
        le32(c, uint32_t(data.size() + 6));
        le16(c, uint32_t(kind));
        c.insert(c.end(), data.begin(), data.end());
        return c;
    };
    auto frame = [&](uint16_t type, std::initializer_list<Bytes> chunks) {
        Bytes body;
        for (const Bytes &c : chunks) body.insert(body.end(), c.begin(), c.end());
        Bytes f;
        le32(f, uint32_t(body.size() + 16));
        le16(f, type);
        le16(f, uint32_t(chunks.size()));
        f.resize(16, 0);
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    // One packet that skips no entries; its count byte 0 stands for 256 colours, hence the 768
    // levels.
    Bytes colours = {1, 0, 0, 0};
    for (int i = 0; i < 768; i++) colours.push_back(uint8_t(i * 7));
    const Bytes picture = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // In the byte run, 1, 6, 3 is one packet of six 3s; the last row is two 5s, then 0xFC (-4) for
    // four literal bytes, again 6 pixels.
    std::vector<Bytes> frames = {
        frame(0xF100, {chunk(3, {1, 0, 2, 0})}),
        frame(0xF1FA, {chunk(4, colours), chunk(18, {1, 2, 3, 4}), chunk(15, {1, 6, 3, 1, 6, 4, 2, 2, 5, 0xFC, 1, 2, 3, 4})}),
        frame(0xF1FA, {chunk(7, {1, 0, 0xFF, 0xFF, 0x09, 0x80, 1, 0, 2, 1, 7, 7}), chunk(11, {1, 0, 5, 1, 10, 20, 30})}),
        frame(0xF1FA, {chunk(12, {0, 0, 1, 0, 1, 1, 0xFD, 9})}),
        frame(0xF1FA, {chunk(13, {})}),
        frame(0xF1FA, {chunk(16, picture)}),
    };
    Bytes file(128, 0);
    uint32_t frame1 = 0, frame2 = 0;
    // The prefix frame takes 16 + 10 = 26 bytes, so frame1 becomes 128 + 26 = 154.
    for (size_t i = 0; i < frames.size(); i++) {
        if (i == 1) frame1 = uint32_t(file.size());
        if (i == 2) frame2 = uint32_t(file.size());
        file.insert(file.end(), frames[i].begin(), frames[i].end());
    }
    Bytes head;
    le32(head, uint32_t(file.size()));
    // The frame count 4 leaves out the prefix and ring frames.
    for (uint32_t v : {0xAF12u, 4u, 6u, 3u, 8u, 3u}) le16(head, v);
    le32(head, 40);
    std::copy(head.begin(), head.end(), file.begin());
    Bytes offsets;
    le32(offsets, frame1), le32(offsets, frame2);
    // Overwritten in place, as inserting would shift the frames away from these offsets.
    std::copy(offsets.begin(), offsets.end(), file.begin() + 80);
    return file;
}
