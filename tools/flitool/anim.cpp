// Animations read frame by frame: the header of FLI and FLC files, the walk
// over their frames and the decoding of every frame as the players read
// them, with the departures from the format they accept noted on the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flitool.h"
#include "platform/platform.h"

namespace {

// Number 0 stands for the ring frame. Ordinary frames count from 1, so callers pass 0 once they
// know a frame lies beyond the counted ones.
std::string frame_label(int number) { return number ? "frame " + std::to_string(number) : std::string("ring frame"); }

constexpr int32_t WALK_READ_AHEAD = 4096;      // headers of small frames in one read
constexpr int32_t DECODE_READ_AHEAD = 1 << 18; // frames read a quarter megabyte at a time

// A count of frames with a departure and the first of them, for one note.
struct Tally {
    int frames = 0;
    int64_t total = 0;
    std::string first;
    // Counts of zero or less leave the tally alone, so `first` names the first frame that really
    // had a departure. Adding 0 for frame 1, 3 for frame 2 and 1 for frame 5 gives frames 2, total
    // 4 and first "frame 2".
    void add(int64_t n, const std::string &label) {
        if (n <= 0) return;
        if (!frames++) first = label;
        total += n;
    }
};

}  // namespace

void fail(const std::string &name, const std::string &what) {
    std::fprintf(stderr, "flitool: %s: %s\n", name.c_str(), what.c_str());
}

// Only exactly 1 drops the plural: "0 frames", "1 frame", "3 frames". The noun must be one that
// takes a plain "s".
std::string counted(int64_t n, const std::string &noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Given pixels are borrowed and must outlive the picture; with null the picture allocates its own,
// zeroed, and frees them itself. A failed allocation ends the program with status 3, so callers
// need not test the result.
Picture::Picture(int w, int h, uint8_t *pixels) {
    c.w = w;
    c.h = h;
    owned = !pixels;
    c.p = pixels ? pixels : static_cast<uint8_t *>(std::calloc(size_t(w) * size_t(h), 1));
    if (!c.p) {
        std::fprintf(stderr, "flitool: no memory for a picture of %d x %d\n", w, h);
        std::exit(3);
    }
}

Picture::~Picture() {
    if (owned) std::free(c.p);
}

// load_anim stores the descriptor here as soon as it is open, which leaves the closing on all its
// later error returns to this destructor.
Anim::~Anim() {
    if (file >= 0) dos_close(file);
}

// Uses the offset and head noted by walk_frames, so the frame's head is not looked up again. Null
// means the read failed and the message is already printed.
const uint8_t *Anim::chunks(const FrameRef &ref) {
    FrameAt frame;
    frame.offset = ref.offset;
    frame.head = ref.head;
    if (read_frame_chunks(source, &frame) != FrameStatus::Ok) {
        fail(name, "read error at " + std::to_string(ref.offset) + ": " + std::strerror(errno));
        return nullptr;
    }
    return frame.chunks;
}

// A nonzero errno wins over the result code, so the caller has to clear errno before the write, as
// finish_output does; otherwise an error left from earlier would be reported.
std::string write_error(int result) {
    if (errno != 0) return std::string("write failed: ") + std::strerror(errno);
    return "write failed (result " + std::to_string(result) + ")";
}

bool load_anim(const char *name, Anim &anim, bool walk) {
    anim.name = name;
    // Without waiting: opening a pipe for reading waits for a writer.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(name, std::strerror(errno));
        return false;
    }
    anim.file = fd;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        fail(name, std::strerror(errno));
        return false;
    }
    // The non-blocking open lets a pipe get this far without hanging, and here it is turned away
    // with its own message.
    if (!S_ISREG(st.st_mode)) {
        fail(name, S_ISDIR(st.st_mode) ? "a folder, not an animation file" : "not a regular file (a pipe or a device); "
                                                                              "flitool reads animation files only");
        return false;
    }
    // Only the open had to be non-blocking; the reads that follow use the descriptor in its
    // ordinary mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    anim.bytes = st.st_size;
    // The walk keeps its offsets in int32_t, so a file above 2147483647 bytes is refused before
    // any offset is computed.
    if (anim.bytes > int64_t(INT32_MAX)) {
        fail(name, "file too large for an FLI animation");
        return false;
    }
    if (anim.bytes < FLI_HEAD_SIZE) {
        fail(name, "too short for an FLI header (" + std::to_string(anim.bytes) + " bytes)");
        return false;
    }
    anim.source.attach(fd, anim.bytes);
    const uint8_t *b = anim.source.view(0, FLI_HEAD_SIZE);
    if (!b) {
        fail(name, std::string("read error: ") + std::strerror(errno));
        return false;
    }
    fli_head_from_bytes(b, &anim.head);
    const Fli_head &h = anim.head;
    anim.flc = h.type == FLCH_MAGIC;
    anim.width = h.width;
    anim.height = h.height;
    // FLC has a 32-bit speed at byte 16 and its frame offsets at bytes 80 and 84, which are read
    // straight from the header bytes. For FLI the cast keeps the speed within 0 to 65535, and no
    // offset of frame 2 is taken.
    anim.speed = anim.flc ? get_le32(b + 16) : uint16_t(h.speed);
    anim.frame1_off = anim.flc ? get_le32(b + 80) : uint32_t(h.frame1_off);
    anim.frame2_off = anim.flc ? get_le32(b + 84) : 0;
    char msg[160];
    if (h.type != FLIH_MAGIC && !anim.flc) {
        std::snprintf(msg, sizeof msg, "not an FLI file (type 0x%04X, expected 0x%04X, or 0x%04X for FLC)", h.type,
                      FLIH_MAGIC, FLCH_MAGIC);
        fail(name, msg);
        return false;
    }
    // An FLI must be exactly 320 x 200, while an FLC may have any size that is not empty, up to
    // the limit tested further down.
    bool size_ok = anim.flc ? h.width > 0 && h.height > 0 : h.width == 320 && h.height == 200;
    // Some FLC writers leave the depth 0; players take it as 8 (noted).
    const bool depth_ok = h.bits_a_pixel == 8 || (anim.flc && h.bits_a_pixel == 0);
    if (!size_ok || !depth_ok) {
        std::snprintf(msg, sizeof msg, "unsupported picture %u x %u x %u bits (expected %s x 8)", h.width, h.height,
                      h.bits_a_pixel, anim.flc ? "any size" : "320 x 200");
        fail(name, msg);
        return false;
    }
    // Bounds the width times height that a Picture of this animation will allocate.
    if (h.width > MAX_PICTURE_SIDE || h.height > MAX_PICTURE_SIDE) {
        std::snprintf(msg, sizeof msg, "a picture of %u x %u is larger than flitool reads (%d x %d at most)", h.width,
                      h.height, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
        fail(name, msg);
        return false;
    }
    // Without the walk only the header fields are filled in. read_frames works from the frame
    // list, so walk_frames has to run before it.
    return !walk || walk_frames(anim);
}

// Lists the frames in anim.frames and notes where they end, without decoding anything. Call it
// once for each loaded animation: frame numbers come from the length of the list, and a second
// walk would append to it. False means a message has been printed.
bool walk_frames(Anim &anim) {
    const char *name = anim.name.c_str();
    const Fli_head &h = anim.head;
    char msg[160];
    // Frames follow the header one after another, as players read them,
    // whatever offset the header gives; the walk ends at the end of the
    // file, at bytes that are no frame once every counted frame is there,
    // or at the header's size when that falls between frames. Only their
    // headers are read.
    const int64_t size = anim.bytes;
    anim.source.set_read_ahead(WALK_READ_AHEAD);
    int32_t offset = FLI_HEAD_SIZE;
    for (;;) {
        // The next frame's number is one more than the frames listed so far. With a header count
        // of 10 and ten frames listed it is 11, which is not counted, so the frame is labelled as
        // the ring frame.
        int number = int(anim.frames.size()) + 1;
        bool counted = number <= h.frame_count;
        // Reaching the exact end of the file stops the walk even when counted frames are still
        // due; read_frames turns that into a note. The header's size is heeded only once the
        // counted frames are all there.
        if (offset == size || (!counted && offset == h.size)) break;
        std::string label = frame_label(counted ? number : 0);
        FrameAt frame;
        // Prefix chunks are not put in anim.frames, so this stays true until the first real frame
        // has been listed.
        const bool prefix_allowed = anim.flc && anim.frames.empty();
        FrameStatus status = read_frame_head(anim.source, offset, &frame, prefix_allowed ? FLC_PREFIX_MAGIC : 0);
        // Bytes that are no frame before an FLC's first: the header's offset
        // of frame 1 steps over them, as the players read it.
        if (status == FrameStatus::NotFrame && prefix_allowed && anim.frame1_off > uint32_t(offset)) {
            FrameAt there;
            if (read_frame_head(anim.source, anim.frame1_off, &there) == FrameStatus::Ok) {
                anim.passed_over = int32_t(anim.frame1_off) - offset;
                offset = int32_t(anim.frame1_off);
                frame = there;
                status = FrameStatus::Ok;
            }
        }
        const int64_t left = size - offset;
        switch (status) {
        case FrameStatus::Ok:
        case FrameStatus::TooLarge: break;
        case FrameStatus::End:
        case FrameStatus::Cut:
            // Leaves only the switch. For an uncounted frame the status test after the switch then
            // ends the walk without an error, as it does for NotFrame.
            if (!counted) break;
            fail(name, label + ": the file ends at " + std::to_string(size) + ", inside or before its header");
            return false;
        case FrameStatus::NotFrame:
            if (!counted) break;
            std::snprintf(msg, sizeof msg, "%s at %d: type 0x%04X, expected 0x%04X", label.c_str(), offset,
                          frame.head.type, FLIF_MAGIC);
            fail(name, msg);
            return false;
        // An error even beyond the counted frames. The size is what moves the walk on, so a size
        // of 0 would keep it at the same offset for ever.
        case FrameStatus::Small:
            std::snprintf(msg, sizeof msg, "%s at %d: size %d is below 16", label.c_str(), offset, frame.head.size);
            fail(name, msg);
            return false;
        case FrameStatus::PastEnd:
            std::snprintf(msg, sizeof msg, "%s at %d: size %d runs past the end of the file (%lld bytes left)",
                          label.c_str(), offset, frame.head.size, (long long)left);
            fail(name, msg);
            return false;
        case FrameStatus::Unread:
            fail(name, "read error at " + std::to_string(offset) + ": " + std::strerror(errno));
            return false;
        }
        if (status != FrameStatus::Ok && status != FrameStatus::TooLarge) break;
        // Prefixes go to a list of their own so that they do not shift the frame numbers.
        FrameRef ref{offset, frame.head};
        (frame.head.type == FLC_PREFIX_MAGIC && prefix_allowed ? anim.prefix : anim.frames).push_back(ref);
        offset += ref.head.size;
    }
    // read_frames compares this with the size in the header. From here on whole frames are read,
    // hence the larger read-ahead.
    anim.end = offset;
    anim.source.set_read_ahead(DECODE_READ_AHEAD);
    return true;
}

// Decodes the frames in order into pic, each on top of the one before, and hands every one but the
// ring frame to `each`, numbered from 1. pic must have the animation's width and height, because
// frame 1 is copied and compared by pic's size. If `each` returns false, reading stops and false
// is returned without a message. The notes are added only after all frames have been read.
bool read_frames(Anim &anim, Picture &pic, Reading &r, const std::function<bool(int, const Fli_canvas *)> &each) {
    const Fli_head &h = anim.head;
    const int present = int(anim.frames.size());
    // Frame 1 may leave pixels and colours unset, so it has to start from a black, empty canvas
    // and not from what pic held before.
    std::memset(pic.c.p, 0, size_t(pic.c.w) * size_t(pic.c.h));
    std::memset(pic.c.rgb, 0, sizeof pic.c.rgb);
    // Keeps frame 1 for the comparison with the last frame. With fewer than two frames nothing is
    // compared, so one pixel will do.
    Picture first(present > 1 ? anim.width : 1, present > 1 ? anim.height : 1);
    Tally odd, spilled;
    // Discards spills left from earlier decoding, which would otherwise be charged to frame 1.
    fli_take_spills();
    r = Reading{};
    for (int i = 1; i <= present; i++) {
        const FrameRef &ref = anim.frames[size_t(i - 1)];
        bool last = i == present;
        // The header's count says which frame is the ring frame; where it
        // disagrees with the file, a last frame that leads back to frame 1 is one.
        bool ring_by_count = last && present >= 2 && h.frame_count == present - 1;
        std::string label = frame_label(ring_by_count ? 0 : i);
        const uint8_t *chunks = anim.chunks(ref);
        if (!chunks) return false;
        const int32_t chunk_bytes = ref.head.size - FLI_FRAME_HEAD_SIZE;
        int err = fli_uncomp_canvas(&pic.c, chunks, chunk_bytes, uint16_t(ref.head.chunks), anim.flc);
        if (err < 0) {
            fail(anim.name, label + " at " + std::to_string(ref.offset) + ": damaged data (result " +
                                std::to_string(err) + ")");
            return false;
        }
        // Needs two frames or more, so frame 1 has already been copied into `first` when the last
        // frame is compared with it.
        bool back = present >= 2 && last && std::memcmp(pic.c.rgb, first.c.rgb, sizeof pic.c.rgb) == 0 &&
                    std::memcmp(pic.c.p, first.c.p, size_t(pic.c.w) * size_t(pic.c.h)) == 0;
        if (ring_by_count && !back) {
            fail(anim.name, "the ring frame does not lead back to frame 1");
            return false;
        }
        // With 11 frames in the file, a header count of 10 makes the last one the ring frame, and
        // it must match frame 1. A count of 11 makes it an ordinary frame even if it matches. With
        // any other count the match alone decides.
        bool ring = ring_by_count || (last && back && h.frame_count != present);
        int64_t odd_sizes = fli_odd_chunks(chunks, chunk_bytes, uint16_t(ref.head.chunks)) + (ref.head.size & 1),
                spills = fli_take_spills();
        // The label is made anew because a ring frame recognised by its content was still numbered
        // when `label` was set.
        if (odd_sizes) odd.add(odd_sizes, frame_label(ring ? 0 : i));
        if (spills) spilled.add(spills, frame_label(ring ? 0 : i));
        // The ring frame only repeats frame 1, so it is neither counted nor passed to `each`.
        if (ring) {
            r.ring = true;
            break;
        }
        r.counted = i;
        if (i == 1 && present > 1) {
            std::memcpy(first.c.p, pic.c.p, size_t(pic.c.w) * size_t(pic.c.h));
            std::memcpy(first.c.rgb, pic.c.rgb, sizeof pic.c.rgb);
        }
        if (!each(i, &pic.c)) return false;
    }

    auto note = [&](const std::string &s) { r.notes.push_back(s); };
    // With a header count of 12 and 11 frames in the file, the last matching frame 1, this reads
    // "the header counts 12 frames, the file holds 10 and the ring frame".
    if (r.counted != h.frame_count)
        note("the header counts " + counted(h.frame_count, "frame") + ", the file holds " +
             std::to_string(r.counted) + (r.ring ? " and the ring frame" : ""));
    if (!r.ring && r.counted > 0) note("no ring frame behind frame " + std::to_string(r.counted));
    if (h.size != anim.end)
        note("header size " + std::to_string(h.size) + ", but the frames end at " + std::to_string(anim.end));
    if (h.flags != FLI_FINISHED)
        note("flags " + std::to_string(h.flags) + ", expected " + std::to_string(FLI_FINISHED) + " for a finished file");
    if (!anim.flc && h.frame1_off != FLI_HEAD_SIZE)
        note("frame1_off " + std::to_string(h.frame1_off) + ", but frame 1 is at 128");
    if (anim.flc && present > 0 && anim.frame1_off != uint32_t(anim.frames[0].offset))
        note("the header puts frame 1 at " + std::to_string(anim.frame1_off) + ", but it is at " +
             std::to_string(anim.frames[0].offset));
    if (anim.flc && present > 1 && anim.frame2_off != uint32_t(anim.frames[1].offset))
        note("the header puts frame 2 at " + std::to_string(anim.frame2_off) + ", but it is at " +
             std::to_string(anim.frames[1].offset));
    if (anim.flc && h.bits_a_pixel == 0) note("bits a pixel 0, taken as 8");
    if (anim.passed_over)
        note(counted(anim.passed_over, "byte") + " between the header and frame 1 that are no frame, passed over as the "
                                                 "header's offset of frame 1 says");
    if (odd.frames)
        note(std::to_string(odd.total) + " chunks or frames of odd size without padding, in " +
             counted(odd.frames, "frame") + " (first: " + odd.first + ")");
    if (spilled.frames)
        note(std::to_string(spilled.total) + " packets run past the end of their line into the next, in " +
             counted(spilled.frames, "frame") + " (first: " + spilled.first + ")");
    return true;
}

// The table is filled on the first call and shared by later ones; the pointer stays good for the
// whole run.
const uint8_t *level6_table() {
    static uint8_t level[256];   // fli_level6 of every 8-bit level, once made
    static bool made = false;
    if (!made)
        for (int v = 0; v < 256; v++) level[v] = fli_level6(uint8_t(v));
    made = true;
    return level;
}

// Rows are copied one by one because the screen's rows lie bpr bytes apart, the canvas's w bytes.
// Each copy takes SCREEN_W bytes, so the canvas must be at least that wide; a lower one leaves the
// remaining rows as they are. When both share their pixels, only the colours are converted.
void canvas_to_screen(const Fli_canvas *from, Vscreen *to) {
    const uint8_t *level = level6_table();
    if (from->p != to->p)
        for (int y = 0; y < SCREEN_H && y < from->h; y++)
            std::memcpy(to->p + y * to->bpr, from->p + size_t(y) * size_t(from->w), size_t(SCREEN_W));
    for (int k = 0; k < FLI_COLORS_SIZE; k++) to->cmap[k] = level[from->rgb[k]];
}

// After success the caller writes frames to out.file and must call finish_output, whether or not
// that went well. After a failure the save has already been ended here.
bool begin_output(Output &out, const std::string &target, int speed) {
    out.target = target;
    if (BeginSave(target.c_str(), &out.save) != 0) {
        fail(target, std::string("cannot be written: ") + std::strerror(errno));
        return false;
    }
    out.file = out.save.fd;
    if (fli_start(out.file, &out.head, speed) < 0) {
        EndSave(&out.save, false);
        out.file = -1;
        fail(target, "cannot write to it");
        return false;
    }
    return true;
}

// `ok` tells whether the caller's writing succeeded. The ring frame and header are completed by
// fli_end only if it did and a last screen is given, but the save is ended in every case. True
// means that all steps worked.
bool finish_output(Output &out, bool ok, Vscreen *last) {
    if (ok && last) {
        Vscreen *first = aa_alloc_mem_screen();
        // Cleared so that write_error can tell a system error from a bare result code.
        errno = 0;
        int err = fli_end(out.file, &out.head, last, first);
        aa_free_mem_screen(first);
        if (err < 0) {
            fail(out.target, write_error(err));
            ok = false;
        }
    }
    out.file = -1;   // closed with the save
    if (EndSave(&out.save, ok) != 0) {
        // Silent when `ok` is already false, since the earlier failure has had its message.
        if (ok) fail(out.target, std::strerror(errno));
        ok = false;
    }
    return ok;
}
