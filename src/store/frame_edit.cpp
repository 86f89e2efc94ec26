// INSERT and DELETE: the frames in front of the current one stay, the
// frames that change are written again as changes from their new
// predecessors, and the frames behind follow them unchanged. The new
// frames take the place of the old ones in the work file at once
// (SpliceFrames), which either happens whole or not at all, so a full disk
// or a kill at any moment leaves the animation as it was or as the command
// makes it. At the last frame the splice reaches the end of the file, so
// that whatever lay behind the chain goes with the frames replaced.
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "fli/spliced.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/background.h"
#include "store/frame_undo.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/colours.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

uint8_t user_colors[FLI_COLORS_SIZE];   // the palette on display when the command began

// One rebuild of the work file of n frames: frames k0 + 1 .. k1 give way to
// `fresh`, written in order as changes from the picture before them (frame
// k0's first); the frames behind k1 follow unchanged, so when there are any
// the last fresh picture is frame k1's.
struct Splice {
    int k0, k1, n;
    Vscreen *fresh[2];
    int fresh_count;
    const char *notice;      // first line of the notice while the frames are found
    void (*prepare)();       // makes the fresh pictures once frame k0 is reached; may be null
};

enum SpliceResult { SPLICED, KEPT, LOST };

// Frames 1 .. k decoded into last_frame, the position behind frame k.
void reach(int k) {
    fliheader.frame_count = uint16_t(k);
    ReachFrame(k);
}

// The work file cut behind frame k, the position at its new end: 0, or 1.
int cut_behind(int k) {
    reach(k);
    if (FileSet() != 0) return 1;
    return dos_seek(outfile, 0, DOS_SEEK_END) < 0 ? 1 : 0;
}

// Frames k0 + 1 .. k1 give way to the fresh ones in the work file itself,
// the frames behind following unchanged.
SpliceResult splice(const Splice &s) {
    DropRingFrame();   // the ring frame is made again when the animation is saved
    DisplayNotice(s.notice, "FRAME");
    SetFrame(int16_t(s.k1), 0);
    const bool last = s.k1 == s.n;
    // At the end, the ring frame and anything else behind the chain go too.
    const int32_t to = last ? dos_size(outfile) : dos_tell(outfile);
    SetFrame(int16_t(s.k0), 0);   // last_frame is frame k0's picture, the position behind it
    RemoveNotice();               // before the new picture is made on the display
    if (s.prepare) s.prepare();
    // The frames and the header that counts them change as one, so that a
    // run killed at any moment leaves the count in step with the frames.
    WorkChange change;
    FrameUndoReplacing(dos_tell(outfile), last ? fliheader.size : to);   // the chain only: the ring frame was dropped
    // The last fresh picture is frame k1's, so the frames behind decode as before.
    const Spliced result = SpliceFrames(to, s.k1 - s.k0, s.fresh, s.fresh_count, !last);
    if (result == Spliced::Unchanged) {
        (void)change.roll_back();
        return KEPT;
    }
    if (result != Spliced::Done) {
        FrameUndoCannotKeep();   // the frames behind are lost too
        cut_behind(s.k0);
        change.commit_as_is();
        return LOST;
    }
    if (last) fliheader.size = dos_tell(outfile);   // the file ends behind the new frames
    fliheader.frame_count = uint16_t(s.k0 + s.fresh_count + (s.n - s.k1));
    if (!change.commit()) change.commit_as_is();   // a header not written now is tried again after the next command
    return SPLICED;
}

// The picture on screen, its colours and the frame it stands for, kept
// aside so that a command that fails leaves the screen as it found it.
void keep_user_picture() {
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, object_buffer);
    std::memcpy(user_colors, aa_colors, FLI_COLORS_SIZE);
}

void give_back_user_picture(int c) {
    ReachFrame(c);
    putimage(0, 0, object_buffer, COPY_PUT);
    std::memcpy(aa_colors, user_colors, FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);
    SetInterfaceColors();
}

// After a command that failed: the animation as it was (or as far as it
// could be kept) and the screen as the command found it.
AnimResult settle_failure(SpliceResult result, int c) {
    if (result == LOST) {
        // Only the frames in front of the splice could be kept.
        wrapped = 0;
        ShowFrame(fliheader.frame_count + 1);
        fli_modified = 1;
        return AnimResult::Lost;
    }
    give_back_user_picture(c);
    return AnimResult::Unchanged;
}

void prepare_inserted() { UpdateBackground(1); }

// A command done: the frame shown is the stored one, the animation is not
// saved any more. The splice wrote the header that counts the frames.
AnimResult done() {
    wrapped = 0;
    frame_modified = 0;
    fli_modified = 1;
    return AnimResult::Done;
}

}  // namespace

AnimResult DeleteCurrentFrame() {
    const FrameUndo undo;
    const int n = fliheader.frame_count;
    const int c = crnt_frame;
    keep_user_picture();
    Splice s = {c - 1, c, n, {}, 0, "DELETING", nullptr};
    if (c < n) {
        // The picture behind it, on screen, is written as the change from frame c - 1.
        SetFrame(int16_t(c + 1), 1);
        s.k1 = c + 1;
        s.fresh[0] = aa_screen;
        s.fresh_count = 1;
    }
    const SpliceResult result = splice(s);
    if (result != SPLICED) return settle_failure(result, c);
    // The frame that followed is frame c now; after the last frame the one
    // before it is current, after the only frame the empty animation's
    // scratch frame.
    ShowFrame(c < n ? c : n > 1 ? c - 1 : 1);
    return done();
}

AnimResult InsertBeforeCurrent() {
    const FrameUndo undo;
    const int n = fliheader.frame_count;
    const int c = crnt_frame;
    if (c > n) {
        if (ShootIt() != Shot::Done) return AnimResult::Unchanged;
        ShowFrame(c);
    } else {
        keep_user_picture();
        // The stored picture of frame c is the working picture: changes not
        // shot are dropped.
        aa_copy_screen(last_frame, aa_screen);
        aa_copy_screen(last_frame, work_frame);
        const Splice s = {c - 1, c, n, {aa_screen, work_frame}, 2, "INSERTING", prepare_inserted};
        const SpliceResult result = splice(s);
        if (result != SPLICED) return settle_failure(result, c);
        ShowFrame(c);
    }
    return done();
}
