/*
 * Sets up the starting state of the multi-frame tests in the globals and files the program itself
 * uses. Path points pass through the byte converters into PathFile and come back the same way,
 * with read_points relying on read_head to place the file at the first record. make_frames paints
 * straight into screen memory, shoots each picture, and leaves one more in the scratch frame.
 */
#include "multi_fixture.h"

#include <cstring>

#include "core/state.h"
#include "objects/background.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/store.h"

std::vector<PathPoint> path_of(const std::vector<std::pair<int, int>> &corners) {
    std::vector<PathPoint> out;
    for (const auto &[x, y] : corners) {
        PathPoint p{0, int16_t(x), int16_t(y)};
        if (!out.empty()) {
            const PathPoint &q = out.back();
            if (q.x == p.x && q.y == p.y) continue;
            // Each piece is truncated before it is added: (1,1) to (5,5) is about 5.66 long and
            // adds 5.
            p.distance = q.distance + PathDistance(q.x, q.y, p.x, p.y);
        }
        out.push_back(p);
    }
    return out;
}

void write_path(const std::vector<PathPoint> &points) {
    uint8_t bytes[PATH_HEAD_SIZE];
    const PathHdr head{int16_t(points.size()), 0, points.empty() ? 0 : points.back().distance};
    path_head_to_bytes(&head, bytes);
    // Overwrites from the start without cutting the file, so the records of a longer earlier path
    // stay behind the new ones.
    std::fseek(PathFile, 0, SEEK_SET);
    std::fwrite(bytes, 1, PATH_HEAD_SIZE, PathFile);
    for (const PathPoint &p : points) {
        path_point_to_bytes(&p, bytes);
        std::fwrite(bytes, 1, PATH_POINT_SIZE, PathFile);
    }
    std::fflush(PathFile);
    pathdefined = 1;
}

PathHdr read_head() {
    uint8_t bytes[PATH_HEAD_SIZE] = {};
    std::fflush(PathFile);
    std::fseek(PathFile, 0, SEEK_SET);
    PathHdr head{};
    if (std::fread(bytes, 1, PATH_HEAD_SIZE, PathFile) == PATH_HEAD_SIZE) path_head_from_bytes(bytes, &head);
    return head;
}

std::vector<PathPoint> read_points(int count) {
    // Called for where it leaves the file: just behind the header, at the first record.
    read_head();
    std::vector<PathPoint> out;
    uint8_t bytes[PATH_POINT_SIZE];
    for (int i = 0; i < count && std::fread(bytes, 1, PATH_POINT_SIZE, PathFile) == PATH_POINT_SIZE; i++) {
        PathPoint p;
        path_point_from_bytes(bytes, &p);
        out.push_back(p);
    }
    return out;
}

void MultiTest::open_multi(const std::string &script) {
    open(script);
    // A fatal failure inside open returns only from open, so it has to be tested here before the
    // panel is built.
    if (HasFatalFailure()) return;
    MakeMultiPanel();
    MultiReset();
}

void MultiTest::TearDown() {
    DestroyMultiPanel();
    ObjectsTest::TearDown();
}

std::vector<Pic> MultiTest::make_frames(int n, bool plain) {
    std::vector<Pic> frames;
    background_flag = BACKGROUND_NONE;
    uint8_t *s = vga_memory();
    for (int k = 1; k <= n; k++) {
        for (int i = 0; i < SCREEN_BYTES; i++) {
            const int x = i % SCREEN_W, y = i / SCREEN_W;
            if (plain)
                s[i] = x >= k * 10 && x < k * 10 + 8 && y >= 10 && y < 18 ? uint8_t(k) : 5;
            else
                s[i] = (x / 16 + y / 16 + k) % 4 == 0 ? 0 : uint8_t(1 + (x * 3 + y * 5 + k * 11) % 200);
        }
        if (k == 3) {
            for (int i = 0; i < 24; i++) aa_colors[30 + i] = uint8_t((i * 7 + k) % 64);
            aa_set_colors(0, 256, aa_colors);
        }
        frame_modified = 1;
        frames.push_back(display_pic());
        (void)ShootIt();
    }
    // Holds only 0 and 201 to 213, while the patterned frames keep to 0 to 200, so a mix-up of the
    // two shows.
    for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t(i % 7 == 0 ? 0 : 201 + i % 13);
    EXPECT_EQ(WriteScratchBuffer(), 0);
    scratch_ = display_pic();
    return frames;
}
