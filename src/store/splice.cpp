// Splicing the work file: its tail out into "chopfile.001" and back,
// cutting it short, and frames replaced with the rest moved in place. The
// kernel copies the tail from file to file; where it cannot, the data moves
// through the memory of the undo picture, which waits in "hldfile.001"
// meanwhile and comes back on every way out, failures included, so a failed
// splice never costs the user the undo.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "shell/state.h"
#include "store/navigation.h"
#include "store/store.h"

namespace {

constexpr int32_t COPY_PIECE = SCREEN_BYTES;   // what the undo picture's memory holds
constexpr int32_t MOVE_PIECE = 1024 * 1024;    // bytes a move in place takes at a time
int32_t chopped_size = 0;                      // bytes of the size field the chopped tail took with it
uint8_t *move_buffer = nullptr;                // MOVE_PIECE bytes for the moves in place
uint8_t *encoded = nullptr;                    // the frames SpliceFrames writes
int32_t encoded_size = 0;                      // bytes allocated at encoded

// Parks the undo picture; its memory may then serve as the copy buffer.
bool park_undo() { return restore_buffer && WriteBuffer(restore_buffer, 1) == 0; }
void unpark_undo() { (void)ReadBuffer(restore_buffer, 1); }   // park_undo made sure the file holds it

int fail() {
    unpark_undo();
    return 1;
}

// Moves length bytes from in's position to out's, both positions moving on,
// without passing them through memory of ours: 1 when done, 0 when the
// kernel cannot copy between these files (nothing moved), -1 on failure.
int kernel_copy(Jfile in, Jfile out, int32_t length) {
    int32_t moved = 0;
    while (moved < length) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(length - moved), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && moved == 0 &&
            (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL))
            return 0;
        if (n <= 0) return -1;
        moved += int32_t(n);
    }
    return 1;
}

// The chop through the undo picture's memory: outfile from start to e.
int chop_through_memory(int32_t start, int32_t e) {
    if (!park_undo()) return 1;
    for (int32_t p = start; p < e;) {
        const int32_t piece = e - p < COPY_PIECE ? e - p : COPY_PIECE;
        // A short read would otherwise leave the loop without progress.
        if (dos_rw(outfile, restore_buffer, piece, DOS_READ) != piece) return fail();
        if (dos_rw(ChopFile, restore_buffer, piece, DOS_WRITE) != piece) return fail();
        p += piece;
    }
    unpark_undo();
    return 0;
}

// The append through the undo picture's memory: the tail of tail bytes.
int append_through_memory(int32_t tail) {
    if (!park_undo()) return 1;
    for (int32_t moved = 0; moved < tail;) {
        const int32_t want = tail - moved < COPY_PIECE ? tail - moved : COPY_PIECE;
        const int32_t got = dos_rw(ChopFile, restore_buffer, want, DOS_READ);
        if (got <= 0) return fail();
        if (dos_rw(outfile, restore_buffer, got, DOS_WRITE) != got) return fail();
        moved += got;
    }
    unpark_undo();
    return 0;
}

bool pwrite_all(Jfile file, const uint8_t *from, int32_t size, int64_t at) {
    int32_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(file, from + done, size_t(size - done), off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += int32_t(n);
    }
    return true;
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23   // Linux 5.14
#endif

sigjmp_buf move_fault;   // where a fault inside the mapped move comes back to

void on_move_fault(int) { siglongjmp(move_fault, 1); }

// The move through a mapping of the file: one copy of the bytes instead of
// a read and a write. The file must reach from + length and to + length.
// 1 when moved; 0 when no mapping could be made (nothing moved); -1 when a
// page could not be had half-way (an I/O error or a full disk shows as
// SIGBUS there, which is caught).
int move_mapped(int32_t from, int32_t to, int32_t length) {
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t low = (from < to ? from : to) / page * page;
    const int64_t high = int64_t(from > to ? from : to) + length;
    void *map = mmap(nullptr, size_t(high - low), PROT_READ | PROT_WRITE, MAP_SHARED, outfile, off_t(low));
    if (map == MAP_FAILED) return 0;
    // Every page made present and writable in one call before anything
    // moves: a fault per page during the copy costs more than the copy
    // itself. A page that cannot be had shows here as an error, not as a
    // fault half-way; kernels without the call fault the pages in as the
    // copy reaches them.
    if (madvise(map, size_t(high - low), MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
        munmap(map, size_t(high - low));
        return 0;
    }
    struct sigaction fault = {}, before;
    fault.sa_handler = on_move_fault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGBUS, &fault, &before);
    volatile int result = -1;
    if (sigsetjmp(move_fault, 1) == 0) {
        auto *bytes = static_cast<uint8_t *>(map);
        std::memmove(bytes + (to - low), bytes + (from - low), size_t(length));
        result = 1;
    }
    sigaction(SIGBUS, &before, nullptr);
    munmap(map, size_t(high - low));
    return result;
}

// Moves the length bytes at from of outfile to `to` (the file reaching both
// ends): mapped when it can be, else in pieces taken in the order that never
// overwrites bytes still to be moved.
bool move_in_place(int32_t from, int32_t to, int32_t length, bool mapped) {
    if (from == to || length == 0) return true;
    const int moved = mapped ? move_mapped(from, to, length) : 0;
    if (moved != 0) return moved > 0;
    // Buffers of the frame writes, like the library's own: outside the editor's memory limit.
    if (!move_buffer) move_buffer = static_cast<uint8_t *>(fli_alloc(MOVE_PIECE));
    for (int32_t done = 0; done < length;) {
        const int32_t piece = length - done < MOVE_PIECE ? length - done : MOVE_PIECE;
        // Towards the start: front pieces first; towards the end: back pieces first.
        const int32_t at = to < from ? done : length - done - piece;
        if (!pread_all(outfile, move_buffer, piece, int64_t(from) + at)) return false;
        if (!pwrite_all(outfile, move_buffer, piece, int64_t(to) + at)) return false;
        done += piece;
    }
    return true;
}

// Room for `more` bytes behind the file's end at `end`: taken from the
// file system where it can, else by writing zeros there (cut away again
// when the disk fills). false when the room cannot be had; the file is then
// as it was.
bool reserve(int32_t end, int32_t more) {
    if (fallocate(outfile, 0, end, more) == 0) return true;
    if (errno != EOPNOTSUPP) return false;
    static const uint8_t zeros[64 * 1024] = {};
    for (int32_t done = 0; done < more;) {
        const int32_t piece = more - done < int32_t(sizeof zeros) ? more - done : int32_t(sizeof zeros);
        if (!pwrite_all(outfile, zeros, piece, int64_t(end) + done)) {
            (void)ftruncate(outfile, end);
            return false;
        }
        done += piece;
    }
    return true;
}

}  // namespace

int SpliceFrames(int32_t to, int replaced, Vscreen *const *pictures, int count, bool same_behind) {
    const int32_t from = dos_tell(outfile);
    struct stat st;
    if (from < FLI_HEAD_SIZE || to < from || fstat(outfile, &st) != 0 || st.st_size < to || st.st_size > INT32_MAX)
        return 1;
    const int32_t end = int32_t(st.st_size);
    // The new frames, each the change from the one before, the first from
    // last_frame (a full frame when it becomes frame 1).
    const int32_t bound = fli_frame_bound();
    if (encoded_size < bound * count) {
        std::free(encoded);
        encoded = static_cast<uint8_t *>(fli_alloc(size_t(bound) * size_t(count)));
        encoded_size = bound * count;
    }
    int32_t length = 0;
    for (int i = 0; i < count; i++) {
        const Vscreen *before = i == 0 ? last_frame : pictures[i - 1];
        const bool full = i == 0 && from == fliheader.frame1_off;
        const int32_t len = fli_encode_frame(pictures[i], before, full, encoded + length);
        if (len < 0) return 1;
        length += len;
    }
    const int32_t delta = length - (to - from);
    if (int64_t(end) + delta > INT32_MAX) return 1;
    // The room a longer file needs is taken first, so that a full disk or a
    // file size limit stops the splice before anything has moved.
    // The mapped move needs the file to reach the new end already.
    if (delta > 0 && !reserve(end, delta)) return 1;
    // Growing, the rest moves out of the way first; shrinking, it follows.
    // Once the room is had, every byte is written where a byte of the file
    // already lies, so on a file system that writes in place only an I/O
    // error can stop the move half-way (one that copies on write may also
    // run out of room there); the frames behind are then lost (2).
    bool ok = delta <= 0 || move_in_place(to, to + delta, end - to, true);
    const bool written = ok && pwrite_all(outfile, encoded, length, from);
    ok = written && (delta >= 0 || move_in_place(to, to + delta, end - to, true));
    // The copy of the tail's last bytes that a shrinking move leaves behind
    // goes; if the cut fails they stay, uncounted, and do no harm.
    if (ok && delta < 0) (void)ftruncate(outfile, off_t(end + delta));
    if (!ok) {
        // The frames up to those replaced (the new ones once written) are
        // whole; what lay behind them is not.
        fliheader.size = written ? from + length : to;
        DropFrameCache();
        return 2;
    }
    fliheader.size += delta;
    CacheFramesReplaced(from, to, delta, count - replaced, same_behind);
    return dos_seek(outfile, from + length, DOS_SEEK_SET) == from + length ? 0 : 2;
}

int FileChopper() {
    if (outfile < 0 || ChopFile < 0) return 1;
    if (ftruncate(ChopFile, 0) != 0 || dos_seek(ChopFile, 0, DOS_SEEK_SET) != 0) return 1;
    const int32_t start = dos_tell(outfile);
    const int32_t e = dos_seek(outfile, 0, DOS_SEEK_END);
    if (start < 0 || e < 0 || dos_seek(outfile, start, DOS_SEEK_SET) != start) return 1;
    const int copied = kernel_copy(outfile, ChopFile, e - start);
    if (copied < 0) return 1;
    if (copied == 0 && chop_through_memory(start, e) != 0) return 1;
    (void)dos_seek(ChopFile, 0, DOS_SEEK_SET);   // the copy back fails when this does
    // The tail's frames leave the size field with it and come back with
    // AppendFile, so the field stays true whether the caller then rewrites
    // frames in front or cuts the file there. Bytes a shorter rewrite left
    // behind the chain were never counted and are not now.
    int32_t counted = fliheader.size - start;
    if (counted < 0) counted = 0;
    if (counted > e - start) counted = e - start;
    chopped_size = counted;
    fliheader.size -= counted;
    CacheTailChopped(start);
    return 0;
}

int AppendFile() {
    if (outfile < 0 || ChopFile < 0) return 1;
    // The whole tail or nothing: a read that stops short is a failure, not
    // the end of the tail.
    const int32_t tail = dos_seek(ChopFile, 0, DOS_SEEK_END);
    const int32_t at = dos_tell(outfile);
    if (tail < 0 || at < 0 || dos_seek(ChopFile, 0, DOS_SEEK_SET) != 0) return 1;
    CacheFileCut(at);   // whatever lay behind is overwritten from here on
    int copied = kernel_copy(ChopFile, outfile, tail);
    if (copied == 0) copied = append_through_memory(tail) == 0 ? 1 : -1;
    if (copied < 0) {
        KeepChoppedPictures(-1);
        CacheTailAppended(at);
        return 1;
    }
    fliheader.size += chopped_size;
    CacheTailAppended(at);
    return 0;
}

int FileSet() {
    // Truncating in place gives the same file, header and position as a copy
    // of the first P bytes through "temp.taf", without a moment in which the
    // work file is missing.
    if (outfile < 0) return 1;
    const int32_t p = dos_tell(outfile);
    if (p < FLI_HEAD_SIZE || !park_undo()) return 1;
    fliheader.size = p;
    wrapped = 0;   // any ring frame lies behind the cut
    CacheFileCut(p);
    uint8_t bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(&fliheader, bytes);
    if (dos_seek(outfile, 0, DOS_SEEK_SET) != 0) return fail();
    if (dos_rw(outfile, bytes, FLI_HEAD_SIZE, DOS_WRITE) != FLI_HEAD_SIZE) return fail();
    if (ftruncate(outfile, p) != 0) return fail();
    // The header as the file now holds it, the position behind it.
    if (dos_seek(outfile, 0, DOS_SEEK_SET) != 0) return fail();
    if (dos_rw(outfile, bytes, FLI_HEAD_SIZE, DOS_READ) != FLI_HEAD_SIZE) return fail();
    fli_head_from_bytes(bytes, &fliheader);
    if (fliheader.type != FLIH_MAGIC) return fail();
    unpark_undo();
    return 0;
}
