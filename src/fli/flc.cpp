// FLC files: the header, where frame 1 starts, and frames read from a handle.
#include "fli/flc.h"

#include <algorithm>

#include "fli/fli.h"

namespace {

// Kept between calls so its buffer is reused. The chunks flc_read_frame gets point into that
// buffer and must be decoded before the next view.
HandleSource flc_source;   // reads the frame being read, through one buffer

}  // namespace

bool flc_is_head(const uint8_t in[FLI_HEAD_SIZE]) { return get_le16(in + 4) == FLCH_MAGIC; }

int flc_head_from_bytes(const uint8_t in[FLI_HEAD_SIZE], Flc_head *head) {
    head->size = int32_t(get_le32(in + 0));
    head->frames = get_le16(in + 6);
    head->width = get_le16(in + 8);
    head->height = get_le16(in + 10);
    head->bits_a_pixel = get_le16(in + 12);
    head->flags = int16_t(get_le16(in + 14));
    // Four bytes wide here, where the FLI header keeps a 16-bit speed at the same offset.
    head->speed_ms = get_le32(in + 16);
    head->frame1_off = get_le32(in + 80);
    head->frame2_off = get_le32(in + 84);
    // Some writers leave the depth 0; the players in wide use take it as 8.
    if (!flc_is_head(in) || (head->bits_a_pixel != 8 && head->bits_a_pixel != 0)) return AA_ERR_BADTYPE;
    if (head->width < 1 || head->height < 1 || head->width > FLC_MAX_SIDE || head->height > FLC_MAX_SIDE)
        return AA_ERR_WRONGREZ;
    return AA_SUCCESS;
}

int64_t flc_first_frame(ByteSource &source, const Flc_head &head) {
    int64_t at = FLI_HEAD_SIZE;
    for (;;) {
        FrameAt frame;
        const FrameStatus status = read_frame_head(source, at, &frame, FLC_PREFIX_MAGIC);
        if (status == FrameStatus::Ok && frame.head.type == FLC_PREFIX_MAGIC) {
            // An accepted frame is at least its own 16 bytes long, so each pass moves forward and
            // the walk ends.
            at = frame.end();
            continue;
        }
        // Only an offset beyond the place reached is tried, so 0 or one pointing back is ignored.
        // With at 128 and frame1_off 256, the header at 256 is judged, and a prefix frame there is
        // not accepted.
        if (status == FrameStatus::NotFrame && head.frame1_off > uint32_t(at)) {
            FrameAt there;
            if (read_frame_head(source, head.frame1_off, &there) == FrameStatus::Ok) return head.frame1_off;
        }
        return at;
    }
}

int flc_read_frame(Jfile file, Fli_canvas *canvas) {
    for (;;) {
        const int32_t at = dos_tell(file);
        if (at < 0) return AA_ERR_SEEK;
        flc_source.attach(file);
        if (flc_source.size() < 0) return AA_ERR_SEEK;
        FrameAt frame;
        const FrameStatus status = read_frame(flc_source, at, &frame, FLC_PREFIX_MAGIC);
        // The position moves as fli_read_display_frame moves it.
        int64_t behind = frame.end();
        if (status == FrameStatus::End || status == FrameStatus::Cut)
            behind = flc_source.size() > at ? flc_source.size() : at;
        else if (status != FrameStatus::Ok)
            behind = at + FLI_FRAME_HEAD_SIZE;
        // The seek comes before the status is returned, so a refused frame moves the position too.
        // An end above INT32_MAX does not fit the seek's offset.
        if (behind > INT32_MAX || dos_seek(file, int32_t(behind), DOS_SEEK_SET) < 0) return AA_ERR_SEEK;
        if (status != FrameStatus::Ok) return frame_status_error(status);
        // The position is already behind the prefix frame, so the next dos_tell starts at the
        // following one.
        if (frame.head.type == FLC_PREFIX_MAGIC) continue;
        return fli_uncomp_canvas(canvas, frame.chunks, frame.chunk_bytes(), uint16_t(frame.head.chunks), true);
    }
}

int64_t flc_largest_frame(ByteSource &source, int64_t at, int count) {
    const int64_t size = source.size();
    int64_t largest = 1;
    for (int found = 0; found < count;) {
        FrameAt frame;
        const FrameStatus status = read_frame_head(source, at, &frame, FLC_PREFIX_MAGIC);
        if (status != FrameStatus::Ok && status != FrameStatus::PastEnd) break;
        // With size 1000, at 900 and a frame of 500, data is min(484, 84) = 84; at becomes 1000
        // and the next header ends the walk.
        const int64_t data = size < 0 ? frame.chunk_bytes()
                                      : std::min<int64_t>(frame.chunk_bytes(), size - at - FLI_FRAME_HEAD_SIZE);
        largest = std::max(largest, data);
        at += FLI_FRAME_HEAD_SIZE + data;
        // Prefix frames raise largest but do not use up count.
        if (frame.head.type != FLC_PREFIX_MAGIC) found++;
    }
    return largest;
}
