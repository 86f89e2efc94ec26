// Encoding the change between two pictures as one frame, as small as the
// format allows: colour packets for the changed runs of the map, and for
// the pixels whichever of line-compressed delta, byte-run, uncompressed or
// black is smallest. Each line of the two compressed kinds is packetised
// optimally by dynamic programming over its columns (runs, literals that
// may swallow unchanged pixels, skips); sliding-window minima keep that
// linear in the line length.
#include <cstring>

#include "fli/fli.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;
constexpr int CHUNK_HEAD = 6;
constexpr int COLOR_FULL_SIZE = CHUNK_HEAD + 2 + 2 + FLI_COLORS_SIZE;   // one packet of 256 entries
constexpr int COPY_SIZE = CHUNK_HEAD + W * H;
// A byte-run line needs its count byte and at least three runs of 127 or
// fewer pixels: no byte-run chunk is smaller than this.
constexpr int BRUN_MIN_SIZE = CHUNK_HEAD + H * 7;
constexpr int LC_MAX_LINE = 1 + 2 * 6 + W;          // generous bound of one optimal line
constexpr int SCRATCH_SIZE = CHUNK_HEAD + 4 + H * LC_MAX_LINE + 2;
constexpr int INF = 1 << 28;

uint8_t *lc_scratch = nullptr;     // candidate line-compressed chunk
uint8_t *brun_scratch = nullptr;   // candidate byte-run chunk

// A double-ended queue of columns and their values for sliding-window
// minima: the front holds the least value of the window.
struct Window {
    int q[W + 2];
    int v[W + 2];
    int head = 0, tail = 0;
    void clear() { head = tail = 0; }
    bool empty() const { return head == tail; }
    int front() const { return q[head]; }
    int least() const { return v[head]; }
    // Adds column i of the given value, dropping the entries that can no
    // longer be the minimum.
    void push(int i, int value) {
        while (tail > head && v[tail - 1] >= value) tail--;
        q[tail] = i;
        v[tail++] = value;
    }
    void drop_before(int lo) {
        while (head < tail && q[head] < lo) head++;
    }
};

enum Kind : uint8_t { LITERAL, RUN };

// One packet of a line plan: the coder stands at column `from` (the end of
// the previous packet), skips to `start` and codes [start, end).
struct Packet {
    int16_t from, start, end;
    Kind kind;
};

// The optimal line-compressed plan of one line that has changes. Returns
// the number of packets, or -1 when the line would need more than a count
// byte can say.
int plan_lc_line(const uint8_t *now, const uint8_t *was, Packet *plan) {
    int first = 0;
    while (now[first] == was[first]) first++;
    int last = W - 1;
    while (now[last] == was[last]) last--;

    // E[m]: least bytes with a packet ending at m and every change before m
    // coded. B[k]: least bytes with the coder at column k, ready to start a
    // packet (the skip to it paid for).
    int E[W + 1], B[W + 1];
    int16_t e_from[W + 1];   // packet start behind E[m]
    Kind e_kind[W + 1];
    int16_t b_from[W + 1];   // packet end behind B[k]

    // A packet is at most 128 long and packets ending before the first change
    // are wasted bytes, so no packet starts before k0.
    int k0 = first > 128 ? first - 128 : 0;
    Window lit, run, near;
    int far = INF, far_from = 0;   // best end more than 255 columns back
    for (int k = k0; k <= last; k++) {
        if (k <= first) {
            B[k] = k > 255 ? 2 : 0;   // a skip beyond 255 costs one empty packet
            b_from[k] = 0;
        } else {
            if (now[k - 1] != was[k - 1]) {
                near.clear();
                far = INF;
            }
            near.push(k, E[k]);
            while (!near.empty() && near.front() < k - 255) {
                int j = near.front();
                if (E[j] < far) {
                    far = E[j];
                    far_from = j;
                }
                near.head++;
            }
            int j = near.front();
            B[k] = near.least();
            b_from[k] = int16_t(j);
            if (far + 2 < B[k]) {
                B[k] = far + 2;
                b_from[k] = int16_t(far_from);
            }
        }
        lit.push(k, B[k] - k);
        if (k > k0 && now[k] != now[k - 1]) run.clear();
        run.push(k, B[k]);
        int m = k + 1;
        lit.drop_before(m - 127);
        run.drop_before(m - 128);
        E[m] = lit.least() + m + 2;
        e_from[m] = int16_t(lit.front());
        e_kind[m] = LITERAL;
        if (run.least() + 3 < E[m]) {
            E[m] = run.least() + 3;
            e_from[m] = int16_t(run.front());
            e_kind[m] = RUN;
        }
    }

    // Walk back from the end of the last change.
    Packet rev[W];
    int n = 0;
    for (int m = last + 1; m > 0;) {
        int k = e_from[m];
        int j = b_from[k];
        rev[n++] = {int16_t(j), int16_t(k), int16_t(m), e_kind[m]};
        m = j;
    }
    int count = 0;
    for (int i = 0; i < n; i++) {
        plan[i] = rev[n - 1 - i];
        int skip = plan[i].start - plan[i].from;
        count += 1 + (skip > 255 ? (skip - 1) / 255 : 0);
    }
    return count > 255 ? -1 : n;
}

// The optimal byte-run plan of one line. Returns the number of packets.
int plan_brun_line(const uint8_t *now, Packet *plan) {
    int G[W + 1];
    int16_t g_from[W + 1];
    Kind g_kind[W + 1];
    G[0] = 0;
    Window lit, run;
    for (int m = 1; m <= W; m++) {
        int k = m - 1;
        lit.push(k, G[k] - k);
        if (k > 0 && now[k] != now[k - 1]) run.clear();
        run.push(k, G[k]);
        lit.drop_before(m - 128);
        run.drop_before(m - 127);
        G[m] = lit.least() + m + 1;
        g_from[m] = int16_t(lit.front());
        g_kind[m] = LITERAL;
        if (run.least() + 2 < G[m]) {
            G[m] = run.least() + 2;
            g_from[m] = int16_t(run.front());
            g_kind[m] = RUN;
        }
    }
    Packet rev[W];
    int n = 0;
    for (int m = W; m > 0; m = g_from[m]) rev[n++] = {g_from[m], g_from[m], int16_t(m), g_kind[m]};
    for (int i = 0; i < n; i++) plan[i] = rev[n - 1 - i];
    return n;
}

uint8_t *put_chunk_head(uint8_t *p, uint32_t size, int kind) {
    put_le32(p, size);
    put_le16(p + 4, uint32_t(kind));
    return p + CHUNK_HEAD;
}

// Closes a chunk that started at start and whose data ends at p: pads it to
// an even size and writes the size. Returns the chunk's length.
int32_t close_chunk(uint8_t *start, uint8_t *p, int kind) {
    if ((p - start) & 1) *p++ = 0;
    put_chunk_head(start, uint32_t(p - start), kind);
    return int32_t(p - start);
}

// The line-compressed chunk of lines y0..y1 into out; -1 when a line cannot
// be expressed.
int32_t make_lc(const Vscreen *now, const Vscreen *was, int y0, int y1, uint8_t *out) {
    uint8_t *p = out + CHUNK_HEAD;
    put_le16(p, uint32_t(y0));
    put_le16(p + 2, uint32_t(y1 - y0 + 1));
    p += 4;
    Packet plan[W];
    for (int y = y0; y <= y1; y++) {
        const uint8_t *a = now->p + y * now->bpr;
        const uint8_t *b = was->p + y * was->bpr;
        if (std::memcmp(a, b, W) == 0) {
            *p++ = 0;
            continue;
        }
        int n = plan_lc_line(a, b, plan);
        if (n < 0) return -1;
        uint8_t *count = p++;
        int packets = 0;
        for (int i = 0; i < n; i++) {
            int skip = plan[i].start - plan[i].from;
            while (skip > 255) {
                *p++ = 255;
                *p++ = 0;
                skip -= 255;
                packets++;
            }
            int len = plan[i].end - plan[i].start;
            *p++ = uint8_t(skip);
            if (plan[i].kind == RUN) {
                *p++ = uint8_t(-len);
                *p++ = a[plan[i].start];
            } else {
                *p++ = uint8_t(len);
                std::memcpy(p, a + plan[i].start, size_t(len));
                p += len;
            }
            packets++;
        }
        *count = uint8_t(packets);
    }
    return close_chunk(out, p, FLI_LC);
}

int32_t make_brun(const Vscreen *now, uint8_t *out) {
    uint8_t *p = out + CHUNK_HEAD;
    Packet plan[W];
    for (int y = 0; y < H; y++) {
        const uint8_t *a = now->p + y * now->bpr;
        int n = plan_brun_line(a, plan);
        // The count is historic (readers fill the line); it never exceeds a
        // byte for an optimal plan, since every packet but a literal covers
        // two or more pixels.
        *p++ = uint8_t(n > 255 ? 255 : n);
        for (int i = 0; i < n; i++) {
            int len = plan[i].end - plan[i].start;
            if (plan[i].kind == RUN) {
                *p++ = uint8_t(len);
                *p++ = a[plan[i].start];
            } else {
                *p++ = uint8_t(-len);
                std::memcpy(p, a + plan[i].start, size_t(len));
                p += len;
            }
        }
    }
    return close_chunk(out, p, FLI_BRUN);
}

// No byte-run chunk of the picture is smaller than this: every line has its
// count byte, and every stretch of equal pixels costs at least one byte.
int32_t brun_lower_bound(const Vscreen *s) {
    int32_t bytes = CHUNK_HEAD + H;
    for (int y = 0; y < H; y++) {
        const uint8_t *row = s->p + y * s->bpr;
        int stretches = 1;
        for (int x = 1; x < W; x++) stretches += row[x] != row[x - 1];
        bytes += stretches;
    }
    return bytes > BRUN_MIN_SIZE ? bytes : BRUN_MIN_SIZE;
}

bool all_black(const Vscreen *s) {
    for (int y = 0; y < H; y++) {
        const uint8_t *row = s->p + y * s->bpr;
        for (int x = 0; x < W; x++)
            if (row[x]) return false;
    }
    return true;
}

// The colour chunk: one packet per run of changed entries (a skipped gap
// costs nothing, a packet two bytes, each entry in it three, so packets
// never reach over unchanged entries). Returns 0 when nothing changed.
int32_t make_colors(const uint8_t *now, const uint8_t *was, uint8_t *out) {
    uint8_t *p = out + CHUNK_HEAD + 2;
    int packets = 0, done = 0;
    for (int i = 0; i < 256;) {
        if (was && std::memcmp(now + i * 3, was + i * 3, 3) == 0) {
            i++;
            continue;
        }
        int j = i + 1;
        while (j < 256 && (!was || std::memcmp(now + j * 3, was + j * 3, 3) != 0)) j++;
        *p++ = uint8_t(i - done);
        *p++ = uint8_t(j - i);   // 256 is written as 0
        std::memcpy(p, now + i * 3, size_t(j - i) * 3);
        p += (j - i) * 3;
        packets++;
        done = i = j;
    }
    if (packets == 0) return 0;
    put_le16(out + CHUNK_HEAD, uint32_t(packets));
    return close_chunk(out, p, FLI_COLOR);
}

bool usable(const Vscreen *s) { return s && s->p && s->cmap && s->w == W && s->h == H && s->bpr >= W; }

}  // namespace

int32_t fli_frame_bound() { return FLI_FRAME_HEAD_SIZE + COLOR_FULL_SIZE + COPY_SIZE; }

int32_t fli_encode_frame(const Vscreen *this_screen, const Vscreen *last, bool full, uint8_t *out) {
    if (!usable(this_screen) || (!full && !usable(last))) return AA_ERR_WRONGREZ;
    if (!lc_scratch) {
        lc_scratch = static_cast<uint8_t *>(fli_alloc(SCRATCH_SIZE));
        brun_scratch = static_cast<uint8_t *>(fli_alloc(SCRATCH_SIZE));
    }
    uint8_t *p = out + FLI_FRAME_HEAD_SIZE;
    int chunks = 0;

    int32_t len = make_colors(this_screen->cmap, full ? nullptr : last->cmap, p);
    if (len > 0) {
        p += len;
        chunks++;
    }

    int y0 = 0, y1 = H - 1;
    if (!full) {
        auto same = [&](int y) { return std::memcmp(this_screen->p + y * this_screen->bpr, last->p + y * last->bpr, W) == 0; };
        while (y0 < H && same(y0)) y0++;
        while (y1 >= y0 && same(y1)) y1--;
    }
    if (y0 < H) {
        chunks++;
        if (all_black(this_screen)) {
            p += close_chunk(p, p + CHUNK_HEAD, FLI_BLACK);
        } else {
            int32_t lc = full ? -1 : make_lc(this_screen, last, y0, y1, lc_scratch);
            bool brun_may_win = lc < 0 || (lc > BRUN_MIN_SIZE && lc > brun_lower_bound(this_screen));
            int32_t brun = brun_may_win ? make_brun(this_screen, brun_scratch) : -1;
            if (lc >= 0 && (brun < 0 || lc <= brun) && lc < COPY_SIZE) {
                std::memcpy(p, lc_scratch, size_t(lc));
                p += lc;
            } else if (brun >= 0 && brun < COPY_SIZE) {
                std::memcpy(p, brun_scratch, size_t(brun));
                p += brun;
            } else {
                uint8_t *q = put_chunk_head(p, COPY_SIZE, FLI_COPY);
                for (int y = 0; y < H; y++) std::memcpy(q + y * W, this_screen->p + y * this_screen->bpr, W);
                p += COPY_SIZE;
            }
        }
    }

    Fli_frame frame = {};
    frame.size = int32_t(p - out);
    frame.type = FLIF_MAGIC;
    frame.chunks = uint16_t(chunks);
    fli_frame_to_bytes(&frame, out);
    return frame.size;
}
