// The freehand path: recorded with the mouse into "pathfile.001" point by
// point, and walked by the multi-frame run at equal lengths along it.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "core/state.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/bgi.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Turns a mouse stroke into a file of point records and later hands them back one at a time by
// distance travelled. Recording writes a header, then a point for each new mouse position, then
// the header again once count and length are known. Each point carries the running distance from
// the start, so a reader can stop at a wanted length without adding anything up. Recorder and
// reader share PathFile and its stream position, so StartPathReading must come before the first
// GetPathPoint.
PathHdr path_head = {0, 0, 0};
PathPoint path_point = {0, 0, 0};

namespace {

constexpr int READOUT_LEFT = 2, READOUT_TOP = 2, READOUT_RIGHT = 85, READOUT_BOTTOM = 8;

uint8_t readout_area[FULL_IMAGE_SIZE];   // the screen under the coordinate read-out
int16_t points_read = 0;                 // point records the run has read so far
bool write_failed = false;               // a record of this recording could not be written

// Leaves the stream just behind the header, so the first write_point after it becomes record one.
// The closing call overwrites the same bytes in place and leaves the points alone.
void write_head() {
    uint8_t bytes[PATH_HEAD_SIZE];
    path_head_to_bytes(&path_head, bytes);
    if (std::fseek(PathFile, 0, SEEK_SET) != 0 || std::fwrite(bytes, 1, PATH_HEAD_SIZE, PathFile) != PATH_HEAD_SIZE)
        write_failed = true;
}

void write_point() {
    uint8_t bytes[PATH_POINT_SIZE];
    path_point_to_bytes(&path_point, bytes);
    if (std::fwrite(bytes, 1, PATH_POINT_SIZE, PathFile) != PATH_POINT_SIZE) write_failed = true;
}

// The clean pixels go back first; otherwise new digits would be drawn over the old ones.
void readout(int x, int y, int16_t colour) {
    putimage(READOUT_LEFT, READOUT_TOP, readout_area, COPY_PUT);
    DisplayCoords(int16_t(x), int16_t(y), colour);
}

}  // namespace

void path_head_to_bytes(const PathHdr *head, uint8_t out[PATH_HEAD_SIZE]) {
    put_le16(out, uint16_t(head->point_count));
    put_le16(out + 2, uint16_t(head->reserved));
    put_le32(out + 4, uint32_t(head->length));
}

// The casts back to signed types restore negative values, so a damaged count such as 0xFFFF
// arrives as -1 and fails the range check in StartPathReading.
void path_head_from_bytes(const uint8_t in[PATH_HEAD_SIZE], PathHdr *head) {
    head->point_count = int16_t(get_le16(in));
    head->reserved = int16_t(get_le16(in + 2));
    head->length = int32_t(get_le32(in + 4));
}

void path_point_to_bytes(const PathPoint *point, uint8_t out[PATH_POINT_SIZE]) {
    put_le32(out, uint32_t(point->distance));
    put_le16(out + 4, uint16_t(point->x));
    put_le16(out + 6, uint16_t(point->y));
}

void path_point_from_bytes(const uint8_t in[PATH_POINT_SIZE], PathPoint *point) {
    point->distance = int32_t(get_le32(in));
    point->x = int16_t(get_le16(in + 4));
    point->y = int16_t(get_le16(in + 6));
}

// The fraction is dropped: (0, 0) to (3, 4) gives 5, but (0, 0) to (1, 1) gives 1. The recorder
// adds up these whole steps, so three diagonal one-pixel steps count as 3.
int32_t PathDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const double dx = double(x1) - double(x2), dy = double(y1) - double(y2);
    return int32_t(std::sqrt(dx * dx + dy * dy));
}

void SetPathRoutine() {
    ObjectScreen screen;
    ShowWorkFrame();
    // The pointer is shown only while the user draws; the hide below restores the bracket's state
    // before Show() ends it.
    screen.pointer.Show();
    if (PathFile) (void)std::fseek(PathFile, 0, SEEK_SET);
    if (path_type == 0) SetSamplePath();
    screen.pointer.Hide();
    screen.Show();
}

void SetSamplePath() {
    int16_t text, second;
    GetTextColors(&text, &second);
    int16_t light, face, dark, marker;
    GetSliderColors(&light, &face, &dark, &marker);
    getimage(READOUT_LEFT, READOUT_TOP, READOUT_RIGHT, READOUT_BOTTOM, readout_area);
    write_failed = !PathFile;

    int mx, my, buttons;
    int last_x = -1, last_y = -1;
    while ((buttons = MouseStat(&mx, &my)) == 0) {
        if (mx / 2 == last_x && my == last_y) continue;
        last_x = mx / 2;
        last_y = my;
        readout(last_x, last_y, second);
    }
    bool recorded = false;
    // Only a left press without the right button starts a recording. Any other press leaves
    // path_head as it was, so a path recorded earlier stays defined.
    if (buttons & 1 && !(buttons & 2) && PathFile) {
        recorded = true;
        path_point = {0, int16_t(mx / 2), int16_t(my)};
        path_head = {1, 0, 0};
        write_head();
        int16_t dot = light;
        putpixel(path_point.x, path_point.y, dot);
        write_point();
        // The limits are tested before a point is taken, so the count never passes
        // MAX_PATH_POINTS, while the last step may carry the distance beyond MAX_PATH_LENGTH.
        while (path_head.point_count < MAX_PATH_POINTS && path_point.distance < MAX_PATH_LENGTH) {
            buttons = MouseStat(&mx, &my);
            if (!(buttons & 1)) break;
            const int16_t x = int16_t(mx / 2), y = int16_t(my);
            if (x == path_point.x && y == path_point.y) continue;
            // Alternating two colours keeps the dots visible on differing backgrounds.
            dot = dot == light ? marker : light;
            path_head.point_count++;
            path_point.distance += PathDistance(path_point.x, path_point.y, x, y);
            path_point.x = x;
            path_point.y = y;
            readout(x, y, second);
            putpixel(x, y, dot);
            write_point();
        }
    }
    if (path_head.point_count >= MAX_PATH_POINTS || path_point.distance >= MAX_PATH_LENGTH)
        MessagePanel("PATH", "TRUNCATED", 0);
    pathdefined = path_head.point_count > 0 ? 1 : 0;
    path_head.length = path_point.distance;
    if (recorded) {
        write_head();
        // Buffered bytes may fail only when flushed, so this must come before write_failed is
        // judged.
        if (PathFile && std::fflush(PathFile) != 0) write_failed = true;
        // A path that did not reach the file whole is no path.
        if (write_failed) {
            pathdefined = 0;
            path_head.point_count = 0;
            MessagePanel("ERROR WRITING", "PATH FILE", 0);
        }
    }
    // The press or key that ends the recording's view is used up here.
    for (;;) {
        if (MouseStat(&mx, &my)) break;
        if (kb_hit()) {
            kb_read();
            break;
        }
    }
    FlushMouse();
}

// Flushing and seeking are required when a stream turns from writing to reading. The size check is
// a minimum because recording does not shorten the file: a shorter path can leave old records
// behind its own.
ObjectResult StartPathReading(PathHdr *head) {
    points_read = 0;
    if (!PathFile || std::fflush(PathFile) != 0 || std::fseek(PathFile, 0, SEEK_SET) != 0) return ObjectResult::Damaged;
    uint8_t bytes[PATH_HEAD_SIZE];
    if (std::fread(bytes, 1, PATH_HEAD_SIZE, PathFile) != PATH_HEAD_SIZE) return ObjectResult::Damaged;
    path_head_from_bytes(bytes, head);
    if (head->point_count < 1 || head->point_count > MAX_PATH_POINTS) return ObjectResult::Damaged;
    struct stat st;
    if (fstat(fileno(PathFile), &st) != 0) return ObjectResult::Damaged;
    if (st.st_size < PATH_HEAD_SIZE + int64_t(head->point_count) * PATH_POINT_SIZE) return ObjectResult::Damaged;
    return ObjectResult::Done;
}

// Reads forward only, so targets should not decrease and the caller must pass the same point each
// time. With distances 0, 3, 7, 12, target 5 stops at 7, target 6 reuses 7 without reading, and
// target 10 moves on to 12. Past the last record the final point stays and the result is still 1;
// 0 means a record could not be read.
int16_t GetPathPoint(float target, int16_t count, PathPoint *point) {
    // The point reached already serves while it is far enough along.
    if (points_read > 0 && float(point->distance) >= target) return 1;
    while (points_read < count) {
        uint8_t bytes[PATH_POINT_SIZE];
        if (std::fread(bytes, 1, PATH_POINT_SIZE, PathFile) != PATH_POINT_SIZE) return 0;
        path_point_from_bytes(bytes, point);
        points_read++;
        if (float(point->distance) >= target) break;
    }
    return 1;
}
