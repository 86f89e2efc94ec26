// flitool make: an FLI file from pictures and animations (PNG, APNG, GIF,
// WebP). Indexed PNG pictures keep their palette indices and palettes (a
// palette that changes becomes a colour chunk of that frame); other frames
// are mapped exactly onto one palette of the different colours of the whole
// set when there are 256 at most, else each onto a palette of its own, or,
// with --reduce, onto one palette cut from the colours of the whole set.
// Levels become the nearest 6-bit levels. Pictures of another size than the
// screen's are fitted or filled in (--fit, --fill).
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flitool.h"
#include "formats/fit.h"
#include "formats/image_in.h"
#include "formats/reduce.h"
#include "platform/platform.h"

namespace {

constexpr int DEFAULT_SPEED = 5;   // about 14 frames a second
constexpr int MAX_SPEED = 999;

bool has_png_ending(const std::string &name) {
    if (name.size() < 5) return false;
    std::string end = name.substr(name.size() - 4);
    for (char &ch : end) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return end == ".png";
}

// The pictures named: files as they are, directories as their PNG files in
// name order. False after a message.
bool list_pictures(const std::vector<std::string> &args, std::vector<std::string> &files) {
    for (const std::string &a : args) {
        struct stat st;
        if (stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::vector<std::string> names;
            DIR *d = opendir(a.c_str());
            if (!d) {
                fail(a, std::strerror(errno));
                return false;
            }
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.' && has_png_ending(e->d_name)) names.push_back(e->d_name);
            closedir(d);
            if (names.empty()) {
                fail(a, "no PNG pictures in this folder");
                return false;
            }
            std::sort(names.begin(), names.end());
            for (const std::string &n : names) files.push_back(a + "/" + n);
        } else {
            files.push_back(a);
        }
    }
    return true;
}

// The colour of 6-bit levels an RGB pixel becomes, as 18 bits.
uint32_t key_of(const uint8_t *rgb, const uint8_t *level) {
    return uint32_t(level[rgb[0]]) << 12 | uint32_t(level[rgb[1]]) << 6 | level[rgb[2]];
}

// One frame as it waits to be written: its pixels as indices into its
// palette (an indexed picture's own, or for any other frame the colours it
// holds, in the order they appear), the opacity of each entry and the index
// of each entry's colour in the palette of the whole set.
struct Frame {
    bool indexed = false;   // from an indexed picture
    uint8_t pixels[SCREEN_BYTES] = {};
    uint8_t palette[FLI_COLORS_SIZE] = {};
    uint8_t alpha[256] = {};
    uint8_t map[256] = {};
};

// A temporary file with no name, so that nothing is left behind even by a
// kill, in $TMPDIR when the user set one, else /tmp; null when neither
// takes one.
FILE *nameless_temporary() {
    const char *tmp = std::getenv("TMPDIR");
    for (const char *dir : {tmp && *tmp ? tmp : nullptr, "/tmp"}) {
        if (!dir) continue;
        const int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (FILE *f = fdopen(fd, "w+b")) return f;
        ::close(fd);
    }
    return std::tmpfile();   // a file system without O_TMPFILE
}

// Records of one size by number, in a temporary file that leaves nothing
// behind (memory when no temporary file can be made).
class RecordStore {
public:
    explicit RecordStore(size_t record) : record_(record) {}
    ~RecordStore() {
        if (f_) std::fclose(f_);
    }
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;
    bool put(size_t n, const void *p) { return at(n, 0, const_cast<void *>(p), record_, true); }
    bool get(size_t n, void *p) { return at(n, 0, p, record_, false); }
    bool put_part(size_t n, size_t offset, const void *p, size_t bytes) {
        return at(n, offset, const_cast<void *>(p), bytes, true);
    }

private:
    bool at(size_t n, size_t offset, void *p, size_t bytes, bool write) {
        if (!opened_) {
            opened_ = true;
            f_ = nameless_temporary();
        }
        if (!f_) {
            if (write && (n + 1) * record_ > mem_.size()) mem_.resize((n + 1) * record_);
            if ((n + 1) * record_ > mem_.size()) return false;
            uint8_t *rec = mem_.data() + n * record_ + offset;
            write ? std::memcpy(rec, p, bytes) : std::memcpy(p, rec, bytes);
            return true;
        }
        const int fd = fileno(f_);
        off_t pos = off_t(n * record_ + offset);
        for (uint8_t *b = static_cast<uint8_t *>(p); bytes > 0;) {
            ssize_t got = write ? ::pwrite(fd, b, bytes, pos) : ::pread(fd, b, bytes, pos);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got == 0) errno = EIO;
                return false;
            }
            b += got;
            pos += got;
            bytes -= size_t(got);
        }
        return true;
    }
    size_t record_;
    bool opened_ = false;
    FILE *f_ = nullptr;
    std::vector<uint8_t> mem_;
};

// The index in the set's palette of each entry of a frame's palette that
// its pixels use, gathered in the order of the pixels: the colours libpng
// expands them to (transparent pixels show the background, black).
template <class ColourIndex>
void gather_map(Frame &fr, const uint8_t *level, ColourIndex &colour_index) {
    bool seen[256] = {};
    for (size_t k = 0; k < SCREEN_BYTES; k++) {
        const uint8_t i = fr.pixels[k];
        if (seen[i]) continue;
        seen[i] = true;
        const uint8_t black[3] = {0, 0, 0}, *rgb = fr.alpha[i] ? &fr.palette[i * 3] : black;
        fr.map[i] = colour_index(key_of(rgb, level));
    }
}

// A frame brought to the screen's size: indices with the picture's palette
// (an indexed picture scaled by nearest neighbour, or averaged and then put
// back onto its palette), or RGBA.
struct Scaled {
    bool indexed = false;
    bool bordered = false;   // the picture leaves part of the screen to the border
    std::vector<uint8_t> pixels;
    uint8_t palette[FLI_COLORS_SIZE] = {};
    uint8_t alpha[256] = {};
};

void scale_frame(Image &img, FitMode mode, bool smooth, Scaled &out) {
    // (Indexed frames are still pictures, whose pixels are their own.)
    const Placement p = place_picture(img.w, img.h, SCREEN_W, SCREEN_H, mode);
    out.bordered = p.x > 0 || p.y > 0 || p.x + p.w < SCREEN_W || p.y + p.h < SCREEN_H;
    out.indexed = img.indexed;
    if (img.indexed) {
        std::memcpy(out.palette, img.palette, sizeof out.palette);
        std::memcpy(out.alpha, img.alpha, sizeof out.alpha);
    }
    const bool same = img.w == SCREEN_W && img.h == SCREEN_H;
    if (same || !smooth) {
        const int bpp = img.indexed ? 1 : 4;
        if (same) {
            if (img.view)
                out.pixels.assign(img.view, img.view + size_t(SCREEN_BYTES) * size_t(bpp));
            else
                out.pixels = std::move(img.pixels);
            return;
        }
        const uint8_t border[4] = {0, 0, 0, 255};
        out.pixels.resize(size_t(SCREEN_BYTES) * size_t(bpp));
        scale_nearest(img.data(), img.w, img.h, out.pixels.data(), SCREEN_W, SCREEN_H, mode, bpp, border);
        return;
    }
    std::vector<uint8_t> rgba;
    const uint8_t *src = img.data();
    if (img.indexed) {
        rgba.resize(size_t(img.w) * size_t(img.h) * 4);
        for (size_t k = 0; k < size_t(img.w) * size_t(img.h); k++) {
            const uint8_t i = img.pixels[k];
            std::memcpy(&rgba[k * 4], &img.palette[i * 3], 3);
            rgba[k * 4 + 3] = img.alpha[i];
        }
        src = rgba.data();
    }
    std::vector<uint8_t> scaled(size_t(SCREEN_BYTES) * 4);
    const uint8_t black[4] = {0, 0, 0, 255};
    scale_smooth(src, img.w, img.h, scaled.data(), SCREEN_W, SCREEN_H, mode, black);
    if (!img.indexed) {
        out.pixels = std::move(scaled);
        return;
    }
    // Back onto the picture's own palette: the nearest of its colours. The
    // border is entry 0, as with nearest-neighbour.
    uint8_t pal6[FLI_COLORS_SIZE];
    const uint8_t *level = level6_table();
    for (int k = 0; k < FLI_COLORS_SIZE; k++) pal6[k] = level[img.palette[k]];
    PaletteMapper mapper(pal6, 256);
    out.pixels.resize(SCREEN_BYTES);
    mapper.map(scaled.data(), SCREEN_W, SCREEN_H, false, out.pixels.data());
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (x < p.x || x >= p.x + p.w || y < p.y || y >= p.y + p.h) out.pixels[size_t(y) * SCREEN_W + size_t(x)] = 0;
}

size_t colours_counted(const ColourCounts &counts) {
    size_t n = 0;
    for (uint64_t c : counts.counts()) n += c != 0;
    return n;
}

// The speed (1/70 s a frame) nearest to most of the frames' durations: the
// median duration, so that a few long or short frames do not move it.
int speed_of(std::vector<int> delays) {
    std::sort(delays.begin(), delays.end());
    const int ms = delays[delays.size() / 2];
    const int speed = int((int64_t(ms) * 70 + 500) / 1000);
    return std::clamp(speed, 1, MAX_SPEED);
}

}  // namespace

int cmd_make(int argc, char **argv) {
    std::string out;
    int speed = DEFAULT_SPEED;
    bool speed_given = false, smooth = false, reduce = false, dither = false;
    FitMode mode = FitMode::EXACT;
    std::vector<std::string> args;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--speed") == 0) {
            char *end = nullptr;
            long v = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            if (!end || *end || v < 0 || v > MAX_SPEED) {
                std::fprintf(stderr, "flitool: --speed wants a delay of 0..%d (1/70 s a frame)\n", MAX_SPEED);
                return 2;
            }
            speed = int(v);
            speed_given = true;
            i++;
        } else if (std::strcmp(argv[i], "--fit") == 0 || std::strcmp(argv[i], "--fill") == 0) {
            const FitMode m = std::strcmp(argv[i], "--fit") == 0 ? FitMode::FIT : FitMode::FILL;
            if (mode != FitMode::EXACT && mode != m) {
                std::fprintf(stderr, "flitool: --fit and --fill cannot both be given\n");
                return 2;
            }
            mode = m;
        } else if (std::strcmp(argv[i], "--smooth") == 0) {
            smooth = true;
        } else if (std::strcmp(argv[i], "--reduce") == 0) {
            reduce = true;
        } else if (std::strcmp(argv[i], "--dither") == 0) {
            reduce = dither = true;
        } else if (out.empty()) {
            out = argv[i];
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.empty()) return 2;
    if (smooth && mode == FitMode::EXACT) {
        std::fprintf(stderr, "flitool: --smooth scales, with --fit or --fill\n");
        return 2;
    }
    std::vector<std::string> files;
    if (!list_pictures(args, files)) return 1;

    // Every picture is read once, in order, before anything is written, so
    // that nothing is written for a set that cannot be made. Refusals keep
    // their order: a picture that cannot be opened, is of no kind read here
    // or has the wrong size is said first, whichever picture it is; then
    // the first whose pixels are damaged; then too many colours. After
    // damaged pixels the rest are only opened.
    //
    // Once one frame is not from an indexed picture, the whole set is mapped
    // onto one palette, its colours in the order they first appear: from
    // then on the colours are gathered as the frames come, and at that
    // moment those of the indexed pictures before it (by the colours libpng
    // would expand them to). Each frame keeps the colours it holds as a
    // palette of its own too, for a set of more than 256 colours in all
    // whose frames each hold 256 at most. With --reduce every frame waits
    // as RGBA while the colours of all are counted. The frames wait in a
    // temporary file, one record each, so memory stays that of about one
    // picture.
    const uint8_t *level = level6_table();
    bool indexed = true;
    std::vector<int16_t> index_of(size_t(1) << 18, -1);  // colour (18 bits) to palette index, -1 while unseen
    uint8_t palette[FLI_COLORS_SIZE] = {};
    int colours = 0;
    auto colour_index = [&](uint32_t key) {
        if (index_of[key] < 0) {
            if (colours < 256) {
                palette[colours * 3] = uint8_t(key >> 12);
                palette[colours * 3 + 1] = uint8_t(key >> 6 & 63);
                palette[colours * 3 + 2] = uint8_t(key & 63);
            }
            index_of[key] = int16_t(colours < 256 ? colours : 256);
            colours++;
        }
        return uint8_t(index_of[key]);  // past 256 colours nothing is written
    };
    // A frame's own colours: 18-bit colour to its index, reset for each.
    std::vector<int16_t> local_of(size_t(1) << 18, -1);
    std::vector<uint32_t> local_keys;
    bool overfull = false;   // a frame holds more than 256 colours
    RecordStore store(reduce ? size_t(SCREEN_BYTES) * 4 : sizeof(Frame));
    ColourCounts counts;
    bool bordered = false;
    std::vector<int> delays;
    size_t gathered = 0;  // frames whose colours are in the palette
    auto spill_failed = [&] {
        fail(out, std::string("no room for the frames in a temporary file: ") + std::strerror(errno));
        return 1;
    };
    Frame frame;
    Image img;
    Scaled sc;
    std::vector<uint8_t> rgba;
    std::string why, damaged, damaged_why;  // the first picture with damaged pixels
    size_t frames = 0, damaged_at = SIZE_MAX;
    for (const std::string &f : files) {
        std::unique_ptr<ImageSource> source;
        const ImageOpen opened = open_image(f, source, why);
        if (opened != ImageOpen::OPENED) {
            if (opened == ImageOpen::UNKNOWN) why = "not a PNG picture (nor an APNG, GIF or WebP one)";
            fail(f, why);
            return 1;
        }
        if (mode == FitMode::EXACT && (source->width() != SCREEN_W || source->height() != SCREEN_H)) {
            fail(f, std::to_string(source->width()) + " x " + std::to_string(source->height()) +
                        " pixels, but FLI pictures are 320 x 200 (add --fit or --fill to scale them)");
            return 1;
        }
        if (damaged_at != SIZE_MAX) continue;
        for (;;) {
            const ImageRead got = source->next(img, why);
            if (got == ImageRead::END) break;
            if (got == ImageRead::DAMAGED) {
                damaged = f;
                damaged_why = why;
                damaged_at = frames;
                break;
            }
            if (frames >= 0xFFFF) {
                fail(out, "more than the 65535 frames an FLI file can count");
                return 1;
            }
            if (img.delay_ms >= 0) delays.push_back(img.delay_ms);
            indexed = indexed && img.indexed;
            scale_frame(img, mode, smooth, sc);
            bordered = bordered || sc.bordered;
            const size_t n = frames++;
            if (reduce) {
                // As RGBA, transparent pixels black.
                const uint8_t *px = sc.pixels.data();
                if (sc.indexed) {
                    rgba.resize(size_t(SCREEN_BYTES) * 4);
                    for (size_t k = 0; k < SCREEN_BYTES; k++) {
                        const uint8_t i = sc.pixels[k];
                        std::memcpy(&rgba[k * 4], &sc.palette[i * 3], 3);
                        rgba[k * 4 + 3] = sc.alpha[i];
                    }
                    px = rgba.data();
                }
                counts.add_rgba(px, SCREEN_BYTES);
                if (!store.put(n, px)) return spill_failed();
                continue;
            }
            frame.indexed = sc.indexed;
            if (sc.indexed) {
                std::memcpy(frame.pixels, sc.pixels.data(), SCREEN_BYTES);
                std::memcpy(frame.palette, sc.palette, FLI_COLORS_SIZE);
                std::memcpy(frame.alpha, sc.alpha, sizeof frame.alpha);
                // While every picture is indexed their colours are not needed.
                if (!indexed) gather_map(frame, level, colour_index);
            } else {
                // The first frame that is not indexed: the colours of the
                // indexed ones before it come first, in order.
                for (Frame before; gathered < n; gathered++) {
                    if (!store.get(gathered, &before)) return spill_failed();
                    gather_map(before, level, colour_index);
                    if (!store.put_part(gathered, offsetof(Frame, map), before.map, sizeof before.map))
                        return spill_failed();
                }
                // The frame's own colours, in the order they appear.
                for (uint32_t key : local_keys) local_of[key] = -1;
                local_keys.clear();
                std::memset(frame.alpha, 0xFF, sizeof frame.alpha);
                const uint8_t *px = sc.pixels.data();
                for (size_t k = 0; k < SCREEN_BYTES; k++, px += 4) {
                    static const uint8_t black[3] = {0, 0, 0};
                    const uint8_t *rgb = px[3] ? px : black;
                    const uint32_t key = key_of(rgb, level);
                    const uint8_t global = colour_index(key);
                    if (local_of[key] < 0) {
                        local_of[key] = int16_t(local_keys.size());
                        if (local_keys.size() < 256) {
                            std::memcpy(&frame.palette[local_keys.size() * 3], rgb, 3);
                            frame.map[local_keys.size()] = global;
                        }
                        local_keys.push_back(key);
                    }
                    frame.pixels[k] = uint8_t(local_of[key]);
                }
                if (local_keys.size() > 256) overfull = true;
            }
            if (!indexed) gathered = n + 1;
            if (!store.put(n, &frame)) return spill_failed();
        }
    }
    if (!indexed && damaged_at != SIZE_MAX) {
        fail(damaged, damaged_why);
        return 1;
    }
    if (!reduce && !indexed && overfull) {
        fail(out, "the pictures hold " + std::to_string(colours) +
                      " different colours (at the 6-bit levels of FLI), more than the 256 of one palette; "
                      "add --reduce (or --dither) to reduce them to one palette");
        return 1;
    }
    // More than 256 colours in all, at most 256 in each frame: a palette of
    // each frame's own.
    const bool own_palettes = !reduce && !indexed && colours > 256;
    uint8_t reduced[FLI_COLORS_SIZE] = {};
    int reduced_count = 0;
    if (reduce) reduced_count = cut_palette(counts, 256, bordered, reduced);
    if (!speed_given && !delays.empty()) speed = speed_of(delays);

    // An indexed set with damaged pixels is refused where its frames reach
    // that picture, as the output has begun: it is removed again.
    Output o;
    if (!begin_output(o, out, speed)) return 1;
    Vscreen *screen = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen();
    std::unique_ptr<PaletteMapper> mapper;
    if (reduce) {
        mapper = std::make_unique<PaletteMapper>(reduced, reduced_count);
        rgba.resize(size_t(SCREEN_BYTES) * 4);
    }
    bool ok = true;
    const size_t total = damaged_at != SIZE_MAX ? damaged_at + 1 : frames;
    for (size_t n = 0; ok && n < total; n++) {
        if (n == damaged_at) {
            fail(damaged, damaged_why);
            ok = false;
            break;
        }
        if (!store.get(n, reduce ? static_cast<void *>(rgba.data()) : static_cast<void *>(&frame))) {
            fail(out, std::string("cannot read the frames back from their temporary file: ") + std::strerror(errno));
            ok = false;
            break;
        }
        if (reduce) {
            mapper->map(rgba.data(), SCREEN_W, SCREEN_H, dither, screen->p);
            std::memset(screen->cmap, 0, FLI_COLORS_SIZE);
            std::memcpy(screen->cmap, reduced, size_t(reduced_count) * 3);
        } else if (indexed) {
            std::memcpy(screen->p, frame.pixels, SCREEN_BYTES);
            for (int k = 0; k < FLI_COLORS_SIZE; k++) screen->cmap[k] = level[frame.palette[k]];
        } else if (own_palettes) {
            std::memcpy(screen->p, frame.pixels, SCREEN_BYTES);
            for (int k = 0; k < FLI_COLORS_SIZE; k++) screen->cmap[k] = level[frame.palette[k]];
            if (frame.indexed)   // transparent entries show black, as in one palette
                for (int i = 0; i < 256; i++)
                    if (!frame.alpha[i]) std::memset(&screen->cmap[i * 3], 0, 3);
        } else {
            for (size_t k = 0; k < SCREEN_BYTES; k++) screen->p[k] = frame.map[frame.pixels[k]];
            std::memcpy(screen->cmap, palette, FLI_COLORS_SIZE);
        }
        errno = 0;
        int err = fli_write_next(o.file, &o.head, screen, last);
        if (err < 0) {
            fail(out, write_error(err));
            ok = false;
            break;
        }
        aa_copy_screen(screen, last);
    }
    ok = finish_output(o, ok, last);
    aa_free_mem_screen(screen);
    aa_free_mem_screen(last);
    if (!ok) return 1;
    std::string colour_note = indexed ? "palettes as indexed" : "one palette of the pictures' colours";
    if (own_palettes) colour_note = "a palette of each frame's colours (" + std::to_string(colours) + " in all)";
    if (reduce)
        colour_note = "one palette of " + std::to_string(reduced_count) + " colours" + (dither ? ", dithered," : "") +
                      " for " + std::to_string(colours_counted(counts)) + " colours";
    std::string from = counted(int64_t(files.size()), "picture");
    if (frames != files.size()) from = counted(int64_t(files.size()), "file");
    std::printf("%s: %s from %s, %s, %d bytes", out.c_str(), counted(o.head.frame_count, "frame").c_str(),
                from.c_str(), colour_note.c_str(), o.head.size);
    if (!speed_given && !delays.empty()) std::printf(", speed %d (the frames' durations)", speed);
    std::printf("\n");
    return 0;
}
