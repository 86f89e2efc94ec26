// The multi-frame tests share the objects' fixture plus the MULTI-FRAME
// panel at its defaults, and helpers that make an animation, a path file
// and an object the way a user's session would leave them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/multi.h"
#include "objects_fixture.h"

// Points of a path as the recording writes them: distances summed with
// PathDistance, consecutive points different.
std::vector<PathPoint> path_of(const std::vector<std::pair<int, int>> &corners);
// The header and records written into the path file, pathdefined set.
void write_path(const std::vector<PathPoint> &points);
// The path file's header and its first count records, as read back.
PathHdr read_head();
std::vector<PathPoint> read_points(int count);

class MultiTest : public ObjectsTest {
protected:
    void open_multi(const std::string &script);
    void TearDown() override;

    // n frames shot from the scratch frame, each of its own pattern (with
    // colour-0 patches) and frame 3 with colours of its own; the scratch
    // frame then holds a picture of its own. The frames as stored. Plain
    // frames are one colour with a small box moving: small changes.
    std::vector<Pic> make_frames(int n, bool plain = false);
    Pic scratch_;   // the scratch frame make_frames left
};
