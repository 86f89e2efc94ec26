// Encoding the change between two pictures as one frame, as small as the
// format allows: colour packets for the changed runs of the map, and for
// the pixels whichever of line-compressed delta, byte-run, uncompressed or
// black is smallest. Each line of the two compressed kinds is packetised
// optimally by dynamic programming over its columns (runs, literals that
// may swallow unchanged pixels, skips); sliding-window minima keep that
// linear in the line length.
//
// Planning is the costly part, so a chunk kind is planned only while it can
// still win: each line first gets a lower bound of its bytes in either kind
// from bit masks of its pixels (line_bounds.h), the cheapest chunk found so
// far is the budget, and a plan stops once its planned lines and the bounds
// of the rest reach the budget. Where everything changes (noise, a camera
// pan over a detailed picture) the bounds alone rule out both kinds.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HAVE_AVX2_PATH 1
#include <immintrin.h>
#endif

#include "fli/fli.h"
#include "fli/line_bounds.h"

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

// The byte-run lines planned last, by line: a plan depends on the line's
// pixels alone, so a line that reads as it did (an unchanged line of the
// next frame, most of them) takes its bytes back for one compare.
constexpr int BRUN_LINE_MAX = 1 + 3 + W;   // the plain line: three literals
struct BrunLines {
    uint8_t pixels[H][W];
    uint8_t bytes[H][BRUN_LINE_MAX];
    int16_t size[H];   // 0: nothing kept for the line
};
BrunLines *brun_lines = nullptr;

// ---- bounds of a line's bytes ------------------------------------------------------

// One bit a column of a line: bit x of word x / 64.
struct Bits {
    uint64_t w[5];
};
static_assert(W == 5 * 64);

inline Bits operator&(const Bits &a, const Bits &b) { return {{a.w[0] & b.w[0], a.w[1] & b.w[1], a.w[2] & b.w[2], a.w[3] & b.w[3], a.w[4] & b.w[4]}}; }
inline Bits operator~(const Bits &a) { return {{~a.w[0], ~a.w[1], ~a.w[2], ~a.w[3], ~a.w[4]}}; }
// Column x takes the bit of column x - 1 (column 0 gets 0).
inline Bits shifted(const Bits &a) {
    return {{a.w[0] << 1, a.w[1] << 1 | a.w[0] >> 63, a.w[2] << 1 | a.w[1] >> 63, a.w[3] << 1 | a.w[2] >> 63, a.w[4] << 1 | a.w[3] >> 63}};
}
// The bounds below are inlined into the callers that are built for the
// processor's popcount, so that they use it.
#define BOUND_INLINE inline __attribute__((always_inline))
BOUND_INLINE int count(const Bits &a) {
    return std::popcount(a.w[0]) + std::popcount(a.w[1]) + std::popcount(a.w[2]) + std::popcount(a.w[3]) + std::popcount(a.w[4]);
}
// Bit x set where a[x] == b[x] for the 16 columns at a, b.
inline uint32_t equal16(const uint8_t *a, const uint8_t *b) {
#if defined(__SSE2__)
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb)));
#else
    uint32_t m = 0;
    for (int i = 0; i < 16; i++) m |= uint32_t(a[i] == b[i]) << i;
    return m;
#endif
}

// Columns where now equals was.
inline Bits same_bits(const uint8_t *now, const uint8_t *was) {
    Bits r;
    for (int i = 0; i < 5; i++) {
        const uint8_t *a = now + 64 * i, *b = was + 64 * i;
        r.w[i] = uint64_t(equal16(a, b)) | uint64_t(equal16(a + 16, b + 16)) << 16 | uint64_t(equal16(a + 32, b + 32)) << 32 |
                 uint64_t(equal16(a + 48, b + 48)) << 48;
    }
    return r;
}

// Columns x < 319 where now[x] == now[x + 1]; the line is read no further
// than its last pixel.
inline Bits next_bits(const uint8_t *now) {
    Bits r;
    for (int i = 0; i < 4; i++) {
        const uint8_t *a = now + 64 * i;
        r.w[i] = uint64_t(equal16(a, a + 1)) | uint64_t(equal16(a + 16, a + 17)) << 16 | uint64_t(equal16(a + 32, a + 33)) << 32 |
                 uint64_t(equal16(a + 48, a + 49)) << 48;
    }
    const uint8_t *a = now + 256;
    r.w[4] = uint64_t(equal16(a, a + 1)) | uint64_t(equal16(a + 16, a + 17)) << 16 | uint64_t(equal16(a + 32, a + 33)) << 32 |
             uint64_t(equal16(a + 47, a + 48) >> 1) << 48;
    return r;
}

// The columns lo..hi that lie in word i.
inline uint64_t word_range(int i, int lo, int hi) {
    int a = lo - 64 * i, b = hi - 64 * i;
    uint64_t from = a <= 0 ? ~uint64_t(0) : a > 63 ? 0 : ~uint64_t(0) << a;
    uint64_t upto = b >= 63 ? ~uint64_t(0) : b < 0 ? 0 : ~uint64_t(0) >> (63 - b);
    return from & upto;
}

inline int ceil_div(int a, int b) { return (a + b - 1) / b; }

// A byte-run line is a literal of all 320 pixels (321 bytes, one more for
// each literal past the first 128), changed where runs take the place of
// literal pixels. A run of n pixels costs 2 and gives back n literal bytes,
// so runs together gain at most the pixels of each stretch of equal pixels
// past its first two. And every stretch of equal pixels costs something: a
// lone pixel 129/128 bytes (a literal pixel and its share of the packet),
// a longer stretch at least 2.
BOUND_INLINE int brun_bound(const Bits &next) {
    Bits prev = shifted(next);   // now[x] == now[x - 1]
    int stretches = W - count(prev);
    int lone = count(~prev & ~next);
    int gain = count(next & prev);
    int by_gain = W - gain;
    int by_stretches = ceil_div(129 * lone + 256 * (stretches - lone), 128);
    int least = by_gain > by_stretches ? by_gain : by_stretches;
    return 1 + (least > 6 ? least : 6);   // three packets at least
}

// A line-compressed line covers its changes from the first to the last.
// Against literals all over that span, in as few packets of 127 as its
// lone changed pixels (neighbours both different, so never skipped or in a
// run) need: a skip of g unchanged pixels gains g but costs the 2 of the
// packet after it, unless that packet was needed anyway (the gain of a
// skip is then at most 2 above the rest); a run of n pixels after a skip
// of g gains g + n - 3. So every gain lies in a stretch of unchanged pixels
// past its first two, or in a stretch of pixels that may be skipped or run
// past its first three. And each lone changed pixel costs 129/127 bytes,
// itself and its share of a packet.
//
// The first and last changed columns go to *from and *to (-1 for a line
// without changes).
BOUND_INLINE int lc_bound(const Bits &same, const Bits &next, int *from, int *to) {
    int first = -1, last = -1;
    for (int i = 0; i < 5 && first < 0; i++)
        if (~same.w[i]) first = 64 * i + std::countr_zero(~same.w[i]);
    *from = *to = first;
    if (first < 0) return 1;
    for (int i = 4; last < 0; i--)
        if (~same.w[i]) last = 64 * i + 63 - std::countl_zero(~same.w[i]);
    *to = last;
    // Word by word, straight through, over the columns of the span only.
    int loose_count = 0, gain = 0, longer = 0, starts = 0;
    uint64_t was_same = 0, was_loose = 0, was_next = 0;
#pragma GCC unroll 5
    for (int i = 0; i < 5; i++) {
        uint64_t in = word_range(i, first, last);
        uint64_t q = next.w[i];
        uint64_t prev = q << 1 | was_next >> 63;   // now[x] == now[x - 1]
        uint64_t u = same.w[i] & in;
        uint64_t l = (same.w[i] | q | prev) & in;   // may be skipped or run
        uint64_t u1 = u << 1 | was_same >> 63, u2 = u << 2 | was_same >> 62;
        uint64_t l3 = l & (l << 1 | was_loose >> 63) & (l << 2 | was_loose >> 62) & (l << 3 | was_loose >> 61);
        loose_count += std::popcount(l);
        gain += std::popcount((u & u1 & u2) | l3);
        longer += std::popcount(u & u1 & ~u2);
        starts += std::popcount(u & ~u1);
        was_same = u;
        was_loose = l;
        was_next = q;
    }
    int span = last - first + 1;
    int lone = span - loose_count;
    // The skips that may fall where a packet starts anyway: over stretches
    // of unchanged pixels two or more long, then over single ones.
    int need = ceil_div(lone, 127);
    int single = starts - longer;
    int free2 = longer < need ? longer : need;
    int free1 = single < need - free2 ? single : need - free2;
    int by_gain = span + 2 * need - gain - 2 * free2 - free1;
    int by_lone = ceil_div(129 * lone, 127);
    return 1 + (by_gain > by_lone ? by_gain : by_lone);
}

// The masks of one line: same_bits and next_bits, each where asked for.
void line_masks_sse2(const uint8_t *now, const uint8_t *was, Bits *same, Bits *next) {
    if (same) *same = same_bits(now, was);
    if (next) *next = next_bits(now);
}

#if HAVE_AVX2_PATH
// The same 32 columns at a time, where the processor can.
__attribute__((target("avx2"))) inline uint64_t equal32(const uint8_t *a, const uint8_t *b) {
    __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
    __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b));
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(va, vb)));
}

__attribute__((target("avx2"))) void line_masks_avx2(const uint8_t *now, const uint8_t *was, Bits *same, Bits *next) {
    if (same)
        for (int i = 0; i < 5; i++) same->w[i] = equal32(now + 64 * i, was + 64 * i) | equal32(now + 64 * i + 32, was + 64 * i + 32) << 32;
    if (!next) return;
    for (int i = 0; i < 4; i++) next->w[i] = equal32(now + 64 * i, now + 64 * i + 1) | equal32(now + 64 * i + 32, now + 64 * i + 33) << 32;
    next->w[4] = equal32(now + 256, now + 257) | (equal32(now + 287, now + 288) >> 1) << 32;
}
#endif

using LineMasks = void (*)(const uint8_t *now, const uint8_t *was, Bits *same, Bits *next);
LineMasks line_masks = nullptr;

void choose_line_masks() {
    line_masks = line_masks_sse2;
#if HAVE_AVX2_PATH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) line_masks = line_masks_avx2;
#endif
}

// The masks of next_bits of the lines that have them, taken once for both
// kinds.
struct NextBits {
    Bits line[H];
    bool have[H] = {};
};

// The bounds of every line of a frame, in one pass; popcount is worth its
// own instruction where the processor has it.
#if defined(__x86_64__) && !defined(__POPCNT__) && (defined(__clang__) || defined(__GNUC__))
#define WITH_POPCOUNT __attribute__((target_clones("popcnt", "default")))
#else
#define WITH_POPCOUNT
#endif

// The changes of a line: the columns first to last, and same_bits.
struct Span {
    int first, last;
    Bits same;
};

// The first column from x on whose bit is set (or clear), W if none.
int next_set(const Bits &b, int x) {
    for (int i = x >> 6; i < 5; i++) {
        uint64_t w = b.w[i] & (i == x >> 6 ? ~uint64_t(0) << (x & 63) : ~uint64_t(0));
        if (w) return 64 * i + std::countr_zero(w);
    }
    return W;
}
int next_clear(const Bits &b, int x) { return next_set(~b, x); }

// Bounds of lines y0..y1 of a line-compressed chunk into bound[y], and
// their changes into span[y]; an unchanged line costs its compare alone.
WITH_POPCOUNT void lc_bounds(const Vscreen *now, const Vscreen *was, int y0, int y1, NextBits &next, int *bound, Span *span) {
    for (int y = y0; y <= y1; y++) {
        const uint8_t *a = now->p + y * now->bpr;
        Bits same;
        line_masks(a, was->p + y * was->bpr, &same, nullptr);
        if ((same.w[0] & same.w[1] & same.w[2] & same.w[3] & same.w[4]) == ~uint64_t(0)) {
            bound[y] = 1;
            span[y].first = span[y].last = -1;
            continue;
        }
        line_masks(a, nullptr, nullptr, &next.line[y]);
        next.have[y] = true;
        span[y].same = same;
        bound[y] = lc_bound(same, next.line[y], &span[y].first, &span[y].last);
    }
}

// The bytes of the byte-run lines as far as they are known, into size[y]:
// a line planned before (kept[y]) with its real size, any other with its
// bound. Returns the chunk's least size, or budget once it reaches that.
WITH_POPCOUNT int32_t brun_sizes(const Vscreen *now, NextBits &next, int32_t budget, bool *kept, int *size) {
    int32_t least = CHUNK_HEAD;
    for (int y = 0; y < H && least < budget; y++) {
        const uint8_t *a = now->p + y * now->bpr;
        kept[y] = brun_lines->size[y] && std::memcmp(a, brun_lines->pixels[y], W) == 0;
        if (kept[y]) {
            size[y] = brun_lines->size[y];
        } else {
            if (!next.have[y]) line_masks(a, nullptr, nullptr, &next.line[y]);
            size[y] = brun_bound(next.line[y]);
        }
        least += size[y];
    }
    return least < budget ? least : budget;
}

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

int walk_back_lc(int base, int last, const int16_t *e_from, const Kind *e_kind, const int16_t *b_from, Packet *plan);

// The optimal line-compressed packets for the changes of the columns
// first..last of a line, with the coder standing at column base (at most
// first) and nothing to code beyond last. Returns the number of packets.
int plan_lc_part(const uint8_t *now, const uint8_t *was, int base, int first, int last, Packet *plan) {
    // E[m]: least bytes with a packet ending at m and every change before m
    // coded. B[k]: least bytes with the coder at column k, ready to start a
    // packet (the skip to it paid for).
    int E[W + 1], B[W + 1];
    int16_t e_from[W + 1];   // packet start behind E[m]
    Kind e_kind[W + 1];
    int16_t b_from[W + 1];   // packet end behind B[k]

    // Before the first change the coder moves on for nothing (for the 2 of
    // an empty packet more than 255 columns past base), so a packet that
    // starts earlier than the first change only codes unchanged pixels it
    // need not: a literal never gains by it, and a run ties with the same
    // run started at the change, except that one started at most 255 past
    // base saves the empty packet. So the plan starts at the first change,
    // or at base + 255 where that lies less than a run's length before it.
    int k0 = first - base > 255 && first - 128 <= base + 255 ? base + 255 : first;
    if (last - k0 < 127) {
        // Changes closer together than the longest packet (a sprite's line,
        // a stroke): no window below ever drops an entry for its age, so
        // each minimum is a running one, kept as the windows keep theirs
        // (the latest of equal values).
        int lit_least = INF, lit_at = 0, run_least = INF, run_at = 0, near_least = INF, near_at = 0;
        for (int k = k0; k <= last; k++) {
            if (k <= first) {
                B[k] = k - base > 255 ? 2 : 0;
                b_from[k] = int16_t(base);
            } else {
                if (now[k - 1] != was[k - 1]) near_least = INF;
                if (E[k] <= near_least) {
                    near_least = E[k];
                    near_at = k;
                }
                B[k] = near_least;
                b_from[k] = int16_t(near_at);
            }
            if (B[k] - k <= lit_least) {
                lit_least = B[k] - k;
                lit_at = k;
            }
            if (k > k0 && now[k] != now[k - 1]) run_least = INF;
            if (B[k] <= run_least) {
                run_least = B[k];
                run_at = k;
            }
            int m = k + 1;
            E[m] = lit_least + m + 2;
            e_from[m] = int16_t(lit_at);
            e_kind[m] = LITERAL;
            if (run_least + 3 < E[m]) {
                E[m] = run_least + 3;
                e_from[m] = int16_t(run_at);
                e_kind[m] = RUN;
            }
        }
        return walk_back_lc(base, last, e_from, e_kind, b_from, plan);
    }
    Window lit, run, near;
    int far = INF, far_from = 0;   // best end more than 255 columns back
    for (int k = k0; k <= last; k++) {
        if (k <= first) {
            B[k] = k - base > 255 ? 2 : 0;   // a skip beyond 255 costs one empty packet
            b_from[k] = int16_t(base);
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

    return walk_back_lc(base, last, e_from, e_kind, b_from, plan);
}

// The packets of a plan, walked back from the end of the last change to
// the coder's first stand.
int walk_back_lc(int base, int last, const int16_t *e_from, const Kind *e_kind, const int16_t *b_from, Packet *plan) {
    int n = 0;
    for (int m = last + 1; m > base; m = b_from[e_from[m]]) n++;
    int i = n;
    for (int m = last + 1; m > base;) {
        int k = e_from[m];
        int j = b_from[k];
        plan[--i] = {int16_t(j), int16_t(k), int16_t(m), e_kind[m]};
        m = j;
    }
    return n;
}

// The optimal line-compressed plan of one line whose changes span the
// columns first..last. Returns the number of packets, or -1 when the line
// would need more than a count byte can say.
//
// The line is planned in parts, split where unchanged pixels lie between
// changes that no packet of an optimal plan reaches across: a stretch of 3
// to 255 unchanged pixels that a run cannot cross (they are not all of the
// colour of the changed pixels on both sides). A literal over it would pay
// 3 or more bytes where ending and starting a packet pays 2, and the skip
// over it needs no empty packet, so each part is planned alone, its coder
// standing where the part before ended.
int plan_lc_line(const uint8_t *now, const uint8_t *was, const Span &span, const Bits &next, Packet *plan) {
    const int first = span.first, last = span.last;
    int n = 0, base = 0, from = first;
    for (int x = first + 1;;) {
        // An unchanged stretch s..e - 1, with changes at s - 1 and e.
        const int s = next_set(span.same, x);
        if (s > last) break;
        const int e = next_clear(span.same, s), gap = e - s;
        x = e + 1;
        if (gap < 3 || gap > 255) continue;
        // Crossable: every pixel from s - 1 to e equals the next.
        if (next_clear(next, s - 1) >= e) continue;
        n += plan_lc_part(now, was, base, from, s - 1, plan + n);
        base = s;
        from = e;
    }
    n += plan_lc_part(now, was, base, from, last, plan + n);
    int count = 0;
    for (int i = 0; i < n; i++) {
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

// The line-compressed chunk of lines y0..y1 into out, given the bounds of
// its lines; -1 when it cannot be smaller than budget, or a line cannot be
// expressed.
int32_t make_lc(const Vscreen *now, const Vscreen *was, int y0, int y1, const int *bound, const Span *span, const NextBits &next,
                int32_t budget, uint8_t *out) {
    // The chunk as far as planned, and the least the rest can take.
    int32_t least = CHUNK_HEAD + 4;
    for (int y = y0; y <= y1; y++) least += bound[y];
    if (least >= budget) return -1;
    uint8_t *p = out + CHUNK_HEAD;
    put_le16(p, uint32_t(y0));
    put_le16(p + 2, uint32_t(y1 - y0 + 1));
    p += 4;
    Packet plan[W];
    for (int y = y0; y <= y1; y++) {
        const uint8_t *a = now->p + y * now->bpr;
        const uint8_t *b = was->p + y * was->bpr;
        if (bound[y] == 1) {   // unchanged
            *p++ = 0;
            continue;
        }
        int n = plan_lc_line(a, b, span[y], next.line[y], plan);
        if (n < 0) return -1;
        uint8_t *line = p;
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
        least += int32_t(p - line) - bound[y];
        if (least >= budget) return -1;
    }
    int32_t size = close_chunk(out, p, FLI_LC);
    return size < budget ? size : -1;
}

// The byte-run chunk into out; -1 when it cannot be smaller than budget.
int32_t make_brun(const Vscreen *now, NextBits &next, int32_t budget, uint8_t *out) {
    bool kept[H];
    int bound[H];   // of a line not kept: the least it can take
    int32_t least = brun_sizes(now, next, budget, kept, bound);
    if (least >= budget) return -1;
    uint8_t *p = out + CHUNK_HEAD;
    Packet plan[W];
    for (int y = 0; y < H; y++) {
        const uint8_t *a = now->p + y * now->bpr;
        if (kept[y]) {
            std::memcpy(p, brun_lines->bytes[y], size_t(bound[y]));
            p += bound[y];
            continue;
        }
        if (bound[y] == FLI_BRUN_PLAIN_LINE) {   // nothing better than literals
            *p++ = 3;
            for (int x = 0; x < W; x += 128) {
                int len = W - x < 128 ? W - x : 128;
                *p++ = uint8_t(-len);
                std::memcpy(p, a + x, size_t(len));
                p += len;
            }
            continue;
        }
        uint8_t *line = p;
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
        std::memcpy(brun_lines->pixels[y], a, W);
        std::memcpy(brun_lines->bytes[y], line, size_t(p - line));
        brun_lines->size[y] = int16_t(p - line);
        least += int32_t(p - line) - bound[y];
        if (least >= budget) return -1;
    }
    int32_t size = close_chunk(out, p, FLI_BRUN);
    return size < budget ? size : -1;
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
    if (was && std::memcmp(now, was, FLI_COLORS_SIZE) == 0) return 0;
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

int fli_lc_line_bound(const uint8_t *now, const uint8_t *was) {
    int first, last;
    return lc_bound(same_bits(now, was), next_bits(now), &first, &last);
}

int fli_brun_line_bound(const uint8_t *now) { return brun_bound(next_bits(now)); }

int32_t fli_frame_bound() { return FLI_FRAME_HEAD_SIZE + COLOR_FULL_SIZE + COPY_SIZE; }

int32_t fli_encode_frame(const Vscreen *this_screen, const Vscreen *last, bool full, uint8_t *out) {
    if (!usable(this_screen) || (!full && !usable(last))) return AA_ERR_WRONGREZ;
    if (!lc_scratch) {
        choose_line_masks();
        lc_scratch = static_cast<uint8_t *>(fli_alloc(SCRATCH_SIZE));
        brun_scratch = static_cast<uint8_t *>(fli_alloc(SCRATCH_SIZE));
        brun_lines = static_cast<BrunLines *>(fli_alloc(sizeof(BrunLines)));
        std::memset(brun_lines->size, 0, sizeof brun_lines->size);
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
            // Each kind must beat the copy, and byte-run must beat the
            // delta (which wins a tie).
            int32_t lc = -1, brun = -1;
            int bound[H];
            Span span[H];
            NextBits next;
            if (!full) {
                lc_bounds(this_screen, last, y0, y1, next, bound, span);
                lc = make_lc(this_screen, last, y0, y1, bound, span, next, COPY_SIZE, lc_scratch);
            }
            int32_t budget = lc >= 0 ? lc : COPY_SIZE;
            if (budget > BRUN_MIN_SIZE) brun = make_brun(this_screen, next, budget, brun_scratch);
            if (brun >= 0) {
                std::memcpy(p, brun_scratch, size_t(brun));
                p += brun;
            } else if (lc >= 0) {
                std::memcpy(p, lc_scratch, size_t(lc));
                p += lc;
            } else {
                uint8_t *q = put_chunk_head(p, COPY_SIZE, FLI_COPY);
                if (this_screen->bpr == W)
                    std::memcpy(q, this_screen->p, size_t(W) * H);
                else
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
