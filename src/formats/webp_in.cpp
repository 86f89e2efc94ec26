// WebP pictures and animations through libwebp's animation decoder, which
// blends and disposes of each frame on the canvas itself. The canvas's size
// is read with the demuxer and checked before the decoder allocates it.
#include <webp/demux.h>

#include <cstring>

#include "formats/image_in_sources.h"

namespace {

class WebpSource : public ImageSource {
public:
    explicit WebpSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) { kind_ = "WebP"; }
    ~WebpSource() override {
        if (dec_) WebPAnimDecoderDelete(dec_);
    }
    bool open(std::string &why) {
        why = "damaged WebP picture";
        WebPData data{bytes_.data(), bytes_.size()};
        WebPDemuxer *demux = WebPDemux(&data);
        if (!demux) return false;
        const int64_t w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
        WebPDemuxDelete(demux);
        if (!image_size_ok(w, h, why)) return false;
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return false;
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        dec_ = WebPAnimDecoderNew(&data, &options);
        why = "damaged WebP picture";
        if (!dec_) return false;
        WebPAnimInfo info;
        if (!WebPAnimDecoderGetInfo(dec_, &info)) return false;
        w_ = int(info.canvas_width);
        h_ = int(info.canvas_height);
        still_ = info.frame_count <= 1;
        return true;
    }
    ImageRead next(Image &out, std::string &why) override {
        if (!WebPAnimDecoderHasMoreFrames(dec_)) return ImageRead::END;
        uint8_t *buf = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(dec_, &buf, &timestamp)) {
            why = "damaged WebP animation (frame " + std::to_string(given_ + 1) + ")";
            return ImageRead::DAMAGED;
        }
        out.w = w_;
        out.h = h_;
        out.indexed = false;
        out.pixels.clear();
        out.view = buf;   // the decoder's, until its next frame
        // The decoder gives each frame's end as its time stamp.
        out.delay_ms = still_ ? -1 : timestamp - last_;
        last_ = timestamp;
        given_++;
        return ImageRead::FRAME;
    }

private:
    std::vector<uint8_t> bytes_;
    WebPAnimDecoder *dec_ = nullptr;
    bool still_ = false;
    int last_ = 0, given_ = 0;
};

}  // namespace

std::unique_ptr<ImageSource> make_webp_source(std::vector<uint8_t> bytes, std::string &why) {
    auto s = std::make_unique<WebpSource>(std::move(bytes));
    if (!s->open(why)) return nullptr;
    return s;
}
