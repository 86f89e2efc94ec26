// Multi-frame runs: the MULTI-FRAME panel and its settings, the freehand
// path recorded with the mouse into "pathfile.001", REBOUND, and the run
// that puts the object onto a range of frames along the path (PREVIEW shows
// it, GENERATE writes it into the animation).
#pragma once

#include <cstdint>
#include <cstdio>

#include "objects/objects.h"
#include "ui/panel.h"

// ---- the panel and its settings ------------------------------------------------------

extern Panel *MultiPanel;           // "MULTI-FRAME", opened by the object panel's MULTI button
// What the object goes through after every frame of a run.
enum PathOption : int16_t {
    PATH_SQUEEZE = 0,
    PATH_SQUASH = 1,
    PATH_XSTRETCH = 2,
    PATH_YSTRETCH = 3,
    PATH_SHRINK = 4,
    PATH_EXPAND = 5,
    PATH_NORMAL = 6,   // no change between frames
};
extern int16_t path_option;         // a PathOption
extern int16_t rotate_it;           // 1: the object also turns by rotate_step every frame
extern int16_t path_type;           // 0: the freehand path, the only kind
extern int16_t pathdefined;         // 1 when the path file holds a path of at least one point
extern char framestartbuff[6];      // the START FRAME field
extern char framecountbuff[6];      // the FRAME COUNT field
extern uint8_t m_squeeze, m_squash, m_xstr, m_ystr, m_shrink, m_expand, m_normal;   // radio states
extern uint8_t m_rotate;            // the ROTATE toggle's state


// Builds the panel at start-up. DestroyMultiPanel at shut-down; nothing
// when not made.
void MakeMultiPanel();
void DestroyMultiPanel();
void MultiInitRoutine();
// The settings at their defaults; pathdefined cleared, the path file and
// the records in memory kept. Called by ObjectReset.
void MultiReset();
// START FRAME and FRAME COUNT back to "0": MultiReset, and every reset of
// the animation (RESET FLIC).
void MultiResetRun();
// The object panel's MULTI button.
void MultiFrameRoutine();

void PSqueeze();
void PSquash();
void PXStretch();
void PYStretch();
void PShrink();
void PExpand();
void PNormal();
void PRotate();
// The two fields: a number outside 0..32000 says "VALUE RANGE IS" /
// "0 - 32000" and sets the field to "0".
void VerifyFrameStartValue();
void VerifyFrameCountValue();

// ---- the path ---------------------------------------------------------------------------
//
// "pathfile.001": a header of point_count (16 bits, 1..32000), a reserved
// word 0 and the path's length (32 bits), then point_count records of the
// distance along the path from the first point (32 bits) and x, y (16 bits
// each), all little-endian. A shorter path recorded over a longer one
// leaves the longer one's records behind; nothing reads past point_count.

constexpr int PATH_HEAD_SIZE = 8;
constexpr int PATH_POINT_SIZE = 8;
constexpr int MAX_PATH_POINTS = 32000;
constexpr int32_t MAX_PATH_LENGTH = 640000;

struct PathHdr {
    int16_t point_count;
    int16_t reserved;
    int32_t length;
};
struct PathPoint {
    int32_t distance;
    int16_t x, y;
};

extern PathHdr path_head;     // the header of the last recording
extern PathPoint path_point;  // its last point

// SET PATH: the work frame shown, a freehand path recorded, the object back.
void SetPathRoutine();
// The recording itself, into PathFile from its start.
void SetSamplePath();
// The distance between two points, truncated toward zero.
int32_t PathDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The path file's header read for a run into *head, the reading of points
// started afresh: Done; Damaged when the file is damaged (no header, a count
// outside 1..32000, or fewer records than the count).
ObjectResult StartPathReading(PathHdr *head);
// Moves on through the path to the first point whose distance is at least
// target, staying on the point reached when it is far enough already; once
// all count points are read the last stays. Keeps its published result, not
// an ObjectResult: 0 when a record could not be read, else 1.
int16_t GetPathPoint(float target, int16_t count, PathPoint *point);

// The header and point records as bytes.
void path_head_to_bytes(const PathHdr *head, uint8_t out[PATH_HEAD_SIZE]);
void path_head_from_bytes(const uint8_t in[PATH_HEAD_SIZE], PathHdr *head);
void path_point_to_bytes(const PathPoint *point, uint8_t out[PATH_POINT_SIZE]);
void path_point_from_bytes(const uint8_t in[PATH_POINT_SIZE], PathPoint *point);

// ---- REBOUND ----------------------------------------------------------------------------

// Appends frames n - 1 down to 2, so that the animation plays forward and
// back; stops at the most frames an animation holds, with "REACHED MAXIMUM"
// / "FLIC FRAME COUNT".
void ReboundRoutine();
// The long runs' Esc: a key waiting is read; Esc asks "DISCONTINUE" over
// the second line, showing for the question the pointer its caller hid
// (PointerShown). True when confirmed.
bool RunStopAsked(const char *what);

// ---- the run ----------------------------------------------------------------------------

// PREVIEW shows the run at a fixed pace over the frames it would change and
// changes nothing; GENERATE writes it into the animation.
void PreviewRun();
void GenerateRun();
// The object for the next frame: path_option applied once more from the
// source form, then turned by rotate_step more when rotate_it is set. Done,
// or NotRead when the source form could not be read.
ObjectResult DoObjectStuff();
// The object's angle moved on by rotate_step and the object turned to it.
void PathRotate();
