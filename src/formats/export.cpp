// Exporting: the choice of writer, the save around it, and the parts the
// writers share.
#include "formats/export.h"

#include <strings.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#include "formats/export_parts.h"
#include "platform/save.h"

// ---- delays ---------------------------------------------------------------------------

void DelayClock::add(uint32_t num, uint32_t den) {
    // A zero denominator is read as 1, because the lcm with zero would be 0 and the divisions
    // below would divide by it.
    if (den == 0) den = 1;
    before_num_ = num_;
    // The sum is kept exact over a common denominator: 1/10 and then 1/25 give l = 50 and 5/50 +
    // 2/50 = 7/50.
    const uint64_t l = std::lcm(den_, uint64_t(den));
    num_ = num_ * (l / den_) + uint64_t(num) * (l / den);
    // The sum before this delay moves to the new denominator too, so that last_share can divide
    // both by den_. This has to happen before den_ is overwritten.
    before_num_ *= l / den_;
    den_ = l;
}

// Rounds to the nearest whole unit, halves upward, by adding half the denominator before the
// integer division.
uint64_t DelayClock::rounded(uint32_t unit) const { return (num_ * unit * 2 + den_) / (den_ * 2); }

// The last delay is the difference of two rounded totals, so rounding errors do not add up. Three
// delays of 1/30 from an empty sum, at unit 100, total 3, 7 and 10, and so give 3, 4 and 3.
uint32_t DelayClock::last_share(uint32_t unit) const {
    const uint64_t before = (before_num_ * unit * 2 + den_) / (den_ * 2);
    return uint32_t(rounded(unit) - before);
}

// ---- one palette for all frames ---------------------------------------------------------

void SharedPalette::start(const uint8_t rgb[768]) {
    // The shared table starts as the first palette, so entries nobody takes keep its colours.
    std::memcpy(rgb_, rgb, sizeof rgb_);
    std::memset(taken_, 0, sizeof taken_);
    free_from_ = 0;
    where_.clear();
    use(rgb);
}

// Changes the palette that indexes are read through. Only lut_ is forgotten; where_ and taken_
// stay, so a colour keeps its entry from frame to frame.
void SharedPalette::use(const uint8_t rgb[768]) {
    std::memcpy(table_, rgb, sizeof table_);
    for (int &v : lut_) v = -1;
}

// Finds the shared entry for one index of the current palette. A colour already placed is reused
// wherever it was, so two indexes of equal colour end up as one entry and equal pixels can be told
// by index alone.
bool SharedPalette::resolve(uint8_t index) {
    const uint8_t *c = table_ + 3 * index;
    const uint32_t key = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    auto found = where_.find(key);
    if (found != where_.end()) {
        lut_[index] = found->second;
        return true;
    }
    // A new colour keeps its own index if that entry is free, otherwise it takes the lowest free
    // one. If entry 5 holds red and a later palette has blue at 5, blue moves elsewhere.
    int entry = index;
    if (taken_[entry]) {
        while (free_from_ < 256 && taken_[free_from_]) free_from_++;
        // All 256 entries are taken, so this colour is the 257th and one palette cannot hold them.
        if (free_from_ == 256) return false;
        entry = free_from_;
    }
    taken_[entry] = true;
    std::memcpy(rgb_ + 3 * entry, c, 3);
    where_[key] = uint8_t(entry);
    lut_[index] = entry;
    return true;
}

// Indexes are resolved when a pixel first uses them, so palette colours without pixels take no
// entry. On false, the output is filled only up to the pixel that failed.
bool SharedPalette::map(const uint8_t *from, uint8_t *to, size_t n) {
    for (size_t i = 0; i < n; i++) {
        int v = lut_[from[i]];
        if (v < 0) {
            if (!resolve(from[i])) return false;
            v = lut_[from[i]];
        }
        to[i] = uint8_t(v);
    }
    return true;
}

// Walks the source once to count frames and try one palette, then rewinds it for the writer's own
// walk. The mapped pixels in scratch are thrown away.
bool plan_colours(FrameSource &source, SharedColours *plan, ExportReport *report) {
    const size_t area = size_t(source.width()) * source.height();
    std::vector<uint8_t> scratch(area);
    SharedPalette table;
    SourceFrame f;
    plan->palette = true;
    plan->frames = 0;
    plan->shown = 0;
    for (;;) {
        const SourceRead read = source.next(&f);
        if (read == SourceRead::Failed) return input_failure(report, source);
        if (read == SourceRead::End) break;
        if (plan->palette) {
            if (plan->frames == 0) table.start(f.rgb);
            else if (!table.same_table(f.rgb)) table.use(f.rgb);
            // Once this turns false it stays false, and the remaining frames are only counted.
            plan->palette = table.map(f.pixels, scratch.data(), area);
        }
        plan->frames++;
    }
    // Colours and the free entry are filled in only here, so callers must look at plan->palette
    // before using them.
    if (plan->palette) {
        std::memcpy(plan->colours, table.colours(), sizeof plan->colours);
        plan->free = table.free_entry();
    }
    if (!source.rewind()) return input_failure(report, source);
    return true;
}

// Repeats the mapping of plan_colours with a fresh table. Entries depend on the order in which
// colours appear, so each frame must pass here once and in the same order to agree with
// plan->colours. The output needs area bytes with a palette, three times that without.
bool shown_pixels(const SourceFrame &f, size_t area, SharedColours *plan, uint8_t *out) {
    if (plan->shown >= plan->frames) return false;
    if (plan->palette) {
        if (plan->shown == 0) plan->table.start(f.rgb);
        else if (!plan->table.same_table(f.rgb)) plan->table.use(f.rgb);
        if (!plan->table.map(f.pixels, out, area)) return false;
    } else {
        for (size_t i = 0; i < area; i++) std::memcpy(out + 3 * i, f.rgb + 3 * f.pixels[i], 3);
    }
    plan->shown++;
    return true;
}

// ---- rectangles and scaling ---------------------------------------------------------------

Rect changed_rect(const uint8_t *a, const uint8_t *b, int width, int height, int bpp) {
    // Rows are compared as bytes, and the byte positions are turned into pixels afterwards.
    const size_t row = size_t(width) * bpp;
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; y++) {
        const uint8_t *pa = a + size_t(y) * row, *pb = b + size_t(y) * row;
        if (std::memcmp(pa, pb, row) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        // Neither search needs a bound, since memcmp has just found a differing byte in this row.
        size_t l = 0;
        while (pa[l] == pb[l]) l++;
        size_t r = row - 1;
        while (pa[r] == pb[r]) r--;
        // With 3 bytes a pixel, a first difference at byte 7 belongs to pixel 2.
        if (int(l / bpp) < left) left = int(l / bpp);
        if (int(r / bpp) > right) right = int(r / bpp);
    }
    Rect rect;
    // Equal pictures return the rectangle as constructed, which WriteApng tests with empty().
    if (top < 0) return rect;
    rect.x = left;
    rect.y = top;
    rect.w = right - left + 1;
    rect.h = bottom - top + 1;
    return rect;
}

void scaled_copy(const uint8_t *pixels, int width, const Rect &r, int k, uint8_t *out, int bpp) {
    // Bytes in one scaled row; the output must hold r.h * k of them. With r.w = 10, k = 3 and bpp
    // = 3 a row is 90 bytes, and source row 2 starts at byte 540.
    const size_t row = size_t(r.w) * k * bpp;
    for (int y = 0; y < r.h; y++) {
        const uint8_t *from = pixels + (size_t(r.y + y) * width + r.x) * bpp;
        uint8_t *line = out + size_t(y) * k * row;
        if (k == 1) {
            std::memcpy(line, from, size_t(r.w) * bpp);
            continue;
        }
        if (bpp == 1) {
            for (int x = 0; x < r.w; x++) std::memset(line + size_t(x) * k, from[x], size_t(k));
        } else {
            uint8_t *to = line;
            for (int x = 0; x < r.w; x++)
                for (int j = 0; j < k; j++, to += bpp) std::memcpy(to, from + size_t(x) * bpp, size_t(bpp));
        }
        // The first scaled row is complete, so the other k - 1 are copies of it.
        for (int j = 1; j < k; j++) std::memcpy(line + j * row, line, row);
    }
}

// ---- PNG chunks ------------------------------------------------------------------------------

void put_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t png_crc(const char type[4], const uint8_t *data, size_t n) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    // IEND passes a null pointer with no data, for which zlib would return its starting value and
    // lose the checksum of the type.
    if (n) crc = crc32_z(crc, data, n);
    return uint32_t(crc);
}

void png_chunk(std::vector<uint8_t> &out, const char type[4], const uint8_t *data, size_t n) {
    uint8_t head[8];
    // The length counts the data alone, while the checksum covers type and data.
    put_be32(head, uint32_t(n));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    if (n) out.insert(out.end(), data, data + n);
    uint8_t crc[4];
    put_be32(crc, png_crc(type, data, n));
    out.insert(out.end(), crc, crc + 4);
}

// ---- failures --------------------------------------------------------------------------------

bool input_failure(ExportReport *report, const FrameSource &source) {
    report->input_failed = true;
    report->error = source.error();
    return false;
}

bool output_failure(ExportReport *report) {
    // errno is read here, so call this before anything else can change it.
    report->error = std::string("write failed: ") + std::strerror(errno ? errno : EIO);
    return false;
}

bool export_failure(ExportReport *report, const std::string &why) {
    report->error = why;
    return false;
}

// ---- the kinds and the save ---------------------------------------------------------------------

namespace {

bool ends_with(const std::string &s, const char *suffix) {
    const size_t n = std::strlen(suffix);
    // The name must be longer than the suffix, so a bare ".gif" does not count. Case is ignored.
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

bool ExportKindFor(const std::string &path, bool sheet, ExportKind *kind, std::string *why) {
    // The sheet flag is looked at first, because .png without it means an animated PNG.
    if (sheet) {
        if (ends_with(path, ".png")) {
            *kind = ExportKind::Sheet;
            return true;
        }
        *why = "a sprite sheet is a .png file";
        return false;
    }
    if (ends_with(path, ".gif")) *kind = ExportKind::Gif;
    else if (ends_with(path, ".png") || ends_with(path, ".apng")) *kind = ExportKind::Apng;
    else if (ends_with(path, ".webp")) *kind = ExportKind::WebP;
    else {
        *why = "the kind is told by the extension: .gif, .png (animated PNG) or .webp";
        return false;
    }
    return true;
}

std::string SheetJsonPath(const std::string &sheet_path) {
    // "walk.PNG" gives "walk.json"; a name without the extension just gets .json added.
    const std::string base = ends_with(sheet_path, ".png") ? sheet_path.substr(0, sheet_path.size() - 4) : sheet_path;
    return base + ".json";
}

bool ExportFrames(FrameSource &source, const ExportOptions &options, ByteSink &sink, std::string *json,
                  ExportReport *report) {
    *report = ExportReport{};
    if (options.scale < 1 || options.scale > EXPORT_MAX_SCALE)
        return export_failure(report, "the scale is 1 to " + std::to_string(EXPORT_MAX_SCALE));
    if (options.loop < 0 || options.loop > EXPORT_MAX_LOOP)
        return export_failure(report, "the loop count is 0 (for ever) to " + std::to_string(EXPORT_MAX_LOOP));
    // Widened before multiplying, so the limits are tested on the true size.
    const int64_t w = int64_t(source.width()) * options.scale, h = int64_t(source.height()) * options.scale;
    if (w > 65535 || h > 65535)
        return export_failure(report, "the scaled picture is larger than the formats hold (65535 pixels a side)");
    // A few frames of it are held while they are coded.
    if (w * h > EXPORT_MAX_PIXELS)
        return export_failure(report, "the scaled picture (" + std::to_string(w) + " x " + std::to_string(h) +
                                          ") is larger than is exported (" + std::to_string(EXPORT_MAX_PIXELS >> 20) +
                                          " million pixels at most)");
    bool ok = false;
    switch (options.kind) {
    case ExportKind::Gif: ok = WriteGif(source, options, sink, report); break;
    case ExportKind::Apng: ok = WriteApng(source, options, sink, report); break;
    case ExportKind::WebP: ok = WriteWebP(source, options, sink, report); break;
    case ExportKind::Sheet: {
        // Takes the sheet's list when the caller passed no string for it.
        std::string own;
        ok = WriteSheet(source, options, sink, json ? json : &own, report);
        break;
    }
    }
    if (ok && !sink.flush()) ok = output_failure(report);
    report->bytes = sink.size();
    return ok;
}

namespace {

// Bytes into a file by the save rules; false with errno set.
bool save_bytes(const std::string &path, const std::string &bytes) {
    SaveFile save;
    if (BeginSave(path.c_str(), &save) != 0) return false;
    FileSink sink(save.fd);
    bool ok = sink.write(bytes.data(), bytes.size()) && sink.flush();
    // Kept because EndSave may change errno, and the first failure is the one to report.
    const int why = errno;
    const bool saved = EndSave(&save, ok) == 0 && ok;
    if (!ok) errno = why;
    return saved;
}

}  // namespace

bool ExportToFile(FrameSource &source, const ExportOptions &options, const std::string &target, ExportReport *report) {
    *report = ExportReport{};
    SaveFile save;
    errno = 0;
    if (BeginSave(target.c_str(), &save) != 0)
        return export_failure(report, std::string("cannot be written: ") + std::strerror(errno ? errno : EACCES));
    FileSink sink(save.fd);
    std::string json;
    ExportOptions with_name = options;
    if (options.kind == ExportKind::Sheet && with_name.sheet_image.empty()) {
        const size_t slash = target.rfind('/');
        // The list names the image without its folder: "out/walk.png" becomes "walk.png".
        with_name.sheet_image = slash == std::string::npos ? target : target.substr(slash + 1);
    }
    bool ok = ExportFrames(source, with_name, sink, &json, report);
    errno = 0;
    // EndSave runs after a failed export too. In that case the report already holds the reason, so
    // it is not replaced.
    if (EndSave(&save, ok) != 0) {
        if (ok) return output_failure(report);
        return false;
    }
    if (!ok) return false;
    if (options.kind == ExportKind::Sheet) {
        const std::string json_path = SheetJsonPath(target);
        errno = 0;
        if (!save_bytes(json_path, json)) {
            // The message is made before unlink, which may set errno itself.
            const std::string why = std::strerror(errno ? errno : EIO);
            ::unlink(target.c_str());   // a sheet without its list is no export
            return export_failure(report, json_path + ": cannot be written: " + why);
        }
    }
    return true;
}
