// FLI and FLC files as a frame source: read frame by frame through the FLI
// library, as the players read them (frames from offset 128 on whatever the
// header says of frame 1, an FLC's settings frames before frame 1 passed
// over), the ring frame left out. Memory: the picture, a copy of frame 1
// (to know a ring frame that the header's count does not announce) and the
// largest frame's bytes.
#pragma once

#include <memory>

#include "formats/frame_source.h"

// The largest side of a picture read (an FLC header may claim any size).
constexpr int FLIC_MAX_SIDE = 4096;

class FlicFileSource final : public FrameSource {
public:
    FlicFileSource();
    ~FlicFileSource() override;
    // Opens path (a regular file only) and reads its header: false, with
    // error() saying why, when it is no FLI or FLC file this reads.
    bool open(const char *path);
    int width() const override;
    int height() const override;
    SourceRead next(SourceFrame *frame) override;
    bool rewind() override;
    const std::string &error() const override;
    // Frames handed out so far.
    int frames_read() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};
