// Applying a frame's chunks to a picture. Every count read from the data is
// checked against what is left of the chunk and against the picture before
// it is used; damaged data gives AA_ERR_BADDATA.
//
// Other writers' packets may run past the end of their line. The decoders in
// wide use write on in screen-memory order, into the start of the next line,
// and so do we, as long as the write stays inside the picture.
#include <cstring>

#include "fli/fli.h"
#include "platform/platform.h"   // dac_expand: 6-bit levels as the display shows them

namespace {

constexpr int W = 320;
constexpr int H = 200;

uint32_t spills = 0;   // packets that ran on into the next line, since fli_take_spills

// A bounded reader over one chunk's data.
struct Cursor {
    const uint8_t *p;
    const uint8_t *end;
    bool has(size_t n) const { return size_t(end - p) >= n; }
    uint8_t byte() { return *p++; }
    uint16_t word() {
        uint16_t v = get_le16(p);
        p += 2;
        return v;
    }
};

// The pixels a chunk writes into: w x h, bpr bytes a row.
struct Target {
    uint8_t *p;
    int w, h, bpr;
};

// Packets are short (at most 128 pixels here, 254 in FLC's word packets),
// so their bytes are moved 32 or 16 at a time, the last piece overlapping
// the one before where the count is not a multiple; never a byte outside
// the packet is read or written. (A short memcpy or memset of a bounded
// size is otherwise made into a string move, which is slow to start.)
// Always inlined into the packet loops, in each loop's own instruction set;
// a call per packet costs more than the pixels it moves.
#define INLINE inline __attribute__((always_inline))

typedef uint8_t Bytes32 __attribute__((vector_size(32)));
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// A piece is loaded and stored through memcpy of its fixed size: one
// unaligned move each.
template <class V>
INLINE void move_pieces(uint8_t *q, const uint8_t *src, size_t n) {
    V v;
    for (size_t i = 0; i + sizeof(V) < n; i += sizeof(V)) {
        std::memcpy(&v, src + i, sizeof(V));
        std::memcpy(q + i, &v, sizeof(V));
    }
    std::memcpy(&v, src + n - sizeof(V), sizeof(V));
    std::memcpy(q + n - sizeof(V), &v, sizeof(V));
}

template <class V>
INLINE void fill_pieces(uint8_t *q, uint8_t value, size_t n) {
    V v = {};
    v += value;
    for (size_t i = 0; i + sizeof(V) < n; i += sizeof(V)) std::memcpy(q + i, &v, sizeof(V));
    std::memcpy(q + n - sizeof(V), &v, sizeof(V));
}

// 64 to 128 bytes, the most of a byte packet, in four pieces of 32: the
// first two and the last two, overlapping where the count is under 128.
// No loop whose count the processor must guess.
INLINE void move_64_to_128(uint8_t *q, const uint8_t *src, size_t n) {
    Bytes32 a, b, c, d;
    std::memcpy(&a, src, 32);
    std::memcpy(&b, src + 32, 32);
    std::memcpy(&c, src + n - 64, 32);
    std::memcpy(&d, src + n - 32, 32);
    std::memcpy(q, &a, 32);
    std::memcpy(q + 32, &b, 32);
    std::memcpy(q + n - 64, &c, 32);
    std::memcpy(q + n - 32, &d, 32);
}

INLINE void move_32_to_64(uint8_t *q, const uint8_t *src, size_t n) {
    Bytes32 a, b;
    std::memcpy(&a, src, 32);
    std::memcpy(&b, src + n - 32, 32);
    std::memcpy(q, &a, 32);
    std::memcpy(q + n - 32, &b, 32);
}

INLINE void copy_pixels(uint8_t *q, const uint8_t *src, size_t n) {
    if (n > 128)
        move_pieces<Bytes32>(q, src, n);
    else if (n >= 64)
        move_64_to_128(q, src, n);
    else if (n >= 32)
        move_32_to_64(q, src, n);
    else if (n >= 16)
        move_pieces<Bytes16>(q, src, n);
    else if (n >= 8)
        move_pieces<uint64_t>(q, src, n);
    else if (n >= 4)
        move_pieces<uint32_t>(q, src, n);
    else if (n > 0) {   // 1 to 3
        q[0] = src[0];
        q[n / 2] = src[n / 2];
        q[n - 1] = src[n - 1];
    }
}

INLINE void fill_pixels(uint8_t *q, uint8_t value, size_t n) {
    if (n > 128) {
        fill_pieces<Bytes32>(q, value, n);
    } else if (n >= 32) {   // the first two and last two pieces of 32, or one each
        Bytes32 v = {};
        v += value;
        std::memcpy(q, &v, 32);
        std::memcpy(q + n - 32, &v, 32);
        if (n >= 64) {
            std::memcpy(q + 32, &v, 32);
            std::memcpy(q + n - 64, &v, 32);
        }
    } else if (n >= 16) {
        fill_pieces<Bytes16>(q, value, n);
    } else if (n >= 8) {
        uint64_t v = value * 0x0101010101010101u;
        std::memcpy(q, &v, 8);
        std::memcpy(q + n - 8, &v, 8);
    } else if (n >= 4) {
        uint32_t v = value * 0x01010101u;
        std::memcpy(q, &v, 4);
        std::memcpy(q + n - 4, &v, 4);
    } else if (n > 0) {
        q[0] = value;
        q[n / 2] = value;
        q[n - 1] = value;
    }
}

// The packet decoders in the processor's widest moves where it has them.
#if defined(__x86_64__) && !defined(__AVX2__) && (defined(__clang__) || defined(__GNUC__))
#define CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CLONES
#endif

// The part of put that runs past the end of the line: on at the start of
// the next, as screen memory lies. False when it would leave the picture.
bool put_on(Target t, int y, int64_t x, const uint8_t *src, uint8_t value, int n) {
    int64_t at = int64_t(y) * t.w + x;
    if (at + n > int64_t(t.w) * t.h) return false;
    spills++;
    while (n > 0) {
        int64_t row = at / t.w, col = at % t.w;
        int piece = int(t.w - col < n ? t.w - col : n);
        uint8_t *q = t.p + row * t.bpr + col;
        if (src) {
            copy_pixels(q, src, size_t(piece));
            src += piece;
        } else {
            fill_pixels(q, value, size_t(piece));
        }
        at += piece;
        n -= piece;
    }
    return true;
}

// Writes n pixels at column x of line y (inside the picture): copied from
// src, or all of value when src is null. The target is passed by value so
// that its fields stay in registers across the pixel stores, which may
// alias anything.
INLINE bool put(Target t, int y, int64_t x, const uint8_t *src, uint8_t value, int n) {
    if (x + n > t.w) return put_on(t, y, x, src, value, n);
    uint8_t *q = t.p + int64_t(y) * t.bpr + x;
    if (src)
        copy_pixels(q, src, size_t(n));
    else
        fill_pixels(q, value, size_t(n));
    return true;
}

// Colour packets: set(index, count, levels) for each, 3 levels an entry.
template <class Set>
int uncomp_colors(Cursor c, Set set) {
    if (!c.has(2)) return AA_ERR_BADDATA;
    int packets = c.word();
    int index = 0;
    for (int i = 0; i < packets; i++) {
        if (!c.has(2)) return AA_ERR_BADDATA;
        index += c.byte();
        int count = c.byte();
        if (count == 0) count = 256;
        if (index + count > 256 || !c.has(size_t(count) * 3)) return AA_ERR_BADDATA;
        set(index, count, c.p);
        c.p += count * 3;
        index += count;
    }
    return AA_SUCCESS;
}

// LONGEST: the packets of the longest literal run, which other writers
// fill their busiest lines with, have a branch of their own. Where the
// next packet starts is then known to the processor before the count is
// loaded (as a guess it checks) instead of after: the walk from packet to
// packet, one load after the other, is otherwise what a busy line's time
// goes on, more than the pixels. So has the copy that ends a line where
// it ends the line: its count is then the rest of the line, which is known
// before the count is.
//
// The most bytes one line-compressed packet takes: skip, count and 127
// bytes to copy.
constexpr size_t LC_PACKET_MOST = 2 + 127;

CLONES int uncomp_lc(const Target t, Cursor c) {
    if (!c.has(4)) return AA_ERR_BADDATA;
    int y = c.word();
    int lines = c.word();
    if (y > t.h || lines > t.h - y) return AA_ERR_BADDATA;
    for (; lines > 0; lines--, y++) {
        if (!c.has(1)) return AA_ERR_BADDATA;
        int packets = c.byte();
        int64_t x = 0;
        // A line whose packets cannot reach the end of the chunk reads them
        // unchecked; writes are checked packet by packet as ever.
        if (c.has(size_t(packets) * LC_PACKET_MOST)) {
            for (; packets > 0; packets--) {
                int skip = c.byte();
                int n = int8_t(c.byte());
                if (n == 127) {   // see LONGEST above
                    x += skip;
                    if (!put(t, y, x, c.p, 0, 127)) return AA_ERR_BADDATA;
                    c.p += 127;
                    x += 127;
                    continue;
                }
                if (skip == 0 && n > 0 && n == t.w - x) {   // the copy that ends the line, as above
                    int rest = int(t.w - x);
                    if (!put(t, y, x, c.p, 0, rest)) return AA_ERR_BADDATA;
                    c.p += rest;
                    x = t.w;
                    continue;
                }
                x += skip;
                if (n > 0) {
                    if (!put(t, y, x, c.p, 0, n)) return AA_ERR_BADDATA;
                    c.p += n;
                    x += n;
                } else if (n < 0) {
                    if (!put(t, y, x, nullptr, c.byte(), -n)) return AA_ERR_BADDATA;
                    x -= n;
                }
            }
            continue;
        }
        for (; packets > 0; packets--) {
            if (!c.has(2)) return AA_ERR_BADDATA;
            x += c.byte();
            int n = int8_t(c.byte());
            if (n > 0) {
                if (!c.has(size_t(n)) || !put(t, y, x, c.p, 0, n)) return AA_ERR_BADDATA;
                c.p += n;
                x += n;
            } else if (n < 0) {
                if (!c.has(1) || !put(t, y, x, nullptr, c.byte(), -n)) return AA_ERR_BADDATA;
                x -= n;
            }
        }
    }
    return AA_SUCCESS;
}

// The most bytes the packets that fill the rest of a byte-run line from
// column x can take, packets of nothing aside: every packet but the last
// takes at most 2 bytes a pixel it writes, and the last at most 1 + 128.
INLINE size_t brun_rest_most(int64_t w, int64_t x) { return size_t(2 * (w - x) + 127); }

CLONES int uncomp_brun(const Target t, Cursor c) {
    for (int y = 0; y < t.h; y++) {
        // The line's packet count is historic; the line ends when it is full.
        if (!c.has(1)) return AA_ERR_BADDATA;
        c.byte();
        int64_t x = 0;
        // While the chunk holds what the rest of the line can take, packets
        // are read unchecked; a packet of nothing takes a byte and writes
        // none, so after one the bound is taken again. Writes are checked
        // packet by packet as ever.
        if (c.has(brun_rest_most(t.w, x))) {
            for (;;) {
                int n = int8_t(c.byte());
                if (n == -128) {   // see LONGEST above
                    if (!put(t, y, x, c.p, 0, 128)) return AA_ERR_BADDATA;
                    c.p += 128;
                    x += 128;
                } else if (n < 0 && -n == t.w - x) {   // the copy that ends the line, as above
                    int rest = int(t.w - x);
                    if (!put(t, y, x, c.p, 0, rest)) return AA_ERR_BADDATA;
                    c.p += rest;
                    x = t.w;
                } else if (n > 0) {
                    if (!put(t, y, x, nullptr, c.byte(), n)) return AA_ERR_BADDATA;
                    x += n;
                } else if (n < 0) {
                    if (!put(t, y, x, c.p, 0, -n)) return AA_ERR_BADDATA;
                    c.p -= n;
                    x -= n;
                } else if (!c.has(brun_rest_most(t.w, x))) {
                    break;
                }
                if (x >= t.w) break;
            }
        }
        while (x < t.w) {
            if (!c.has(1)) return AA_ERR_BADDATA;
            int n = int8_t(c.byte());
            if (n > 0) {
                if (!c.has(1) || !put(t, y, x, nullptr, c.byte(), n)) return AA_ERR_BADDATA;
                x += n;
            } else if (n < 0) {
                if (!c.has(size_t(-n)) || !put(t, y, x, c.p, 0, -n)) return AA_ERR_BADDATA;
                c.p -= n;
                x -= n;
            }
        }
    }
    return AA_SUCCESS;
}

// The word-oriented line change of FLC files.
int uncomp_ss2(const Target t, Cursor c) {
    if (!c.has(2)) return AA_ERR_BADDATA;
    int lines = c.word();
    int64_t y = 0;
    uint8_t pattern[256];
    while (lines > 0) {
        if (!c.has(2)) return AA_ERR_BADDATA;
        uint16_t op = c.word();
        if ((op & 0xC000) == 0xC000) {
            y += 0x10000 - op;   // a line skip
            continue;
        }
        if (y >= t.h) return AA_ERR_BADDATA;
        if ((op & 0xC000) == 0x8000) {
            t.p[y * t.bpr + t.w - 1] = uint8_t(op);   // the last pixel of an odd width
            continue;
        }
        if (op & 0x4000) continue;   // no meaning; players pass over it
        lines--;
        int64_t x = 0;
        for (int packets = op; packets > 0; packets--) {
            if (!c.has(2)) return AA_ERR_BADDATA;
            x += c.byte();
            int n = int8_t(c.byte());
            if (n > 0) {
                if (!c.has(size_t(n) * 2) || !put(t, int(y), x, c.p, 0, n * 2)) return AA_ERR_BADDATA;
                c.p += n * 2;
                x += n * 2;
            } else if (n < 0) {
                if (!c.has(2)) return AA_ERR_BADDATA;
                for (int k = 0; k < -n; k++) pattern[2 * k] = c.p[0], pattern[2 * k + 1] = c.p[1];
                c.p += 2;
                if (!put(t, int(y), x, pattern, 0, -n * 2)) return AA_ERR_BADDATA;
                x -= n * 2;
            }
        }
        y++;
    }
    return AA_SUCCESS;
}

int uncomp_copy(const Target &t, Cursor c) {
    size_t row = size_t(t.w);
    // Some writers pad each line to a multiple of four bytes.
    size_t padded = (row + 3) & ~size_t(3);
    if (padded != row && size_t(c.end - c.p) == padded * size_t(t.h)) row = padded;
    if (!c.has(row * size_t(t.h))) return AA_ERR_BADDATA;
    if (row == size_t(t.w) && t.bpr == t.w) {   // the rows lie as in the chunk
        std::memcpy(t.p, c.p, row * size_t(t.h));
        return AA_SUCCESS;
    }
    for (int y = 0; y < t.h; y++) std::memcpy(t.p + int64_t(y) * t.bpr, c.p + y * row, size_t(t.w));
    return AA_SUCCESS;
}

void uncomp_black(const Target &t) {
    if (t.bpr == t.w) {
        std::memset(t.p, 0, size_t(t.w) * size_t(t.h));
        return;
    }
    for (int y = 0; y < t.h; y++) std::memset(t.p + int64_t(y) * t.bpr, 0, size_t(t.w));
}

// The pixel chunks every file may hold.
int uncomp_pixels(const Target &t, int kind, Cursor chunk) {
    switch (kind) {
    case FLI_LC: return uncomp_lc(t, chunk);
    case FLI_BLACK: uncomp_black(t); return AA_SUCCESS;
    case FLI_BRUN: return uncomp_brun(t, chunk);
    case FLI_COPY: return uncomp_copy(t, chunk);
    default: return AA_SUCCESS;   // kinds the file's type does not use are passed over
    }
}

// Steps through count chunks in size bytes at data, calling each(kind,
// chunk) for every one until it fails.
template <class Each>
int each_chunk(const uint8_t *data, int64_t size, int count, Each each) {
    Cursor c{data, data + size};
    for (int i = 0; i < count; i++) {
        if (!c.has(6)) return AA_ERR_BADDATA;
        uint32_t chunk_size = get_le32(c.p);
        int kind = get_le16(c.p + 4);
        if (chunk_size < 6 || !c.has(chunk_size)) return AA_ERR_BADDATA;
        int err = each(kind, Cursor{c.p + 6, c.p + chunk_size});
        if (err < 0) return err;
        c.p += chunk_size;
    }
    return AA_SUCCESS;
}

}  // namespace

int fli_uncomp(Vscreen *screen, const Fli_frame *frame, const uint8_t *data) {
    if (!screen || !frame || frame->size < FLI_FRAME_HEAD_SIZE) return AA_ERR_BADDATA;
    if (screen->w != W || screen->h != H || screen->bpr < W) return AA_ERR_WRONGREZ;
    const Target t{screen->p, W, H, screen->bpr};
    int err = each_chunk(data, frame->size - FLI_FRAME_HEAD_SIZE, uint16_t(frame->chunks), [&](int kind, Cursor c) {
        if (kind != FLI_COLOR) return uncomp_pixels(t, kind, c);
        return uncomp_colors(c, [&](int index, int count, const uint8_t *rgb) {
            // The display's table changes only together with the DAC.
            if (screen->cmap == aa_colors) aa_set_colors(index, count, rgb);
            if (screen->cmap != aa_colors) std::memcpy(screen->cmap + index * 3, rgb, size_t(count) * 3);
        });
    });
    return err;
}

int fli_uncomp_canvas(Fli_canvas *canvas, const uint8_t *data, int64_t size, int chunks, bool flc) {
    if (!canvas || !canvas->p || canvas->w <= 0 || canvas->h <= 0 || size < 0) return AA_ERR_BADDATA;
    const Target t{canvas->p, canvas->w, canvas->h, canvas->w};
    return each_chunk(data, size, chunks, [&](int kind, Cursor c) {
        if (kind == FLI_COLOR || (flc && kind == FLC_COLOR256)) {
            bool six = kind == FLI_COLOR;
            return uncomp_colors(c, [&](int index, int count, const uint8_t *rgb) {
                for (int k = 0; k < count * 3; k++)
                    canvas->rgb[index * 3 + k] = six ? dac_expand(rgb[k] & 63) : rgb[k];
            });
        }
        if (flc && kind == FLC_SS2) return uncomp_ss2(t, c);
        return uncomp_pixels(t, kind, c);
    });
}

uint32_t fli_take_spills() {
    uint32_t n = spills;
    spills = 0;
    return n;
}
