// Pictures and animations brought in from other formats: PNG of any size
// and colour type, APNG, GIF (animated or not) and WebP (animated or not).
// Each source gives its frames one at a time, as a viewer shows them: the
// whole canvas after the frame's disposal and blending, with the time it
// stays. Nothing the file says of its sizes or its frame count is trusted:
// a canvas beyond IMAGE_MAX_SIDE a side or IMAGE_MAX_PIXELS in all is
// refused before anything is allocated for it, and frames are decoded as
// they come, never gathered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int IMAGE_MAX_SIDE = 16384;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(4096) * 4096;

// One frame of a source. An indexed frame (a PNG with a palette) keeps its
// palette indices, one byte a pixel, with its palette at 8-bit levels and
// each entry's opacity; every other frame is RGBA, four bytes a pixel.
struct Image {
    int w = 0, h = 0;
    bool indexed = false;
    // The pixels: its own, or (view set) the source's canvas, valid until
    // the source's next call, so that a small frame on a large canvas costs
    // its own pixels and not a copy of the canvas.
    std::vector<uint8_t> pixels;
    const uint8_t *view = nullptr;
    const uint8_t *data() const { return view ? view : pixels.data(); }
    uint8_t palette[768] = {};
    uint8_t alpha[256] = {};
    int delay_ms = -1;   // how long it shows; -1 for a still picture
};

enum class ImageRead {
    FRAME,     // a frame was given
    END,       // no more frames
    DAMAGED,   // the file is damaged here (why says how)
};

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The canvas's size, known once the source is open.
    int width() const { return w_; }
    int height() const { return h_; }
    const char *kind() const { return kind_; }
    // The next frame into out.
    virtual ImageRead next(Image &out, std::string &why) = 0;

protected:
    int w_ = 0, h_ = 0;
    const char *kind_ = "";
};

enum class ImageOpen {
    OPENED,
    CANNOT_OPEN,   // errno says why
    NOT_REGULAR,   // a pipe, a device or a folder
    UNKNOWN,       // no picture of a kind we read
    DAMAGED,       // a picture of a kind we read, but its header is damaged or refused (why)
};

// Opens path (a regular file only, without waiting on a pipe) and knows its
// kind by its first bytes, not by its name.
ImageOpen open_image(const std::string &path, std::unique_ptr<ImageSource> &source, std::string &why);
// The same over bytes in memory (the fuzzers' way in); the bytes are copied.
ImageOpen open_image_bytes(const uint8_t *data, size_t size, std::unique_ptr<ImageSource> &source, std::string &why);

// Whether the name ends in one of the endings of the kinds read here
// (".png", ".apng", ".gif", ".webp", any case).
bool has_image_ending(const std::string &name);

// "W x H" checked against the bounds; false with the reason in why.
bool image_size_ok(int64_t w, int64_t h, std::string &why);
