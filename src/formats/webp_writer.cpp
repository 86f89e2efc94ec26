// Animated lossless WebP through libwebp's animation encoder: every frame
// given whole, in the colours shown, at the time it starts in milliseconds
// (the rounding carried); the encoder finds what changed itself.
#include <webp/encode.h>
#include <webp/mux.h>

#include <vector>

#include "formats/export_parts.h"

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
    const bool written = sink.write(data.bytes, data.size);
    WebPDataClear(&data);
    if (!written) return output_failure(report);
    report->frames = frames;
    report->width = sw;
    report->height = sh;
    return true;
}
