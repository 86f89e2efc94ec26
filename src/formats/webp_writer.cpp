// Animated lossless WebP through libwebp's animation encoder: every frame
// given whole, in the colours shown, at the time it starts in milliseconds
// (the rounding carried); the encoder finds what changed itself. One frame
// is an animation of one frame too, with its time.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <vector>

#include "formats/export_parts.h"

namespace {

void put_le(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void put_tag(std::vector<uint8_t> &out, const char tag[4]) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(tag[i]));
}

// A still WebP (RIFF, WEBP, its VP8L or VP8 chunk) as an animation of one
// frame: the VP8X chunk with the animation flag, ANIM, and one ANMF frame
// holding the picture's chunk. False when the still is not of that form.
bool wrap_one_frame(const uint8_t *still, size_t size, int w, int h, int duration, int loop, std::vector<uint8_t> &out) {
    if (size < 20 || std::memcmp(still, "RIFF", 4) != 0 || std::memcmp(still + 8, "WEBP", 4) != 0) return false;
    const uint8_t *chunk = still + 12;
    const uint32_t n = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16 | uint32_t(chunk[7]) << 24;
    const size_t whole = 8 + size_t(n) + (n & 1);
    if ((std::memcmp(chunk, "VP8L", 4) != 0 && std::memcmp(chunk, "VP8 ", 4) != 0) || 12 + whole > size) return false;
    std::vector<uint8_t> body;
    put_tag(body, "WEBP");
    put_tag(body, "VP8X");
    put_le(body, 10, 4);
    put_le(body, 0x02, 4);   // animation; the other flags and the reserved bits clear
    put_le(body, uint32_t(w - 1), 3);
    put_le(body, uint32_t(h - 1), 3);
    put_tag(body, "ANIM");
    put_le(body, 6, 4);
    put_le(body, 0xFFFFFFFFu, 4);   // background
    put_le(body, uint32_t(loop), 2);
    put_tag(body, "ANMF");
    put_le(body, uint32_t(16 + whole), 4);
    put_le(body, 0, 3);   // x / 2
    put_le(body, 0, 3);   // y / 2
    put_le(body, uint32_t(w - 1), 3);
    put_le(body, uint32_t(h - 1), 3);
    put_le(body, uint32_t(duration > 0xFFFFFF ? 0xFFFFFF : duration), 3);
    body.push_back(0x02);   // no blending, no disposal
    body.insert(body.end(), chunk, chunk + whole);
    out.clear();
    put_tag(out, "RIFF");
    put_le(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

}  // namespace

bool WriteWebP(FrameSource &source, const ExportOptions &options, ByteSink &sink, ExportReport *report) {
    const int w = source.width(), h = source.height(), k = options.scale;
    const int sw = w * k, sh = h * k;
    if (sw > WEBP_MAX_DIMENSION || sh > WEBP_MAX_DIMENSION)
        return export_failure(report, "a WebP picture is " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side at most");
    WebPAnimEncoderOptions anim;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&anim) || !WebPConfigInit(&config))
        return export_failure(report, "the WebP library is not the version built against");
    anim.anim_params.loop_count = options.loop;
    anim.allow_mixed = 0;
    config.lossless = 1;
    config.exact = 1;
    config.quality = 75;
    config.method = 4;
    WebPAnimEncoder *enc = WebPAnimEncoderNew(sw, sh, &anim);
    if (!enc) return export_failure(report, "the WebP encoder could not start");
    WebPPicture pic;
    bool ok = WebPPictureInit(&pic) != 0;
    pic.use_argb = 1;
    pic.width = sw;
    pic.height = sh;
    ok = ok && WebPPictureAlloc(&pic);
    if (!ok) {
        WebPAnimEncoderDelete(enc);
        return export_failure(report, "no memory for a WebP picture");
    }
    DelayClock clock;
    SourceFrame f;
    int frames = 0;
    bool input_failed = false;
    std::string why;
    uint32_t argb[256];
    for (;;) {
        const SourceRead read = source.next(&f);
        if (read == SourceRead::Failed) {
            input_failed = true;
            break;
        }
        if (read == SourceRead::End) break;
        for (int i = 0; i < 256; i++)
            argb[i] = 0xFF000000u | uint32_t(f.rgb[3 * i]) << 16 | uint32_t(f.rgb[3 * i + 1]) << 8 | f.rgb[3 * i + 2];
        for (int y = 0; y < h; y++) {
            uint32_t *row = pic.argb + size_t(y) * k * pic.argb_stride;
            const uint8_t *from = f.pixels + size_t(y) * w;
            for (int x = 0; x < w; x++)
                for (int j = 0; j < k; j++) row[x * k + j] = argb[from[x]];
            for (int j = 1; j < k; j++) std::copy(row, row + sw, row + size_t(j) * pic.argb_stride);
        }
        const int start = int(clock.rounded(1000));
        clock.add(f.delay_num, f.delay_den);
        if (!WebPAnimEncoderAdd(enc, &pic, start, &config)) {
            why = std::string("the WebP encoder failed: ") + WebPAnimEncoderGetError(enc);
            break;
        }
        frames++;
    }
    WebPData data;
    WebPDataInit(&data);
    if (!input_failed && why.empty() && frames > 0) {
        // The end of the last frame, so that it keeps its duration.
        if (!WebPAnimEncoderAdd(enc, nullptr, int(clock.rounded(1000)), nullptr) ||
            !WebPAnimEncoderAssemble(enc, &data))
            why = std::string("the WebP encoder failed: ") + WebPAnimEncoderGetError(enc);
    }
    WebPPictureFree(&pic);
    WebPAnimEncoderDelete(enc);
    if (input_failed) {
        WebPDataClear(&data);
        return input_failure(report, source);
    }
    if (frames == 0) return export_failure(report, "the animation has no frames");
    if (!why.empty()) {
        WebPDataClear(&data);
        return export_failure(report, why);
    }
    // The encoder (and libwebp's container writer alike) writes a lone frame
    // as a still picture: it is wrapped as an animation of one frame here,
    // so that it keeps its time and its loop.
    std::vector<uint8_t> one;
    if (frames == 1 && wrap_one_frame(data.bytes, data.size, sw, sh, int(clock.rounded(1000)), options.loop, one)) {
        WebPDataClear(&data);
        data.bytes = one.data();
        data.size = one.size();
        const bool written = sink.write(data.bytes, data.size);
        if (!written) return output_failure(report);
        report->frames = frames;
        report->width = sw;
        report->height = sh;
        return true;
    }
    const bool written = sink.write(data.bytes, data.size);
    WebPDataClear(&data);
    if (!written) return output_failure(report);
    report->frames = frames;
    report->width = sw;
    report->height = sh;
    return true;
}
