// What the panels read and write of the work file itself: LOAD's copy over
// it and the frame a failed LOAD goes back to, SAVE's copy of it, and
// playback's reads.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/state.h"
#include "core/user_files.h"
#include "fli/decode.h"
#include "fli/frame_reader.h"
#include "fli/spliced.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"

Loaded LoadAnimationCopy(const char *source) {
    // The current speed goes into the work file, which goes on when the copy fails.
    (void)WriteWorkHeader();   // the speed is kept only when it can be
    const std::string anim = WorkFile("anim.taf");
    // The copy takes the work file's name only once complete: until then the
    // animation being edited stays open, and goes on when the copy fails.
    errno = 0;
    if (CopyFileSafely(source, anim.c_str()) != 0) {
        // A copy that found no room in the work folder is not the file's fault,
        // nor is one into a work folder turned read-only.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return Loaded::NoRoom;
        return faccessat(AT_FDCWD, WorkDir().c_str(), W_OK, AT_EACCESS) != 0 ? Loaded::NoWrite : Loaded::NotCopied;
    }
    CloseWorkFile();
    switch (OpenWorkFile(true)) {
    case Opened::Whole: return Loaded::Whole;
    case Opened::Repaired: return Loaded::Repaired;
    case Opened::Refused: break;
    }
    return Loaded::Refused;
}

AnimResult SaveAnimationCopy(const char *target) {
    // Frame c is kept, so that it is shown again afterwards without a decode.
    RememberFrame();
    // Not finished: nothing is copied, and the next save tries again.
    bool ok = WrapAnimation() == AnimResult::Done;
    // Where the navigation state stands; the file goes on from there.
    const int32_t here = dos_tell(outfile);
    // The header again, so that the current speed is stored.
    if (ok && WriteWorkHeader() != AnimResult::Done) ok = false;
    // Only the finished file: bytes a shorter rewrite left behind it stay out.
    if (ok && CopyHandleSafely(outfile, fliheader.size, target) != 0) ok = false;
    (void)dos_seek(outfile, here, DOS_SEEK_SET);   // a failure shows at the next read
    return ok ? AnimResult::Done : AnimResult::Unchanged;
}

void BackToFrame(int c) {
    // Ignored: the frame search that follows reports a bad position.
    (void)dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET);
    if (fliheader.frame_count > 0) ReachFrame(c, true);
}

int PlayWorkFile(int16_t frame, bool (*next)(int16_t shown, int16_t count), int16_t *shown_last) {
    const int16_t n = int16_t(fliheader.frame_count);
    // The rest of the chain behind the current frame.
    for (int16_t shown = frame; shown < n; shown++) {
        if (!next(shown, n)) {
            *shown_last = shown;
            return 0;
        }
        const int err = fli_next_frame(outfile);
        if (err < 0) {
            *shown_last = shown;
            return err;
        }
    }
    // From the start: frame 1 on a cleared screen, as a rewind shows it.
    uint8_t head[FLI_HEAD_SIZE];
    if (dos_seek(outfile, 0, DOS_SEEK_SET) != 0 || dos_rw(outfile, head, FLI_HEAD_SIZE, DOS_READ) != FLI_HEAD_SIZE) {
        *shown_last = n;
        return -1;
    }
    aa_clear_screen(aa_screen);
    int err = fli_next_frame(outfile);
    if (err < 0) {
        *shown_last = 1;
        return err;
    }
    const int32_t first_end = dos_tell(outfile);
    for (;;) {
        (void)dos_seek(outfile, first_end, DOS_SEEK_SET);   // the read that follows fails when this does
        // Frames 2 to n, and last the ring frame that turns frame n into frame 1.
        for (int16_t i = 0; i < n; i++) {
            if (!next(int16_t(i + 1), n)) {
                *shown_last = int16_t(i + 1);
                return 0;
            }
            err = fli_next_frame(outfile);
            if (err < 0) {
                *shown_last = int16_t(i + 1);
                return err;
            }
        }
    }
}

// ---- the frames for an export ---------------------------------------------------------

struct AnimationFrames::State {
    HandleSource source;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(SCREEN_BYTES);
    Fli_canvas canvas{};
    int64_t pos = 0;
    int next = 1;
    int count = 0;
    uint32_t speed = 0;
    std::string error;
};

AnimationFrames::AnimationFrames() : s_(new State) {
    s_->canvas.w = SCREEN_W;
    s_->canvas.h = SCREEN_H;
    s_->canvas.p = s_->pixels.data();
    (void)rewind();   // a work file that cannot be read says so at the first frame
}

AnimationFrames::~AnimationFrames() = default;

int AnimationFrames::width() const { return SCREEN_W; }
int AnimationFrames::height() const { return SCREEN_H; }
const std::string &AnimationFrames::error() const { return s_->error; }

bool AnimationFrames::rewind() {
    State &s = *s_;
    s.source.attach(outfile, dos_size(outfile));
    s.source.set_read_ahead(1 << 16, 1 << 20);
    s.pos = fliheader.frame1_off;
    s.next = 1;
    s.count = outfile >= 0 ? fliheader.frame_count : 0;
    s.speed = uint16_t(fliheader.speed);
    std::fill(s.pixels.begin(), s.pixels.end(), uint8_t(0));
    std::memset(s.canvas.rgb, 0, sizeof s.canvas.rgb);
    s.error.clear();
    return true;
}

SourceRead AnimationFrames::next(SourceFrame *frame) {
    State &s = *s_;
    if (s.next > s.count) return SourceRead::End;
    FrameAt at;
    if (read_frame(s.source, s.pos, &at) != FrameStatus::Ok ||
        fli_uncomp_canvas(&s.canvas, at.chunks, at.chunk_bytes(), uint16_t(at.head.chunks), false) < 0) {
        s.error = "frame " + std::to_string(s.next) + " of the work file cannot be read";
        return SourceRead::Failed;
    }
    s.pos = at.end();
    s.next++;
    frame->pixels = s.pixels.data();
    frame->rgb = s.canvas.rgb;
    frame->delay_num = s.speed;
    frame->delay_den = 70;
    return SourceRead::Frame;
}
