// Any bytes as the path file, the last byte the frame count of a run: the
// reader refuses a header it cannot trust, and a run over a path it took
// reads only the records its count promises, each point one it read.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "objects/multi.h"
#include "store/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const int frames = 1 + data[size - 1] % 64;
    size--;
    FILE *file = std::tmpfile();
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    PathFile = file;
    PathHdr head{};
    if (StartPathReading(&head) == ObjectResult::Done) {
        if (head.point_count < 1 || size < size_t(PATH_HEAD_SIZE) + size_t(head.point_count) * PATH_POINT_SIZE)
            std::abort();
        const float step = float(double(head.length) / double(frames > 1 ? frames - 1 : 1));
        float target = 0;
        PathPoint point{-1, -1, -1};
        for (int i = 0; i < frames; i++) {
            if (GetPathPoint(target, head.point_count, &point) != 1) std::abort();
            if (std::ftell(file) > long(PATH_HEAD_SIZE) + long(head.point_count) * PATH_POINT_SIZE) std::abort();
            target += step;
        }
    }
    PathFile = nullptr;
    std::fclose(file);
    return 0;
}
