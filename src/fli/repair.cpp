// Finding how much of a file is sound, and writing that part again with our
// own encoder: what opening a damaged animation and `flitool recode` keep.
// Sound is what the players show: frames from frame 1 on, up to the first
// damaged or missing one, decoded with the rules players apply.
#include <cstdlib>
#include <cstring>

#include "fli/fli.h"
#include "fli/frame_reader.h"
#include "platform/platform.h"

namespace {

constexpr int32_t SCAN_READ_AHEAD = 1 << 18;   // one read for many small frames
constexpr int32_t RECODE_WRITE = 1 << 18;      // one write for many small frames

void clear_screen_and_map(Vscreen *screen) {
    aa_clear_screen(screen);
    std::memset(screen->cmap, 0, FLI_COLORS_SIZE);
}

bool same_picture(const Vscreen *a, const Vscreen *b) {
    for (int y = 0; y < a->h; y++)
        if (std::memcmp(a->p + y * a->bpr, b->p + y * b->bpr, size_t(a->w)) != 0) return false;
    return std::memcmp(a->cmap, b->cmap, FLI_COLORS_SIZE) == 0;
}

// The frame at `at` onto screen, as fli_read_display_frame applies it;
// odd is set when the frame or one of its chunks has an odd size, which
// players accept but our writer never makes; next is the offset behind it.
int read_frame(HandleSource &source, int32_t at, Vscreen *screen, bool *odd, int32_t *next) {
    FrameAt frame;
    const FrameStatus status = read_frame(source, at, &frame);
    if (status != FrameStatus::Ok) return frame_status_error(status);
    *next = int32_t(frame.end());
    *odd = (frame.head.size & 1) != 0 || fli_odd_chunks(frame.chunks, frame.chunk_bytes(), frame.head.chunks) > 0;
    return fli_uncomp(screen, &frame.head, frame.chunks);
}

}  // namespace

int fli_scan(Jfile file, const Fli_head *head, Vscreen *screen, Vscreen *first, Fli_scan *scan,
             void (*each)(int frame, int32_t next)) {
    *scan = Fli_scan{};
    scan->end = FLI_HEAD_SIZE;
    HandleSource source(INT32_MAX, SCAN_READ_AHEAD);
    source.attach(file);
    const int64_t file_end = source.size();
    if (file_end < 0) return AA_ERR_SEEK;
    clear_screen_and_map(screen);
    fli_take_spills();
    // Frames follow one another from offset 128 whatever the header counts,
    // as players read them; beyond the counted ones the walk also ends where
    // the header's size says the file ends.
    int present = 0;
    int32_t at = FLI_HEAD_SIZE, before_last = FLI_HEAD_SIZE;
    bool odd_last = false, last_back = false;
    for (;;) {
        const bool counted = present < head->frame_count;
        if (at >= file_end || (!counted && at == head->size) || present > 0xFFFF) break;
        bool odd = false;
        int32_t next = at;
        if (read_frame(source, at, screen, &odd, &next) < 0) break;
        if (present == 0) aa_copy_screen(screen, first);
        present++;
        if (each) each(present, next);
        last_back = present >= 2 && same_picture(screen, first);
        scan->lax |= odd_last;
        odd_last = odd;
        before_last = at;
        at = next;
    }
    // The last frame is the ring frame where the count says so, or where it
    // leads back to frame 1 and the count is wrong anyway.
    const bool ring_by_count = present >= 2 && head->frame_count == present - 1;
    if (last_back && (ring_by_count || head->frame_count != present)) {
        scan->ring = 1;
        scan->sound = uint16_t(present - 1);
        scan->end = at;
        scan->lax |= odd_last;
    } else if (ring_by_count) {
        // A ring frame that does not lead back is left out with what follows.
        scan->sound = uint16_t(present - 1);
        scan->end = before_last;
    } else {
        scan->sound = uint16_t(present > 0xFFFF ? 0xFFFF : present);
        scan->end = at;
        scan->lax |= odd_last;
    }
    // Packets that ran on into the next line, as other writers' files have them.
    if (fli_take_spills() > 0) scan->lax = 1;
    return AA_SUCCESS;
}

int fli_recode(Jfile in, int count, int speed, Jfile out, Fli_head *head, Vscreen *screen, Vscreen *last) {
    int err = fli_start(out, head, speed);
    if (err < 0) return err;
    // Read ahead as the scan reads, and written in pieces of many frames:
    // the system calls of a frame each would cost more than its coding.
    HandleSource source(INT32_MAX, SCAN_READ_AHEAD);
    source.attach(in);
    if (source.size() < 0) return AA_ERR_SEEK;
    const int32_t bound = fli_frame_bound();
    const int32_t capacity = RECODE_WRITE > 2 * bound ? RECODE_WRITE : 2 * bound;
    uint8_t *pending = static_cast<uint8_t *>(fli_alloc(size_t(capacity)));
    int32_t used = 0;
    auto flush = [&] {
        const bool whole = used == 0 || dos_rw(out, pending, used, DOS_WRITE) == used;
        used = 0;
        return whole;
    };
    clear_screen_and_map(screen);
    clear_screen_and_map(last);
    int64_t at = FLI_HEAD_SIZE;
    for (int i = 0; i < count && err >= 0; i++) {
        FrameAt frame;
        const FrameStatus status = read_frame(source, at, &frame);
        err = status == FrameStatus::Ok ? fli_uncomp(screen, &frame.head, frame.chunks) : frame_status_error(status);
        if (err < 0) break;
        at = frame.end();
        if (capacity - used < bound && !flush()) {
            err = AA_ERR_SHORTWRITE;
            break;
        }
        const int32_t len = fli_encode_frame(screen, last, head->frame_count == 0, pending + used);
        if (len < 0) {
            err = int(len);
            break;
        }
        used += len;
        head->size += len;
        head->frame_count++;
        aa_copy_screen(screen, last);
    }
    if (err >= 0 && !flush()) err = AA_ERR_SHORTWRITE;
    std::free(pending);
    if (err < 0) return err;
    return fli_end(out, head, last, screen);
}
