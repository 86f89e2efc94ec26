// The animation being edited: shooting frames into it, stepping through it,
// opening, recovering and emptying the work file.
#include "store/animation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/history.h"
#include "core/state.h"
#include "core/user_files.h"
#include "fli/spliced.h"
#include "platform/platform.h"
#include "store/animation_state.h"
#include "store/background.h"
#include "store/frame_undo.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/colours.h"

namespace {

void (*emptied_hook)() = nullptr;       // what the folders above reset with an emptied animation
uint8_t header_on_disk[FLI_HEAD_SIZE];   // the work file's header as last written by SyncWorkHeader

// The scratch frame joins the animation at its end.
Shot append_scratch(int c) {
    {
        WorkChange change;
        if (!change.begun()) return Shot::NotWritten;
        DropRingFrame();   // the new frame goes where the ring frame was
        FrameUndoReplacing(fliheader.size, fliheader.size);
        if (fli_write_next(outfile, &fliheader, aa_screen, last_frame) < 0 || !change.commit())
            return Shot::NotWritten;
    }
    aa_copy_screen(aa_screen, last_frame);
    KeepFrameShot();
    UpdateBackground(1);
    (void)WriteScratchBuffer();   // a scratch frame that could not be saved comes back empty or cut
    crnt_frame = int16_t(c + 1);
    return Shot::Done;
}

// The last frame is written again in its place.
Shot rewrite_last(int n) {
    bool written = false;
    {
        WorkChange change;
        if (!change.begun()) return Shot::NotWritten;
        DropRingFrame();
        SetFrame(int16_t(n - 1), 0);
        FrameUndoReplacing(dos_tell(outfile), fliheader.size);
        fliheader.size -= FrameLengthAt(dos_tell(outfile));
        fliheader.frame_count = uint16_t(n - 1);
        written = fli_write_next(outfile, &fliheader, aa_screen, last_frame) >= 0 && change.commit();
    }
    if (!written) {
        ReachFrame(n);   // the screen keeps the user's picture
        return Shot::NotWritten;
    }
    crnt_frame = int16_t(n);
    aa_copy_screen(aa_screen, last_frame);
    return Shot::Done;
}

// Frame c inside the animation. The frame behind it is written again as
// the change from the new picture, and the rest of the file follows
// unchanged (SpliceFrames, without moving it).
Shot shoot_inner(int c) {
    Shot shot = Shot::Done;
    {
        WorkChange change;
        if (!change.begun()) return Shot::NotCut;
        if (c == 1) DropRingFrame();   // frame 1 changes, so does the ring frame that leads to it
        SetFrame(int16_t(c + 1), 0);
        aa_copy_screen(last_frame, work_frame);
        const int32_t p = dos_tell(outfile);
        SetFrame(int16_t(c - 1), 0);
        FrameUndoReplacing(dos_tell(outfile), p);
        // Frame c + 1 keeps its picture, so everything behind decodes as before.
        Vscreen *const pictures[2] = {aa_screen, work_frame};
        const Spliced result = SpliceFrames(p, 2, pictures, 2, true);   // two frames for two: the count stays
        if (result == Spliced::Unchanged) shot = Shot::NotCut;
        else if (result != Spliced::Done || !change.commit()) shot = Shot::NotWritten;
    }
    ReachFrame(c, shot == Shot::Done);   // after a failure the screen keeps the user's picture
    return shot;
}

// Takes the opened work file (header in fliheader) as the animation; see
// OpenWorkFile. The decoding runs in last_frame and work_frame, which the
// caller clears; walked is set when the frame cache was filled on the way.
Opened take_opened_file(bool trust_header, bool *walked) {
    if (fliheader.frame_count > MAX_FRAMES) return Opened::Refused;
    fliheader.frame1_off = FLI_HEAD_SIZE;
    // A work file left by a run that was killed may hold more frames than
    // its header had been told of: every frame there counts.
    if (!trust_header) fliheader.size = 0;
    if (fliheader.frame_count == 0 && trust_header) {
        fliheader.size = FLI_HEAD_SIZE;
        fliheader.flags = FLI_FINISHED;
        wrapped = 1;
        return Opened::Whole;
    }
    // The walk that finds the file sound keeps its frames as it goes, so that
    // a file taken as it is is decoded once.
    Fli_scan scan;
    const auto keep = [](int frame, int32_t next) {
        if (frame <= fliheader.frame_count) KeepWalkedFrame(frame, next);
    };
    if (fli_scan(outfile, &fliheader, last_frame, work_frame, &scan, keep) < 0 || scan.sound == 0 ||
        scan.sound > MAX_FRAMES)
        return Opened::Refused;
    if (scan.ring && !scan.lax && scan.sound == fliheader.frame_count) {
        fliheader.size = scan.end;
        // Finished as our own files are, whatever flags the other writer set.
        fliheader.flags = FLI_FINISHED;
        wrapped = 1;
        *walked = true;
        return Opened::Whole;
    }
    DropFrameCache();   // the file is written again: its frames move
    const uint16_t promised = fliheader.frame_count;
    const std::string anim = WorkFile("anim.taf"), temp = WorkFile("temp.taf");
    const Jfile out = dos_create(temp.c_str());
    Fli_head head;
    int err = out < 0 ? AA_ERR_CANTMAKE
                      : fli_recode(outfile, scan.sound, fliheader.speed, out, &head, last_frame, work_frame);
    // On the disk before it takes the work file's name: a power cut after
    // the rename never leaves an empty or cut work file under it.
    if (err >= 0 && fsync(out) != 0) err = AA_ERR_SHORTWRITE;
    dos_close(out);
    CloseWorkFile();
    if (err < 0 || std::rename(temp.c_str(), anim.c_str()) != 0) {
        std::remove(temp.c_str());
        return Opened::Refused;
    }
    outfile = fli_open(anim.c_str(), &fliheader);
    if (outfile < 0) {
        outfile = -1;
        return Opened::Refused;
    }
    AdoptWorkFile();
    wrapped = 1;
    return scan.sound < promised ? Opened::Repaired : Opened::Whole;
}

// The scratch picture of a run that ended without its clean-up, when its
// file is whole.
void recover_scratch(const char *scratch) {
    struct stat st;
    if (!ScratchFile || stat(scratch, &st) != 0 || st.st_size != FLI_COLORS_SIZE + SCREEN_BYTES) return;
    FILE *f = std::fopen(scratch, "rb");
    if (!f) return;
    std::vector<uint8_t> bytes(size_t(st.st_size));
    if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fseek(ScratchFile, 0, SEEK_SET) == 0 &&
        std::fwrite(bytes.data(), 1, bytes.size(), ScratchFile) == bytes.size())
        std::fflush(ScratchFile);
    std::fclose(f);
}

// A modified scratch frame kept before a step away from it.
void keep_scratch() {
    // Ignored: a scratch frame that could not be saved comes back empty or cut.
    if (crnt_frame == fliheader.frame_count + 1 && frame_modified) (void)WriteScratchBuffer();
}

}  // namespace

// ---- the work file ----------------------------------------------------------------

void CreateWorkFile() {
    outfile = fli_create(WorkFile("anim.taf").c_str(), &fliheader, 0);
    if (outfile < 0) {
        outfile = -1;
        FatalExit("Error - cannot open output file\n", EXIT_WORK_FILE);
    }
    AdoptWorkFile();
    fliheader.frame1_off = dos_tell(outfile);
    wrapped = 0;
    crnt_frame = 1;   // the empty animation's scratch frame
}

AnimResult SyncWorkHeader() {
    if (outfile < 0) return AnimResult::Unchanged;
    uint8_t bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(&fliheader, bytes);
    if (std::memcmp(bytes, header_on_disk, FLI_HEAD_SIZE) == 0) return AnimResult::Done;
    // The position stays where the navigation keeps it.
    if (!dos_pwrite(outfile, bytes, FLI_HEAD_SIZE, 0)) return AnimResult::Unchanged;
    std::memcpy(header_on_disk, bytes, FLI_HEAD_SIZE);
    return AnimResult::Done;
}

AnimResult WriteWorkHeader() {
    uint8_t bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(&fliheader, bytes);
    if (dos_seek(outfile, 0, DOS_SEEK_SET) != 0) return AnimResult::Unchanged;
    return dos_rw(outfile, bytes, FLI_HEAD_SIZE, DOS_WRITE) == FLI_HEAD_SIZE ? AnimResult::Done : AnimResult::Unchanged;
}

void CloseWorkFile() {
    if (outfile >= 0) dos_close(outfile);
    outfile = -1;
}

Opened OpenWorkFile(bool trust_header) {
    DropFrameCache();   // the work file is the loaded file now
    HistoryForget();    // the frame commands' steps were the old file's
    outfile = fli_open(WorkFile("anim.taf").c_str(), &fliheader);
    Opened opened = Opened::Refused;
    bool walked = false;
    if (outfile < 0) {
        outfile = -1;
    } else {
        AdoptWorkFile();
        opened = take_opened_file(trust_header, &walked);
    }
    // Frame 1 is read from the start of the chain.
    if (opened != Opened::Refused && dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET) != fliheader.frame1_off)
        opened = Opened::Refused;
    if (opened == Opened::Refused) CloseWorkFile();
    if (opened == Opened::Refused) DropFrameCache();
    // Every later step or jump starts near its frame.
    else if (walked) WalkedFrameCache();
    else FillFrameCache();
    return opened;
}

void ShowFrameOne() {
    HistoryForget();   // another animation's frame: none of the old picture's changes apply
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
    aa_clear_screen(work_frame);
    std::memset(work_frame->cmap, 0, FLI_COLORS_SIZE);
    ReachFrame(1, true);
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    SetInterfaceColors();
}

Opened RecoverAnimation(const char *anim, const char *journal, const char *scratch) {
    CloseWorkFile();
    // The bytes in the order the journal gives, as the run that left them saw them.
    const Jfile left = dos_open_journaled(anim, journal);
    const bool copied = left >= 0 && CopyHandleSafely(left, dos_size(left), WorkFile("anim.taf").c_str()) == 0;
    dos_close(left);
    const Opened opened = copied ? OpenWorkFile(false) : Opened::Refused;
    if (opened == Opened::Refused) {
        EmptyAnimation();
        return Opened::Refused;
    }
    recover_scratch(scratch);
    std::strcpy(filebuff, "UNTITLED");
    std::strcpy(savefilebuff, "UNTITLED");
    ShowFrameOne();
    fli_modified = 1;   // nothing of it is saved anywhere
    frame_modified = 0;
    return opened;
}

AnimResult WrapAnimation() {
    if (wrapped) return AnimResult::Done;
    const int32_t size = fliheader.size;
    SetFrame(int16_t(fliheader.frame_count), 0);
    const int32_t chain_end = dos_tell(outfile);
    const bool done = fli_end(outfile, &fliheader, last_frame, work_frame) == 0;
    if (done)
        wrapped = 1;
    else
        fliheader.size = size;   // a ring frame written but not finished is not counted
    // Back behind the last frame, which last_frame still holds.
    (void)dos_seek(outfile, chain_end, DOS_SEEK_SET);   // a failure shows at the next read
    return done ? AnimResult::Done : AnimResult::Unchanged;
}

void PlayedTo(int k, bool failed) {
    crnt_frame = int16_t(k);
    // A frame that could not be read: back in step on the frame on display.
    if (failed) ReachFrame(k, true);
    aa_copy_screen(aa_screen, last_frame);
}

void EmptyAnimation() {
    HistoryForget();
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);   // as before frame 1
    std::strcpy(filebuff, "UNTITLED");
    std::memset(image_buffer, 0, FULL_IMAGE_MOVE);
    std::memset(restore_buffer, 0, FULL_IMAGE_MOVE);
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    CloseWorkFile();
    DropFrameCache();
    std::remove(WorkFile("anim.taf").c_str());
    CreateWorkFile();
    fliheader.speed = DEFAULT_SPEED;
    std::strcpy(savefilebuff, "UNTITLED");
    frame_modified = 0;
    fli_modified = 0;
    if (emptied_hook) emptied_hook();
}

void SetEmptiedHook(void (*hook)()) { emptied_hook = hook; }

// ---- frames -------------------------------------------------------------------------

void ReachFrame(int k, bool show) {
    SetFrame(0, 0);
    SetFrame(int16_t(k), int16_t(show ? 1 : 0));
    // Unshown, the scratch frame stays current all the same.
    if (k > fliheader.frame_count) crnt_frame = int16_t(fliheader.frame_count + 1);
}

void EnterScratchFrame(bool show) {
    const int n = fliheader.frame_count;
    SetFrame(int16_t(n + 1), int16_t(show ? 1 : 0));
    crnt_frame = int16_t(n + 1);
}

void ShowFrame(int k) {
    ReachFrame(k, true);
    SetInterfaceColors();
    SetFrameBuff();
}

void PrevRoutine() {
    keep_scratch();
    PreviousFrame();
    SetInterfaceColors();
    frame_modified = 0;
}

void NextRoutine() {
    keep_scratch();
    NextFrame();
    SetInterfaceColors();
    frame_modified = 0;
}

Shot ShootIt() {
    const FrameUndo undo;
    const int n = fliheader.frame_count;
    const int c = crnt_frame;
    if (c > MAX_FRAMES) return Shot::Full;
    const Shot shot = c > n ? append_scratch(c) : c == n ? rewrite_last(n) : shoot_inner(c);
    if (shot == Shot::Done) {
        fli_modified = 1;
        frame_modified = 0;
    }
    return shot;
}

ShotLines ShotFailure(Shot shot) {
    switch (shot) {
    case Shot::Done: break;
    case Shot::Full: return {"REACHED MAXIMUM", "FLIC FRAME COUNT"};
    case Shot::NotCut: return {"ERROR", "CHOPPING FRAME"};
    case Shot::NotWritten: return {"ERROR", "APPENDING FRAME"};
    }
    return {nullptr, nullptr};
}

// ---- a change of many steps -----------------------------------------------------------

WorkChange::WorkChange() : head_(fliheader), wrapped_(wrapped), at_(dos_tell(outfile)) {
    std::memcpy(on_disk_, header_on_disk, FLI_HEAD_SIZE);
    begun_ = dos_begin(outfile) == 0;
}

WorkChange::~WorkChange() {
    if (begun_) (void)roll_back();
}

bool WorkChange::commit() {
    if (SyncWorkHeader() != AnimResult::Done) return false;
    commit_as_is();
    return true;
}

void WorkChange::commit_as_is() {
    if (begun_) (void)dos_commit(outfile);
    begun_ = false;
}

bool WorkChange::roll_back() {
    if (!begun_) return false;
    begun_ = false;
    (void)dos_rollback(outfile);
    fliheader = head_;
    wrapped = wrapped_;
    std::memcpy(header_on_disk, on_disk_, FLI_HEAD_SIZE);
    DropFrameCache();   // frames kept behind the splice were renumbered for the new file
    (void)dos_seek(outfile, at_, DOS_SEEK_SET);
    return true;
}
