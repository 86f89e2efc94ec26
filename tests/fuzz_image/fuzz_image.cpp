// Any bytes behind the signature of one kind (GIF, PNG or APNG, WebP) as a
// picture: the reader refuses them or gives frames of the canvas's size,
// within the bounds, which then scale to the screen and count their
// colours without reading past a frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/fit.h"
#include "formats/image_in.h"
#include "formats/reduce.h"

#ifndef FUZZ_KIND
#error FUZZ_KIND names the kind (0 GIF, 1 PNG, 2 WebP)
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The signature is given, so that the fuzzer spends its time inside
    // the kind's reader.
    std::vector<uint8_t> bytes;
    if (FUZZ_KIND == 0) {
        bytes = {'G', 'I', 'F', '8', '9', 'a'};
    } else if (FUZZ_KIND == 1) {
        bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    } else {
        const uint32_t riff = uint32_t(size + 4);
        bytes = {'R', 'I', 'F', 'F', uint8_t(riff), uint8_t(riff >> 8), uint8_t(riff >> 16), uint8_t(riff >> 24),
                 'W', 'E', 'B', 'P'};
    }
    bytes.insert(bytes.end(), data, data + size);
    std::unique_ptr<ImageSource> source;
    std::string why;
    if (open_image_bytes(bytes.data(), bytes.size(), source, why) != ImageOpen::OPENED) return 0;
    // (A still PNG's size is judged when it is decoded.)
    const bool still_png = std::string(source->kind()) == "PNG";
    if (!still_png && (source->width() <= 0 || source->height() <= 0 ||
                       int64_t(source->width()) * source->height() > IMAGE_MAX_PIXELS))
        std::abort();
    // Large canvases are right but slow to fuzz.
    if (int64_t(source->width()) * source->height() > 1 << 20) return 0;
    Image img;
    std::vector<uint8_t> screen(64000 * 4);
    for (int n = 0; n < 32; n++) {
        if (source->next(img, why) != ImageRead::FRAME) break;
        if (img.w <= 0 || img.h <= 0 || int64_t(img.w) * img.h > IMAGE_MAX_PIXELS) std::abort();
        const size_t bpp = img.indexed ? 1 : 4;
        if (!img.view && img.pixels.size() != size_t(img.w) * size_t(img.h) * bpp) std::abort();
        if (!img.indexed && (img.w != source->width() || img.h != source->height())) std::abort();
        const uint8_t border[4] = {0, 0, 0, 255};
        scale_nearest(img.data(), img.w, img.h, screen.data(), 320, 200, n % 2 ? FitMode::FILL : FitMode::FIT,
                      int(bpp), border);
        if (!img.indexed) {
            scale_smooth(img.data(), img.w, img.h, screen.data(), 320, 200, FitMode::FIT, border);
            if (n == 0) {
                ColourCounts counts;
                counts.add_rgba(screen.data(), 64000);
                uint8_t palette[768];
                const int entries = cut_palette(counts, 16, true, palette);
                if (entries < 1 || entries > 16) std::abort();
                PaletteMapper mapper(palette, entries);
                std::vector<uint8_t> out(64000);
                mapper.map(screen.data(), 320, 200, true, out.data());
                for (uint8_t v : out)
                    if (v >= entries) std::abort();
            }
        }
    }
    return 0;
}
