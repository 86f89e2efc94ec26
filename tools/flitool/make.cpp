// flitool make: an FLI file from 320 x 200 PNG pictures. Indexed pictures
// keep their palette indices and palettes (a palette that changes becomes
// a colour chunk of that frame); other pictures are mapped exactly onto
// one palette of the different colours of the whole set, which must be 256
// at most. Levels become the nearest 6-bit levels.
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
#include <string>
#include <vector>

#include "flitool.h"
#include "platform/platform.h"

namespace {

constexpr int DEFAULT_SPEED = 5;   // about 14 frames a second
constexpr int MAX_SPEED = 999;

// One PNG picture as read: its size, and either palette indices with the
// palette (8-bit levels, unused entries 0) and the opacity of each entry
// (255 past the transparency chunk), or 8-bit RGB triples.
struct Png {
    int w = 0, h = 0;
    bool indexed = false;
    std::vector<uint8_t> pixels;
    uint8_t palette[FLI_COLORS_SIZE] = {};
    uint8_t alpha[256] = {};
};

// Where reading a picture failed: before its pixels (opening it, its
// signature or its header) or in them.
enum class Failed { HEADER, PIXELS };

// libpng's complaints: the caller says what went wrong, once.
void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

// Decodes the PNG picture behind its signature in f; see read_png. On
// failure, failed says whether the header was read.
bool decode_png(FILE *f, bool header_only, Png &out, std::vector<uint8_t> &data, Failed &failed) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    failed = Failed::HEADER;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    failed = Failed::PIXELS;
    out.w = int(png_get_image_width(png, info));
    out.h = int(png_get_image_height(png, info));
    int type = png_get_color_type(png, info);
    out.indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (header_only || out.w != SCREEN_W || out.h != SCREEN_H) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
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
        // The opacity libpng gives each entry when it expands the picture
        // to RGBA: the transparency chunk's, opaque beyond it.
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
    size_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes != size_t(out.w) * (out.indexed ? 1 : 4)) png_error(png, "unexpected row layout");
    data.resize(row_bytes * size_t(out.h));
    rows.resize(size_t(out.h));
    for (int y = 0; y < out.h; y++) rows[size_t(y)] = data.data() + size_t(y) * row_bytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Reads path, opening it once; header_only stops after the header. False
// with the reason in why and where it failed in failed.
bool read_png(const std::string &path, bool header_only, Png &out, std::string &why, Failed &failed) {
    failed = Failed::HEADER;
    // Without waiting: opening a pipe for reading waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file (a pipe or a device); pictures are read from files only";
        ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    uint8_t sig[8];
    std::vector<uint8_t> data;
    bool is_png = std::fread(sig, 1, 8, f) == 8 && png_sig_cmp(sig, 0, 8) == 0;
    bool ok = is_png && decode_png(f, header_only, out, data, failed);
    std::fclose(f);
    if (!ok) {
        why = is_png ? "damaged PNG picture" : "not a PNG picture";
        return false;
    }
    if (header_only || out.w != SCREEN_W || out.h != SCREEN_H) return true;
    if (out.indexed) {
        out.pixels = std::move(data);
        return true;
    }
    // Transparent pixels show the background: black.
    out.pixels.resize(size_t(SCREEN_BYTES) * 3);
    for (size_t k = 0; k < size_t(SCREEN_BYTES); k++)
        for (size_t c = 0; c < 3; c++) out.pixels[k * 3 + c] = data[k * 4 + 3] ? data[k * 4 + c] : 0;
    return true;
}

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

// One picture as a frame waits to be written: its pixels, and for an
// indexed picture its palette, the opacity of each entry and the index of
// each entry's colour in the palette of the whole set.
struct Frame {
    bool indexed = false;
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

// The frames by number, in a temporary file that leaves nothing behind
// (memory when no temporary file can be made).
class FrameStore {
public:
    FrameStore() : f_(nameless_temporary()) {}
    ~FrameStore() {
        if (f_) std::fclose(f_);
    }
    FrameStore(const FrameStore &) = delete;
    FrameStore &operator=(const FrameStore &) = delete;
    bool put(size_t n, const Frame &fr) { return at(n, 0, const_cast<Frame *>(&fr), sizeof fr, true); }
    bool get(size_t n, Frame &fr) { return at(n, 0, &fr, sizeof fr, false); }
    bool put_map(size_t n, const Frame &fr) {
        return at(n, offsetof(Frame, map), const_cast<uint8_t *>(fr.map), sizeof fr.map, true);
    }

private:
    bool at(size_t n, size_t offset, void *p, size_t bytes, bool write) {
        if (!f_) {
            if (write && n >= mem_.size()) mem_.resize(n + 1);
            if (n >= mem_.size()) return false;
            uint8_t *rec = reinterpret_cast<uint8_t *>(&mem_[n]) + offset;
            write ? std::memcpy(rec, p, bytes) : std::memcpy(p, rec, bytes);
            return true;
        }
        const int fd = fileno(f_);
        off_t pos = off_t(n * sizeof(Frame) + offset);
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
    FILE *f_;
    std::vector<Frame> mem_;
};

// The index in the set's palette of each entry of an indexed frame's
// palette that its pixels use, gathered in the order of the pixels: the
// colours libpng expands them to (transparent pixels show the background,
// black).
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

}  // namespace

int cmd_make(int argc, char **argv) {
    std::string out = argv[0];
    int speed = DEFAULT_SPEED;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--speed") == 0) {
            char *end = nullptr;
            long v = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            if (!end || *end || v < 0 || v > MAX_SPEED) {
                std::fprintf(stderr, "flitool: --speed wants a delay of 0..%d (1/70 s a frame)\n", MAX_SPEED);
                return 2;
            }
            speed = int(v);
            i++;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.empty()) return 2;
    std::vector<std::string> files;
    if (!list_pictures(args, files)) return 1;
    if (files.size() > 0xFFFF) {
        fail(out, std::to_string(files.size()) + " pictures, more than an FLI file can count (65535)");
        return 1;
    }

    // Every picture is read once, in order, before anything is written, so
    // that nothing is written for a set that cannot be made. Refusals keep
    // their order: a picture that cannot be opened, is no PNG or has the
    // wrong size is said first, whichever picture it is; then the first
    // whose pixels are damaged; then too many colours. After damaged pixels
    // the rest are only looked at.
    //
    // Once one picture is not indexed, the whole set is mapped onto one
    // palette, its colours in the order they first appear: from then on the
    // colours are gathered as the pictures come, and at that moment those of
    // the indexed pictures before it (by the colours libpng would expand them
    // to). The frames wait in a temporary file, one record each, so memory
    // stays that of about one picture.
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
    FrameStore store;
    size_t gathered = 0;  // frames whose colours are in the palette
    auto spill_failed = [&] {
        fail(out, std::string("no room for the frames in a temporary file: ") + std::strerror(errno));
        return 1;
    };
    Frame frame;
    Png png;
    std::string why, damaged, damaged_why;  // the first picture with damaged pixels
    size_t damaged_at = files.size();
    for (size_t n = 0; n < files.size(); n++) {
        const std::string &f = files[n];
        Failed failed;
        if (!read_png(f, damaged_at < files.size(), png, why, failed)) {
            if (failed == Failed::HEADER) {
                fail(f, why);
                return 1;
            }
            damaged = f;
            damaged_why = why;
            damaged_at = n;
            continue;
        }
        if (png.w != SCREEN_W || png.h != SCREEN_H) {
            fail(f, std::to_string(png.w) + " x " + std::to_string(png.h) +
                        " pixels, but FLI pictures are 320 x 200 (scale the pictures first)");
            return 1;
        }
        indexed = indexed && png.indexed;
        if (damaged_at < files.size()) continue;
        frame.indexed = png.indexed;
        if (png.indexed) {
            std::memcpy(frame.pixels, png.pixels.data(), SCREEN_BYTES);
            std::memcpy(frame.palette, png.palette, FLI_COLORS_SIZE);
            std::memcpy(frame.alpha, png.alpha, sizeof frame.alpha);
            // While every picture is indexed their colours are not needed.
            if (!indexed) gather_map(frame, level, colour_index);
        } else {
            // The first picture that is not indexed: the colours of the
            // indexed ones before it come first, in order.
            for (Frame before; gathered < n; gathered++) {
                if (!store.get(gathered, before)) return spill_failed();
                gather_map(before, level, colour_index);
                if (!store.put_map(gathered, before)) return spill_failed();
            }
            for (size_t k = 0; k < SCREEN_BYTES; k++) frame.pixels[k] = colour_index(key_of(&png.pixels[k * 3], level));
        }
        if (!indexed) gathered = n + 1;
        if (!store.put(n, frame)) return spill_failed();
    }
    if (!indexed && damaged_at < files.size()) {
        fail(damaged, damaged_why);
        return 1;
    }
    if (!indexed && colours > 256) {
        fail(out, "the pictures hold " + std::to_string(colours) +
                      " different colours (at the 6-bit levels of FLI), more than the 256 of one palette; "
                      "reduce them first, for example with ffmpeg's palettegen and paletteuse");
        return 1;
    }

    // An indexed set with damaged pixels is refused where its frames reach
    // that picture, as the output has begun: it is removed again.
    Output o;
    if (!begin_output(o, out, speed)) return 1;
    Vscreen *screen = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen();
    bool ok = true;
    for (size_t n = 0; ok && n < files.size(); n++) {
        if (n == damaged_at) {
            fail(damaged, damaged_why);
            ok = false;
            break;
        }
        if (!store.get(n, frame)) {
            fail(out, std::string("cannot read the frames back from their temporary file: ") + std::strerror(errno));
            ok = false;
            break;
        }
        if (indexed) {
            std::memcpy(screen->p, frame.pixels, SCREEN_BYTES);
            for (int k = 0; k < FLI_COLORS_SIZE; k++) screen->cmap[k] = level[frame.palette[k]];
        } else {
            if (frame.indexed)
                for (size_t k = 0; k < SCREEN_BYTES; k++) screen->p[k] = frame.map[frame.pixels[k]];
            else
                std::memcpy(screen->p, frame.pixels, SCREEN_BYTES);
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
    std::printf("%s: %s from %s, %s, %d bytes\n", out.c_str(), counted(o.head.frame_count, "frame").c_str(),
                counted(int64_t(files.size()), "picture").c_str(),
                indexed ? "palettes as indexed" : "one palette of the pictures' colours", o.head.size);
    return 0;
}
