// GIF pictures and animations, read through giflib's DGif calls one record
// at a time, so that memory stays one canvas and one line whatever the file
// holds. Each frame is drawn onto the canvas with its own colour table (or
// the global one), its transparent colour left undrawn, its rows in
// interlaced order where it says so, and disposed of before the next frame
// as its graphics control block says: left, restored to the background, or
// put back as it was before it. The background is the screen's background
// colour of the global colour table for a frame without a transparent
// colour, and transparent for one with it (as ffmpeg shows them); the
// canvas starts as the background of the first frame.
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/image_in_sources.h"

namespace {

// Where giflib's bytes come from: the head already read, then the file or
// nothing more (bytes in memory).
struct Input {
    std::vector<uint8_t> head;
    size_t at = 0;
    int fd = -1;
};

int read_input(GifFileType *gif, GifByteType *buf, int n) {
    auto *in = static_cast<Input *>(gif->UserData);
    int done = 0;
    while (done < n && in->at < in->head.size()) buf[done++] = in->head[in->at++];
    while (done < n && in->fd >= 0) {
        ssize_t got = ::read(in->fd, buf + done, size_t(n - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += int(got);
    }
    return done;
}

// Browsers and ffmpeg show a frame said to last under 2/100 s for 1/10 s.
constexpr int SHORTEST_DELAY_CS = 2, DEFAULT_DELAY_CS = 10;

class GifSource : public ImageSource {
public:
    GifSource(std::vector<uint8_t> head, int fd) {
        in_.head = std::move(head);
        in_.fd = fd;
        kind_ = "GIF";
    }
    ~GifSource() override {
        if (gif_) {
            int err;
            DGifCloseFile(gif_, &err);
        }
        if (in_.fd >= 0) ::close(in_.fd);
    }
    bool open(std::string &why);
    // The background colour for the frame just read (its graphics control
    // block says whether it has a transparent colour).
    void background(uint8_t *rgba) const;
    ImageRead next(Image &out, std::string &why) override;

private:
    // Reads records up to the next image's descriptor (read: false at the
    // end of the file or after damage, said by damaged_).
    bool to_image();
    void forget_saved() {
        // giflib keeps a record of every image it passed: dropped each time.
        GifFreeSavedImages(gif_);
        gif_->ImageCount = 0;
    }
    Input in_;
    GifFileType *gif_ = nullptr;
    bool damaged_ = false, pending_ = false, ended_ = false;
    GraphicsControlBlock gcb_{};
    bool have_gcb_ = false;
    std::vector<uint8_t> canvas_, saved_, line_;
    uint8_t fill_[4] = {};   // what the last frame's region is restored to
    int dispose_ = 0, rx_ = 0, ry_ = 0, rw_ = 0, rh_ = 0;
    int given_ = 0;
};

bool GifSource::to_image() {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
            damaged_ = given_ == 0 && !pending_;
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif_) == GIF_ERROR) {
                damaged_ = true;
                return false;
            }
            return true;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) {
                damaged_ = true;
                return false;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                have_gcb_ = DGifExtensionToGCB(ext[0], ext + 1, &gcb_) == GIF_OK;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) {
                    damaged_ = true;
                    return false;
                }
            }
            continue;
        }
        // Anything else (UNDEFINED_RECORD_TYPE) ends what can be read.
        damaged_ = true;
        return false;
    }
}

bool GifSource::open(std::string &why) {
    int err = 0;
    gif_ = DGifOpen(&in_, read_input, &err);
    if (!gif_) {
        why = "damaged GIF picture (its header)";
        return false;
    }
    // The canvas is the screen the file gives, grown to hold the first
    // frame where the screen is smaller (or 0), as the browsers do; a
    // screen beyond the bounds is refused before anything is allocated.
    int64_t w = gif_->SWidth, h = gif_->SHeight;
    pending_ = to_image();
    if (!pending_) {
        why = damaged_ ? "damaged GIF picture" : "a GIF without a picture";
        return false;
    }
    const GifImageDesc &d = gif_->Image;
    w = std::max<int64_t>(w, int64_t(d.Left) + d.Width);
    h = std::max<int64_t>(h, int64_t(d.Top) + d.Height);
    if (!image_size_ok(w, h, why)) {
        why = "its screen is " + why;
        return false;
    }
    w_ = int(w);
    h_ = int(h);
    canvas_.assign(size_t(w_) * size_t(h_) * 4, 0);
    background(fill_);
    for (size_t k = 0; k < canvas_.size(); k += 4) std::memcpy(&canvas_[k], fill_, 4);
    return true;
}

void GifSource::background(uint8_t *rgba) const {
    std::memset(rgba, 0, 4);
    const ColorMapObject *map = gif_->SColorMap;
    const bool transparent = have_gcb_ && gcb_.TransparentColor != NO_TRANSPARENT_COLOR;
    if (transparent || !map || gif_->SBackGroundColor >= map->ColorCount) return;
    const GifColorType &c = map->Colors[gif_->SBackGroundColor];
    rgba[0] = c.Red;
    rgba[1] = c.Green;
    rgba[2] = c.Blue;
    rgba[3] = 255;
}

ImageRead GifSource::next(Image &out, std::string &why) {
    if (ended_) return ImageRead::END;
    if (dispose_ == DISPOSE_BACKGROUND || dispose_ == DISPOSE_PREVIOUS) {
        for (int y = 0; y < rh_; y++) {
            uint8_t *row = &canvas_[(size_t(ry_ + y) * size_t(w_) + size_t(rx_)) * 4];
            if (dispose_ == DISPOSE_BACKGROUND)
                for (int x = 0; x < rw_; x++) std::memcpy(row + size_t(x) * 4, fill_, 4);
            else
                std::memcpy(row, &saved_[size_t(y) * size_t(rw_) * 4], size_t(rw_) * 4);
        }
    }
    dispose_ = 0;
    if (!pending_) {
        have_gcb_ = false;
        if (!to_image()) {
            ended_ = true;
            if (damaged_) {
                why = "damaged GIF animation (after frame " + std::to_string(given_) + ")";
                return ImageRead::DAMAGED;
            }
            return ImageRead::END;
        }
    }
    pending_ = false;
    const GifImageDesc d = gif_->Image;
    const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    const int trans = have_gcb_ ? gcb_.TransparentColor : NO_TRANSPARENT_COLOR;
    int dispose = have_gcb_ ? gcb_.DisposalMode : DISPOSAL_UNSPECIFIED;
    if (d.Width <= 0 || d.Height <= 0 || int64_t(d.Width) * d.Height > IMAGE_MAX_PIXELS) {
        ended_ = true;
        why = "damaged GIF animation (frame " + std::to_string(given_ + 1) + " has no size or too large a one)";
        return ImageRead::DAMAGED;
    }
    // What is drawn: the frame's rectangle within the canvas.
    const int x0 = std::min<int>(d.Left, w_), y0 = std::min<int>(d.Top, h_);
    const int x1 = int(std::min<int64_t>(int64_t(d.Left) + d.Width, w_)), y1 = int(std::min<int64_t>(int64_t(d.Top) + d.Height, h_));
    if (dispose == DISPOSE_PREVIOUS) {
        saved_.resize(size_t(x1 - x0) * size_t(y1 - y0) * 4);
        for (int y = y0; y < y1; y++)
            std::memcpy(&saved_[size_t(y - y0) * size_t(x1 - x0) * 4], &canvas_[(size_t(y) * size_t(w_) + size_t(x0)) * 4],
                        size_t(x1 - x0) * 4);
    }
    line_.resize(size_t(d.Width));
    static const int START[4] = {0, 4, 2, 1}, STEP[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    bool cut = false;
    for (int pass = 0; pass < passes && !cut; pass++) {
        for (int row = d.Interlace ? START[pass] : 0; row < d.Height; row += d.Interlace ? STEP[pass] : 1) {
            if (DGifGetLine(gif_, line_.data(), d.Width) == GIF_ERROR) {
                cut = true;
                break;
            }
            const int y = d.Top + row;
            if (y >= y1) continue;
            uint8_t *to = &canvas_[(size_t(y) * size_t(w_) + size_t(x0)) * 4];
            for (int x = x0; x < x1; x++, to += 4) {
                const int i = line_[size_t(x - d.Left)];
                if (i == trans) continue;
                if (map && i < map->ColorCount) {
                    to[0] = map->Colors[i].Red;
                    to[1] = map->Colors[i].Green;
                    to[2] = map->Colors[i].Blue;
                } else {
                    to[0] = to[1] = to[2] = 0;
                }
                to[3] = 255;
            }
        }
    }
    forget_saved();
    if (cut) {
        // A frame cut short: what was drawn of it is shown when it is the
        // first (as viewers show a truncated picture), else the animation
        // ends damaged here.
        ended_ = true;
        if (given_ > 0) {
            why = "damaged GIF animation (frame " + std::to_string(given_ + 1) + " is cut short)";
            return ImageRead::DAMAGED;
        }
    }
    if (!map) {
        ended_ = true;
        why = "damaged GIF picture (frame " + std::to_string(given_ + 1) + " has no colour table)";
        return ImageRead::DAMAGED;
    }
    dispose_ = dispose;
    background(fill_);
    rx_ = x0;
    ry_ = y0;
    rw_ = x1 - x0;
    rh_ = y1 - y0;
    // A frame without a graphics control block says nothing of its time
    // (a still picture, mostly).
    int cs = have_gcb_ ? gcb_.DelayTime : 0;
    if (cs < SHORTEST_DELAY_CS) cs = DEFAULT_DELAY_CS;
    if (!have_gcb_) cs = -1;
    out.w = w_;
    out.h = h_;
    out.indexed = false;
    out.pixels.clear();
    out.view = canvas_.data();
    out.delay_ms = cs < 0 ? -1 : cs * 10;
    given_++;
    return ImageRead::FRAME;
}

}  // namespace

std::unique_ptr<ImageSource> make_gif_source(std::vector<uint8_t> bytes, int fd, std::string &why) {
    auto s = std::make_unique<GifSource>(std::move(bytes), fd);
    if (!s->open(why)) return nullptr;
    return s;
}
