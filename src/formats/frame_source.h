// Where an export takes its frames from: any width and height, each frame's
// 8-bit palette indices, its colour table at the levels the display shows
// (8 bits a level) and how long it stays, as an exact fraction of a second.
// A source hands out one frame at a time; what it hands out stays valid
// until the next call, so a reader needs one frame of memory, not the whole
// animation.
#pragma once

#include <cstdint>
#include <string>

struct SourceFrame {
    const uint8_t *pixels = nullptr;   // width x height indices, row after row
    const uint8_t *rgb = nullptr;      // 256 entries of red, green, blue, 0..255
    uint32_t delay_num = 0;            // the frame shows for delay_num / delay_den seconds
    uint32_t delay_den = 1;
};

enum class [[nodiscard]] SourceRead {
    Frame,    // *frame is the next frame
    End,      // no frame is left
    Failed,   // the frames could not be read on: error() says why
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual SourceRead next(SourceFrame *frame) = 0;
    // Back to the first frame, for a writer that walks the frames twice;
    // false when the source cannot (error() then says why).
    virtual bool rewind() = 0;
    virtual const std::string &error() const = 0;
};
