// Frame headers and chunks read from memory, handles and streams.
#include "fli/frame_reader.h"

#include <algorithm>
#include <cstdlib>

#include "fli/spliced.h"

// ---- sources ----------------------------------------------------------------------

const uint8_t *MemorySource::view(int64_t at, int32_t n) {
    // Comparing n with size_ - at, once at is known to be in range, cannot overflow as at + n
    // could.
    if (at < 0 || n < 0 || at > size_ || n > size_ - at) return nullptr;
    return bytes_ + at;
}

HandleSource::~HandleSource() { std::free(buffer_); }

void HandleSource::attach(Jfile file) {
    const int32_t size = dos_size(file);
    attach(file, size < 0 ? -1 : size);
}

void HandleSource::attach(Jfile file, int64_t size) {
    file_ = file;
    size_ = size;
    // The buffer still holds the previous file's bytes; a zero length keeps them from being served
    // while its memory is reused.
    length_ = 0;
}

const uint8_t *HandleSource::view(int64_t at, int32_t n) {
    if (at < 0 || n < 0 || n > bound_) return nullptr;
    if (at >= start_ && at + n <= start_ + length_) return buffer_ + (at - start_);
    if (size_ >= 0 && (at > size_ || n > size_ - at)) return nullptr;
    int64_t want = std::max<int64_t>(n, read_ahead_);
    // Near the end the read-ahead shrinks to what is left: at 128 in a 1000-byte file, a view of
    // 16 with 262144 read ahead reads 872.
    if (size_ >= 0) want = std::min(want, size_ - at);
    want = std::max<int64_t>(want, n);
    if (want > INT32_MAX || at > INT32_MAX) return nullptr;
    if (want > capacity_) {
        // Grown only when needed: at most to the largest view plus the read-ahead.
        std::free(buffer_);
        capacity_ = 0;
        length_ = 0;
        buffer_ = static_cast<uint8_t *>(fli_alloc(size_t(want)));
        capacity_ = want;
    }
    start_ = at;
    // Doubled only after want was taken, so the larger piece counts from the next read on; the
    // 64-bit product cannot overflow.
    if (read_ahead_ < largest_read_) read_ahead_ = int32_t(std::min<int64_t>(int64_t(read_ahead_) * 2, largest_read_));
    length_ = dos_pread(file_, buffer_, int32_t(want), int32_t(at)) ? want : 0;
    // Bytes beyond the view may be missing or unreadable, so a failed long read is tried again
    // with just the n asked for.
    if (length_ == 0 && want > n && dos_pread(file_, buffer_, n, int32_t(at))) length_ = n;
    return length_ >= n ? buffer_ : nullptr;
}

const uint8_t *StreamSource::view(int64_t at, int32_t n) {
    if (at != at_ || n < 0) return nullptr;
    // Chunks of 16 bytes or fewer land in head_ too, over the raw header, which read_frame_head
    // has already decoded into the frame.
    uint8_t *to = n <= FLI_FRAME_HEAD_SIZE ? head_ : buffer_;
    if (to == buffer_ && n > bound_) return nullptr;
    const int32_t got = n > 0 ? read_(to, n) : 0;
    // A short read still moves the stream, so asking again at the old offset gives null.
    at_ += got > 0 ? got : 0;
    return got == n ? to : nullptr;
}

// ---- frames ---------------------------------------------------------------------

FrameStatus read_frame_head(ByteSource &source, int64_t at, FrameAt *frame, uint16_t also_type) {
    frame->offset = at;
    frame->chunks = nullptr;
    const int64_t size = source.size();
    if (size >= 0 && at >= size) return FrameStatus::End;
    if (size >= 0 && size - at < FLI_FRAME_HEAD_SIZE) return FrameStatus::Cut;
    const uint8_t *bytes = source.view(at, FLI_FRAME_HEAD_SIZE);
    // With a known size the 16 bytes exist, so null means a failed read; a stream that stops here
    // counts as cut.
    if (!bytes) return size >= 0 ? FrameStatus::Unread : FrameStatus::Cut;
    fli_frame_from_bytes(bytes, &frame->head);
    if (frame->head.type != FLIF_MAGIC && (also_type == 0 || frame->head.type != also_type))
        return FrameStatus::NotFrame;
    // Rejected before chunk_bytes() is used, which would be negative.
    if (frame->head.size < FLI_FRAME_HEAD_SIZE) return FrameStatus::Small;
    if (size >= 0 && frame->head.size > size - at) return FrameStatus::PastEnd;
    if (frame->chunk_bytes() > source.bound()) return FrameStatus::TooLarge;
    return FrameStatus::Ok;
}

FrameStatus read_frame_chunks(ByteSource &source, FrameAt *frame) {
    static const uint8_t none[1] = {};
    const int32_t n = frame->chunk_bytes();
    // Null chunks mean Unread, so a frame of just its header points at a dummy byte instead.
    frame->chunks = n == 0 ? none : source.view(frame->offset + FLI_FRAME_HEAD_SIZE, n);
    return frame->chunks ? FrameStatus::Ok : FrameStatus::Unread;
}

FrameStatus read_frame(ByteSource &source, int64_t at, FrameAt *frame, uint16_t also_type) {
    const FrameStatus status = read_frame_head(source, at, frame, also_type);
    return status == FrameStatus::Ok ? read_frame_chunks(source, frame) : status;
}

int frame_status_error(FrameStatus status) {
    switch (status) {
    case FrameStatus::Ok: return AA_SUCCESS;
    case FrameStatus::NotFrame:
    case FrameStatus::Small:
    case FrameStatus::TooLarge: return AA_ERR_BADDATA;
    default: return AA_ERR_SHORTREAD;
    }
}

int fli_odd_chunks(const uint8_t *data, int64_t size, int count) {
    int odd = 0;
    int64_t p = 0;
    for (int i = 0; i < count && size - p >= 6; i++) {
        // Read unsigned, a negative size becomes huge and ends the walk; sizes 7 and 10 in 17
        // bytes give one odd chunk.
        const uint32_t chunk = get_le32(data + p);
        if (chunk < 6 || chunk > size - p) break;
        odd += chunk & 1;
        p += chunk;
    }
    return odd;
}
