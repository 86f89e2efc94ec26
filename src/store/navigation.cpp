// Frame navigation: decoding the chain of the work file up to a frame, the
// cache of decoded frames that spares starting at frame 1, and the
// frame-header walks that keep the header's size field right.
#include "store/animation_state.h"
#include "store/navigation.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "fli/frame_reader.h"
#include "fli/spliced.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/colours.h"

namespace {

constexpr size_t PICTURE_BYTES = SCREEN_BYTES + FLI_COLORS_SIZE;   // pixels, then the colour map
constexpr int32_t FIRST_READ = 64 * 1024;      // the first read of a decode; each further one doubles
constexpr int32_t LARGEST_READ = 1024 * 1024;  // up to this

// A kept frame: the state decoding frames 1 .. frame leaves.
struct Kept {
    int frame = 0;               // 0: the slot is free
    int32_t pos = 0;             // outfile's position behind the frame
    bool sound = false;          // every frame up to it was whole: ChainEnd may start here
    bool chopped = false;        // it lies in the chopped tail: frame and pos count from the cut
    uint64_t used = 0;           // when it was last kept or used
    uint8_t *picture = nullptr;  // PICTURE_BYTES
};

int cache_stride = 16;          // frames are kept at multiples of this (0: none)
int cache_anchor = 256;         // and always at multiples of this
int cache_limit = 256;          // at most this many
std::vector<Kept> kept;         // the cache; a slot keeps its memory once it has some
// Gives the cache's pictures back when the program ends (before kept goes).
struct FreeKeptAtExit {
    ~FreeKeptAtExit() {
        for (Kept &k : kept) afree(k.picture);
    }
} free_kept_at_exit;
uint64_t use_clock = 0;         // counts uses, for least recently used
bool hook_set = false;          // dos_rw reports writes to frames_written

int at_frame = -1;              // the frame the last SetFrame reached (or a frame written right behind it), -1 unknown
int32_t at_pos = -1;            // the position behind it
bool at_sound = false;          // whether every frame up to it was whole
int chopped_behind = -1;        // KeepChoppedPictures: frames the chopped tail follows again, -1 not said
int32_t changed_from = -1;      // TakeFramesChanged: the lowest offset changed since, -1 none

void frames_changed_from(int32_t offset) {
    offset = std::max<int32_t>(offset, 0);
    if (changed_from < 0 || offset < changed_from) changed_from = offset;
}


// last_frame as it is before frame 1: no pixels, no colours.
void clear_last_frame() {
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
}

HandleSource heads;    // frame headers read one at a time
HandleSource window;   // the bytes a decode reads from: one read for many frames

// Length of the frame at offset, checked against the file's end; 0 if none.
int32_t frame_length_at(int32_t offset, int32_t end) {
    if (offset < 0 || end < 0) return 0;
    heads.attach(outfile, end);
    FrameAt frame;
    return read_frame_head(heads, offset, &frame) == FrameStatus::Ok ? frame.head.size : 0;
}

// The next frame at pos applied to last_frame, as fli_read_display_frame
// reads it from the file (its position moving alike); errors are ignored,
// the picture stays as far as it was decoded. sound is cleared when the
// frame is not whole.
void decode_next(int32_t end, int32_t &pos, bool &sound) {
    FrameAt frame;
    const FrameStatus head = read_frame_head(window, pos, &frame);
    if (head != FrameStatus::Ok) sound = false;
    if (head == FrameStatus::Cut) pos = end;   // the short header read reaches the end
    if (head == FrameStatus::End || head == FrameStatus::Cut || head == FrameStatus::Unread) return;
    pos += FLI_FRAME_HEAD_SIZE;
    if (head != FrameStatus::Ok) return;
    if (read_frame_chunks(window, &frame) != FrameStatus::Ok) {
        sound = false;
        return;
    }
    fli_uncomp(last_frame, &frame.head, frame.chunks);
    pos += frame.chunk_bytes();
}

bool is_anchor(int frame) { return cache_anchor > 0 && frame % cache_anchor == 0; }

// The kept frame to decode on from for target d, or null: the nearest at
// or before d and after `after`.
Kept *nearest(int d, int after) {
    Kept *best = nullptr;
    for (Kept &k : kept)
        if (k.frame > 0 && k.frame > after && k.frame <= d && !k.chopped && (!best || k.frame > best->frame))
            best = &k;
    return best;
}

void frames_written(Jfile file, int32_t offset, int32_t size);

// dos_rw reports the writes from now on: they drop what they change of the
// kept frames, and TakeFramesChanged tells of them.
void watch_writes() {
    if (hook_set) return;
    dos_set_write_hook(frames_written);
    hook_set = true;
}

// Gives the pictures' memory back when something the program cannot do
// without needs it.
void release_pictures() {
    DropFrameCache();
    for (Kept &k : kept) afree(k.picture);
    kept.clear();
}

// A slot for one more frame: free, newly made, or the least recently used
// one that may go. Null when none can be had.
Kept *slot_for(int frame) {
    for (Kept &k : kept)
        if (k.frame == 0 && k.picture) return &k;
    if (int(kept.size()) < cache_limit) {
        auto *picture = static_cast<uint8_t *>(amalloc_spare(PICTURE_BYTES, release_pictures));
        if (picture) {
            kept.push_back(Kept{});
            kept.back().picture = picture;
            return &kept.back();
        }
    }
    // Frames at anchors give way only to anchors.
    Kept *victim = nullptr;
    for (Kept &k : kept) {
        if (!k.picture) continue;
        const bool anchored = !k.chopped && is_anchor(k.frame);
        if (anchored && !is_anchor(frame)) continue;
        const bool victim_anchored = victim && !victim->chopped && is_anchor(victim->frame);
        if (!victim || (victim_anchored && !anchored) || (victim_anchored == anchored && k.used < victim->used))
            victim = &k;
    }
    return victim;
}

// Keeps last_frame in the frame cache as frame `frame`, position pos.
void cache_last_frame(int frame, int32_t pos, bool sound) {
    for (Kept &k : kept)
        if (k.frame == frame && !k.chopped) {
            k.used = ++use_clock;
            return;
        }
    Kept *k = slot_for(frame);
    if (!k) return;
    watch_writes();
    std::memcpy(k->picture, last_frame->p, SCREEN_BYTES);
    std::memcpy(k->picture + SCREEN_BYTES, last_frame->cmap, FLI_COLORS_SIZE);
    k->frame = frame;
    k->pos = pos;
    k->sound = sound;
    k->chopped = false;
    k->used = ++use_clock;
}

// Drops the frames kept behind offset (those in the chopped tail stay).
void drop_behind(int32_t offset) {
    frames_changed_from(offset);
    for (Kept &k : kept)
        if (!k.chopped && k.frame > 0 && k.pos > offset) k.frame = 0;
    at_frame = -1;
}

void drop_chopped() {
    for (Kept &k : kept)
        if (k.chopped) {
            k.frame = 0;
            k.chopped = false;
        }
    chopped_behind = -1;
}

// dos_rw's report of a write. A frame written right behind the frame
// reached (fli_write_next writes each in one piece) is that frame's next.
void frames_written(Jfile file, int32_t offset, int32_t size) {
    if (file != outfile || file < 0) return;
    if (offset >= 0 && int64_t(offset) + size <= FLI_HEAD_SIZE) return;   // the header only
    const bool next = at_frame >= 0 && offset == at_pos;
    const int frame = at_frame;
    drop_behind(offset < 0 ? 0 : offset);
    if (next) {
        at_frame = frame + 1;
        at_pos = offset + size;
    }
}

}  // namespace

int16_t SetFrame(int16_t t, int16_t show) {
    const int n = fliheader.frame_count;
    // Nothing lies beyond the scratch frame, and nothing before frame 0.
    const int target = t < 0 ? 0 : t > n + 1 ? n + 1 : t;
    const bool scratch = target > n;
    const int d = scratch ? target - 1 : target;

    // last_frame holds frame crnt_frame; on the scratch frame it holds the
    // last frame's picture, when the last frame is what was reached last (a
    // caller may have changed the frame count since). From frame 0 a decode
    // starts afresh.
    int b = crnt_frame;
    if (b > n) b = at_frame == n && at_pos == dos_tell(outfile) ? n : -1;
    int32_t pos = 0;
    bool sound = false;
    if (d == 0 || b <= 0 || d < b) {
        b = -1;
    } else {
        pos = dos_tell(outfile);
        sound = at_frame == b && at_pos == pos && at_sound;
    }
    if (Kept *k = cache_stride > 0 ? nearest(d, b) : nullptr) {
        std::memcpy(last_frame->p, k->picture, SCREEN_BYTES);
        std::memcpy(last_frame->cmap, k->picture + SCREEN_BYTES, FLI_COLORS_SIZE);
        k->used = ++use_clock;
        b = k->frame;
        pos = k->pos;
        sound = k->sound;
    } else if (b < 0) {
        clear_last_frame();
        b = 0;
        pos = fliheader.frame1_off;
        sound = true;
    }
    if (b < d) {
        const int32_t end = dos_size(outfile);
        window.attach(outfile, end);
        window.set_read_ahead(FIRST_READ, LARGEST_READ);
        while (b < d) {
            decode_next(end, pos, sound);
            b++;
            if (cache_stride > 0 && b % cache_stride == 0) cache_last_frame(b, pos, sound);
        }
    }
    (void)dos_seek(outfile, pos, DOS_SEEK_SET);   // a failure shows at the next read
    at_frame = b;
    at_pos = pos;
    at_sound = sound;

    if (show) {
        if (scratch) {
            aa_clear_screen(aa_screen);
            (void)ReadScratchBuffer();   // an empty or cut scratch frame leaves what it could read
            SetInterfaceColors();
            b++;
        } else {
            aa_copy_screen(last_frame, aa_screen);
        }
        aa_set_colors(0, 256, aa_colors);
    }
    crnt_frame = int16_t(b);
    return int16_t(b);
}

void NextFrame() {
    const int n = fliheader.frame_count;
    const int t = crnt_frame > n ? 1 : crnt_frame + 1;
    crnt_frame = SetFrame(int16_t(t), 1);
}

void PreviousFrame() {
    const int n = fliheader.frame_count;
    const int t = crnt_frame <= 1 ? n + 1 : crnt_frame - 1;
    crnt_frame = SetFrame(int16_t(t), 1);
}

int32_t FrameLengthAt(int32_t offset) { return frame_length_at(offset, dos_size(outfile)); }

int32_t ChainEnd() {
    // Where the last frame reached through a whole chain ends.
    if (at_frame == fliheader.frame_count && at_sound && at_pos == dos_tell(outfile)) return at_pos;
    const int32_t end = dos_size(outfile);
    int i = 0;
    int32_t pos = fliheader.frame1_off;
    // A frame kept from a whole chain is where the walk from frame 1 would be.
    Kept *best = nullptr;
    for (Kept &k : kept)
        if (k.frame > 0 && !k.chopped && k.sound && k.frame <= fliheader.frame_count &&
            (!best || k.frame > best->frame))
            best = &k;
    if (best) {
        i = best->frame;
        pos = best->pos;
    }
    for (; i < fliheader.frame_count && pos >= 0; i++) {
        const int32_t len = frame_length_at(pos, end);
        pos = len > 0 ? pos + len : -1;
    }
    return pos;
}

void DropRingFrame() {
    if (wrapped) {
        // A file that says it is finished but has no ring frame behind its
        // chain loses nothing here.
        const int32_t ring = FrameLengthAt(ChainEnd());
        if (ring > 0 && fliheader.size - ring >= FLI_HEAD_SIZE) fliheader.size -= ring;
    }
    wrapped = 0;
}

// ---- the cache ---------------------------------------------------------------------

void DropFrameCache() {
    frames_changed_from(0);
    for (Kept &k : kept) {
        k.frame = 0;
        k.chopped = false;
    }
    chopped_behind = -1;
    at_frame = -1;
}

void RememberFrame() {
    if (cache_stride <= 0 || outfile < 0) return;
    const int n = fliheader.frame_count;
    const int b = crnt_frame > n ? n : crnt_frame;
    const int32_t pos = dos_tell(outfile);
    // Only a frame reached by SetFrame or written since, where nothing has moved.
    if (b <= 0 || pos < 0 || at_frame != b || at_pos != pos) return;
    cache_last_frame(b, pos, at_sound);
}

void KeepChoppedPictures(int16_t frames_before) { chopped_behind = frames_before; }

void KeepFrameShot() {
    const int n = fliheader.frame_count;
    const int b = crnt_frame > n ? n : crnt_frame;
    if (cache_stride > 0 && b > 0 && b % cache_stride == 0) RememberFrame();
}

void FillFrameCache() {
    if (cache_stride <= 0 || outfile < 0 || fliheader.frame_count == 0) return;
    crnt_frame = 0;
    SetFrame(int16_t(fliheader.frame_count), 0);
    crnt_frame = 0;
    (void)dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET);   // the caller decodes from there
}

void KeepWalkedFrame(int frame, int32_t pos) {
    // Every frame up to it decoded whole, or the walk would have ended.
    if (cache_stride > 0 && frame > 0 && frame % cache_stride == 0) cache_last_frame(frame, pos, true);
}

void WalkedFrameCache() {
    if (outfile < 0 || fliheader.frame_count == 0) return;
    crnt_frame = 0;
    at_frame = -1;   // last_frame holds whatever the walk left
    (void)dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET);
}

void SetFrameCache(int stride, int anchor, int limit) {
    release_pictures();
    cache_stride = stride;
    cache_anchor = anchor;
    cache_limit = limit;
}

std::vector<int> KeptFrames() {
    std::vector<int> frames;
    for (const Kept &k : kept)
        if (k.frame > 0 && !k.chopped) frames.push_back(k.frame);
    std::sort(frames.begin(), frames.end());
    return frames;
}

void CacheTailChopped(int32_t offset) {
    frames_changed_from(offset);
    drop_chopped();
    // The frames behind the cut go with the tail, counted from the frame
    // in front of it, when that frame is known.
    const int n = fliheader.frame_count;
    const int b = crnt_frame > n ? n : crnt_frame;
    const bool known = b > 0 && at_frame == b && at_pos == offset;
    for (Kept &k : kept) {
        if (k.frame <= 0 || k.pos <= offset) continue;
        if (known) {
            k.chopped = true;
            k.frame -= b;
            k.pos -= offset;
            k.sound = k.sound && at_sound;
        } else {
            k.frame = 0;
        }
    }
    at_frame = -1;
}

void CacheFileCut(int32_t offset) { drop_behind(offset); }

void CacheTailAppended(int32_t offset) {
    drop_behind(offset);
    for (Kept &k : kept) {
        if (!k.chopped) continue;
        k.chopped = false;
        if (chopped_behind > 0) {
            k.frame += chopped_behind;
            k.pos += offset;   // the frames in front were written whole, by fli_write_next
        } else {
            k.frame = 0;
        }
    }
    chopped_behind = -1;
}

void CacheFramesReplaced(int32_t from, int32_t to, int32_t delta, int frames_delta, bool same_behind) {
    frames_changed_from(from);
    for (Kept &k : kept) {
        if (k.chopped || k.frame <= 0 || k.pos <= from) continue;
        if (same_behind && k.pos >= to) {
            k.pos += delta;
            k.frame += frames_delta;
        } else {
            k.frame = 0;
        }
    }
    at_frame = -1;
}

// ---- looking at frames without going there ------------------------------------------

namespace {

Vscreen *peek_screen = nullptr;   // the look's own picture, made at the first look
HandleSource peek_window;         // and its own reads
struct FreePeekAtExit {
    ~FreePeekAtExit() {
        if (peek_screen) aa_free_mem_screen(peek_screen);
    }
} free_peek_at_exit;

}  // namespace

int32_t TakeFramesChanged() {
    watch_writes();
    const int32_t from = changed_from;
    changed_from = -1;
    return from;
}

void PeekFrames(int first, int last, void (*each)(const FramePeek &peek, void *context), void *context) {
    const int n = fliheader.frame_count;
    first = std::max(first, 1);
    last = std::min(last, n);
    if (first > last || outfile < 0) return;
    const int32_t at = dos_tell(outfile);
    // The frame navigation holds, when last_frame and the position are its.
    const int held = crnt_frame > n ? n : crnt_frame;
    const bool held_known = held > 0 && at_frame == held && at_pos == at;
    if (held_known && held >= first && held <= last && first == held) {
        each(FramePeek{held, at, last_frame}, context);
        if (++first > last) return;
    }
    if (!peek_screen) {
        peek_screen = aa_alloc_mem_screen();
        if (!peek_screen) return;
    }
    int b = 0;
    int32_t pos = fliheader.frame1_off;
    const Kept *k = cache_stride > 0 ? nearest(first, 0) : nullptr;
    if (held_known && held <= first && (!k || held > k->frame)) {
        aa_copy_screen(last_frame, peek_screen);
        b = held;
        pos = at;
    } else if (k) {
        std::memcpy(peek_screen->p, k->picture, SCREEN_BYTES);
        std::memcpy(peek_screen->cmap, k->picture + SCREEN_BYTES, FLI_COLORS_SIZE);
        b = k->frame;
        pos = k->pos;
    } else {
        aa_clear_screen(peek_screen);
        std::memset(peek_screen->cmap, 0, FLI_COLORS_SIZE);
    }
    if (b >= first) each(FramePeek{b, pos, peek_screen}, context);
    const int32_t end = dos_size(outfile);
    peek_window.attach(outfile, end);
    peek_window.set_read_ahead(FIRST_READ, LARGEST_READ);
    while (b < last) {
        // A frame the cache keeps is taken as it is, not decoded again.
        const Kept *next = nullptr;
        for (const Kept &kept_frame : kept)
            if (kept_frame.frame == b + 1 && !kept_frame.chopped) next = &kept_frame;
        if (next) {
            std::memcpy(peek_screen->p, next->picture, SCREEN_BYTES);
            std::memcpy(peek_screen->cmap, next->picture + SCREEN_BYTES, FLI_COLORS_SIZE);
            pos = next->pos;
        } else {
            FrameAt frame;
            if (read_frame_head(peek_window, pos, &frame) != FrameStatus::Ok) break;
            if (read_frame_chunks(peek_window, &frame) != FrameStatus::Ok) break;
            fli_uncomp(peek_screen, &frame.head, frame.chunks);
            pos += FLI_FRAME_HEAD_SIZE + frame.chunk_bytes();
        }
        if (++b >= first) each(FramePeek{b, pos, peek_screen}, context);
    }
    (void)dos_seek(outfile, at, DOS_SEEK_SET);   // where navigation left it
}
