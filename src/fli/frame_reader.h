// Reading frames from a source of bytes: one walk over frame headers and
// their chunks for every place that reads an animation (files, the scan
// of a damaged file, the player's memory stream, flitool, the work file).
// A source hands out views of its bytes through one buffer that it reuses,
// grown at most to its bound; a frame header's size is judged against the
// source's end and the bound before anything is read or allocated for it.
#pragma once

#include <cstdint>

#include "fli/fli.h"

// Where frames are read from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes in the source, or -1 for a stream of unknown length.
    virtual int64_t size() = 0;
    // The most one view may hold.
    virtual int64_t bound() = 0;
    // n bytes at `at`, valid until the next call, or null when they cannot
    // all be read (the end, an I/O error, more than the bound, or for a
    // stream an offset other than the one it stands at).
    virtual const uint8_t *view(int64_t at, int32_t n) = 0;
};

// Bytes held in memory.
class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t *bytes, int64_t size) : bytes_(bytes), size_(size) {}
    int64_t size() override { return size_; }
    int64_t bound() override { return size_; }
    const uint8_t *view(int64_t at, int32_t n) override;

private:
    const uint8_t *bytes_;
    int64_t size_;
};

// A handle (plain or spliceable) read through dos_pread into one buffer,
// its position never moved. Each read takes at least read_ahead bytes (up
// to the end), so that walking small frames costs one read for many; the
// bytes already read serve every view that falls inside them until
// attach() or forget().
class HandleSource final : public ByteSource {
public:
    explicit HandleSource(int64_t bound = INT32_MAX, int32_t read_ahead = 0)
        : bound_(bound), read_ahead_(read_ahead) {}
    ~HandleSource() override;
    HandleSource(const HandleSource &) = delete;
    HandleSource &operator=(const HandleSource &) = delete;
    // Reads file from now on; its size is taken now (-1 when unknown), or
    // is the one given (the length the caller found).
    void attach(Jfile file);
    void attach(Jfile file, int64_t size);
    // The bytes read so far are stale (the file was written).
    void forget() { length_ = 0; }
    // Each read takes at least bytes; with largest above it, every read
    // doubles that for the next, up to largest (a walk that goes on far
    // reads in ever larger pieces).
    void set_read_ahead(int32_t bytes, int32_t largest = 0) {
        read_ahead_ = bytes;
        largest_read_ = largest > bytes ? largest : bytes;
    }
    int64_t size() override { return size_; }
    int64_t bound() override { return bound_; }
    const uint8_t *view(int64_t at, int32_t n) override;
    // Bytes allocated for the buffer, for tests and benchmarks.
    int64_t allocated() const { return capacity_; }

private:
    Jfile file_ = -1;
    int64_t size_ = -1;
    int64_t bound_;
    int32_t read_ahead_;
    int32_t largest_read_ = 0;
    uint8_t *buffer_ = nullptr;
    int64_t capacity_ = 0;
    int64_t start_ = 0;     // offset of buffer_[0]
    int64_t length_ = 0;    // bytes of the file at buffer_
};

// A stream read in order by a function (read(to, n) returns the bytes it
// moved) into a buffer the caller owns, of bound bytes: offsets must follow
// on from one view to the next.
class StreamSource final : public ByteSource {
public:
    StreamSource(int32_t (*read)(uint8_t *to, int32_t n), uint8_t *buffer, int64_t bound, int64_t at = 0)
        : read_(read), buffer_(buffer), bound_(bound), at_(at) {}
    int64_t size() override { return -1; }
    int64_t bound() override { return bound_; }
    const uint8_t *view(int64_t at, int32_t n) override;

private:
    int32_t (*read_)(uint8_t *, int32_t);
    uint8_t *buffer_;
    int64_t bound_;
    int64_t at_;
    uint8_t head_[FLI_FRAME_HEAD_SIZE] = {};   // a frame header, so that the chunks can fill the buffer whole
};

// What a frame header at an offset says.
enum class FrameStatus {
    Ok,
    End,        // no byte left at the offset
    Cut,        // fewer than 16 bytes left: no whole header
    NotFrame,   // the type is neither a frame's nor the one allowed besides
    Small,      // a size below its own 16 bytes
    PastEnd,    // a size running past the source's end
    TooLarge,   // chunks larger than the source's bound
    Unread,     // the bytes could not be read
};

// One frame found: where, its header, its chunks (after read_frame).
struct FrameAt {
    int64_t offset = 0;
    Fli_frame head{};
    const uint8_t *chunks = nullptr;   // head.size - 16 bytes, valid until the source's next view
    int32_t chunk_bytes() const { return head.size - FLI_FRAME_HEAD_SIZE; }
    int64_t end() const { return offset + head.size; }
};

// Reads and judges the header of the frame at `at`; frame->head is filled
// whenever 16 bytes were there (even for NotFrame, Small and PastEnd).
// also_type is a second type accepted (FLC's prefix frame), 0 for none.
FrameStatus read_frame_head(ByteSource &source, int64_t at, FrameAt *frame, uint16_t also_type = 0);
// The chunks of a frame whose header read_frame_head found Ok.
FrameStatus read_frame_chunks(ByteSource &source, FrameAt *frame);
// The header and then the chunks of the frame at `at`.
FrameStatus read_frame(ByteSource &source, int64_t at, FrameAt *frame, uint16_t also_type = 0);
// The library's result for a status: AA_SUCCESS, AA_ERR_SHORTREAD for what
// the file does not hold, AA_ERR_BADDATA for a header that is no frame's.
int frame_status_error(FrameStatus status);

// Chunks of odd size among the first count held in size bytes at data (they
// are not padded: the next follows at once, as the size says); the walk
// stops at a chunk that does not fit.
int fli_odd_chunks(const uint8_t *data, int64_t size, int count);
