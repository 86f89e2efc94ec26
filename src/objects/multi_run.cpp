// The multi-frame run: the object put with its hook on the path, equal
// lengths along it from frame to frame, onto a range of frames, changed a
// little more after every frame. PREVIEW shows it at a fixed pace and
// changes nothing; GENERATE writes it into the animation, replacing frames
// and appending past the end.
//
// GENERATE over frames of the animation holds what it replaces: the frames
// of the range and the one behind it (start .. e) are copied byte for byte
// into "temp.taf", from which their pictures are read one at a time as the
// pictures to draw on, and the frames behind e are set aside (FileChopper).
// At the end the frames of the range not written (a run stopped with Esc)
// and frame e are written again as changes from the last frame written,
// and the frames set aside come back unchanged behind them (AppendFile).
// All of it is one change of the work file (dos_begin .. dos_commit): a
// run killed at any moment leaves the animation as before it, and a write
// that fails rolls the file back to that (dos_rollback), with no room needed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fli/spliced.h"
#include "image/image.h"
#include "objects/background.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "store/files_panel.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

constexpr uint32_t PREVIEW_FRAME_TIME = 325;   // clock counts a frame: the playback wait of speed 5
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
Jfile range_file = -1;      // "temp.taf" while GENERATE holds frames
int16_t hold_frame_count;   // the frame count when the run began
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
    if (dos_begin(outfile) != 0) return false;
    if (chop && FileChopper() != 0) {
        (void)dos_rollback(outfile);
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
bool PathShoot() {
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
bool JoinChopFile() {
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
    if (dos_rollback(outfile) == 0) {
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

// The checks before a run, each ending it with its message: 0 when they
// pass, with the start frame and the count.
bool run_checks(int *start, int *count) {
    if (!pathdefined) {
        MessagePanel("PATH", "NOT DEFINED", 0);
        return false;
    }
    const int n = fliheader.frame_count;
    *start = int(std::strtol(framestartbuff, nullptr, 10));
    if (*start == 0) {
        MessagePanel("FRAME 0", "NOT VALID FRAME", 0);
        std::strcpy(framestartbuff, "0");
        RedrawPanel(MultiPanel);
        return false;
    }
    std::snprintf(framestartbuff, sizeof framestartbuff, "%d", *start);
    if (*start > n + 1) {
        MessagePanel("START FRAME BEYOND", "END OF FLIC", 0);
        return false;
    }
    *count = int(std::strtol(framecountbuff, nullptr, 10));
    if (*count == 0) {
        MessagePanel("INVALID", "FRAME COUNT", 0);
        std::strcpy(framecountbuff, "0");
        RedrawPanel(MultiPanel);
        return false;
    }
    std::snprintf(framecountbuff, sizeof framecountbuff, "%d", *count);
    if (*start + *count - 1 > MAX_FRAMES) {
        MessagePanel("COUNT EXCEEDS", "MAXIMUM FRAMES", 0);
        return false;
    }
    return true;
}

}  // namespace

void PreviewPathRoutine() { DoPath(1); }
void ApplyPathRoutine() { DoPath(0); }

void PathRotate() {
    // A step of 0 still turns the resampled object by the angle it has.
    if (rotate_step % 360 != 0) object.angle = int16_t((object.angle + rotate_step) % 360);
    RestoreObjRotation();
}

int16_t DoObjectStuff() {
    const ObjectHead before = object;
    if (ReadObjectBuffer(object_buffer) != 0) {
        object = before;
        return 1;
    }
    object.width = before.width;
    object.height = before.height;
    object.angle = before.angle;
    switch (path_option) {
    case 0: SqueezeIt(); YStrObjRoutine(); break;
    case 1: SquashIt(); XStrObjRoutine(); break;
    case 2: XStrObjRoutine(); break;
    case 3: YStrObjRoutine(); break;
    case 4:
        if (object.width > 1 && object.height > 1) {
            SqueezeIt();
            SquashIt();
        }
        break;
    case 5: XStrObjRoutine(); YStrObjRoutine(); break;
    default: break;
    }
    SizeImage(object_buffer, restore_buffer, object.orig_width, object.orig_height, object.orig_width, object.width,
              object.height, object.width);
    std::memcpy(object_buffer + BLOCK_HEAD, restore_buffer + BLOCK_HEAD, size_t(object.width) * size_t(object.height));
    set_block_size(object_buffer, object.width, object.height);
    if (rotate_it) PathRotate();
    else RestoreObjRotation();
    AdjustHook();
    return 0;
}

void DoPath(int16_t preview) {
    int start, count;
    if (!run_checks(&start, &count)) return;
    PathHdr head;
    if (StartPathReading(&head) != 0) {
        pathdefined = 0;
        MessagePanel("ERROR READING", "PATH FILE", 0);
        return;
    }
    const int n = fliheader.frame_count;
    const int was = crnt_frame;
    hold_frame_count = int16_t(n);
    MouseOff();
    ClearPanels();

    if (!preview) {
        DropRingFrame();   // the ring frame is made again when the animation is saved
        if (start <= n && !hold_frames(start, count)) {
            crnt_frame = 0;
            SetFrame(int16_t(was), 0);
            crnt_frame = int16_t(was);
            DisplayObject(1);
            MessagePanel("ERROR", "CHOPPING FRAME", 0);
            return;
        }
    }
    if (preview && n > 0) {
        crnt_frame = SetFrame(int16_t(start), 1);
    } else if (start > n) {
        crnt_frame = SetFrame(int16_t(n + 1), int16_t(n > 0 ? 1 : 0));
        if (n == 0) {
            crnt_frame = 1;
            ShowWorkFrame();
        }
    }
    if (n == 0) (void)WriteScratchBuffer();   // a scratch frame that cannot be saved comes back empty

    const float step = float(double(head.length) / double(std::max(count - 1, 1)));
    float target = 0;
    PathPoint point{};
    uint32_t last = 0;
    if (preview) {
        aa_goclock();
        last = aa_getclock();
    }
    bool write_failed = false;
    int written = 0;
    bool stopped = false;
    for (int i = 0; i < count && !stopped; i++) {
        // PREVIEW looks for Esc while each frame is shown, GENERATE before each.
        if (!preview && RunStopAsked("ANIMATION ?")) break;
        if (!GetPathPoint(target, head.point_count, &point)) break;
        putimg(point.x, point.y, object_buffer);
        const int c = start + i;
        if (preview) {
            while (!stopped && aa_getclock() < last + PREVIEW_FRAME_TIME) {
                stopped = RunStopAsked("ANIMATION ?");
                wait_retrace();
            }
            if (stopped) break;
            last += PREVIEW_FRAME_TIME;
            // From the last frame on, the next picture is made as GENERATE
            // makes it, so the preview shows what GENERATE will write.
            if (crnt_frame >= hold_frame_count) UpdateBackground(0);
            else NextFrame();
        } else {
            if (!PathShoot()) {
                write_failed = true;
                break;
            }
            written++;
            if (c >= hold_frame_count) UpdateBackground(1);
            else if (i < count - 1 && !read_held()) break;
        }
        target += step;
        if (i < count - 1 && DoObjectStuff() != 0) break;
    }

    const char *trouble = nullptr;   // the message of a run that could not be written whole
    if (!preview) {
        if (held.active) {
            bool joined = !write_failed;
            if (joined) {
                DisplayNotice("REBUILDING", "FILE");
                joined = JoinChopFile();
                RemoveNotice();
            }
            if (!joined) trouble = put_back() == 0 ? "ANIMATION AS BEFORE" : "FRAMES LOST";
            else {
                // The run is the animation's now, with the header that counts its frames.
                SyncWorkHeader();
                (void)dos_commit(outfile);
            }
        } else if (write_failed) {
            trouble = "RUN STOPPED";
        }
        drop_range_file();
        if (!trouble && start + written - 1 > hold_frame_count) (void)WriteScratchBuffer();
        wrapped = 0;
        if (written > 0) fli_modified = 1;
    }

    const int frames = fliheader.frame_count;
    // The file was rewritten behind last_frame: the frame shown is decoded afresh.
    if (!preview) crnt_frame = 0;
    if (preview && frames <= 1) {
        crnt_frame = SetFrame(int16_t(frames + 1), 1);
    } else {
        crnt_frame = SetFrame(1, 1);
    }
    SetInterfaceColors();
    SetFrameBuff();
    std::memset(restore_buffer, 0, FULL_IMAGE_MOVE);
    ParkWorkFrame();
    frame_modified = 0;
    // The object as before the run.
    ObjectHead rec;
    if (ReadObject(&rec, object_buffer, OrigObjFile) == 0) object = rec;
    RestoreObjRotation();
    AdjustHook();
    DisplayObject(1);
    if (trouble) MessagePanel("ERROR WRITING", trouble, 0);
}
