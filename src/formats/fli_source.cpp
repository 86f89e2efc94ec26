// FLI and FLC files read frame by frame as a frame source.
#include "formats/fli_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fli/decode.h"
#include "fli/frame_reader.h"
#include "platform/platform.h"

namespace {

constexpr int32_t READ_AHEAD = 1 << 18;   // small frames a quarter megabyte at a time

// 0 stands for a frame past the header's count, which the messages of next() call the ring frame.
std::string frame_label(int number) { return number ? "frame " + std::to_string(number) : "the ring frame"; }

}  // namespace

// canvas.p points into picture, and each frame is decoded over the one before, so picture and
// canvas.rgb hold the running state. offset is where the next frame starts.
struct FlicFileSource::State {
    std::string error;
    Jfile file = -1;
    int64_t bytes = 0;
    HandleSource source;
    Fli_head head{};
    bool flc = false;
    uint32_t speed = 0;   // FLI: 1/70 s; FLC: milliseconds
    std::vector<uint8_t> picture, first;
    Fli_canvas canvas{};
    uint8_t first_rgb[FLI_COLORS_SIZE] = {};
    int64_t offset = FLI_HEAD_SIZE;
    int index = 0;        // frames of the file decoded (the prefix not counted)
    int handed = 0;       // frames handed out
    bool done = false;

    ~State() {
        if (file >= 0) ::close(file);
    }
    bool fail(const std::string &why) {
        error = why;
        return false;
    }
    // Whether the frame that index + 1 would be is the end of the frames,
    // by the rules the walk over a file follows.
    bool ends_here(int number) {
        // With a count of 10, number 11 is the first uncounted one. A counted frame ends the walk
        // only at the exact end of the file, so damage there is left for next() to report. Past
        // the count, bytes that are no frame end the walk quietly, while statuses such as Small or
        // PastEnd still reach next() as errors.
        const bool counted = number <= head.frame_count;
        if (offset == bytes || (!counted && offset == head.size)) return true;
        if (counted) return false;
        FrameAt frame;
        const FrameStatus status = read_frame_head(source, offset, &frame);
        return status == FrameStatus::End || status == FrameStatus::Cut || status == FrameStatus::NotFrame;
    }
};

FlicFileSource::FlicFileSource() : s_(new State) {}
// Defined here because unique_ptr needs State to be complete to delete it.
FlicFileSource::~FlicFileSource() = default;

int FlicFileSource::width() const { return s_->canvas.w; }
int FlicFileSource::height() const { return s_->canvas.h; }
const std::string &FlicFileSource::error() const { return s_->error; }
int FlicFileSource::frames_read() const { return s_->handed; }

bool FlicFileSource::open(const char *path) {
    State &s = *s_;
    // Without waiting: opening a pipe for reading waits for a writer.
    s.file = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (s.file < 0) return s.fail(std::strerror(errno));
    struct stat st;
    if (fstat(s.file, &st) != 0) return s.fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return s.fail("a folder, not an animation file");
    if (!S_ISREG(st.st_mode)) return s.fail("not a regular file (a pipe or a device)");
    // Only the opening must not wait; the flag comes off once the file is known to be regular.
    fcntl(s.file, F_SETFL, fcntl(s.file, F_GETFL) & ~O_NONBLOCK);
    s.bytes = st.st_size;
    if (s.bytes > int64_t(INT32_MAX)) return s.fail("file too large for an FLI animation");
    if (s.bytes < FLI_HEAD_SIZE) return s.fail("too short for an FLI header (" + std::to_string(s.bytes) + " bytes)");
    s.source.attach(s.file, s.bytes);
    s.source.set_read_ahead(READ_AHEAD);
    const uint8_t *b = s.source.view(0, FLI_HEAD_SIZE);
    if (!b) return s.fail(std::string("read error: ") + std::strerror(errno));
    fli_head_from_bytes(b, &s.head);
    const Fli_head &h = s.head;
    s.flc = h.type == FLCH_MAGIC;
    // An FLC's speed is the 32 bits at byte 16 of the header; an FLI's is taken as unsigned 16
    // bits, so values from 32768 up do not turn negative.
    s.speed = s.flc ? get_le32(b + 16) : uint16_t(h.speed);
    char msg[160];
    if (h.type != FLIH_MAGIC && !s.flc) {
        std::snprintf(msg, sizeof msg, "not an FLI file (type 0x%04X, expected 0x%04X, or 0x%04X for FLC)", h.type,
                      FLIH_MAGIC, FLCH_MAGIC);
        return s.fail(msg);
    }
    const bool size_ok = s.flc ? h.width > 0 && h.height > 0 : h.width == 320 && h.height == 200;
    if (!size_ok || h.bits_a_pixel != 8) {
        std::snprintf(msg, sizeof msg, "unsupported picture %u x %u x %u bits (expected %s x 8)", h.width, h.height,
                      h.bits_a_pixel, s.flc ? "any size" : "320 x 200");
        return s.fail(msg);
    }
    // Checked before the picture is allocated: at 4096 x 4096 it takes 16 MiB, one byte a pixel.
    if (h.width > FLIC_MAX_SIDE || h.height > FLIC_MAX_SIDE) {
        std::snprintf(msg, sizeof msg, "a picture of %u x %u is larger than is read (%d x %d at most)", h.width,
                      h.height, FLIC_MAX_SIDE, FLIC_MAX_SIDE);
        return s.fail(msg);
    }
    s.picture.assign(size_t(h.width) * h.height, 0);
    s.canvas.w = h.width;
    s.canvas.h = h.height;
    // picture keeps its size after this, and rewind() clears it in place, so the pointer stays
    // good.
    s.canvas.p = s.picture.data();
    return rewind();
}

bool FlicFileSource::rewind() {
    State &s = *s_;
    if (s.file < 0) return s.fail("no file open");
    // A frame may change only parts of the picture and palette before it, so a second walk gives
    // the same frames only from the same zeroed start.
    std::fill(s.picture.begin(), s.picture.end(), uint8_t(0));
    std::memset(s.canvas.rgb, 0, sizeof s.canvas.rgb);
    s.offset = FLI_HEAD_SIZE;
    s.index = 0;
    s.handed = 0;
    s.done = false;
    s.error.clear();
    return true;
}

SourceRead FlicFileSource::next(SourceFrame *out) {
    State &s = *s_;
    if (s.done) return SourceRead::End;
    if (s.file < 0) {
        s.fail("no file open");
        return SourceRead::Failed;
    }
    char msg[200];
    for (;;) {
        const int number = s.index + 1;
        if (s.ends_here(number)) break;
        const bool counted = number <= s.head.frame_count;
        const bool prefix_allowed = s.flc && s.index == 0;
        FrameAt frame;
        const FrameStatus status =
            read_frame_head(s.source, s.offset, &frame, prefix_allowed ? FLC_PREFIX_MAGIC : 0);
        const std::string label = frame_label(counted ? number : 0);
        switch (status) {
        case FrameStatus::Ok:
        // TooLarge is no failure here: the frame goes on to read_frame_chunks just as an Ok one
        // does.
        case FrameStatus::TooLarge: break;
        case FrameStatus::End:
        case FrameStatus::Cut:
            s.fail(label + ": the file ends at " + std::to_string(s.bytes) + ", inside or before its header");
            return SourceRead::Failed;
        case FrameStatus::NotFrame:
            std::snprintf(msg, sizeof msg, "%s at %lld: type 0x%04X, expected 0x%04X", label.c_str(),
                          (long long)s.offset, frame.head.type, FLIF_MAGIC);
            s.fail(msg);
            return SourceRead::Failed;
        case FrameStatus::Small:
            std::snprintf(msg, sizeof msg, "%s at %lld: size %d is below 16", label.c_str(), (long long)s.offset,
                          frame.head.size);
            s.fail(msg);
            return SourceRead::Failed;
        case FrameStatus::PastEnd:
            std::snprintf(msg, sizeof msg, "%s at %lld: size %d runs past the end of the file", label.c_str(),
                          (long long)s.offset, frame.head.size);
            s.fail(msg);
            return SourceRead::Failed;
        case FrameStatus::Unread:
            s.fail("read error at " + std::to_string(s.offset) + ": " + std::strerror(errno));
            return SourceRead::Failed;
        }
        if (prefix_allowed && frame.head.type == FLC_PREFIX_MAGIC) {
            // index stays 0, so a further settings frame is accepted too and the next picture is
            // still frame 1.
            s.offset = frame.end();   // settings, not a picture
            continue;
        }
        if (read_frame_chunks(s.source, &frame) != FrameStatus::Ok) {
            s.fail("read error at " + std::to_string(s.offset) + ": " + std::strerror(errno));
            return SourceRead::Failed;
        }
        const int err = fli_uncomp_canvas(&s.canvas, frame.chunks, frame.chunk_bytes(), uint16_t(frame.head.chunks), s.flc);
        if (err < 0) {
            std::snprintf(msg, sizeof msg, "%s at %lld: damaged data (result %d)", label.c_str(), (long long)s.offset, err);
            s.fail(msg);
            return SourceRead::Failed;
        }
        // offset must move on before the ends_here call below, which judges the bytes after this
        // frame.
        s.offset = frame.end();
        s.index = number;
        // The last frame is the ring frame when the header's count says so,
        // or, where the count disagrees with the file, when it leads back to
        // frame 1.
        const bool last = s.ends_here(number + 1);
        // With a count of 10 and 11 frames, the last is the ring frame by count: it must equal
        // frame 1 and is not handed out. With a count of 10 and 10 frames, the last is kept even
        // when it equals frame 1. With a count that fits neither, such as 0, a last frame equal to
        // frame 1 is dropped and a different one kept. A lone frame is not compared, as it would
        // only match itself.
        if (last && number >= 2) {
            const bool back = std::memcmp(s.canvas.rgb, s.first_rgb, sizeof s.first_rgb) == 0 &&
                              std::memcmp(s.picture.data(), s.first.data(), s.picture.size()) == 0;
            const bool by_count = s.head.frame_count == number - 1;
            if (by_count && !back) {
                s.fail("the ring frame does not lead back to frame 1");
                return SourceRead::Failed;
            }
            if (by_count || (back && s.head.frame_count != number)) break;
        }
        // Copied only when another frame follows, since only then can the comparison above need
        // it.
        if (number == 1 && !last) {
            s.first = s.picture;
            std::memcpy(s.first_rgb, s.canvas.rgb, sizeof s.first_rgb);
        }
        s.handed++;
        // These point into the running state: the following next() decodes over it and rewind()
        // zeroes it.
        out->pixels = s.picture.data();
        out->rgb = s.canvas.rgb;
        // A speed of 5 in an FLI gives 5/70 s and 40 in an FLC gives 40/1000 s, the same for every
        // frame.
        out->delay_num = s.speed;
        out->delay_den = s.flc ? 1000 : 70;
        return SourceRead::Frame;
    }
    // Also reached after a ring frame, which was decoded but not added to handed. Later calls
    // return End until rewind() clears done.
    s.done = true;
    return SourceRead::End;
}
