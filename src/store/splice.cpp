// Splicing the work file: its tail set aside and put back, cutting it
// short, and frames replaced in the middle. The work file is a spliceable
// handle (fli/spliced.h), so none of these copies or moves the bytes behind
// the change: frames replaced in the middle cost what the new frames cost.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "fli/spliced.h"
#include "platform/platform.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"

namespace {

int32_t chopped_size = 0;                      // bytes of the size field the chopped tail took with it
uint8_t *encoded = nullptr;                    // the frames SpliceFrames writes
int32_t encoded_size = 0;                      // bytes allocated at encoded

// Parks the undo picture while the file is cut, as the copy through
// "temp.taf" that a cut once was took its memory.
bool park_undo() { return restore_buffer && WriteBuffer(restore_buffer, 1) == 0; }
void unpark_undo() { (void)ReadBuffer(restore_buffer, 1); }   // park_undo made sure the file holds it

// FileSet's failure: the undo picture back, and 1.
int fail_unparked() {
    unpark_undo();
    return 1;
}

}  // namespace

void AdoptWorkFile() {
    // Without its journal the work file splices all the same; only a run
    // that is killed leaves it unreadable to the next.
    (void)dos_make_spliceable(outfile, WorkFile("anim.map").c_str());
}

Spliced SpliceFrames(int32_t to, int replaced, Vscreen *const *pictures, int count, bool same_behind) {
    const int32_t from = dos_tell(outfile);
    const int32_t end = dos_size(outfile);
    if (from < FLI_HEAD_SIZE || to < from || end < to) return Spliced::Unchanged;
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
        if (len < 0) return Spliced::Unchanged;
        length += len;
    }
    const int32_t delta = length - (to - from);
    // All or nothing: a full disk or a file size limit leaves the file as it was.
    if (dos_splice(outfile, from, to - from, encoded, length) != 0) return Spliced::Unchanged;
    fliheader.size += delta;
    CacheFramesReplaced(from, to, delta, count - replaced, same_behind);
    return dos_seek(outfile, from + length, DOS_SEEK_SET) == from + length ? Spliced::Done : Spliced::Unplaced;
}

int FileChopper() {
    if (outfile < 0) return 1;
    const int32_t start = dos_tell(outfile);
    const int32_t e = dos_size(outfile);
    // The tail is set aside inside the work file, where it lies: nothing is copied.
    if (start < 0 || e < start || dos_set_aside(outfile, start) != 0) return 1;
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
    if (outfile < 0) return 1;
    const int32_t at = dos_tell(outfile);
    if (at < 0) return 1;
    CacheFileCut(at);   // whatever lay behind is overwritten from here on
    if (dos_bring_back(outfile) != 0) {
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
    if (dos_seek(outfile, 0, DOS_SEEK_SET) != 0) return fail_unparked();
    if (dos_rw(outfile, bytes, FLI_HEAD_SIZE, DOS_WRITE) != FLI_HEAD_SIZE) return fail_unparked();
    if (dos_truncate(outfile, p) != 0) return fail_unparked();
    // The header as the file now holds it, the position behind it.
    if (dos_seek(outfile, 0, DOS_SEEK_SET) != 0) return fail_unparked();
    if (dos_rw(outfile, bytes, FLI_HEAD_SIZE, DOS_READ) != FLI_HEAD_SIZE) return fail_unparked();
    fli_head_from_bytes(bytes, &fliheader);
    if (fliheader.type != FLIH_MAGIC) return fail_unparked();
    unpark_undo();
    return 0;
}
