// Applying a frame's chunks to a screen. Every count read from the data is
// checked against what is left of the chunk and against the 320 x 200
// picture before it is used; damaged data gives AA_ERR_BADDATA.
#include <cstring>

#include "fli/fli.h"
#include "platform/platform.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;

// A bounded reader over one chunk's data.
struct Cursor {
    const uint8_t *p;
    const uint8_t *end;
    bool has(size_t n) const { return size_t(end - p) >= n; }
    uint8_t byte() { return *p++; }
    uint16_t word() {
        uint16_t v = fli_get16(p);
        p += 2;
        return v;
    }
};

int uncomp_colors(Vscreen *screen, Cursor c, int show) {
    if (!c.has(2)) return AA_ERR_BADDATA;
    int packets = c.word();
    int index = 0;
    for (int i = 0; i < packets; i++) {
        if (!c.has(2)) return AA_ERR_BADDATA;
        index += c.byte();
        int count = c.byte();
        if (count == 0) count = 256;
        if (index + count > 256 || !c.has(size_t(count) * 3)) return AA_ERR_BADDATA;
        // The display's table changes only together with the DAC.
        if (show || screen->cmap == aa_colors) aa_set_colors(index, count, c.p);
        if (screen->cmap != aa_colors) std::memcpy(screen->cmap + index * 3, c.p, size_t(count) * 3);
        c.p += count * 3;
        index += count;
    }
    return AA_SUCCESS;
}

int uncomp_lc(Vscreen *screen, Cursor c) {
    if (!c.has(4)) return AA_ERR_BADDATA;
    int y = c.word();
    int lines = c.word();
    if (y > H || lines > H - y) return AA_ERR_BADDATA;
    for (; lines > 0; lines--, y++) {
        uint8_t *row = screen->p + y * screen->bpr;
        if (!c.has(1)) return AA_ERR_BADDATA;
        int packets = c.byte();
        int x = 0;
        for (; packets > 0; packets--) {
            if (!c.has(2)) return AA_ERR_BADDATA;
            x += c.byte();
            int n = int8_t(c.byte());
            if (n > 0) {
                if (x + n > W || !c.has(size_t(n))) return AA_ERR_BADDATA;
                std::memcpy(row + x, c.p, size_t(n));
                c.p += n;
                x += n;
            } else if (n < 0) {
                n = -n;
                if (x + n > W || !c.has(1)) return AA_ERR_BADDATA;
                std::memset(row + x, c.byte(), size_t(n));
                x += n;
            } else if (x > W) {
                return AA_ERR_BADDATA;
            }
        }
    }
    return AA_SUCCESS;
}

int uncomp_brun(Vscreen *screen, Cursor c) {
    for (int y = 0; y < H; y++) {
        uint8_t *row = screen->p + y * screen->bpr;
        // The line's packet count is historic; the line ends when it is full.
        if (!c.has(1)) return AA_ERR_BADDATA;
        c.byte();
        int x = 0;
        while (x < W) {
            if (!c.has(1)) return AA_ERR_BADDATA;
            int n = int8_t(c.byte());
            if (n > 0) {
                if (x + n > W || !c.has(1)) return AA_ERR_BADDATA;
                std::memset(row + x, c.byte(), size_t(n));
                x += n;
            } else if (n < 0) {
                n = -n;
                if (x + n > W || !c.has(size_t(n))) return AA_ERR_BADDATA;
                std::memcpy(row + x, c.p, size_t(n));
                c.p += n;
                x += n;
            }
        }
    }
    return AA_SUCCESS;
}

int uncomp_copy(Vscreen *screen, Cursor c) {
    if (!c.has(size_t(W) * H)) return AA_ERR_BADDATA;
    for (int y = 0; y < H; y++) std::memcpy(screen->p + y * screen->bpr, c.p + y * W, W);
    return AA_SUCCESS;
}

void uncomp_black(Vscreen *screen) {
    for (int y = 0; y < H; y++) std::memset(screen->p + y * screen->bpr, 0, W);
}

}  // namespace

int fli_uncomp(Vscreen *screen, const Fli_frame *frame, const uint8_t *data, int show) {
    if (!screen || !frame || frame->size < FLI_FRAME_HEAD_SIZE) return AA_ERR_BADDATA;
    if (screen->w != W || screen->h != H || screen->bpr < W) return AA_ERR_WRONGREZ;
    Cursor c{data, data + (frame->size - FLI_FRAME_HEAD_SIZE)};
    int chunks = uint16_t(frame->chunks);
    int err = AA_SUCCESS;
    for (int i = 0; i < chunks && err == AA_SUCCESS; i++) {
        if (!c.has(6)) return AA_ERR_BADDATA;
        uint32_t size = fli_get32(c.p);
        int kind = fli_get16(c.p + 4);
        if (size < 6 || !c.has(size)) return AA_ERR_BADDATA;
        Cursor chunk{c.p + 6, c.p + size};
        switch (kind) {
        case FLI_COLOR: err = uncomp_colors(screen, chunk, show); break;
        case FLI_LC: err = uncomp_lc(screen, chunk); break;
        case FLI_BLACK: uncomp_black(screen); break;
        case FLI_BRUN: err = uncomp_brun(screen, chunk); break;
        case FLI_COPY: err = uncomp_copy(screen, chunk); break;
        default: break;  // kinds this library does not use are passed over
        }
        c.p += size;
    }
    if (err == AA_SUCCESS && show) wait_retrace();
    return err;
}
