// What the writers of export.cpp share: the clock that turns exact delays
// into the units of a format with the rounding carried, the palette of
// formats with one colour table for all frames, the changed rectangle,
// scaled copies and PNG chunks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/export.h"

// The time from the start to the end of each frame, exact, rounded into
// units of 1/unit s only when asked: each frame's share is the difference
// of two roundings, so the sum never drifts.
class DelayClock {
public:
    void add(uint32_t num, uint32_t den);
    // Time so far in 1/unit s, rounded to nearest.
    uint64_t rounded(uint32_t unit) const;
    // The rounded share of the frame just added.
    uint32_t last_share(uint32_t unit) const;

private:
    uint64_t num_ = 0, den_ = 1, before_num_ = 0;
};

// One colour table for frames whose tables may differ: each colour a frame
// uses gets an entry, its own index where that is still free, so an
// animation with one palette keeps its indices.
class SharedPalette {
public:
    // Frame 1's table: the entries not taken yet hold its colours.
    void start(const uint8_t rgb[768]);
    // The table of the frames that follow (until the next call).
    void use(const uint8_t rgb[768]);
    bool same_table(const uint8_t rgb[768]) const { return std::memcmp(rgb, table_, sizeof table_) == 0; }
    // Maps n indices of the current table into the shared one; false when
    // the frames need more than 256 colours together.
    bool map(const uint8_t *from, uint8_t *to, size_t n);
    const uint8_t *colours() const { return rgb_; }
    // An entry no colour took, or -1 when all 256 did.
    int free_entry() const {
        for (int i = 0; i < 256; i++)
            if (!taken_[i]) return i;
        return -1;
    }

private:
    bool resolve(uint8_t index);
    uint8_t rgb_[768] = {};
    bool taken_[256] = {};
    int free_from_ = 0;
    int lut_[256];
    uint8_t table_[768] = {};
    std::unordered_map<uint32_t, uint8_t> where_;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};
// The smallest rectangle holding every pixel that differs (bpp bytes a pixel).
Rect changed_rect(const uint8_t *a, const uint8_t *b, int width, int height, int bpp = 1);
// The rectangle r of pixels (width wide, bpp bytes each) scaled k x k into out.
void scaled_copy(const uint8_t *pixels, int width, const Rect &r, int k, uint8_t *out, int bpp = 1);

// How a format of one colour table shows the frames: through one palette
// shared by all of them when they use 256 colours at most together, else
// as red, green and blue. Decided by a walk over the frames first (which
// counts them too); the source is rewound after it.
struct SharedColours {
    bool palette = true;
    int frames = 0;
    uint8_t colours[768] = {};   // the shared palette, when there is one
    int free = -1;               // an entry of it no frame uses, -1 when there is none
    SharedPalette table;         // the same again, frame by frame
    int shown = 0;               // frames shown_pixels has taken
};
// False after a failure of the source (report filled).
bool plan_colours(FrameSource &source, SharedColours *plan, ExportReport *report);
// One frame as such a format shows it: indices through the shared palette,
// or 3 bytes a pixel. False when the frames differ from the first walk's.
bool shown_pixels(const SourceFrame &f, size_t area, SharedColours *plan, uint8_t *out);

// PNG's chunks: length, type, data, CRC.
void put_be32(uint8_t *p, uint32_t v);
void png_chunk(std::vector<uint8_t> &out, const char type[4], const uint8_t *data, size_t n);
uint32_t png_crc(const char type[4], const uint8_t *data, size_t n);

// The writers.
bool WriteGif(FrameSource &source, const ExportOptions &options, ByteSink &sink, ExportReport *report);
bool WriteApng(FrameSource &source, const ExportOptions &options, ByteSink &sink, ExportReport *report);
bool WriteWebP(FrameSource &source, const ExportOptions &options, ByteSink &sink, ExportReport *report);
bool WriteSheet(FrameSource &source, const ExportOptions &options, ByteSink &sink, std::string *json,
                ExportReport *report);

// Reporting from the writers: false, with the report filled.
bool input_failure(ExportReport *report, const FrameSource &source);
bool output_failure(ExportReport *report);
bool export_failure(ExportReport *report, const std::string &why);
