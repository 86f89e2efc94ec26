// Opening a picture by its first bytes, and the PNG and APNG sources.
//
// A PNG is decoded by libpng. An APNG's frames are found by our own walk
// over its chunks (acTL, fcTL, fdAT): each frame's data becomes the IDAT of
// a picture of the frame's size, with the header chunks of the file (the
// palette, its transparency, the gamma), which libpng then decodes, and the
// frame is blended and disposed of on the canvas as the format says.
#include "formats/image_in.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "formats/image_in_sources.h"

namespace {

// The most of a file read whole (PNG, APNG, WebP): beyond it the file is
// refused rather than read into memory.
constexpr int64_t MAX_FILE_BYTES = int64_t(1) << 30;

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
void put_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

const uint8_t PNG_SIG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

struct MemRead {
    const uint8_t *p;
    size_t left;
};
void mem_read(png_structp png, png_bytep out, png_size_t n) {
    auto *m = static_cast<MemRead *>(png_get_io_ptr(png));
    if (n > m->left) png_error(png, "truncated");
    std::memcpy(out, m->p, n);
    m->p += n;
    m->left -= n;
}

// Decodes a whole PNG held in memory: indexed pictures (palette, 8 bits or
// fewer) as indices when keep_indexed, everything else as RGBA.
bool decode_png_bytes(const uint8_t *data, size_t size, bool keep_indexed, Image &out, std::string &why) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    MemRead m{data, size};
    why = "damaged PNG picture";
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Sizes are judged below, with a reason to give.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_read_fn(png, &m, mem_read);
    png_read_info(png, info);
    const int64_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!image_size_ok(w, h, why)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    why = "damaged PNG picture";
    out.w = int(w);
    out.h = int(h);
    out.view = nullptr;
    const int type = png_get_color_type(png, info);
    out.indexed = keep_indexed && type == PNG_COLOR_TYPE_PALETTE;
    if (out.indexed) {
        png_set_packing(png);
        png_colorp plte = nullptr;
        int entries = 0;
        std::memset(out.palette, 0, sizeof out.palette);
        if (png_get_PLTE(png, info, &plte, &entries) == PNG_INFO_PLTE)
            for (int i = 0; i < entries && i < 256; i++) {
                out.palette[i * 3] = plte[i].red;
                out.palette[i * 3 + 1] = plte[i].green;
                out.palette[i * 3 + 2] = plte[i].blue;
            }
        std::memset(out.alpha, 0xFF, sizeof out.alpha);
        png_bytep trans = nullptr;
        int n_trans = 0;
        if (png_get_tRNS(png, info, &trans, &n_trans, nullptr) == PNG_INFO_tRNS && trans)
            for (int i = 0; i < n_trans && i < 256; i++) out.alpha[i] = trans[i];
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes != size_t(out.w) * (out.indexed ? 1 : 4)) png_error(png, "unexpected row layout");
    out.pixels.resize(row_bytes * size_t(out.h));
    rows.resize(size_t(out.h));
    for (int y = 0; y < out.h; y++) rows[size_t(y)] = out.pixels.data() + size_t(y) * row_bytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// A chunk of the file: its type and its data.
struct Chunk {
    uint32_t type;
    const uint8_t *data;
    uint32_t size;
};
constexpr uint32_t tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
constexpr uint32_t IHDR = tag("IHDR"), IDAT = tag("IDAT"), IEND = tag("IEND"), acTL = tag("acTL"),
                   fcTL = tag("fcTL"), fdAT = tag("fdAT");

// A still PNG: one frame, decoded when asked for.
class PngSource : public ImageSource {
public:
    explicit PngSource(std::vector<uint8_t> bytes, int w, int h) : bytes_(std::move(bytes)) {
        w_ = w;
        h_ = h;
        kind_ = "PNG";
    }
    ImageRead next(Image &out, std::string &why) override {
        if (done_) return ImageRead::END;
        done_ = true;
        if (!decode_png_bytes(bytes_.data(), bytes_.size(), true, out, why)) return ImageRead::DAMAGED;
        out.delay_ms = -1;
        bytes_.clear();
        bytes_.shrink_to_fit();
        return ImageRead::FRAME;
    }

private:
    std::vector<uint8_t> bytes_;
    bool done_ = false;
};

// An APNG: the chunks walked as the frames are asked for.
class ApngSource : public ImageSource {
public:
    ApngSource(std::vector<uint8_t> bytes, int w, int h, uint32_t frames_said, size_t first_chunk)
        : bytes_(std::move(bytes)), said_(frames_said), pos_(first_chunk) {
        w_ = w;
        h_ = h;
        kind_ = "APNG";
        canvas_.assign(size_t(w) * size_t(h) * 4, 0);
    }
    ImageRead next(Image &out, std::string &why) override;

private:
    // The next chunk at pos_, checked against the file; false at its end
    // or when the chunk does not fit (damaged set).
    bool chunk(Chunk &c) {
        if (pos_ + 12 > bytes_.size()) return false;
        const uint32_t size = be32(&bytes_[pos_]);
        if (size > 0x7FFFFFFF || size > bytes_.size() - pos_ - 12) {
            damaged_ = true;
            return false;
        }
        c.type = be32(&bytes_[pos_ + 4]);
        c.data = &bytes_[pos_ + 8];
        c.size = size;
        // The CRC covers the type and the data.
        const uint32_t crc = uint32_t(crc32(0L, &bytes_[pos_ + 4], size + 4));
        if (crc != be32(&bytes_[pos_ + 8 + size]) && (c.type == fdAT || c.type == fcTL || c.type == acTL)) {
            damaged_ = true;
            return false;
        }
        pos_ += size_t(size) + 12;
        return true;
    }
    std::vector<uint8_t> bytes_;
    uint32_t said_;
    size_t pos_;
    bool damaged_ = false, ended_ = false;
    std::vector<uint8_t> header_;   // IHDR and the chunks before the first IDAT the frames need
    bool have_header_ = false;
    std::vector<uint8_t> canvas_, saved_;
    uint32_t given_ = 0;
    // The last frame's region and what becomes of it before the next.
    int dispose_ = 0;
    uint32_t rx_ = 0, ry_ = 0, rw_ = 0, rh_ = 0;
};

void append_chunk(std::vector<uint8_t> &to, uint32_t type, const uint8_t *data, uint32_t size) {
    uint8_t head[8];
    put_be32(head, size);
    put_be32(head + 4, type);
    to.insert(to.end(), head, head + 8);
    if (size) to.insert(to.end(), data, data + size);
    uLong crc = crc32(0L, head + 4, 4);
    if (size) crc = crc32(crc, data, size);   // (a null buffer would restart it)
    uint8_t tail[4];
    put_be32(tail, uint32_t(crc));
    to.insert(to.end(), tail, tail + 4);
}

ImageRead ApngSource::next(Image &out, std::string &why) {
    if (ended_ || (said_ && given_ >= said_)) return ImageRead::END;
    // What the last frame left: its region cleared or put back.
    if (dispose_ == 1 || dispose_ == 2) {
        for (uint32_t y = 0; y < rh_; y++) {
            uint8_t *row = &canvas_[((size_t(ry_) + y) * size_t(w_) + rx_) * 4];
            if (dispose_ == 1)
                std::memset(row, 0, size_t(rw_) * 4);
            else
                std::memcpy(row, &saved_[size_t(y) * rw_ * 4], size_t(rw_) * 4);
        }
    }
    dispose_ = 0;
    // The frame's control chunk, then its data (IDAT for the first frame
    // when the default picture is part of the animation, else fdAT).
    const uint8_t *control = nullptr;
    Chunk c;
    std::vector<uint8_t> png;
    bool data_seen = false;
    for (;;) {
        const size_t at = pos_;
        if (!chunk(c)) {
            if (damaged_) {
                why = "damaged APNG animation (a chunk is cut short or its checksum is wrong)";
                ended_ = true;
                return ImageRead::DAMAGED;
            }
            break;
        }
        if (c.type == IEND) break;
        if (c.type == fcTL) {
            if (control) {   // the next frame's: read it again then
                pos_ = at;
                break;
            }
            if (c.size < 26) {
                why = "damaged APNG animation (a frame control chunk is too short)";
                ended_ = true;
                return ImageRead::DAMAGED;
            }
            control = c.data;
            continue;
        }
        if (c.type == IDAT || c.type == fdAT) {
            if (c.type == IDAT) have_header_ = true;
            if (!control) continue;   // the default picture, not part of the animation
            if (c.type == fdAT && c.size < 4) continue;
            if (!data_seen) {
                png.assign(PNG_SIG, PNG_SIG + 8);
                png.insert(png.end(), header_.begin(), header_.end());
                data_seen = true;
            }
            if (c.type == IDAT)
                append_chunk(png, IDAT, c.data, c.size);
            else
                append_chunk(png, IDAT, c.data + 4, c.size - 4);
            continue;
        }
        // The chunks before the first IDAT are the pictures' header (IHDR
        // is rewritten for each frame's size).
        if (!have_header_ && c.type != acTL) append_chunk(header_, c.type, c.data, c.size);
    }
    if (!control || !data_seen) {
        ended_ = true;
        return ImageRead::END;
    }
    const uint32_t fw = be32(control + 4), fh = be32(control + 8), fx = be32(control + 12), fy = be32(control + 16);
    const uint16_t num = be16(control + 20), den = be16(control + 22);
    int dispose = control[24], blend = control[25];
    if (fw == 0 || fh == 0 || fx > uint32_t(w_) || fy > uint32_t(h_) || fw > uint32_t(w_) - fx || fh > uint32_t(h_) - fy) {
        why = "damaged APNG animation (frame " + std::to_string(given_ + 1) + " lies outside the picture)";
        ended_ = true;
        return ImageRead::DAMAGED;
    }
    // The frame's own size in its copy of the header.
    put_be32(&png[8 + 8], fw);
    put_be32(&png[8 + 12], fh);
    put_be32(&png[8 + 8 + 13], uint32_t(crc32(0L, &png[8 + 4], 17)));
    append_chunk(png, IEND, nullptr, 0);
    Image frame;
    if (!decode_png_bytes(png.data(), png.size(), false, frame, why)) {
        why = "damaged APNG animation (frame " + std::to_string(given_ + 1) + ")";
        ended_ = true;
        return ImageRead::DAMAGED;
    }
    if (given_ == 0 && dispose == 2) dispose = 1;
    if (dispose == 2) {
        saved_.resize(size_t(fw) * fh * 4);
        for (uint32_t y = 0; y < fh; y++)
            std::memcpy(&saved_[size_t(y) * fw * 4], &canvas_[((size_t(fy) + y) * size_t(w_) + fx) * 4], size_t(fw) * 4);
    }
    for (uint32_t y = 0; y < fh; y++) {
        uint8_t *to = &canvas_[((size_t(fy) + y) * size_t(w_) + fx) * 4];
        const uint8_t *from = &frame.pixels[size_t(y) * fw * 4];
        if (blend == 0) {
            std::memcpy(to, from, size_t(fw) * 4);
            continue;
        }
        for (uint32_t x = 0; x < fw; x++, to += 4, from += 4) {
            const unsigned a = from[3];
            if (a == 255) {
                std::memcpy(to, from, 4);
            } else if (a) {
                // Source over destination, not premultiplied.
                const unsigned da = to[3] * (255 - a) / 255, oa = a + da;
                for (int k = 0; k < 3; k++) to[k] = uint8_t((from[k] * a + to[k] * da + oa / 2) / oa);
                to[3] = uint8_t(oa);
            }
        }
    }
    dispose_ = dispose;
    rx_ = fx;
    ry_ = fy;
    rw_ = fw;
    rh_ = fh;
    out.w = w_;
    out.h = h_;
    out.indexed = false;
    out.pixels.clear();
    out.view = canvas_.data();
    out.delay_ms = int((uint64_t(num) * 1000 + (den ? den : 100) / 2) / (den ? den : 100));
    given_++;
    return ImageRead::FRAME;
}

// A PNG's header: its size, and whether an acTL before the first IDAT
// makes it an APNG (with the count it says).
std::unique_ptr<ImageSource> open_png(std::vector<uint8_t> bytes, std::string &why) {
    why = "damaged PNG picture";
    if (bytes.size() < 8 + 8 + 13 + 4 || be32(&bytes[8]) != 13 || be32(&bytes[12]) != IHDR) return nullptr;
    // A still picture's size is checked when it is decoded, so that a
    // caller can refuse its size first; an animation's canvas now.
    const int64_t w = be32(&bytes[16]), h = be32(&bytes[20]);
    size_t pos = 8;
    bool animated = false;
    uint32_t frames = 0;
    while (pos + 12 <= bytes.size()) {
        const uint32_t size = be32(&bytes[pos]), type = be32(&bytes[pos + 4]);
        if (size > bytes.size() - pos - 12) break;
        if (type == IDAT || type == IEND) break;
        if (type == acTL && size >= 8) {
            animated = true;
            frames = be32(&bytes[pos + 8]);
        }
        pos += size_t(size) + 12;
    }
    if (!animated) return std::make_unique<PngSource>(std::move(bytes), int(std::min<int64_t>(w, INT32_MAX)), int(std::min<int64_t>(h, INT32_MAX)));
    if (!image_size_ok(w, h, why)) return nullptr;
    // The header chunk stays at the head of each frame's picture.
    return std::make_unique<ApngSource>(std::move(bytes), int(w), int(h), frames, 8);
}

ImageOpen open_from(std::vector<uint8_t> head, int fd, std::unique_ptr<ImageSource> &source, std::string &why) {
    auto rest = [&]() -> bool {
        if (fd < 0) return true;
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        if (st.st_size > MAX_FILE_BYTES) {
            errno = EFBIG;
            return false;
        }
        uint8_t buf[65536];
        for (;;) {
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) return true;
            if (int64_t(head.size()) + got > MAX_FILE_BYTES) {
                errno = EFBIG;
                return false;
            }
            head.insert(head.end(), buf, buf + got);
        }
    };
    const bool is_png = head.size() >= 8 && std::memcmp(head.data(), PNG_SIG, 8) == 0;
    const bool is_gif = head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0);
    const bool is_webp = head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0;
    if (is_gif) {
        source = make_gif_source(std::move(head), fd, why);
        return source ? ImageOpen::OPENED : ImageOpen::DAMAGED;
    }
    if (!is_png && !is_webp) {
        why = "not a picture of a kind read here (PNG, APNG, GIF, WebP)";
        if (fd >= 0) ::close(fd);
        return ImageOpen::UNKNOWN;
    }
    if (!rest()) {
        why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return ImageOpen::CANNOT_OPEN;
    }
    if (fd >= 0) ::close(fd);
    source = is_png ? open_png(std::move(head), why) : make_webp_source(std::move(head), why);
    return source ? ImageOpen::OPENED : ImageOpen::DAMAGED;
}

}  // namespace

bool image_size_ok(int64_t w, int64_t h, std::string &why) {
    if (w > 0 && h > 0 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE && w * h <= IMAGE_MAX_PIXELS) return true;
    why = std::to_string(w) + " x " + std::to_string(h) + " pixels, " +
          (w <= 0 || h <= 0 ? std::string("an empty picture")
                            : "larger than the " + std::to_string(IMAGE_MAX_PIXELS / 1048576) +
                                  " million pixels (at most " + std::to_string(IMAGE_MAX_SIDE) +
                                  " a side) that are read");
    return false;
}

ImageOpen open_image(const std::string &path, std::unique_ptr<ImageSource> &source, std::string &why) {
    source.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return ImageOpen::CANNOT_OPEN;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file (a pipe or a device); pictures are read from files only";
        ::close(fd);
        return ImageOpen::NOT_REGULAR;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::vector<uint8_t> head(16);
    size_t got = 0;
    while (got < head.size()) {
        ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return ImageOpen::CANNOT_OPEN;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    head.resize(got);
    return open_from(std::move(head), fd, source, why);
}

ImageOpen open_image_bytes(const uint8_t *data, size_t size, std::unique_ptr<ImageSource> &source, std::string &why) {
    source.reset();
    return open_from(std::vector<uint8_t>(data, data + size), -1, source, why);
}

bool has_image_ending(const std::string &name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.find('/', dot) != std::string::npos) return false;
    std::string end = name.substr(dot + 1);
    for (char &ch : end) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return end == "png" || end == "apng" || end == "gif" || end == "webp";
}
