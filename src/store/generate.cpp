// GENERATE's writing: a run of pictures made on the screen one at a time
// written into the animation from a start frame on, replacing frames and
// appending past the end.
//
// A run over frames of the animation holds what it replaces: the frames of
// the range and the one behind it (start .. e) are copied byte for byte
// into "temp.taf", from which their pictures are read one at a time as the
// pictures to draw on, and the frames behind e are set aside (FileChopper).
// At the end the frames of the range not written (a run stopped with Esc)
// and frame e are written again as changes from the last frame written,
// and the frames set aside come back unchanged behind them (AppendFile).
// All of it is one change of the work file (WorkChange), as a run past the
// end is too: a run killed at any moment leaves the animation as before it,
// and a write that fails rolls the file back to that, with no room needed.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/state.h"
#include "fli/spliced.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/background.h"
#include "store/frame_undo.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/colours.h"
#include "ui/panel.h"

namespace {

Vscreen *appended = nullptr;   // REBOUND: the picture of the last frame appended

constexpr int32_t COPY_PIECE = 64000;          // bytes moved at a time into and out of the range file

// What GENERATE holds while it runs over frames of the animation.
struct Held {
    bool active = false;   // frames start .. e are in the range file
    int start = 0, e = 0;  // the first frame replaced and the last one held
    int n = 0;             // the animation's frame count when the run began
    int32_t from = 0;      // the bytes of frames start .. e in the work file: from ..
    int32_t to = 0;        // .. to; the frames behind e are set aside
    int32_t size = 0;      // the size field when the run began
    int read = 0;          // the frame whose old picture work_frame holds
};

Held held;                  // the run's held frames
std::unique_ptr<WorkChange> change;   // the run as one change of the work file
Jfile range_file = -1;      // "temp.taf" while GENERATE holds frames
uint8_t piece[COPY_PIECE];  // the copy buffer of the range file

// length bytes from in's position to out's.
bool copy_bytes(Jfile in, Jfile out, int32_t length) {
    for (int32_t moved = 0; moved < length;) {
        const int32_t want = std::min(length - moved, COPY_PIECE);
        if (dos_rw(in, piece, want, DOS_READ) != want || dos_rw(out, piece, want, DOS_WRITE) != want) return false;
        moved += want;
    }
    return true;
}

void drop_range_file() {
    if (range_file >= 0) dos_close(range_file);
    range_file = -1;
    std::remove(WorkFile("temp.taf").c_str());
    held.active = false;
}

// The next held frame's old picture onto work_frame and the screen.
bool read_held() {
    if (fli_read_display_frame(range_file, work_frame, 0) < 0) return false;
    held.read++;
    aa_copy_screen(work_frame, aa_screen);
    aa_set_colors(0, 256, aa_colors);
    return true;
}

int put_back();

// Holds frames start .. e (e the frame behind the run, or the last) and
// cuts the work file behind frame start - 1; the screen shows frame start.
// False, with nothing changed, when the frames could not be held.
bool hold_frames(int start, int count) {
    const int n = fliheader.frame_count;
    held = Held{};
    held.start = start;
    held.n = n;
    held.e = std::min(start + count, n);
    held.size = fliheader.size;
    SetFrame(int16_t(held.e), 0);
    held.to = dos_tell(outfile);
    const bool chop = held.e < n;
    // From here on the work file changes as one: rolled back, it is as before.
    change = std::make_unique<WorkChange>();
    if (!change->begun()) {
        change.reset();
        return false;
    }
    if (chop && FileChopper() != 0) {
        change.reset();   // rolled back
        return false;
    }
    SetFrame(int16_t(start - 1), 0);
    held.from = dos_tell(outfile);
    range_file = dos_create(WorkFile("temp.taf").c_str());
    const bool copied = range_file >= 0 && held.from >= 0 && dos_seek(outfile, held.from, DOS_SEEK_SET) == held.from &&
                        copy_bytes(outfile, range_file, held.to - held.from) &&
                        dos_seek(range_file, 0, DOS_SEEK_SET) == 0;
    if (!copied) {
        drop_range_file();
        (void)put_back();
        return false;
    }
    held.active = true;
    // The file now ends, as far as the header says, behind frame start - 1.
    (void)dos_seek(outfile, held.from, DOS_SEEK_SET);
    fliheader.size = held.from;
    fliheader.frame_count = uint16_t(start - 1);
    crnt_frame = int16_t(start);
    aa_copy_screen(last_frame, work_frame);
    held.read = start - 1;
    if (read_held()) return true;
    (void)put_back();
    drop_range_file();
    return false;
}

// The frame on the screen written as the next frame of the animation.
bool shoot_next() {
    const int32_t at = dos_tell(outfile);
    if (fli_write_next(outfile, &fliheader, aa_screen, last_frame) < 0) {
        (void)dos_seek(outfile, at, DOS_SEEK_SET);
        return false;
    }
    aa_copy_screen(aa_screen, last_frame);
    crnt_frame = int16_t(fliheader.frame_count);
    return true;
}

// The held frames not written by the run, then the frames set aside,
// behind the last frame written.
bool join_held() {
    const int j = fliheader.frame_count;
    for (int f = j + 1; f <= held.e; f++) {
        if (held.read < f && !read_held()) return false;
        const int32_t at = dos_tell(outfile);
        if (fli_write_next(outfile, &fliheader, work_frame, last_frame) < 0) {
            (void)dos_seek(outfile, at, DOS_SEEK_SET);
            return false;
        }
        aa_copy_screen(work_frame, last_frame);
    }
    if (held.e < held.n) {
        // Frame e has its old picture again, so the tail decodes as before.
        KeepChoppedPictures(int16_t(held.e));
        if (AppendFile() != 0) return false;
    }
    fliheader.frame_count = uint16_t(std::max(j, held.n));
    return true;
}

// After a failed step: the work file rolled back to what it was before the
// run, the frames decoded afresh. 0 as before the run; 1 when the file was
// not in a change of its own, and only frames 1 .. start - 1 are kept.
int put_back() {
    DropFrameCache();
    crnt_frame = 0;
    const bool rolled_back = change && change->roll_back();
    change.reset();
    if (rolled_back) {
        fliheader.size = held.size;
        fliheader.frame_count = uint16_t(held.n);
        return 0;
    }
    fliheader.size = held.from;
    fliheader.frame_count = uint16_t(held.start - 1);
    SetFrame(int16_t(held.start - 1), 0);
    (void)FileSet();
    return 1;
}

}  // namespace

RunEnd GenerateFrames(int start, int count, const RunSteps &steps) {
    const FrameUndo undo(FrameUndo::Whole);   // a run's frames are found by comparing the chain
    const int n = fliheader.frame_count;
    const int was = crnt_frame;
    DropRingFrame();   // the ring frame is made again when the animation is saved
    if (start <= n && !hold_frames(start, count)) {
        ReachFrame(was);
        return RunEnd::Refused;
    }
    // Frames past the end are one change too: a run cut short by a kill or
    // a power cut comes back as before it; one that stops keeps what it wrote.
    if (start > n) {
        change = std::make_unique<WorkChange>();
        if (!change->begun()) change.reset();
    }
    if (start > n) {
        EnterScratchFrame(n > 0);
        if (n == 0) steps.blank();
    }
    if (n == 0) (void)WriteScratchBuffer();   // a scratch frame that cannot be saved comes back empty

    bool write_failed = false;
    int written = 0;
    for (int i = 0; i < count; i++) {
        if (steps.stop()) break;
        if (!steps.draw(i)) break;
        if (!shoot_next()) {
            write_failed = true;
            break;
        }
        written++;
        // Past the frames the animation had, the next picture starts by the
        // background setting; inside them, from the old picture.
        if (start + i >= n) UpdateBackground(1);
        else if (i < count - 1 && !read_held()) break;
        if (i < count - 1 && !steps.next(i)) break;
    }

    RunEnd end = RunEnd::Written;
    if (held.active) {
        bool joined = !write_failed;
        if (joined) {
            DisplayNotice("REBUILDING", "FILE");
            joined = join_held();
            RemoveNotice();
        }
        if (!joined) {
            end = put_back() == 0 ? RunEnd::AsBefore : RunEnd::Lost;
        } else {
            // The run is the animation's now, with the header that counts its frames
            // (one not written now is tried again after the next command).
            if (change && !change->commit()) change->commit_as_is();
        }
    } else {
        if (write_failed) end = RunEnd::Stopped;
        if (change && !change->commit()) change->commit_as_is();
    }
    change.reset();
    drop_range_file();
    if (end == RunEnd::Written && start + written - 1 > n) (void)WriteScratchBuffer();
    if (written > 0) fli_modified = 1;
    // The file was rewritten behind last_frame: the frame shown is decoded afresh.
    ReachFrame(1, true);
    (void)SyncWorkHeader();   // one not written now is tried again after the next command
    return end;
}

int AppendReversed(bool (*stop)(), Shot *why) {
    const FrameUndo undo;
    const int n = fliheader.frame_count;
    const int remembered = crnt_frame;
    const bool past_last = crnt_frame > n;
    *why = Shot::Done;
    if (!appended) appended = aa_alloc_mem_screen();
    DropRingFrame();   // the frames go where the ring frame was
    // The last frame's picture and the chain's end: each frame appended
    // follows the one appended before, with no decode to the end between.
    SetFrame(int16_t(n), 0);
    aa_copy_screen(last_frame, appended);
    int32_t end = dos_tell(outfile);
    FrameUndoReplacing(end, end);   // frames appended only
    // The frames appended are one change of the work file: a run killed
    // before the end comes back as before it; one that stops (Esc, the
    // frame limit, no room) keeps what it appended. Without a journal to
    // hold the change, the frames are appended all the same.
    WorkChange change;
    int count = 0;
    for (int k = n - 1; k >= 2; k--) {
        if (fliheader.frame_count >= MAX_FRAMES) {
            *why = Shot::Full;
            break;
        }
        if (stop()) break;
        SetFrame(int16_t(k), 1);
        if (dos_seek(outfile, end, DOS_SEEK_SET) != end ||
            fli_write_next(outfile, &fliheader, aa_screen, appended) < 0) {
            // The frames appended so far stay; what the failed write left
            // behind them goes.
            (void)dos_truncate(outfile, end);
            *why = Shot::NotWritten;
            break;
        }
        end = dos_tell(outfile);
        aa_copy_screen(aa_screen, appended);
        // In step again: the frame just appended is current.
        aa_copy_screen(aa_screen, last_frame);
        crnt_frame = int16_t(fliheader.frame_count);
        count++;
    }
    // Decoded afresh: after a failed write the position is not the frame's.
    ShowFrame(past_last ? fliheader.frame_count + 1 : remembered);
    if (count > 0) fli_modified = 1;   // nothing appended, nothing changed
    if (!change.commit()) change.commit_as_is();   // a header not written now is tried again after the next command
    return count;
}
