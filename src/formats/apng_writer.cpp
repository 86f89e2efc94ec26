// Animated PNG, written chunk by chunk over zlib's deflate: an 8-bit
// palette picture whose first frame is the picture itself (IDAT) and whose
// later frames (fdAT) are the rectangles that changed, each laid over the
// picture before (dispose: none; blend: over where the unchanged pixels in
// the rectangle are an otherwise unused, transparent entry, source where
// that is not smaller or there is no such entry), with its delay as the
// exact fraction. PNG has one palette for all frames: frames whose palettes
// differ share one table of the colours they use, found by a first walk over
// the frames (which counts them for the acTL chunk too); frames that need
// more than 256 colours together are written as red, green and blue.
#include <zlib.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "formats/export_parts.h"

namespace {

const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The rows of a picture, each behind its filter byte (none), deflated.
bool deflate_rows(const uint8_t *pixels, int w, int h, std::vector<uint8_t> &out) {
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) return false;
    out.clear();
    std::vector<uint8_t> row(size_t(w) + 1);
    uint8_t buffer[1 << 16];
    for (int y = 0; y < h; y++) {
        row[0] = 0;
        std::memcpy(row.data() + 1, pixels + size_t(y) * w, size_t(w));
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        const int flush = y == h - 1 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) {
                deflateEnd(&z);
                return false;
            }
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    return true;
}

// A delay as PNG's two 16-bit numbers, the fraction reduced, or the
// nearest one they can hold.
void delay_fraction(uint32_t num, uint32_t den, uint16_t *n, uint16_t *d) {
    if (den == 0) den = 1;
    const uint32_t g = std::gcd(num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    while (num > 65535 || den > 65535) {
        num = (num + 1) / 2;
        den = (den + 1) / 2;
        if (den == 0) den = 1;
    }
    *n = uint16_t(num);
    *d = uint16_t(den);
}

}  // namespace

bool WriteApng(FrameSource &source, const ExportOptions &options, ByteSink &sink, ExportReport *report) {
    const int w = source.width(), h = source.height(), k = options.scale;
    const size_t area = size_t(w) * h;
    SharedColours plan;
    if (!plan_colours(source, &plan, report)) return false;
    if (plan.frames == 0) return export_failure(report, "the animation has no frames");
    const int bpp = plan.palette ? 1 : 3;
    std::vector<uint8_t> now(area * bpp), before(area * bpp), scaled, data, chunk(SIGNATURE, SIGNATURE + 8);
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(w * k));
    put_be32(ihdr + 4, uint32_t(h * k));
    ihdr[8] = 8;                        // bits a sample
    ihdr[9] = plan.palette ? 3 : 2;     // palette, or red, green and blue
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    png_chunk(chunk, "IHDR", ihdr, sizeof ihdr);
    uint8_t actl[8];
    put_be32(actl, uint32_t(plan.frames));
    put_be32(actl + 4, uint32_t(options.loop));
    png_chunk(chunk, "acTL", actl, sizeof actl);
    if (plan.palette) png_chunk(chunk, "PLTE", plan.colours, 768);
    // An entry no frame uses is the transparent one: unchanged pixels of a
    // rectangle in it let the frame before show through (blend: over).
    const int clear = plan.palette ? plan.free : -1;
    if (clear >= 0) {
        std::vector<uint8_t> alpha(size_t(clear) + 1, 255);
        alpha[size_t(clear)] = 0;
        png_chunk(chunk, "tRNS", alpha.data(), alpha.size());
    }
    if (!sink.write(chunk.data(), chunk.size())) return output_failure(report);
    uint32_t sequence = 0;
    int frames = 0;
    SourceFrame f;
    for (;;) {
        const SourceRead read = source.next(&f);
        if (read == SourceRead::Failed) return input_failure(report, source);
        if (read == SourceRead::End) break;
        if (!shown_pixels(f, area, &plan, now.data()))
            return export_failure(report, "the frames changed while they were read");
        Rect r{0, 0, w, h};
        if (frames > 0) {
            r = changed_rect(now.data(), before.data(), w, h, bpp);
            if (r.empty()) r = Rect{0, 0, 1, 1};   // the frame stays for its delay
        }
        const Rect at{r.x * k, r.y * k, r.w * k, r.h * k};
        scaled.resize(size_t(at.w) * at.h * bpp);
        scaled_copy(now.data(), w, r, k, scaled.data(), bpp);
        bool over = false, plain_done = false;
        if (frames > 0 && clear >= 0) {
            // The rectangle with the unchanged pixels transparent: by far the
            // smaller when much of it is unchanged; in between both are
            // deflated and the smaller kept.
            std::vector<uint8_t> masked(size_t(r.w) * r.h);
            size_t unchanged = 0;
            for (int y = 0; y < r.h; y++)
                for (int x = 0; x < r.w; x++) {
                    const size_t i = size_t(r.y + y) * w + r.x + x;
                    const bool same = now[i] == before[i];   // one entry for each colour: the index says
                    unchanged += same;
                    masked[size_t(y) * r.w + x] = same ? uint8_t(clear) : now[i];
                }
            if (unchanged > 0) {
                std::vector<uint8_t> masked_scaled(scaled.size()), masked_data;
                scaled_copy(masked.data(), r.w, Rect{0, 0, r.w, r.h}, k, masked_scaled.data());
                if (!deflate_rows(masked_scaled.data(), at.w, at.h, masked_data))
                    return export_failure(report, "deflate failed");
                if (unchanged * 4 >= masked.size()) {
                    data.swap(masked_data);
                    over = true;
                } else {
                    if (!deflate_rows(scaled.data(), at.w, at.h, data)) return export_failure(report, "deflate failed");
                    plain_done = true;
                    if (masked_data.size() < data.size()) {
                        data.swap(masked_data);
                        over = true;
                    }
                }
            }
        }
        if (!over && !plain_done && !deflate_rows(scaled.data(), at.w * bpp, at.h, data))
            return export_failure(report, "deflate failed");
        chunk.clear();
        uint8_t fctl[26];
        put_be32(fctl, sequence++);
        put_be32(fctl + 4, uint32_t(at.w));
        put_be32(fctl + 8, uint32_t(at.h));
        put_be32(fctl + 12, uint32_t(at.x));
        put_be32(fctl + 16, uint32_t(at.y));
        uint16_t dn, dd;
        delay_fraction(f.delay_num, f.delay_den, &dn, &dd);
        fctl[20] = uint8_t(dn >> 8);
        fctl[21] = uint8_t(dn);
        fctl[22] = uint8_t(dd >> 8);
        fctl[23] = uint8_t(dd);
        fctl[24] = 0;   // dispose: none, the frame stays under the next
        fctl[25] = over ? 1 : 0;   // blend: over, its transparent pixels keep what is under them; or source
        png_chunk(chunk, "fcTL", fctl, sizeof fctl);
        if (frames == 0) {
            png_chunk(chunk, "IDAT", data.data(), data.size());
        } else {
            std::vector<uint8_t> fdat(4 + data.size());
            put_be32(fdat.data(), sequence++);
            std::memcpy(fdat.data() + 4, data.data(), data.size());
            png_chunk(chunk, "fdAT", fdat.data(), fdat.size());
        }
        if (!sink.write(chunk.data(), chunk.size())) return output_failure(report);
        now.swap(before);
        frames++;
    }
    if (frames != plan.frames) return export_failure(report, "the frames changed while they were read");
    chunk.clear();
    png_chunk(chunk, "IEND", nullptr, 0);
    if (!sink.write(chunk.data(), chunk.size())) return output_failure(report);
    report->frames = frames;
    report->width = w * k;
    report->height = h * k;
    return true;
}
