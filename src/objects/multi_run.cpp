// The multi-frame run: the object put with its hook on the path, equal
// lengths along it from frame to frame, onto a range of frames, changed a
// little more after every frame. PREVIEW shows it at a fixed pace and
// changes nothing; GENERATE writes it into the animation (GenerateFrames,
// store/animation.h), replacing frames and appending past the end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "objects/background.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

constexpr uint32_t PREVIEW_FRAME_TIME = 325;   // clock counts a frame: the playback wait of speed 5

// The checks before a run, each ending it with its message: 0 when they
// pass, with the start frame and the count.
bool run_checks(int *start, int *count) {
    if (!pathdefined) {
        MessagePanel("PATH", "NOT DEFINED", 0);
        return false;
    }
    const int n = FrameCount();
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


void PathRotate() {
    // A step of 0 still turns the resampled object by the angle it has.
    if (rotate_step % 360 != 0) object.angle = int16_t((object.angle + rotate_step) % 360);
    RestoreObjRotation();
}

ObjectResult DoObjectStuff() {
    const ObjectHead before = object;
    if (ReadObjectBuffer(object_buffer) != 0) {
        object = before;
        return ObjectResult::NotRead;
    }
    object.width = before.width;
    object.height = before.height;
    object.angle = before.angle;
    ApplySizeRule(path_option);
    SizeImage(object_buffer, restore_buffer, object.orig_width, object.orig_height, object.orig_width, object.width,
              object.height, object.width);
    std::memcpy(object_buffer + BLOCK_HEAD, restore_buffer + BLOCK_HEAD, size_t(object.width) * size_t(object.height));
    set_block_size(object_buffer, object.width, object.height);
    if (rotate_it) PathRotate();
    else RestoreObjRotation();
    AdjustHook();
    return ObjectResult::Done;
}

namespace {

// The object along the path, frame by frame, for both kinds of run.
struct PathWalk {
    PathHdr head{};
    float step = 0;     // the path length between two frames
    float target = 0;   // how far along the path the next frame's object goes
    PathPoint point{};
};
PathWalk walk;

// frame i's object onto the screen at its point of the path.
bool draw_on_path(int) {
    if (!GetPathPoint(walk.target, walk.head.point_count, &walk.point)) return false;
    putimg(walk.point.x, walk.point.y, object_buffer);
    return true;
}

// The object changed once more and moved on along the path.
bool next_on_path(int) {
    walk.target += walk.step;
    return DoObjectStuff() == ObjectResult::Done;
}

bool generate_stop_asked() { return RunStopAsked("ANIMATION ?"); }

// The checks and the path for a run: false, with the message given, when
// it cannot start.
bool start_run(int *start, int *count) {
    if (!run_checks(start, count)) return false;
    if (StartPathReading(&walk.head) != ObjectResult::Done) {
        pathdefined = 0;
        MessagePanel("ERROR READING", "PATH FILE", 0);
        return false;
    }
    walk.step = float(double(walk.head.length) / double(std::max(*count - 1, 1)));
    walk.target = 0;
    walk.point = PathPoint{};
    return true;
}

// What both runs leave: no undo picture, the object as before the run
// over the picture, the panels back.
void end_run(ObjectScreen &screen) {
    SetInterfaceColors();
    SetFrameBuff();
    std::memset(restore_buffer, 0, FULL_IMAGE_MOVE);
    ParkWorkFrame();
    frame_modified = 0;
    ObjectHead rec;
    if (ReadObject(&rec, object_buffer, OrigObjFile) == 0) object = rec;
    RestoreObjRotation();
    AdjustHook();
    screen.Show();
}

}  // namespace

void PreviewRun() {
    int start, count;
    if (!start_run(&start, &count)) return;
    const int n = FrameCount();
    ObjectScreen screen;
    if (n > 0) {
        SetFrame(int16_t(start), 1);
    } else {
        EnterScratchFrame(false);
        ShowWorkFrame();
        (void)WriteScratchBuffer();   // a scratch frame that cannot be saved comes back empty
    }
    aa_goclock();
    uint32_t last = aa_getclock();
    for (int i = 0; i < count; i++) {
        if (!draw_on_path(i)) break;
        bool stopped = false;
        while (!stopped && aa_getclock() < last + PREVIEW_FRAME_TIME) {
            stopped = RunStopAsked("ANIMATION ?");
            wait_retrace();
        }
        if (stopped) break;
        last += PREVIEW_FRAME_TIME;
        // From the last frame on, the next picture is made as GENERATE
        // makes it, so the preview shows what GENERATE will write.
        if (CurrentFrame() >= n) UpdateBackground(0);
        else NextFrame();
        if (i < count - 1 && !next_on_path(i)) break;
    }
    SetFrame(int16_t(n <= 1 ? n + 1 : 1), 1);
    end_run(screen);
}

void GenerateRun() {
    int start, count;
    if (!start_run(&start, &count)) return;
    ObjectScreen screen;
    const RunSteps steps = {generate_stop_asked, draw_on_path, next_on_path, ShowWorkFrame};
    const RunEnd end = GenerateFrames(start, count, steps);
    if (end == RunEnd::Refused) {
        screen.Show();
        MessagePanel("ERROR", "CHOPPING FRAME", 0);
        return;
    }
    end_run(screen);
    static const struct {
        RunEnd end;
        const char *message;
    } TROUBLES[] = {
        {RunEnd::Stopped, "RUN STOPPED"}, {RunEnd::AsBefore, "ANIMATION AS BEFORE"}, {RunEnd::Lost, "FRAMES LOST"}};
    for (const auto &trouble : TROUBLES)
        if (trouble.end == end) MessagePanel("ERROR WRITING", trouble.message, 0);
}
