// Splicing the work file: its tail out into "chopfile.001" and back, and
// cutting it short. The data moves through the memory of the undo picture,
// which waits in "hldfile.001" meanwhile and comes back on every way out,
// failures included, so a failed splice never costs the user the undo.
#include <unistd.h>

#include "platform/platform.h"
#include "shell/state.h"
#include "store/navigation.h"
#include "store/store.h"

namespace {

constexpr int32_t COPY_PIECE = SCREEN_BYTES;   // what the undo picture's memory holds
int32_t chopped_size = 0;                      // bytes of the size field the chopped tail took with it

// Parks the undo picture; its memory may then serve as the copy buffer.
bool park_undo() { return restore_buffer && WriteBuffer(restore_buffer, 1) == 0; }
void unpark_undo() { ReadBuffer(restore_buffer, 1); }

int fail() {
    unpark_undo();
    return 1;
}

}  // namespace

int FileChopper() {
    // Without the picture safely parked the copy would overwrite it.
    if (outfile < 0 || ChopFile < 0 || !park_undo()) return 1;
    if (ftruncate(ChopFile, 0) != 0 || dos_seek(ChopFile, 0, DOS_SEEK_SET) != 0) return fail();
    const int32_t start = dos_tell(outfile);
    const int32_t e = dos_seek(outfile, 0, DOS_SEEK_END);
    if (start < 0 || e < 0 || dos_seek(outfile, start, DOS_SEEK_SET) != start) return fail();
    for (int32_t p = start; p < e;) {
        const int32_t piece = e - p < COPY_PIECE ? e - p : COPY_PIECE;
        // A short read would otherwise leave the loop without progress.
        if (dos_rw(outfile, restore_buffer, piece, DOS_READ) != piece) return fail();
        if (dos_rw(ChopFile, restore_buffer, piece, DOS_WRITE) != piece) return fail();
        p += piece;
    }
    dos_seek(ChopFile, 0, DOS_SEEK_SET);
    // The tail's frames leave the size field with it and come back with
    // AppendFile, so the field stays true whether the caller then rewrites
    // frames in front or cuts the file there. Bytes a shorter rewrite left
    // behind the chain were never counted and are not now.
    int32_t counted = fliheader.size - start;
    if (counted < 0) counted = 0;
    if (counted > e - start) counted = e - start;
    chopped_size = counted;
    fliheader.size -= counted;
    unpark_undo();
    return 0;
}

int AppendFile() {
    if (outfile < 0 || ChopFile < 0 || !park_undo()) return 1;
    // The whole tail or nothing: a read that stops short is a failure, not
    // the end of the tail.
    const int32_t tail = dos_seek(ChopFile, 0, DOS_SEEK_END);
    if (tail < 0 || dos_seek(ChopFile, 0, DOS_SEEK_SET) != 0) return fail();
    for (int32_t moved = 0; moved < tail;) {
        const int32_t want = tail - moved < COPY_PIECE ? tail - moved : COPY_PIECE;
        const int32_t got = dos_rw(ChopFile, restore_buffer, want, DOS_READ);
        if (got <= 0) return fail();
        if (dos_rw(outfile, restore_buffer, got, DOS_WRITE) != got) return fail();
        moved += got;
    }
    fliheader.size += chopped_size;
    unpark_undo();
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
