// LOAD of a 320 x 200 FLC: its frames decoded one by one and written again
// as an FLI work file.
#include "store/flc_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"
#include "fli/flc.h"
#include "fli/fli.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "platform/save.h"

namespace {

// Frames read from an open file descriptor through one buffer.
struct FlcInput {
    int fd = -1;
    HandleSource source;
    Flc_head head{};
    ~FlcInput() {
        if (fd >= 0) ::close(fd);
    }
    // A regular file only, opened without waiting (a FIFO never blocks).
    bool open(const char *path) {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) return false;
        source.attach(fd, st.st_size);
        return true;
    }
};

enum class Converted { Done, Damaged, NothingSound, NotWritten, NotRead };

// Writes the FLC's frames as an FLI through the save rules to target: the
// header, each frame encoded against the one before, the ring frame back to
// frame 1 and the finished header, every write one of the file operations
// that decide what a power cut leaves (platform/file_ops.h).
Converted convert(FlcInput &in, const std::string &target) {
    const uint8_t *bytes = in.source.view(0, FLI_HEAD_SIZE);
    if (!bytes || flc_head_from_bytes(bytes, &in.head) != AA_SUCCESS || in.head.width != SCREEN_W ||
        in.head.height != SCREEN_H)
        return Converted::NotRead;
    SaveFile save;
    if (BeginSave(target.c_str(), &save) != 0) return Converted::NotWritten;
    // FLC speeds are milliseconds, FLI speeds 1/70 s.
    const uint64_t speed = (uint64_t(in.head.speed_ms) * 70 + 500) / 1000;
    Fli_head out{};   // as fli_start begins it, and fli_end finishes it below
    out.size = FLI_HEAD_SIZE;
    out.type = FLIH_MAGIC;
    out.width = SCREEN_W;
    out.height = SCREEN_H;
    out.bits_a_pixel = 8;
    out.speed = int16_t(speed > 32767 ? 32767 : speed);
    out.frame1_off = FLI_HEAD_SIZE;
    uint8_t head_bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(&out, head_bytes);
    errno = 0;
    bool written = fo_write(save.fd, head_bytes, FLI_HEAD_SIZE);
    Vscreen *screen = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    uint8_t *frame_bytes = static_cast<uint8_t *>(fli_alloc(size_t(fli_frame_bound())));
    auto put_frame = [&](const Vscreen *now, bool full) {
        const int32_t n = fli_encode_frame(now, last, full, frame_bytes);
        written = n > 0 && fo_write(save.fd, frame_bytes, n);
        out.size += n;
    };
    Fli_canvas canvas{SCREEN_W, SCREEN_H, screen->p, {}};
    int64_t at = flc_first_frame(in.source, in.head);
    Converted result = Converted::Done;
    for (int i = 0; i < in.head.frames && written;) {
        FrameAt frame;
        const FrameStatus status = read_frame(in.source, at, &frame, FLC_PREFIX_MAGIC);
        // The file ending between frames holds fewer than its header counts,
        // as other writers' files may: those are the animation.
        if (status == FrameStatus::End && i > 0) break;
        if (status != FrameStatus::Ok) {
            result = Converted::Damaged;
            break;
        }
        at = frame.end();
        if (frame.head.type == FLC_PREFIX_MAGIC) continue;
        if (fli_uncomp_canvas(&canvas, frame.chunks, frame.chunk_bytes(), uint16_t(frame.head.chunks), true) < 0) {
            result = Converted::Damaged;
            break;
        }
        for (int k = 0; k < FLI_COLORS_SIZE; k++) screen->cmap[k] = fli_level6(canvas.rgb[k]);
        put_frame(screen, i == 0);
        if (i == 0) aa_copy_screen(screen, first);
        aa_copy_screen(screen, last);
        out.frame_count = uint16_t(++i);
    }
    if (written && out.frame_count == 0) result = Converted::NothingSound;
    if (written && result != Converted::NothingSound) {
        put_frame(first, false);   // the ring frame, back to frame 1
        out.flags = FLI_FINISHED;
        fli_head_to_bytes(&out, head_bytes);
        written = written && fo_pwrite(save.fd, head_bytes, FLI_HEAD_SIZE, 0) == FLI_HEAD_SIZE;
    }
    std::free(frame_bytes);
    aa_free_mem_screen(screen);
    aa_free_mem_screen(last);
    aa_free_mem_screen(first);
    const int saved_errno = errno;
    const bool ok = written && result != Converted::NothingSound;
    if (EndSave(&save, ok) != 0 && ok) return Converted::NotWritten;
    if (!written) {
        errno = saved_errno;
        return Converted::NotWritten;
    }
    return result;
}

}  // namespace

FlcLook LookAtFlc(const char *path) {
    FlcInput in;
    if (!in.open(path)) return {FlcLook::Unreadable, 0, 0};
    const uint8_t *bytes = in.source.view(0, FLI_HEAD_SIZE);
    if (!bytes) return {FlcLook::Unreadable, 0, 0};
    if (get_le16(bytes + 4) == FLIH_MAGIC) return {FlcLook::Fli, SCREEN_W, SCREEN_H};
    Flc_head head;
    const int err = flc_head_from_bytes(bytes, &head);
    if (err != AA_SUCCESS) return {FlcLook::Unreadable, head.width, head.height};
    if (head.width != SCREEN_W || head.height != SCREEN_H) return {FlcLook::OtherSize, head.width, head.height};
    return {FlcLook::Loadable, head.width, head.height};
}

Loaded LoadFlcConverted(const char *source) {
    // The current speed goes into the work file, which goes on when the
    // conversion fails.
    (void)WriteWorkHeader();
    const std::string anim = WorkFile("anim.taf");
    FlcInput in;
    if (!in.open(source)) return Loaded::NotCopied;
    errno = 0;
    const Converted converted = convert(in, anim);
    switch (converted) {
    case Converted::NotRead:
    case Converted::NothingSound: return Loaded::NotCopied;
    case Converted::NotWritten:
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return Loaded::NoRoom;
        return faccessat(AT_FDCWD, WorkDir().c_str(), W_OK, AT_EACCESS) != 0 ? Loaded::NoWrite : Loaded::NotCopied;
    case Converted::Done:
    case Converted::Damaged: break;
    }
    CloseWorkFile();
    switch (OpenWorkFile(true)) {
    case Opened::Whole: return converted == Converted::Damaged ? Loaded::Repaired : Loaded::Whole;
    case Opened::Repaired: return Loaded::Repaired;
    case Opened::Refused: break;
    }
    return Loaded::Refused;
}
