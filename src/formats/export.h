// Animations out to the formats other programs read: animated GIF, animated
// PNG, animated lossless WebP and sprite sheets (one PNG grid with a JSON
// list of its cells), every pixel exactly the frame's, in the colours the
// player shows, K x K when scaled. Frames come from a FrameSource one at a
// time; the writers keep the frame before and what they are encoding, never
// the whole animation (a sheet keeps one row of its grid).
#pragma once

#include <cstdint>
#include <string>

#include "formats/frame_source.h"
#include "formats/sink.h"

enum class ExportKind { Gif, Apng, WebP, Sheet };

struct ExportOptions {
    ExportKind kind = ExportKind::Gif;
    int scale = 1;     // each pixel scale x scale, 1 .. EXPORT_MAX_SCALE
    int loop = 0;      // times played in all; 0 for ever
    int columns = 0;   // a sheet's columns; 0: near square
    std::string sheet_image;   // the sheet's file name as its JSON names it
};

constexpr int EXPORT_MAX_SCALE = 8;
constexpr int64_t EXPORT_MAX_PIXELS = int64_t(1) << 26;   // of the scaled picture (8192 x 8192)
constexpr int EXPORT_MAX_LOOP = 65535;

struct ExportReport {
    int frames = 0;          // frames written
    int width = 0, height = 0;   // of the picture written (a sheet's whole grid)
    uint64_t bytes = 0;      // of the file written
    bool input_failed = false;   // the frames could not be read (damage); else the writing failed
    std::string error;       // why it failed
};

// The kind for a file name and the --sheet switch: ".gif", ".png" (APNG, or
// a sheet), ".webp", in any case. False, with why, for another name.
bool ExportKindFor(const std::string &path, bool sheet, ExportKind *kind, std::string *why);
// The JSON file beside a sheet: its name with ".png" replaced by ".json".
std::string SheetJsonPath(const std::string &sheet_path);

// Writes the frames to sink (a sheet's JSON to *json). False, with
// report->error, when the frames could not be read or written, or there
// are none.
bool ExportFrames(FrameSource &source, const ExportOptions &options, ByteSink &sink, std::string *json,
                  ExportReport *report);
// The same into target by the save rules (platform/save.h): a temporary
// file beside it, renamed over it only when complete, removed on failure;
// a sheet's JSON file likewise after it. Nothing is left of a failed export.
bool ExportToFile(FrameSource &source, const ExportOptions &options, const std::string &target, ExportReport *report);
