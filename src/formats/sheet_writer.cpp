// Sprite sheets: every frame in one 8-bit palette PNG, in a grid of
// `columns` cells a row (near square unless told), row by row from the top
// left, with a JSON list of each cell's rectangle and its frame's duration
// in milliseconds (the rounding carried, so the total stays right). A first
// walk over the frames counts them (the grid's size comes before the
// pixels) and finds the one palette they share (red, green and blue when
// they use more than 256 colours together); then each row of the grid is
// deflated as soon as its cells are in.
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/export_parts.h"

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflated rows out as IDAT chunks.
class IdatStream {
public:
    // z_ is zeroed before this body runs, which makes zlib use its default allocators. A failed
    // start leaves ok_ false, and put() then refuses every call.
    explicit IdatStream(ByteSink &sink) : sink_(sink) { ok_ = deflateInit(&z_, 6) == Z_OK; }
    ~IdatStream() { deflateEnd(&z_); }
    // Feeds one piece of the stream and returns once zlib has taken all of it, so the caller may
    // reuse its buffer at once. The final piece, and no other, must come with last set: it ends
    // the deflate stream and sends the remaining bytes.
    bool put(const uint8_t *bytes, size_t n, bool last) {
        if (!ok_) return false;
        z_.next_in = const_cast<Bytef *>(bytes);
        z_.avail_in = uInt(n);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z_.next_out = buffer_ + used_;
            z_.avail_out = uInt(sizeof buffer_ - used_);
            status = deflate(&z_, flush);
            if (status == Z_STREAM_ERROR) return ok_ = false;
            used_ = sizeof buffer_ - z_.avail_out;
            // A chunk goes out when the buffer is full or the stream has ended, so a chunk may
            // hold many rows or end inside one. Emptying a full buffer here also gives the next
            // deflate call room to write.
            if (used_ == sizeof buffer_ || (last && status == Z_STREAM_END)) {
                if (!chunk()) return ok_ = false;
            }
        } while (z_.avail_in > 0 || (last && status != Z_STREAM_END));
        return true;
    }
    bool write_failed = false;

private:
    bool chunk() {
        std::vector<uint8_t> out;
        png_chunk(out, "IDAT", buffer_, used_);
        used_ = 0;
        if (!sink_.write(out.data(), out.size())) {
            // Lets WriteSheet tell a failed sink, reported as an output failure, from a failure of
            // deflate.
            write_failed = true;
            return false;
        }
        return true;
    }
    ByteSink &sink_;
    z_stream z_{};
    bool ok_ = false;
    uint8_t buffer_[1 << 18];
    size_t used_ = 0;
};

std::string json_escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uint8_t(c) < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", unsigned(uint8_t(c)));
            out += u;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Writes the header from the planned count, then reads the frames again and sends each finished
// grid row. Both passes must give the same number of frames, since the size in the header is not
// patched. On failure the bytes already written stay in the sink and *json is left alone.
bool WriteSheet(FrameSource &source, const ExportOptions &options, ByteSink &sink, std::string *json,
                ExportReport *report) {
    const int w = source.width(), h = source.height(), k = options.scale;
    const size_t area = size_t(w) * h;
    SourceFrame f;
    SharedColours plan;
    if (!plan_colours(source, &plan, report)) return false;
    const int count = plan.frames;
    if (count == 0) return export_failure(report, "the animation has no frames");
    const int bpp = plan.palette ? 1 : 3;
    // 10 frames give ceil(3.16) = 4 columns and (10 + 3) / 4 = 3 rows. Asking for more columns
    // than frames gives one row without empty cells.
    int columns = options.columns > 0 ? options.columns : int(std::ceil(std::sqrt(double(count))));
    if (columns > count) columns = count;
    const int rows = (count + columns - 1) / columns;
    const int64_t sheet_w = int64_t(columns) * w * k, sheet_h = int64_t(rows) * h * k;
    // The width test is strict because each line carries one more byte, its filter type.
    if (sheet_w * bpp >= INT32_MAX || sheet_h > INT32_MAX)
        return export_failure(report, "the sheet would be larger than a PNG holds");

    std::vector<uint8_t> head(SIGNATURE, SIGNATURE + 8);
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(sheet_w));
    put_be32(ihdr + 4, uint32_t(sheet_h));
    ihdr[8] = 8;
    // Colour type 3 is indexed and 2 is RGB; the zeros below are the compression method, the
    // filter method and no interlacing.
    ihdr[9] = plan.palette ? 3 : 2;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    png_chunk(head, "IHDR", ihdr, sizeof ihdr);
    if (plan.palette) png_chunk(head, "PLTE", plan.colours, 768);
    if (!sink.write(head.data(), head.size())) return output_failure(report);

    // cells holds one grid row unscaled, one whole cell after another; line holds a single scaled
    // row of the sheet. Memory so grows with a grid row, not with the sheet.
    std::vector<uint8_t> cells(area * bpp * size_t(columns), 0), line(size_t(sheet_w) * bpp + 1);
    IdatStream idat(sink);
    DelayClock clock;
    std::string list = "{\"frames\": [\n";
    int n = 0;
    for (;;) {
        const SourceRead read = source.next(&f);
        if (read == SourceRead::Failed) return input_failure(report, source);
        if (read == SourceRead::End) break;
        // A frame beyond the planned count would have no cell in the grid.
        if (n == count) return export_failure(report, "the frames changed while they were read");
        const int column = n % columns;
        if (!shown_pixels(f, area, &plan, cells.data() + area * bpp * size_t(column)))
            return export_failure(report, "the frames changed while they were read");
        // Added before the entry is formatted, which asks the clock for the last share.
        clock.add(f.delay_num, f.delay_den);
        char entry[160];
        std::snprintf(entry, sizeof entry, "  {\"x\": %lld, \"y\": %lld, \"w\": %d, \"h\": %d, \"duration\": %u}%s\n",
                      (long long)column * w * k, (long long)(n / columns) * h * k, w * k, h * k, clock.last_share(1000),
                      n + 1 < count ? "," : "");
        list += entry;
        n++;
        // The last grid row may be short, so the last frame also sends it.
        if (column == columns - 1 || n == count) {
            // The grid's row: each line of the cells side by side, k times.
            for (int y = 0; y < h; y++) {
                // Filter type 0: the bytes follow unfiltered.
                line[0] = 0;
                for (int c = 0; c < columns; c++) {
                    const uint8_t *from = cells.data() + (area * size_t(c) + size_t(y) * w) * bpp;
                    uint8_t *to = line.data() + 1 + size_t(c) * w * k * bpp;
                    if (k == 1) std::memcpy(to, from, size_t(w) * bpp);
                    else
                        for (int x = 0; x < w; x++)
                            for (int j = 0; j < k; j++, to += bpp) std::memcpy(to, from + size_t(x) * bpp, size_t(bpp));
                }
                for (int j = 0; j < k; j++) {
                    // True once in the whole sheet: for the last copy of the last line of the last
                    // grid row.
                    const bool last = n == count && y == h - 1 && j == k - 1;
                    if (!idat.put(line.data(), line.size(), last))
                        return idat.write_failed ? output_failure(report) : export_failure(report, "deflate failed");
                }
            }
            // Cells a short last row does not fill must be zero, not frames of the row before.
            // With 10 frames in 4 columns, the third row leaves two such cells.
            std::fill(cells.begin(), cells.end(), uint8_t(0));
        }
    }
    // With too few frames the last put() never came, so the image data is unfinished.
    if (n != count) return export_failure(report, "the frames changed while they were read");
    std::vector<uint8_t> tail;
    png_chunk(tail, "IEND", nullptr, 0);
    if (!sink.write(tail.data(), tail.size())) return output_failure(report);
    char meta[400];
    std::snprintf(meta, sizeof meta,
                  "],\n\"meta\": {\"image\": \"%s\", \"size\": {\"w\": %lld, \"h\": %lld}, \"frame\": {\"w\": %d, \"h\": "
                  "%d}, \"columns\": %d, \"rows\": %d, \"scale\": %d}}\n",
                  json_escape(options.sheet_image).c_str(), (long long)sheet_w, (long long)sheet_h, w * k, h * k,
                  columns, rows, k);
    list += meta;
    *json = std::move(list);
    report->frames = count;
    report->width = int(sheet_w);
    report->height = int(sheet_h);
    return true;
}
