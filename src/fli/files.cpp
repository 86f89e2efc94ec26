// Handle I/O, the header and frame-header layouts, and the file-level
// operations: create, open, write a frame, finish, read a frame.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fli/fli.h"
#include "fli/frame_reader.h"
#include "fli/spliced.h"
#include "platform/file_ops.h"
#include "platform/platform.h"

namespace {

constexpr int32_t DOS_PIECE = 49152;   // largest single read or write

uint8_t *frame_out = nullptr;          // encoder output for fli_write_next, fli_frame_bound() bytes
HandleSource frame_source;             // reads the frame being read, through one buffer
void (*write_hook)(Jfile, int32_t, int32_t) = nullptr;   // told of every write before it happens

uint8_t *encode_buffer() {
    if (!frame_out) frame_out = static_cast<uint8_t *>(fli_alloc(size_t(fli_frame_bound())));
    return frame_out;
}

int write_head(Jfile file, const Fli_head *head) {
    uint8_t bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(head, bytes);
    if (dos_seek(file, 0, DOS_SEEK_SET) != 0) return AA_ERR_SEEK;
    if (dos_rw(file, bytes, FLI_HEAD_SIZE, DOS_WRITE) != FLI_HEAD_SIZE) return AA_ERR_SHORTWRITE;
    return AA_SUCCESS;
}

}  // namespace

// ---- byte layouts -------------------------------------------------------------

void fli_head_to_bytes(const Fli_head *h, uint8_t out[FLI_HEAD_SIZE]) {
    put_le32(out + 0, uint32_t(h->size));
    put_le16(out + 4, h->type);
    put_le16(out + 6, h->frame_count);
    put_le16(out + 8, h->width);
    put_le16(out + 10, h->height);
    put_le16(out + 12, h->bits_a_pixel);
    put_le16(out + 14, uint16_t(h->flags));
    put_le16(out + 16, uint16_t(h->speed));
    put_le32(out + 18, uint32_t(h->next_head));
    put_le32(out + 22, uint32_t(h->frames_in_table));
    put_le16(out + 26, uint16_t(h->file));
    put_le32(out + 28, uint32_t(h->frame1_off));
    std::memcpy(out + 32, h->reserved, sizeof h->reserved);
}

void fli_head_from_bytes(const uint8_t in[FLI_HEAD_SIZE], Fli_head *h) {
    h->size = int32_t(get_le32(in + 0));
    h->type = get_le16(in + 4);
    h->frame_count = get_le16(in + 6);
    h->width = get_le16(in + 8);
    h->height = get_le16(in + 10);
    h->bits_a_pixel = get_le16(in + 12);
    h->flags = int16_t(get_le16(in + 14));
    h->speed = int16_t(get_le16(in + 16));
    h->next_head = int32_t(get_le32(in + 18));
    h->frames_in_table = int32_t(get_le32(in + 22));
    h->file = int16_t(get_le16(in + 26));
    h->frame1_off = int32_t(get_le32(in + 28));
    std::memcpy(h->reserved, in + 32, sizeof h->reserved);
}

void fli_frame_to_bytes(const Fli_frame *f, uint8_t out[FLI_FRAME_HEAD_SIZE]) {
    put_le32(out + 0, uint32_t(f->size));
    put_le16(out + 4, f->type);
    put_le16(out + 6, f->chunks);
    std::memcpy(out + 8, f->pad, sizeof f->pad);
}

void fli_frame_from_bytes(const uint8_t in[FLI_FRAME_HEAD_SIZE], Fli_frame *f) {
    f->size = int32_t(get_le32(in + 0));
    f->type = get_le16(in + 4);
    f->chunks = get_le16(in + 6);
    std::memcpy(f->pad, in + 8, sizeof f->pad);
}

// ---- handle I/O -----------------------------------------------------------------

Jfile dos_open(const char *name, int read_write) {
    int fd = fo_open(name, read_write == 2 ? O_RDWR : read_write == 1 ? O_WRONLY : O_RDONLY);
    return fd < 0 ? AA_ERR_CANTFIND : fd;
}

Jfile dos_create(const char *name) {
    int fd = fo_open(name, O_RDWR | O_CREAT | O_TRUNC, 0666);
    return fd < 0 ? AA_ERR_CANTMAKE : fd;
}

void dos_close(Jfile file) {
    if (file >= 0 && !spliced_close(file)) fo_close(file);
}

void dos_set_write_hook(void (*hook)(Jfile, int32_t, int32_t)) { write_hook = hook; }

int32_t dos_rw(Jfile file, void *buf, int32_t size, int direction) {
    auto *p = static_cast<uint8_t *>(buf);
    if (direction == DOS_WRITE && write_hook && size > 0) write_hook(file, dos_tell(file), size);
    int32_t moved = 0;
    if (spliced_rw(file, buf, size, direction, &moved)) return moved;
    while (moved < size) {
        int32_t piece = size - moved < DOS_PIECE ? size - moved : DOS_PIECE;
        ssize_t n = direction == DOS_WRITE ? ::write(file, p + moved, size_t(piece))
                                           : ::read(file, p + moved, size_t(piece));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        moved += int32_t(n);
    }
    return moved;
}

int32_t dos_seek(Jfile file, int32_t offset, int mode) {
    int32_t position;
    if (spliced_seek(file, offset, mode, &position)) return position;
    int whence = mode == DOS_SEEK_CUR ? SEEK_CUR : mode == DOS_SEEK_END ? SEEK_END : SEEK_SET;
    off_t pos = lseek(file, offset, whence);
    return pos < 0 || pos > INT32_MAX ? -1 : int32_t(pos);
}

int32_t dos_tell(Jfile file) { return dos_seek(file, 0, DOS_SEEK_CUR); }

// ---- files ----------------------------------------------------------------------

int fli_start(Jfile file, Fli_head *head, int speed) {
    std::memset(head, 0, sizeof *head);
    head->size = FLI_HEAD_SIZE;
    head->type = FLIH_MAGIC;
    head->width = 320;
    head->height = 200;
    head->bits_a_pixel = 8;
    head->speed = int16_t(speed);
    head->frame1_off = FLI_HEAD_SIZE;
    return write_head(file, head);
}

Jfile fli_create(const char *name, Fli_head *head, int speed) {
    Jfile file = dos_create(name);
    if (file < 0) {
        fli_start(-1, head, speed);   // the header as it would have been
        return AA_ERR_CANTMAKE;
    }
    int err = fli_start(file, head, speed);
    if (err < 0) {
        dos_close(file);
        return err;
    }
    return file;
}

Jfile fli_open(const char *name, Fli_head *head) {
    Jfile file = dos_open(name, 2);
    if (file < 0) file = dos_open(name, 0);
    if (file < 0) return AA_ERR_CANTFIND;
    uint8_t bytes[FLI_HEAD_SIZE] = {};
    int32_t got = dos_rw(file, bytes, FLI_HEAD_SIZE, DOS_READ);
    // The caller sees what was read even when the file is refused.
    fli_head_from_bytes(bytes, head);
    int err = AA_SUCCESS;
    if (got != FLI_HEAD_SIZE)
        err = AA_ERR_SHORTREAD;
    else if (head->type != FLIH_MAGIC || head->width != 320 || head->height != 200 || head->bits_a_pixel != 8)
        err = AA_ERR_BADTYPE;
    if (err < 0) {
        dos_close(file);
        return err;
    }
    return file;
}

int fli_write_next(Jfile file, Fli_head *head, Vscreen *this_screen, Vscreen *last) {
    bool full = head->frame_count == 0 || last == nullptr;
    uint8_t *out = encode_buffer();
    int32_t len = fli_encode_frame(this_screen, last, full, out);
    if (len < 0) return int(len);
    if (dos_rw(file, out, len, DOS_WRITE) != len) return AA_ERR_SHORTWRITE;
    head->size += len;
    head->frame_count++;
    return AA_SUCCESS;
}

int fli_end(Jfile file, Fli_head *head, Vscreen *last, Vscreen *first) {
    // With no frames the chain is the header alone.
    int32_t end = head->frame_count > 0 ? dos_tell(file) : FLI_HEAD_SIZE;
    if (end < 0) return AA_ERR_SEEK;
    if (head->frame_count > 0) {
        // Frame 1 onto a cleared screen, as a rewind shows it.
        if (dos_seek(file, FLI_HEAD_SIZE, DOS_SEEK_SET) != FLI_HEAD_SIZE) return AA_ERR_SEEK;
        aa_clear_screen(first);
        std::memset(first->cmap, 0, FLI_COLORS_SIZE);
        int err = fli_read_display_frame(file, first, 0);
        if (err < 0) {
            (void)dos_seek(file, end, DOS_SEEK_SET);   // the write failed; its error is the result
            return err;
        }
        if (dos_seek(file, end, DOS_SEEK_SET) != end) return AA_ERR_SEEK;
        uint8_t *out = encode_buffer();
        int32_t len = fli_encode_frame(first, last, false, out);
        if (len < 0) return int(len);
        if (dos_rw(file, out, len, DOS_WRITE) != len) return AA_ERR_SHORTWRITE;
        head->size += len;
        end += len;
    }
    // Bytes left behind the ring frame by an earlier, longer file are stale;
    // a finished file ends with its ring frame.
    if (dos_truncate(file, end) != 0) return AA_ERR_SHORTWRITE;
    head->flags = FLI_FINISHED;
    head->frame1_off = FLI_HEAD_SIZE;
    int err = write_head(file, head);
    if (err < 0) return err;
    return dos_seek(file, FLI_HEAD_SIZE, DOS_SEEK_SET) == FLI_HEAD_SIZE ? AA_SUCCESS : AA_ERR_SEEK;
}

int fli_read_display_frame(Jfile file, Vscreen *screen, int show) {
    const int32_t at = dos_tell(file);
    if (at < 0) return AA_ERR_SEEK;
    frame_source.attach(file);
    if (frame_source.size() < 0) return AA_ERR_SEEK;
    FrameAt frame;
    const FrameStatus status = read_frame(frame_source, at, &frame);
    // The position moves as reading the header and then the chunks would
    // move it: behind the frame, behind its header when that is refused, or
    // to the end of a file too short for a header. A size beyond the end of
    // the file is a short read: nothing is allocated for it.
    int64_t behind = frame.end();
    if (status == FrameStatus::End || status == FrameStatus::Cut)
        behind = frame_source.size() > at ? frame_source.size() : at;
    else if (status != FrameStatus::Ok)
        behind = at + FLI_FRAME_HEAD_SIZE;
    if (dos_seek(file, int32_t(behind), DOS_SEEK_SET) < 0) return AA_ERR_SEEK;
    if (status != FrameStatus::Ok) return frame_status_error(status);
    const int err = fli_uncomp(screen, &frame.head, frame.chunks);
    if (err == AA_SUCCESS && show) wait_retrace();
    return err;
}

int fli_next_frame(Jfile file) { return fli_read_display_frame(file, aa_screen, 1); }
