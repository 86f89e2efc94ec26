// flitool export: an animation out as animated GIF, animated PNG, animated
// WebP or a sprite sheet.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flitool.h"
#include "formats/export.h"
#include "formats/fli_source.h"

namespace {

// A whole decimal number from lo to hi.
bool number_arg(const char *text, int lo, int hi, int *out) {
    // Catches an option given as the last argument, where the value is null, and an empty text,
    // which strtol would turn into 0.
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // errno catches numbers too large for a long, *end catches trailing text as in "4x". On
    // failure *out keeps its old value.
    if (errno || *end || v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

const char *kind_label(ExportKind kind) {
    switch (kind) {
    case ExportKind::Gif: return "GIF";
    case ExportKind::Apng: return "animated PNG";
    case ExportKind::WebP: return "WebP";
    case ExportKind::Sheet: return "sprite sheet";
    }
    return "";
}

}  // namespace

// Returns 2 for arguments it does not take (the usage follows).
int cmd_export(int argc, char **argv) {
    // argv holds the command's own arguments from index 0. Options may stand before, between or
    // after the two file names. The result is 0 on success and 1 once a message has explained the
    // failure.
    const char *in = nullptr, *out = nullptr;
    ExportOptions options;
    bool sheet = false, columns_given = false;
    for (int i = 0; i < argc; i++) {
        const std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--sheet") {
            sheet = true;
        } else if (a == "--scale" || a == "--loop" || a == "--columns") {
            const bool ok = a == "--scale"  ? number_arg(value, 1, EXPORT_MAX_SCALE, &options.scale)
                            : a == "--loop" ? number_arg(value, 0, EXPORT_MAX_LOOP, &options.loop)
                                            : number_arg(value, 1, 65535, &options.columns);
            if (!ok) {
                const std::string range = a == "--scale"  ? "1 to " + std::to_string(EXPORT_MAX_SCALE)
                                          : a == "--loop" ? "0 (for ever) to " + std::to_string(EXPORT_MAX_LOOP)
                                                          : "1 or more";
                std::fprintf(stderr, "flitool: export: %s takes a number, %s\n", a.c_str(), range.c_str());
                return 1;
            }
            columns_given = columns_given || a == "--columns";
            // Steps over the value, which would otherwise be taken for a file name.
            i++;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // A single "-" does not get here; it counts as a file name.
            std::fprintf(stderr, "flitool: export: unknown option %s\n", a.c_str());
            return 2;
        } else if (!in) {
            in = argv[i];
        } else if (!out) {
            out = argv[i];
        } else {
            return 2;
        }
    }
    if (!in || !out) return 2;
    // Tested after the loop so that --columns may come before --sheet.
    if (columns_given && !sheet) {
        std::fprintf(stderr, "flitool: export: --columns goes with --sheet\n");
        return 1;
    }
    std::string why;
    // The output name and --sheet together decide the kind, and a refusal comes before the input
    // is opened.
    if (!ExportKindFor(out, sheet, &options.kind, &why)) {
        fail(out, why);
        return 1;
    }
    FlicFileSource source;
    if (!source.open(in)) {
        fail(in, source.error());
        return 1;
    }
    ExportReport report;
    if (!ExportToFile(source, options, out, &report)) {
        // The report says which side failed, so the message names the input for a reading error
        // and the output for any other.
        if (report.input_failed) fail(in, report.error + "; nothing written");
        else fail(out, report.error);
        return 1;
    }
    // The line is left open because a sprite sheet adds the name of its cell file before the
    // newline.
    std::printf("%s: %s -> %s: %s of %d x %d, %llu bytes", in, counted(report.frames, "frame").c_str(), out,
                kind_label(options.kind), report.width, report.height, (unsigned long long)report.bytes);
    if (options.kind == ExportKind::Sheet) std::printf(", cells in %s", SheetJsonPath(out).c_str());
    std::printf("\n");
    return 0;
}
