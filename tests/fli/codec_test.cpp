// The frame encoder and decoder in memory: round trips, the choice of the
// smallest chunk kind, exact optimality of the line packetisation against a
// plain (quadratic) search, damaged chunk data, and the packet loops against
// a plain decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "restore.h"
#include "fli/line_bounds.h"
#include "fli_test_util.h"
#include "platform/platform.h"

using namespace flitest;

namespace {

// Rounds a chunk size up to the next even number, so 21 becomes 22 and 14 stays 14. The expected
// sizes in the tests go through this because the encoder's chunks have to be even.
int padded(int n) { return (n + 1) & ~1; }

// ---- plain reference searches -------------------------------------------------

// Least bytes of the packets of one line of a line-compressed chunk (count
// byte not included), by trying every packet start and end.
int slow_lc_line(const uint8_t *now, const uint8_t *was) {
    // Packets need not reach column 320. They may stop anywhere after the last changed pixel, so
    // its column fixes where the search may end.
    int last = -1;
    for (int x = 0; x < 320; x++)
        if (now[x] != was[x]) last = x;
    // An unchanged line needs no packets. Callers add its count byte themselves.
    if (last < 0) return 0;
    const int INF = 1 << 28;
    // E[x] is the least cost of packets that bring the line right up to column x. B[k] is the
    // least cost before a packet whose pixels start at k, with the empty packets a long skip
    // needs. INF marks columns not reached, and is small enough that adding a packet's cost cannot
    // overflow.
    std::vector<int> E(321, INF), B(321, INF);
    E[0] = 0;
    for (int k = 0; k < 320; k++) {
        // Walks back from k over the gap to be skipped. The last 255 columns of it fit in the
        // packet's own skip byte, and further stretches of up to 255 cost an empty packet of two
        // bytes. A gap of 255 adds (255 - 1) / 255 * 2 = 0 bytes, a gap of 256 adds 2.
        for (int j = k; j >= 0; j--) {
            if (E[j] < INF) {
                int s = k - j;
                B[k] = std::min(B[k], E[j] + (s > 0 ? (s - 1) / 255 * 2 : 0));
            }
            if (j > 0 && now[j - 1] != was[j - 1]) break;  // a skip passes only unchanged pixels
        }
        // A literal costs a skip byte, a count byte and its pixels. The count is a signed byte,
        // positive for literals, hence the limit of 127. Unchanged pixels may lie inside it.
        for (int m = k + 1; m <= 320 && m - k <= 127; m++) E[m] = std::min(E[m], B[k] + 2 + (m - k));
        // A run costs three bytes whatever its length: skip, count and value. Its count is
        // negative, so it may reach 128 pixels.
        for (int m = k + 1; m <= 320 && m - k <= 128 && now[m - 1] == now[k]; m++) E[m] = std::min(E[m], B[k] + 3);
    }
    // The last packet may also cover unchanged pixels beyond the last change, so the answer is the
    // cheapest end past that column, not E[last + 1] alone.
    int best = INF;
    for (int m = last + 1; m <= 320; m++) best = std::min(best, E[m]);
    return best;
}

// Least bytes of the packets of one byte-run line (count byte not included).
int slow_brun_line(const uint8_t *now) {
    // G[x] is the least cost of packets covering exactly the first x pixels. There are no skips in
    // this kind, so the line has to be covered up to 320.
    std::vector<int> G(321, 1 << 28);
    G[0] = 0;
    for (int k = 0; k < 320; k++) {
        // The signs are the other way round from the line-compressed kind: literals have negative
        // counts and reach 128 pixels, runs have positive counts and stop at 127. A literal costs
        // one byte more than its pixels, a run two bytes.
        for (int m = k + 1; m <= 320 && m - k <= 128; m++) G[m] = std::min(G[m], G[k] + 1 + (m - k));
        for (int m = k + 1; m <= 320 && m - k <= 127 && now[m - 1] == now[k]; m++) G[m] = std::min(G[m], G[k] + 2);
    }
    return G[320];
}

// A line of mixed runs, noise and repeats, and an older version of it that
// shares some stretches.
void random_line(std::mt19937 &rng, uint8_t *now, uint8_t *was) {
    int x = 0;
    while (x < 320) {
        // About one stretch in four may be up to 300 pixels long, past the 127 and 128 limits of a
        // packet and the 255 of a skip. The others stay within 40.
        int len = 1 + int(rng() % (rng() % 4 == 0 ? 300 : 40));
        len = std::min(len, 320 - x);
        // Kind 0 is a solid run, kind 1 draws from three values so that short repeats turn up by
        // chance, kinds 2 and 3 are noise. Just the first two differ from the old line, where the
        // lowest bit is flipped about half the time. The noise stretches are the unchanged ones.
        int kind = int(rng() % 4);
        uint8_t v = uint8_t(rng() % 4);
        for (int i = x; i < x + len; i++) {
            now[i] = kind == 0 ? v : kind == 1 ? uint8_t(rng() % 3) : uint8_t(rng());
            // Old pixels: equal in some stretches, different in others.
            was[i] = kind >= 2 ? now[i] : uint8_t(now[i] ^ (rng() % 2));
        }
        x += len;
    }
}

// ---- a simple reference encoder ----------------------------------------------------

// Greedy packets: runs of three or more, otherwise literals of the changed
// pixels; the way a plain encoder writes kinds 12 and 15.
std::vector<uint8_t> greedy_lc(const Vscreen *now, const Vscreen *was) {
    // Trims the unchanged lines at the top and bottom, since the chunk names its first line and a
    // number of lines. The second loop stops at y0, so at least one line is left whenever
    // something changed.
    int y0 = 0, y1 = 199;
    while (y0 < 200 && !std::memcmp(now->p + y0 * 320, was->p + y0 * 320, 320)) y0++;
    while (y1 > y0 && !std::memcmp(now->p + y1 * 320, was->p + y1 * 320, 320)) y1--;
    // With nothing changed there is no chunk at all, not an empty one. A caller that wraps the
    // result in a frame needs pictures that differ.
    if (y0 == 200) return {};
    // The line count is at most 200, so its high byte can be written as zero.
    std::vector<uint8_t> d = {uint8_t(y0), uint8_t(y0 >> 8), uint8_t(y1 - y0 + 1), 0};
    for (int y = y0; y <= y1; y++) {
        const uint8_t *a = now->p + y * 320, *b = was->p + y * 320;
        // The packet count is known after the line is done, so its place is kept as an index. A
        // pointer would dangle when the vector grows.
        size_t count_at = d.size();
        d.push_back(0);
        int x = 0, skip = 0, packets = 0;
        auto run_at = [&](int i) { return i + 2 < 320 && a[i] == a[i + 1] && a[i] == a[i + 2]; };
        while (x < 320) {
            // Unchanged pixels are just counted here. The skip is written when a changed pixel
            // follows, so unchanged pixels at the end of a line cost nothing.
            if (a[x] == b[x]) {
                x++, skip++;
                continue;
            }
            while (skip > 255) d.push_back(255), d.push_back(0), skip -= 255, packets++;
            // What is left of the skip is at most 255 by now and goes into the packet that carries
            // pixels.
            d.push_back(uint8_t(skip));
            skip = 0;
            packets++;
            if (run_at(x)) {
                int n = 0;
                while (x + n < 320 && n < 128 && a[x + n] == a[x]) n++;
                // The count is stored as a negative byte: 3 pixels give 0xFD, 128 give 0x80.
                d.push_back(uint8_t(-n)), d.push_back(a[x]);
                x += n;
            } else {
                // Takes at least one pixel, because column x is known to be changed and not the
                // start of a run. So the outer loop moves on with each packet.
                int n = 0;
                while (x + n < 320 && n < 127 && a[x + n] != b[x + n] && !run_at(x + n)) n++;
                d.push_back(uint8_t(n));
                d.insert(d.end(), a + x, a + x + n);
                x += n;
            }
        }
        d[count_at] = uint8_t(packets);
    }
    // The chunk header is 6 bytes, so padding the data to an even length makes the whole chunk
    // even.
    if (d.size() & 1) d.push_back(0);
    return chunk_of(FLI_LC, d);
}

// Codes the whole picture without looking at an older one, with the same rule of three equal
// pixels for a run. The count signs and limits are swapped against greedy_lc: runs are positive up
// to 127, literals negative up to 128.
std::vector<uint8_t> greedy_brun(const Vscreen *now) {
    std::vector<uint8_t> d;
    for (int y = 0; y < 200; y++) {
        const uint8_t *a = now->p + y * 320;
        size_t count_at = d.size();
        d.push_back(0);
        int x = 0, packets = 0;
        auto run_at = [&](int i) { return i + 2 < 320 && a[i] == a[i + 1] && a[i] == a[i + 2]; };
        while (x < 320) {
            packets++;
            int n = 0;
            if (run_at(x)) {
                while (x + n < 320 && n < 127 && a[x + n] == a[x]) n++;
                d.push_back(uint8_t(n)), d.push_back(a[x]);
            } else {
                while (x + n < 320 && n < 128 && !run_at(x + n)) n++;
                d.push_back(uint8_t(-n));
                d.insert(d.end(), a + x, a + x + n);
            }
            x += n;
        }
        // The count is capped to fit its byte. The decoder ends a byte-run line when its pixels
        // are full, whatever the count says, so a capped value still decodes.
        d[count_at] = uint8_t(std::min(packets, 255));
    }
    if (d.size() & 1) d.push_back(0);
    return chunk_of(FLI_BRUN, d);
}

// Frame t of a lively test animation: a background with a scrolling band,
// moving sprites, and colours that cycle.
void lively_frame(int t, Vscreen *s) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            // A checkerboard of 16-pixel squares that gets lighter in index down the picture. The
            // values run from 16 to 31, apart from the band's 64 to 87 and the sprites' 128 and
            // up.
            uint8_t c = uint8_t(16 + ((x / 16 + y / 16) & 1) * 8 + y / 25);
            if (y >= 150 && y < 180) c = uint8_t(64 + ((x + t * 3) / 4) % 24);  // scrolling band
            s->p[y * 320 + x] = c;
        }
    for (int k = 0; k < 4; k++) {  // sprites
        // The remainders keep the sprites on the screen, so the drawing loop needs no clipping:
        // the right edge is at most 289 + 23 = 312 and the bottom edge 139 + 23 = 162.
        int cx = (40 + k * 70 + t * (k + 1) * 2) % 290, cy = 20 + (k * 37 + t * 3) % 120;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++)
                if ((x - 12) * (x - 12) + (y - 12) * (y - 12) < 144) s->p[(cy + y) * 320 + cx + x] = uint8_t(128 + k * 16 + (x + y) / 4);
    }
    fill_ramp_palette(s);
    // Changes just the first byte of each triple, for the 24 entries the band uses, so frames
    // differ in colours as well as in pixels. The remainder keeps the values within 0 to 63.
    for (int i = 64; i < 88; i++) s->cmap[i * 3] = uint8_t((i + t) % 64);  // cycling entries
}

}  // namespace

// One screen is carried through the whole sequence, so each delta is decoded onto the result of
// the one before it, as a player would do. An error in one step cannot be hidden by a fresh start.
TEST(Encoder, RoundTripsEverySequenceStep) {
    std::vector<Screen> seq = edit_sequence();
    Screen shown = new_screen();
    for (size_t i = 0; i <= seq.size(); i++) {
        // The last step is the ring frame: from the last picture back to the first.
        const Vscreen *now = i < seq.size() ? seq[i].get() : seq[0].get();
        // The first step has no older picture and is coded in full. In the ring step this is the
        // last picture of the sequence.
        const Vscreen *was = i == 0 ? nullptr : seq[i - 1].get();
        std::vector<uint8_t> frame = encode(now, was, i == 0);
        ASSERT_GE(frame.size(), 16u) << "step " << i;
        // Starts with the 16 bytes of the frame header. The chunk sizes added to it have to give
        // the exact length of the frame, with no stray bytes between or after them.
        size_t total = 16;
        for (auto [kind, size] : chunks_of(frame)) {
            EXPECT_EQ(size % 2, 0) << "step " << i << " kind " << kind;
            total += size_t(size);
        }
        EXPECT_EQ(total, frame.size()) << "step " << i;
        ASSERT_EQ(decode(shown.get(), frame), AA_SUCCESS) << "step " << i;
        ASSERT_TRUE(same_picture(shown.get(), now)) << "step " << i;
    }
}

// One choice the encoder has to make. `make` edits two screens that start out equal, and `chunks`
// lists the expected kinds and sizes in file order. An empty list means a frame of its header
// alone.
struct KindCase {
    const char *name;
    bool full;
    std::function<void(Vscreen *was, Vscreen *now)> make;
    std::vector<std::pair<int, int>> chunks;   // kind, size
};

TEST(Encoder, PicksTheSmallestKind) {
    // Sizes include the 6-byte chunk header. One pixel: 6 + 4 for first line and line count + 1
    // for the packet count + 3 for the packet = 14. One colour: 6 + 2 + 2 + 3 = 13, padded to 14.
    // A solid byte-run line takes 7: its count byte and runs of 127, 127 and 66 at two bytes each.
    const KindCase cases[] = {
        {"unchanged", false, [](Vscreen *, Vscreen *) {}, {}},
        {"one colour", false, [](Vscreen *, Vscreen *n) { n->cmap[15] ^= 1; }, {{FLI_COLOR, 14}}},
        {"two colour runs", false, [](Vscreen *, Vscreen *n) { n->cmap[15] ^= 1, n->cmap[600] ^= 1, n->cmap[603] ^= 1; },
         {{FLI_COLOR, padded(6 + 2 + 5 + 8)}}},
        {"one pixel", false, [](Vscreen *, Vscreen *n) { n->p[100 * 320 + 7] ^= 1; }, {{FLI_LC, 14}}},
        {"colour and pixel", false, [](Vscreen *, Vscreen *n) { n->cmap[0] ^= 1, n->p[0] ^= 1; },
         {{FLI_COLOR, 14}, {FLI_LC, 14}}},
        {"skip over 255", false, [](Vscreen *, Vscreen *n) { n->p[10 * 320 + 300] ^= 1; }, {{FLI_LC, 6 + 4 + 1 + 2 + 3}}},
        {"run of 128", false, [](Vscreen *, Vscreen *n) { std::memset(n->p + 3200, 5, 128); }, {{FLI_LC, 6 + 4 + 1 + 3}}},
        {"run of 129", false, [](Vscreen *, Vscreen *n) { std::memset(n->p + 3200, 5, 129); },
         {{FLI_LC, padded(6 + 4 + 1 + 3 + 3)}}},
        {"literal swallows a pixel", false,
         [](Vscreen *, Vscreen *n) {
             // The middle pixel is the same as before. One literal over all five costs 2 + 5 = 7
             // bytes, while two literals of two pixels around it would cost 4 + 4 = 8.
             const uint8_t v[5] = {1, 2, 0, 3, 4};
             std::memcpy(n->p + 3210, v, 5);
         },
         {{FLI_LC, 6 + 4 + 1 + 2 + 5}}},
        {"all black", false, [](Vscreen *w, Vscreen *n) { fill_noise(w, 3), std::memset(n->p, 0, 64000); },
         {{FLI_BLACK, 6}}},
        {"noise", false, [](Vscreen *, Vscreen *n) { fill_noise(n, 4); }, {{FLI_COPY, 64006}}},
        {"solid over noise", false, [](Vscreen *w, Vscreen *n) { fill_noise(w, 5), std::memset(n->p, 7, 64000); },
         {{FLI_BRUN, 6 + 200 * 7}}},
        {"first, solid", true, [](Vscreen *, Vscreen *n) { std::memset(n->p, 7, 64000); },
         {{FLI_COLOR, 778}, {FLI_BRUN, 6 + 200 * 7}}},
        {"first, black", true, [](Vscreen *, Vscreen *) {}, {{FLI_COLOR, 778}, {FLI_BLACK, 6}}},
        {"first, noise", true, [](Vscreen *, Vscreen *n) { fill_noise(n, 6); }, {{FLI_COLOR, 778}, {FLI_COPY, 64006}}},
    };
    for (const KindCase &c : cases) {
        Screen was = new_screen();
        fill_ramp_palette(was.get());
        Screen now = copy_of(was.get());
        c.make(was.get(), now.get());
        std::vector<uint8_t> frame = encode(now.get(), was.get(), c.full);
        EXPECT_EQ(chunks_of(frame), c.chunks) << c.name;
        int size = 16;
        for (auto ch : c.chunks) size += ch.second;
        EXPECT_EQ(int(frame.size()), size) << c.name;
        // Decoding starts from the old picture, because a delta or a lone colour chunk leaves the
        // rest as it was.
        Screen shown = copy_of(was.get());
        EXPECT_EQ(decode(shown.get(), frame), AA_SUCCESS) << c.name;
        EXPECT_TRUE(same_picture(shown.get(), now.get())) << c.name;
    }
}

TEST(Encoder, DeltaLinesAreOptimal) {
    std::mt19937 rng(2024);
    Screen was = new_screen(), now = new_screen();
    for (int trial = 0; trial < 600; trial++) {
        std::memset(was->p, 1, 64000);   // not black, so the delta is the only choice
        std::memset(now->p, 1, 64000);
        random_line(rng, now->p + 77 * 320, was->p + 77 * 320);
        if (trial % 2) {
            // Changes only within fewer columns than a packet holds (a
            // sprite's line, a stroke), anywhere on the line, past column
            // 255 too.
            int width = 1 + int(rng() % 126), from = int(rng() % (321 - width));
            // Outside the window the old line is made equal to the new one, not the reverse, so
            // the new line keeps its runs and noise while the changes shrink to the window.
            uint8_t *a = now->p + 77 * 320, *b = was->p + 77 * 320;
            for (int x = 0; x < 320; x++)
                if (x < from || x >= from + width) b[x] = a[x];
        }
        // The random lines can come out equal. The frame would then have no chunk to measure.
        if (!std::memcmp(now->p + 77 * 320, was->p + 77 * 320, 320)) continue;
        std::vector<uint8_t> frame = encode(now.get(), was.get(), false);
        auto chunks = chunks_of(frame);
        ASSERT_EQ(chunks.size(), 1u);
        ASSERT_EQ(chunks[0].first, FLI_LC) << "trial " << trial;
        // Chunk header, line header and the line's count byte, then the best packets the plain
        // search finds. The size has to match exactly: larger means a missed packing, smaller a
        // fault in one of the two.
        int want = padded(6 + 4 + 1 + slow_lc_line(now->p + 77 * 320, was->p + 77 * 320));
        ASSERT_EQ(chunks[0].second, want) << "trial " << trial;
        Screen shown = copy_of(was.get());
        ASSERT_EQ(decode(shown.get(), frame), AA_SUCCESS);
        ASSERT_EQ(std::memcmp(shown->p, now->p, 64000), 0) << "trial " << trial;
    }
}

TEST(Encoder, ByteRunLinesAreOptimal) {
    std::mt19937 rng(77);
    Screen now = new_screen();
    // random_line also writes an older version of the line. A full frame has no use for it, so it
    // goes here.
    std::vector<uint8_t> scratch(320);
    for (int trial = 0; trial < 4; trial++) {
        for (int y = 0; y < 200; y++) random_line(rng, now->p + y * 320, scratch.data());
        // Enough long runs that byte-run beats the copy.
        for (int y = 0; y < 200; y += 2) std::memset(now->p + y * 320, y, 320);
        // The 100 solid lines cost 7 bytes each and the others at most 324, a count byte and 320
        // pixels in three literals. That is far below the 64006 of a copy, so the second chunk has
        // to be a byte-run. The first is the colours.
        std::vector<uint8_t> frame = encode(now.get(), nullptr, true);
        auto chunks = chunks_of(frame);
        ASSERT_EQ(chunks.size(), 2u);
        int want = 6;
        for (int y = 0; y < 200; y++) want += 1 + slow_brun_line(now->p + y * 320);
        ASSERT_EQ(chunks[1], std::make_pair(FLI_BRUN, padded(want))) << "trial " << trial;
        Screen shown = new_screen();
        ASSERT_EQ(decode(shown.get(), frame), AA_SUCCESS);
        ASSERT_TRUE(same_picture(shown.get(), now.get()));
    }
}

TEST(Encoder, NeverLargerThanASimpleEncoder) {
    Screen was = new_screen(), now = new_screen();
    lively_frame(0, was.get());
    for (int t = 1; t < 40; t++) {
        lively_frame(t, now.get());
        std::vector<uint8_t> ours = encode(now.get(), was.get(), false);
        std::vector<uint8_t> lc = greedy_lc(now.get(), was.get()), brun = greedy_brun(now.get());
        // The reference frames must themselves be right.
        for (const auto &chunk : {lc, brun}) {
            Screen shown = copy_of(was.get());
            ASSERT_EQ(decode(shown.get(), frame_of(chunk, 1)), AA_SUCCESS);
            ASSERT_EQ(std::memcmp(shown->p, now->p, 64000), 0);
        }
        // The simple encoders write pixels only. The colour chunk's size is taken from our own
        // frame and added to the reference, so the comparison is between pixel chunks alone.
        size_t colours = 0;
        for (auto [kind, size] : chunks_of(ours))
            if (kind == FLI_COLOR) colours = size_t(size);
        // 64006 is the copy chunk: 6 bytes of header and 64000 pixels.
        size_t reference = 16 + colours + std::min({lc.size(), brun.size(), size_t(64006)});
        EXPECT_LE(ours.size(), reference) << "frame " << t;
        aa_copy_screen(now.get(), was.get());
    }
}

// Lines where the encoder's bounds are close to the truth: noise with a few
// pixels unchanged or equal to their neighbour, and the same over a
// shifted copy of itself, as a camera pan over a detailed picture gives.
void grainy_line(std::mt19937 &rng, uint8_t *now, uint8_t *was) {
    // Drawn once for the whole line, so lines differ in how grainy they are. A pixel repeats its
    // left neighbour once in `repeat` pixels on average and keeps its old value once in `keep`,
    // besides matches by chance.
    int keep = 2 + int(rng() % 30), repeat = 2 + int(rng() % 30), levels = 2 + int(rng() % 254);
    for (int x = 0; x < 320; x++) {
        now[x] = x > 0 && rng() % repeat == 0 ? now[x - 1] : uint8_t(rng() % levels);
        was[x] = rng() % keep == 0 ? now[x] : uint8_t(rng() % levels);
    }
}

// The encoder uses these bounds to rule out a kind without packing it. A bound above the true cost
// could drop the kind that would have won, so one pixel line where that happens is enough to fail.
TEST(Encoder, LineBoundsNeverExceedTheOptimum) {
    std::mt19937 rng(99);
    uint8_t now[320], was[320];
    for (int trial = 0; trial < 3000; trial++) {
        (trial % 2 ? grainy_line : random_line)(rng, now, was);
        if (trial % 7 == 0) std::memcpy(was, now, 320 - rng() % 320);   // changes only at the end
        bool changed = std::memcmp(now, was, 320) != 0;
        // The bounds count the line's count byte too, so it is added to the plain search's result.
        // An unchanged line is that byte alone.
        int lc = changed ? 1 + slow_lc_line(now, was) : 1;
        ASSERT_LE(fli_lc_line_bound(now, was), lc) << "trial " << trial;
        int brun = 1 + slow_brun_line(now), bound = fli_brun_line_bound(now);
        ASSERT_LE(bound, brun) << "trial " << trial;
        // This value is a stronger promise than a bound: where it is returned, it has to be the
        // exact cost of the line.
        if (bound == FLI_BRUN_PLAIN_LINE) {
            ASSERT_EQ(brun, bound) << "trial " << trial;
        }
    }
}

// Whatever the bounds rule out early, a frame is exactly as small as the
// best of the optimal delta, the optimal byte-run and the copy, on frames
// where much or everything changes.
TEST(Encoder, FramesAreAsSmallAsTheBestKind) {
    struct Case {
        const char *name;
        bool full;
        std::function<void(std::mt19937 &, Vscreen *was, Vscreen *now)> make;
    };
    // Turns a function that fills one line into one that fills both screens. The function pointer
    // is captured by value, since the parameter is gone by the time the inner lambda runs.
    auto lines = [](void (*line)(std::mt19937 &, uint8_t *, uint8_t *)) {
        return [line](std::mt19937 &rng, Vscreen *w, Vscreen *n) {
            for (int y = 0; y < 200; y++) line(rng, n->p + y * 320, w->p + y * 320);
        };
    };
    auto pan = [](std::mt19937 &rng, Vscreen *w, Vscreen *n) {
        std::vector<uint8_t> scene(400 * 260);
        for (size_t i = 0; i < scene.size(); i++) scene[i] = uint8_t(80 + (i % 400) / 8 + rng() % 23);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) w->p[y * 320 + x] = scene[y * 400 + x], n->p[y * 320 + x] = scene[(y + 1) * 400 + x + 3];
    };
    const Case cases[] = {
        {"noise over noise", false, [](std::mt19937 &, Vscreen *w, Vscreen *n) { fill_noise(w, 1), fill_noise(n, 2); }},
        {"noise, first frame", true, [](std::mt19937 &, Vscreen *, Vscreen *n) { fill_noise(n, 3); }},
        {"camera pan", false, pan},
        {"grainy lines", false, lines(grainy_line)},
        {"grainy, first frame", true, lines(grainy_line)},
        {"mixed lines", false, lines(random_line)},
        {"mixed, first frame", true, lines(random_line)},
        {"half the lines noise", false,
         [](std::mt19937 &rng, Vscreen *w, Vscreen *n) {
             // The odd lines keep the same value in both screens, so the delta pays one count byte
             // for each of those inside its range.
             for (int y = 0; y < 200; y += 2) grainy_line(rng, n->p + y * 320, w->p + y * 320);
         }},
    };
    for (const Case &c : cases) {
        for (int seed = 0; seed < 3; seed++) {
            std::mt19937 rng(seed);
            Screen was = new_screen(), now = new_screen();
            std::memset(was->p, 1, 64000);
            std::memset(now->p, 1, 64000);
            fill_ramp_palette(was.get());
            fill_ramp_palette(now.get());
            c.make(rng, was.get(), now.get());
            // Finds the range of lines a delta has to span, as its header gives one start and one
            // count. Unchanged lines within the range still cost their count byte.
            int y0 = 0, y1 = 199;
            while (y0 < 200 && !std::memcmp(now->p + y0 * 320, was->p + y0 * 320, 320)) y0++;
            while (y1 > y0 && !std::memcmp(now->p + y1 * 320, was->p + y1 * 320, 320)) y1--;
            ASSERT_LT(y0, 200) << c.name;
            int lc = 6 + 4, brun = 6;
            for (int y = y0; y <= y1; y++) lc += 1 + slow_lc_line(now->p + y * 320, was->p + y * 320);
            for (int y = 0; y < 200; y++) brun += 1 + slow_brun_line(now->p + y * 320);
            lc = padded(lc), brun = padded(brun);
            // A full frame has no older picture to build on, so the delta is left out of the
            // choice.
            int want = c.full ? std::min(brun, 64006) : std::min({lc, brun, 64006});
            std::vector<uint8_t> frame = encode(now.get(), c.full ? nullptr : was.get(), c.full);
            std::vector<std::pair<int, int>> chunks = chunks_of(frame);
            ASSERT_FALSE(chunks.empty()) << c.name;
            // The pixel chunk comes last. A full frame has the colours before it, and the other
            // cases give both screens the same palette.
            EXPECT_EQ(chunks.back().second, want) << c.name << ", seed " << seed << ": delta " << lc << ", byte-run " << brun;
            Screen shown = c.full ? new_screen() : copy_of(was.get());
            ASSERT_EQ(decode(shown.get(), frame), AA_SUCCESS) << c.name;
            EXPECT_TRUE(same_picture(shown.get(), now.get())) << c.name << ", seed " << seed;
        }
    }
}

TEST(Encoder, RefusesScreensOfAnotherSize) {
    Screen a = new_screen(), b = new_screen();
    // Only the width is changed. The two calls put the odd screen in either place, once for a
    // delta and once for a full frame.
    b->w = 160;
    std::vector<uint8_t> out(static_cast<size_t>(fli_frame_bound()));
    EXPECT_EQ(fli_encode_frame(a.get(), b.get(), false, out.data()), AA_ERR_WRONGREZ);
    EXPECT_EQ(fli_encode_frame(b.get(), a.get(), true, out.data()), AA_ERR_WRONGREZ);
}

// ---- the decoder and damaged data ------------------------------------------------


TEST(Decoder, PassesOverUnknownKindsAndKeepsGoing) {
    Screen s = new_screen();
    auto frame = frame_of(cat({chunk_of(7, {1, 2, 3, 4}), chunk_of(FLI_LC, cat({le16(5), le16(1), {1, 3, 2, 9, 8}}))}), 2);
    ASSERT_EQ(decode(s.get(), frame), AA_SUCCESS);
    EXPECT_EQ(s->p[5 * 320 + 3], 9);
    EXPECT_EQ(s->p[5 * 320 + 4], 8);
    EXPECT_EQ(s->p[5 * 320 + 5], 0);
}

TEST(Decoder, ByteRunLineEndsWhenFullWhateverItsCount) {
    std::vector<uint8_t> d;
    // Three runs of 127, 127 and 66 fill the 320 pixels, while the count byte says 9. Trusting the
    // count would read the following lines as packets of this one.
    for (int y = 0; y < 200; y++) d.insert(d.end(), {9, 127, 1, 127, 1, 66, uint8_t(y)});  // count byte is wrong
    Screen s = new_screen();
    ASSERT_EQ(decode(s.get(), frame_of(chunk_of(FLI_BRUN, d), 1)), AA_SUCCESS);
    EXPECT_EQ(s->p[0], 1);
    EXPECT_EQ(s->p[199 * 320 + 319], 199);
}

// Colours go into the screen's own map; the display takes them only when
// the screen is the display's, and its table stays equal to the DAC.
TEST(Decoder, ColourChunksGoToTheScreensMapAndTheDisplayOnlyForItsOwn) {
    const SavedColours colours;
    // One packet that skips 4 entries and sets 2, so the triples belong at byte 4 * 3 = 12 of the
    // map.
    auto frame = frame_of(chunk_of(FLI_COLOR, cat({le16(1), {4, 2, 10, 20, 30, 40, 50, 60}})), 1);
    Fli_frame head;
    fli_frame_from_bytes(frame.data(), &head);
    const uint8_t want[6] = {10, 20, 30, 40, 50, 60};
    std::vector<uint8_t> before(aa_colors, aa_colors + FLI_COLORS_SIZE);
    before[12] = uint8_t(before[12] ^ 1);   // differs from what the chunk brings
    aa_set_colors(4, 1, before.data() + 12);
    // The table is read again after the change, so the comparison below is against what the
    // display holds at that moment.
    before.assign(aa_colors, aa_colors + FLI_COLORS_SIZE);
    Screen s = new_screen();
    // The off-screen decode has to come first. Once the display has taken these colours, a wrong
    // write to it would no longer show.
    ASSERT_EQ(fli_uncomp(s.get(), &head, frame.data() + 16), AA_SUCCESS);
    EXPECT_EQ(std::memcmp(s->cmap + 12, want, 6), 0);
    EXPECT_EQ(std::memcmp(aa_colors, before.data(), FLI_COLORS_SIZE), 0) << "an off-screen screen leaves the display";
    ASSERT_EQ(fli_uncomp(aa_screen, &head, frame.data() + 16), AA_SUCCESS);
    EXPECT_EQ(std::memcmp(aa_colors + 12, want, 6), 0);
    EXPECT_EQ(std::memcmp(aa_colors, dac_table(), 768), 0);
}

// `count` is the number of chunks the frame header claims, which may be more than the bytes in
// `chunks` hold.
struct Damaged {
    const char *name;
    std::vector<uint8_t> chunks;
    int count;
};

TEST(Decoder, RejectsDamagedChunks) {
    // 199 good lines of the 200 needed. It serves as a case itself and as the start of the next
    // one, whose last line has 127 + 127 + 67 = 321 pixels.
    std::vector<uint8_t> brun_short;
    for (int y = 0; y < 199; y++) brun_short.insert(brun_short.end(), {3, 127, 1, 127, 1, 66, 2});
    std::vector<uint8_t> brun_over = brun_short;                      // 321 pixels in the last line
    brun_over.insert(brun_over.end(), {3, 127, 1, 127, 1, 67, 2});
    std::vector<uint8_t> brun_lit = {1, uint8_t(-100)};             // literal past the data
    const Damaged cases[] = {
        {"chunk size below its header", {5, 0, 0, 0, FLI_BLACK, 0}, 1},
        {"chunk size zero", {0, 0, 0, 0, FLI_BLACK, 0}, 1},
        {"chunk beyond the frame", {50, 0, 0, 0, FLI_BLACK, 0, 0, 0}, 1},
        {"more chunks than the frame holds", chunk_of(FLI_BLACK, {}), 2},
        {"truncated chunk header", {6, 0, 0}, 1},
        {"colour: no packet count", chunk_of(FLI_COLOR, {}), 1},
        {"colour: packets past the data", chunk_of(FLI_COLOR, cat({le16(2), {0, 1, 1, 2, 3}})), 1},
        {"colour: triples past the data", chunk_of(FLI_COLOR, cat({le16(1), {0, 2, 1, 2, 3}})), 1},
        {"colour: entries past 256", chunk_of(FLI_COLOR, cat({le16(2), {200, 50}, std::vector<uint8_t>(150, 1), {10, 1, 1, 2, 3}})), 1},
        {"colour: 256 after a skip", chunk_of(FLI_COLOR, cat({le16(1), {1, 0}, std::vector<uint8_t>(768, 1)})), 1},
        {"delta: no line header", chunk_of(FLI_LC, {1, 0}), 1},
        {"delta: lines past the screen", chunk_of(FLI_LC, cat({le16(150), le16(51), std::vector<uint8_t>(51, 0)})), 1},
        {"delta: start past the screen", chunk_of(FLI_LC, cat({le16(201), le16(0)})), 1},
        {"delta: line counts past the data", chunk_of(FLI_LC, cat({le16(0), le16(3), {0, 0}})), 1},
        {"delta: literal past the screen", chunk_of(FLI_LC, cat({le16(199), le16(1), {1, 250, 100}, std::vector<uint8_t>(100, 1)})), 1},
        {"delta: run past the screen", chunk_of(FLI_LC, cat({le16(199), le16(1), {2, 255, 0, 0, uint8_t(-128), 7}})), 1},
        {"delta: skips past the screen, then a pixel", chunk_of(FLI_LC, cat({le16(199), le16(1), {3, 255, 0, 255, 0, 0, 1, 5}})), 1},
        {"delta: literal past the data", chunk_of(FLI_LC, cat({le16(0), le16(1), {1, 0, 20, 1, 2}})), 1},
        {"delta: run without its byte", chunk_of(FLI_LC, cat({le16(0), le16(1), {1, 0, uint8_t(-3)}})), 1},
        {"delta: packet header past the data", chunk_of(FLI_LC, cat({le16(0), le16(1), {2, 0, 1, 5, 0}})), 1},
        {"byte-run: lines missing", chunk_of(FLI_BRUN, brun_short), 1},
        {"byte-run: run past the screen", chunk_of(FLI_BRUN, brun_over), 1},
        {"byte-run: literal past the data", chunk_of(FLI_BRUN, brun_lit), 1},
        {"byte-run: empty", chunk_of(FLI_BRUN, {}), 1},
        {"copy: short", chunk_of(FLI_COPY, std::vector<uint8_t>(63999, 1)), 1},
    };
    for (const Damaged &c : cases) {
        Screen s = new_screen();
        EXPECT_EQ(decode(s.get(), frame_of(c.chunks, c.count)), AA_ERR_BADDATA) << c.name;
    }
}

// Other writers' packets that run past the end of their line go on into the
// next line, as screen memory lies, in every kind with packets.
TEST(Decoder, PacketsPastTheLineEndGoOnIntoTheNextLine) {
    std::vector<uint8_t> brun;
    for (int y = 0; y < 200; y++)
        if (y == 10)
            brun.insert(brun.end(), {3, 127, 1, 127, 1, 76, 2});   // 330 pixels: 10 spill into line 11
        else
            brun.insert(brun.end(), {3, 127, 3, 127, 3, 66, 3});
    std::vector<uint8_t> lit(40);
    for (int i = 0; i < 40; i++) lit[size_t(i)] = uint8_t(100 + i);
    struct Case {
        const char *name;
        std::vector<uint8_t> chunks;
        std::vector<std::pair<int, int>> pixels;   // offset in the screen, value
    } cases[] = {
        {"delta literal", chunk_of(FLI_LC, cat({le16(5), le16(1), {2, 255, 0, 35, 40}, lit})),
         {{5 * 320 + 289, 0}, {5 * 320 + 290, 100}, {5 * 320 + 319, 129}, {6 * 320, 130}, {6 * 320 + 9, 139}, {6 * 320 + 10, 0}}},
        {"delta run", chunk_of(FLI_LC, cat({le16(0), le16(1), {2, 255, 0, 60, uint8_t(-20), 7}})),
         {{314, 0}, {315, 7}, {319, 7}, {320, 7}, {334, 7}, {335, 0}}},
        {"delta skip past the line end", chunk_of(FLI_LC, cat({le16(3), le16(1), {3, 255, 0, 255, 0, 0, 2, 4, 5}})),
         {{4 * 320 + 189, 0}, {4 * 320 + 190, 4}, {4 * 320 + 191, 5}, {4 * 320 + 192, 0}}},
        {"byte-run: the next line writes over the spill", chunk_of(FLI_BRUN, brun),
         {{10 * 320 + 319, 2}, {11 * 320, 3}, {11 * 320 + 9, 3}, {0, 3}}},
    };
    for (const Case &c : cases) {
        Screen s = new_screen();
        // Takes whatever count earlier decoding left, so the check after the decode sees this
        // chunk's single spill alone.
        fli_take_spills();
        ASSERT_EQ(decode(s.get(), frame_of(c.chunks, 1)), AA_SUCCESS) << c.name;
        EXPECT_EQ(fli_take_spills(), 1u) << c.name;
        for (auto [at, v] : c.pixels) EXPECT_EQ(s->p[at], v) << c.name << " at " << at;
    }
}

// ---- the packet loops against a plain decoder -------------------------------------

namespace {

// A plain decoder of one line-compressed or byte-run chunk's data onto a w x h
// picture: pixel by pixel in screen order, every byte checked as it is read,
// a packet refused whole when it would leave the picture.
struct Plain {
    // The data still to be read. The methods move `p` forward, so one object decodes one chunk.
    const uint8_t *p, *end;
    uint8_t *pic;
    int64_t w, h;
    // Compares against the bytes left instead of forming p + n, which could point beyond the
    // buffer.
    bool has(int64_t n) const { return end - p >= n; }
    // Copies from `src`, or repeats `value` when `src` is null. The column may be past w, in which
    // case the pixels fall in the following line. The range is checked before the first pixel is
    // written, so a refused packet leaves the picture as it was.
    bool put(int64_t y, int64_t x, const uint8_t *src, uint8_t value, int64_t n) {
        int64_t at = y * w + x;
        if (at + n > w * h) return false;
        for (int64_t i = 0; i < n; i++) pic[at + i] = src ? src[i] : value;
        return true;
    }
    int lc() {
        if (!has(4)) return AA_ERR_BADDATA;
        int64_t y = get_le16(p), lines = get_le16(p + 2);
        p += 4;
        // Testing y first keeps h - y from going negative. A start at y == h passes if it comes
        // with no lines.
        if (y > h || lines > h - y) return AA_ERR_BADDATA;
        for (; lines > 0; lines--, y++) {
            if (!has(1)) return AA_ERR_BADDATA;
            int64_t x = 0;
            for (int packets = *p++; packets > 0; packets--) {
                if (!has(2)) return AA_ERR_BADDATA;
                // The column may grow past the width through skips alone. That is no error until a
                // packet tries to write outside the picture.
                x += p[0];
                int n = int8_t(p[1]);
                p += 2;
                if (n > 0 && !(has(n) && put(y, x, p, 0, n))) return AA_ERR_BADDATA;
                if (n < 0 && !(has(1) && put(y, x, nullptr, *p, -n))) return AA_ERR_BADDATA;
                // A literal uses up its n bytes, a run its one value, an empty packet nothing. The
                // column moves by the number of pixels in either case.
                p += n > 0 ? n : n < 0 ? 1 : 0;
                x += n > 0 ? n : -n;
            }
        }
        return AA_SUCCESS;
    }
    // Reads the count byte of a line and ignores it: the line ends when x reaches the width.
    // Pixels beyond that stay in the next line until it is decoded over them, as x starts at 0
    // again there.
    int brun() {
        for (int64_t y = 0; y < h; y++) {
            if (!has(1)) return AA_ERR_BADDATA;
            p++;
            for (int64_t x = 0; x < w;) {
                if (!has(1)) return AA_ERR_BADDATA;
                int n = int8_t(*p++);
                if (n > 0 && !(has(1) && put(y, x, nullptr, *p, n))) return AA_ERR_BADDATA;
                if (n < 0 && !(has(-n) && put(y, x, p, 0, -n))) return AA_ERR_BADDATA;
                // A count of 0 moves neither the column nor the data beyond its own byte. The loop
                // still ends, since has(1) fails once the bytes run out.
                p += n > 0 ? 1 : -n;
                x += n > 0 ? n : -n;
            }
        }
        return AA_SUCCESS;
    }
};

// Packets as other writers mix them: the longest literals, copies that end
// their line exactly, fall one short of it or run one past it, runs, skips
// and packets of nothing; now and then a chunk cut short.
std::vector<uint8_t> mixed_chunk(std::mt19937 &rng, int kind, int w, int h) {
    // Picks one of the listed values. Repeating a value in the list makes it more likely: {0, 0,
    // 0, 1, 3} gives no skip three times in five.
    auto pick = [&](std::initializer_list<int> l) { return *(l.begin() + rng() % l.size()); };
    std::vector<uint8_t> d;
    if (kind == FLI_LC) d = cat({le16(0), le16(uint16_t(h))});
    for (int y = 0; y < h; y++) {
        // The line-compressed kind needs a true count, as its decoder goes by it. For byte-run
        // lines the count is not used and is written as 0.
        d.push_back(kind == FLI_LC ? uint8_t(pick({1, 2, 3, 4})) : 0);
        int packets = d.back();
        for (int x = 0, k = 0; kind == FLI_LC ? k < packets : x < w; k++) {
            int skip = kind == FLI_LC ? pick({0, 0, 0, 1, 3}) : 0;
            // The distance to the line end can be zero or less once a line is full, so the length
            // is held to at least 1 and at most what the kind's count byte can express.
            int lit = std::clamp(pick({127, 128, w - x - skip, w - x - skip - 1, w - x - skip + 1, 5}), 1, kind == FLI_LC ? 127 : 128);
            // Here a positive n is a literal and a negative one a run, for both kinds. The
            // byte-run branch below flips the sign when it writes the byte.
            int n = pick({lit, lit, lit, -int(1 + rng() % 40), 0});   // a literal, a run or nothing
            if (kind == FLI_LC) d.insert(d.end(), {uint8_t(skip), uint8_t(n)});
            else d.push_back(uint8_t(-n));
            for (int i = 0; i < (n > 0 ? n : n < 0 ? 1 : 0); i++) d.push_back(uint8_t(rng()));
            x += skip + std::abs(n);
        }
    }
    // The data is cut before the chunk header is made, so the chunk's own size is honest and the
    // packets inside are what breaks off.
    if (rng() % 4 == 0) d.resize(rng() % d.size());
    return chunk_of(kind, d);
}

}  // namespace

// The decoder's packet loops (their fast ways through long literals and
// line ends included) give the plain decoder's pictures and refusals, on
// pictures of several widths.
TEST(Decoder, PacketLoopsMatchAPlainDecoder) {
    std::mt19937 rng(11);
    const int sizes[][2] = {{320, 200}, {75, 41}, {640, 2}, {1, 1}};
    for (int round = 0; round < 400; round++) {
        // The kind changes after four rounds, once the four sizes have had their turn, so each
        // size meets both kinds: 50 rounds for each pair.
        const int w = sizes[round % 4][0], h = sizes[round % 4][1], kind = round / 4 % 2 ? FLI_BRUN : FLI_LC;
        const std::vector<uint8_t> chunk = mixed_chunk(rng, kind, w, h);
        std::vector<uint8_t> want(size_t(w * h)), got;
        // The picture starts as noise, so a pixel the decoder should have left alone shows up as a
        // difference too.
        for (auto &v : want) v = uint8_t(rng());
        got = want;
        // Starts after the chunk's 6-byte header, as the plain decoder knows packets alone.
        Plain plain{chunk.data() + 6, chunk.data() + chunk.size(), want.data(), w, h};
        const int want_result = kind == FLI_LC ? plain.lc() : plain.brun();
        Fli_canvas c = {};
        c.w = w;
        c.h = h;
        c.p = got.data();
        ASSERT_EQ(fli_uncomp_canvas(&c, chunk.data(), int64_t(chunk.size()), 1, false), want_result) << "round " << round;
        // Compared after refusals as well: both decoders have to stop at the same packet, with the
        // same pixels already written.
        ASSERT_EQ(got, want) << "round " << round;
    }
}
