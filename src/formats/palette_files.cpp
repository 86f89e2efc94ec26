// Palette files: the readers of the text formats (.gpl, JASC .pal, .hex),
// the binary ones (.cpf, .act, RIFF .pal, an indexed PNG's palette), and the
// writers.
#include "formats/palette_files.h"

#include <fcntl.h>
#include <png.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "fli/screens.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "platform/save.h"

namespace {

struct FormatName {
    PaletteFormat format;
    const char *ext;
    bool written;
};
// The endings are without their dot, as palette_format_of compares them with what follows the last
// dot of a path. A format that has no row here gets an empty ending and counts as not written.
constexpr FormatName FORMATS[] = {
    {PaletteFormat::Cpf, "cpf", true}, {PaletteFormat::Gpl, "gpl", true}, {PaletteFormat::Pal, "pal", true},
    {PaletteFormat::Act, "act", true}, {PaletteFormat::Hex, "hex", true}, {PaletteFormat::Png, "png", true},
};

std::string line_at(int number) { return "line " + std::to_string(number) + ": "; }

PaletteRead refused(PaletteStatus status, std::string why) {
    PaletteRead r;
    r.status = status;
    r.why = std::move(why);
    return r;
}

std::string too_many(long count) {
    return std::to_string(count) + " colours: a palette holds at most " + std::to_string(PALETTE_ENTRIES);
}

// The colours read, as 8-bit levels, until they are taken into the table.
struct Colours {
    // Only the first count * 3 bytes are set; the rest is uninitialised and must not be read.
    uint8_t rgb[PALETTE_LEVELS];
    int count = 0;
    long seen = 0;   // entries found, also past the 256th (for the message)
    // An entry past the limit is not stored but still raises seen, so a text file of 300 colours
    // ends with count 256 and seen 300, and taken can refuse it naming the true number.
    void add(int r, int g, int b) {
        if (count < PALETTE_ENTRIES) {
            rgb[count * 3] = uint8_t(r);
            rgb[count * 3 + 1] = uint8_t(g);
            rgb[count * 3 + 2] = uint8_t(b);
            count++;
        }
        seen++;
    }
};

// 8-bit levels into the table as the nearest levels the display shows.
PaletteRead taken(const Colours &c, uint8_t levels[PALETTE_LEVELS]) {
    // Tests seen and not count, since count stops at the limit and would hide the excess. Both
    // refusals come before the first write to levels.
    if (c.seen > PALETTE_ENTRIES) return refused(PaletteStatus::TooManyColours, too_many(c.seen));
    if (c.count == 0) return refused(PaletteStatus::NotAPalette, "no colours");
    // Entries past the colours read keep what the caller had in them: 16 colours set levels[0] to
    // levels[47] and nothing more.
    for (int i = 0; i < c.count * 3; i++) levels[i] = fli_level6(c.rgb[i]);
    PaletteRead r;
    r.status = PaletteStatus::Read;
    r.colours = c.count;
    return r;
}

// ---- text ---------------------------------------------------------------------------

// The lines of a text file, ended by LF, CRLF or CR, without the ends; a
// UTF-8 byte-order mark before the first is passed over.
struct Lines {
    // Both point into the caller's bytes, and so do the lines handed out; nothing is copied, so
    // the bytes must outlive them.
    const char *p, *end;
    int number = 0;
    Lines(const uint8_t *data, size_t size)
        : p(reinterpret_cast<const char *>(data)), end(reinterpret_cast<const char *>(data) + size) {
        if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    }
    // Gives the next line and raises number, which is thus 1 for the first line and fits the
    // messages. At the end it returns false and leaves line as it was. A last line without an end
    // is still given, and an end at the very end of the file adds no empty line.
    bool next(std::string_view &line) {
        if (p >= end) return false;
        const char *start = p;
        while (p < end && *p != '\n' && *p != '\r') p++;
        line = std::string_view(start, size_t(p - start));
        // CRLF is stepped over as one end. Taken as two, it would give an empty line after each
        // real one and double the line numbers in the messages.
        if (p < end) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        number++;
        return true;
    }
};

// Line ends are not listed, as Lines has already taken them off.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The size is tested first because a view has no terminating zero: strncasecmp could otherwise
// read past the end of s.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// The words of s between blanks.
int words(std::string_view s) {
    int n = 0;
    // Counts the places where a word begins, a non-blank at the start or after a blank, so runs of
    // blanks do no harm: "255 0  12" gives 3.
    for (size_t i = 0; i < s.size(); i++) n += !blank(s[i]) && (i == 0 || blank(s[i - 1]));
    return n;
}

// A decimal number at the start of s (after blanks), ended by a blank or
// the end; s is left behind it. -1 when there is none; huge ones stay huge.
long take_number(std::string_view &s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    size_t n = 0;
    long v = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
        // Once v has reached 1000000 further digits are passed over without being added. It
        // therefore stays below 10000000 and cannot overflow, yet is still far above every limit
        // it is compared with.
        if (v < 1000000) v = v * 10 + (s[n] - '0');
        n++;
    }
    // A number run into other text is no number: "12ab" gives -1, and its digits stay in s.
    if (n == 0 || (n < s.size() && !blank(s[n]))) return -1;
    s.remove_prefix(n);
    return v;
}

// Three (or, with alpha, four) levels of 0..255 at the start of s: false
// with why when they are not there. What follows them is the colour's name.
bool take_levels(std::string_view s, int channels, int number, int rgb[3], std::string &why, bool nothing_after) {
    // s is the function's own copy of the view, so taking numbers off it does not move the
    // caller's.
    for (int k = 0; k < channels; k++) {
        const long v = take_number(s);
        if (v < 0) {
            why = line_at(number) + "not " + (channels == 4 ? "four" : "three") + " levels";
            return false;
        }
        if (v > 255) {
            why = line_at(number) + std::to_string(v) + " is not a level of 0..255";
            return false;
        }
        // A fourth level must be present and within 0..255 like the others, but it is then
        // dropped, as the table holds no alpha.
        if (k < 3) rgb[k] = int(v);
    }
    // Set for JASC, where a line holds levels alone; GPL leaves it off because a colour's name may
    // follow.
    if (nothing_after && !trimmed(s).empty()) {
        why = line_at(number) + "more than " + (channels == 4 ? "four" : "three") + " levels";
        return false;
    }
    return true;
}

PaletteRead decode_gpl(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    Lines lines(data, size);
    std::string_view line;
    // The header line, after any blank lines.
    while (lines.next(line) && trimmed(line).empty()) {}
    // In an empty or all-blank file the loop ends with line empty, which fails here as well. Only
    // the start is compared, in any case.
    if (!starts_with_nocase(trimmed(line), "GIMP Palette"))
        return refused(PaletteStatus::NotAPalette, "no \"GIMP Palette\" header");
    Colours c;
    int channels = 3;
    std::string why;
    while (lines.next(line)) {
        const std::string_view t = trimmed(line);
        if (t.empty() || t.front() == '#') continue;
        // A colour line begins with a digit, so anything else must be a header field. That is
        // accepted only while no colour has been seen and only with a colon; a stray word among
        // the colours refuses the file.
        if (t.front() < '0' || t.front() > '9') {
            // Header fields (Name:, Columns:, Channels:) come before the colours.
            const size_t colon = t.find(':');
            if (c.seen > 0 || colon == std::string_view::npos)
                return refused(PaletteStatus::NotAPalette, line_at(lines.number) + "not a colour");
            // The other fields are passed over. Channels matters because with RGBA each colour
            // must bring four levels; read as three, the fourth would pass silently for part of
            // the name.
            if (starts_with_nocase(t, "Channels:")) {
                const std::string_view v = trimmed(t.substr(colon + 1));
                if (v.size() == 4 && starts_with_nocase(v, "RGBA")) channels = 4;
                else if (!(v.size() == 3 && starts_with_nocase(v, "RGB")))
                    return refused(PaletteStatus::NotAPalette, line_at(lines.number) + "channels other than RGB or RGBA");
            }
            continue;
        }
        int rgb[3];
        if (!take_levels(t, channels, lines.number, rgb, why, false)) return refused(PaletteStatus::NotAPalette, why);
        c.add(rgb[0], rgb[1], rgb[2]);
    }
    return taken(c, levels);
}

PaletteRead decode_jasc(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    Lines lines(data, size);
    std::string_view line;
    while (lines.next(line) && trimmed(line).empty()) {}
    if (!starts_with_nocase(trimmed(line), "JASC-PAL"))
        return refused(PaletteStatus::NotAPalette, "neither a JASC nor a RIFF palette");
    // The version ("0100") and the count, each a line of one number; some
    // writers leave the version out, and a file without either counts its
    // colours.
    long header[2] = {-1, -1};
    int fields = 0;
    Colours c;
    std::string why;
    long count = -1;
    while (lines.next(line)) {
        const std::string_view t = trimmed(line);
        if (t.empty()) continue;
        std::string_view probe = t;
        const long first = take_number(probe);
        // A lone number before the first colour is a header line. A third such line is refused,
        // and after the first colour a lone number falls through to take_levels, which refuses it
        // for want of levels.
        if (c.seen == 0 && first >= 0 && trimmed(probe).empty()) {
            if (fields == 2) return refused(PaletteStatus::NotAPalette, line_at(lines.number) + "not a colour");
            header[fields++] = first;
            continue;
        }
        // Reached once, at the first colour line. The count is the last header number: "0100" then
        // "16" gives header[1] = 16, while a lone "16" gives header[0] = 16. With no header count
        // stays -1 and the colours run to the end of the file.
        if (c.seen == 0 && count < 0 && fields > 0) {
            count = header[fields - 1];
            if (count > PALETTE_ENTRIES) return refused(PaletteStatus::TooManyColours, too_many(count));
            if (count == 0) return refused(PaletteStatus::NotAPalette, "a count of 0 colours");
        }
        if (count >= 0 && c.seen == count) break;   // what follows the counted colours is not read
        // Some writers give each colour a fourth level, its alpha.
        const int channels = words(t) == 4 ? 4 : 3;
        int rgb[3];
        if (!take_levels(t, channels, lines.number, rgb, why, true)) return refused(PaletteStatus::NotAPalette, why);
        c.add(rgb[0], rgb[1], rgb[2]);
    }
    // A file that ends after its header never reached the step above that takes the count, so it
    // is taken here. A count of 16 is then reported as truncated, and a count of 0 falls to taken,
    // which refuses it as having no colours.
    if (c.seen == 0 && fields > 0) {
        count = header[fields - 1];
        if (count > PALETTE_ENTRIES) return refused(PaletteStatus::TooManyColours, too_many(count));
    }
    if (count > 0 && c.seen < count)
        return refused(PaletteStatus::NotAPalette, "truncated: " + std::to_string(c.seen) + " of the " +
                                                       std::to_string(count) + " colours it counts");
    return taken(c, levels);
}

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

PaletteRead decode_hex(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    Lines lines(data, size);
    std::string_view line;
    Colours c;
    while (lines.next(line)) {
        std::string_view t = trimmed(line);
        if (t.empty() || t.front() == ';') continue;   // blank lines, comments
        // One leading '#' is allowed, so '#' begins a colour here and not a comment as in GPL.
        // Blanks after it are not trimmed, so "# ff8000" has seven characters and is refused.
        if (t.front() == '#') t.remove_prefix(1);
        int v[6];
        bool good = t.size() == 6;
        // Stops at the first character that is no hex digit; the elements of v after it stay
        // unset, which is why good is tested before v is used.
        for (size_t k = 0; good && k < 6; k++) good = (v[k] = hex_digit(t[k])) >= 0;
        if (!good) return refused(PaletteStatus::NotAPalette, line_at(lines.number) + "not a colour of six hex digits (RRGGBB)");
        // Two digits make one level: "ff8000" gives 255, 128 and 0.
        c.add(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    }
    return taken(c, levels);
}

// ---- binary -------------------------------------------------------------------------

PaletteRead decode_riff(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    // decode_palette has seen the "RIFF" at the start. The twelve bytes are that mark, the RIFF
    // size, which is not read, and the form type tested here.
    if (size < 12 || std::memcmp(data + 8, "PAL ", 4) != 0)
        return refused(PaletteStatus::NotAPalette, "a RIFF file that is no palette");
    // The chunks as far as the file goes: writers do not all keep the RIFF
    // size right, and what matters is that the data chunk is whole.
    uint64_t at = 12;
    while (at + 8 <= size) {
        const uint32_t length = get_le32(data + at + 4);
        if (std::memcmp(data + at, "data", 4) == 0) {
            // The loop's condition gives at + 8 <= size, so the subtraction in the message cannot
            // go below zero.
            if (at + 8 + length > size)
                return refused(PaletteStatus::NotAPalette, "truncated: its data chunk of " + std::to_string(length) +
                                                               " bytes has " + std::to_string(size - at - 8));
            if (length < 4) return refused(PaletteStatus::NotAPalette, "a data chunk too short for its count");
            const uint8_t *p = data + at + 8;
            // The chunk begins with two bytes that are not used and the count in two more; the
            // entries follow from p + 4, four bytes each, the fourth being ignored.
            const long count = get_le16(p + 2);
            if (count > PALETTE_ENTRIES) return refused(PaletteStatus::TooManyColours, too_many(count));
            // Without this a count larger than the chunk would read past it. A count of 16 needs
            // 16 * 4 + 4 = 68 bytes; in a chunk of 64 there is room for (64 - 4) / 4 = 15.
            if (uint64_t(count) * 4 + 4 > length)
                return refused(PaletteStatus::NotAPalette, "truncated: room for " + std::to_string((length - 4) / 4) +
                                                               " of the " + std::to_string(count) + " colours it counts");
            Colours c;
            for (long i = 0; i < count; i++) c.add(p[4 + i * 4], p[5 + i * 4], p[6 + i * 4]);
            return taken(c, levels);
        }
        // RIFF pads a chunk of odd length with one byte that its length leaves out: a length of 5
        // moves on by 8 + 5 + 1 = 14. Each turn moves at least 8 bytes, so the loop ends.
        at += 8 + uint64_t(length) + (length & 1);
    }
    return refused(PaletteStatus::NotAPalette, "truncated: no data chunk");
}

PaletteRead decode_act(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    // The format has no mark to know it by, so the exact size is the one test of its kind.
    if (size != 768 && size != 772)
        return refused(PaletteStatus::NotAPalette,
                       std::to_string(size) + " bytes: a colour table is 768 bytes, or 772 with its count");
    long count = PALETTE_ENTRIES;
    if (size == 772) {
        // The count is stored high byte first: the bytes 1, 0 mean 256 and 0, 16 mean 16. The two
        // bytes after it are not read.
        count = long(data[768]) << 8 | data[769];
        if (count > PALETTE_ENTRIES) return refused(PaletteStatus::TooManyColours, too_many(count));
        if (count == 0) count = PALETTE_ENTRIES;   // a trailer that counts nothing: the whole table
    }
    Colours c;
    for (long i = 0; i < count; i++) c.add(data[i * 3], data[i * 3 + 1], data[i * 3 + 2]);
    return taken(c, levels);
}

// The PLTE of an indexed PNG, read through libpng (which checks the
// signature, the chunk CRCs and the palette's length against the depth).
struct PngSource {
    const uint8_t *data;
    // at never passes size, which keeps size - at in png_from_memory from wrapping round.
    size_t size, at;
};

void png_from_memory(png_structp png, png_bytep out, png_size_t n) {
    auto *src = static_cast<PngSource *>(png_get_io_ptr(png));
    // png_error does not return: it goes through png_silent_error to the setjmp in decode_png, so
    // the copy below is not reached.
    if (n > src->size - src->at) png_error(png, "truncated");
    std::memcpy(out, src->data + src->at, n);
    src->at += n;
}
// libpng requires that an error handler never return, hence the jump. The message is dropped, and
// decode_png gives one reason of its own for every such error.
void png_silent_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_silent_warning(png_structp, png_const_charp) {}

PaletteRead decode_png(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    // Only looks at the signature: src starts at 0, so libpng reads the same eight bytes again
    // itself.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return refused(PaletteStatus::NotAPalette, "not a PNG picture");
    PngSource src = {data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_silent_error, png_silent_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Colours c;
    int type = -1, entries = 0;
    // If only info could not be made, png still has to be freed; png_destroy_read_struct accepts
    // null structures, so one call serves both cases.
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return refused(PaletteStatus::NotAPalette, "not read (no memory)");
    }
    // Must stand before the libpng calls that can fail, as they jump back here. png and info are
    // not changed after it, so their values still hold after a jump; the other locals may not, and
    // this branch does not read them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return refused(PaletteStatus::NotAPalette, "a damaged PNG picture");
    }
    png_set_read_fn(png, &src, png_from_memory);
    // Reads the chunks up to the first image data, which is far enough for the palette; no pixels
    // are decoded.
    png_read_info(png, info);
    type = png_get_color_type(png, info);
    png_colorp plte = nullptr;
    // The colour type is tested as well, because a true-colour PNG may carry a PLTE too, as a mere
    // suggestion.
    if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &plte, &entries) == PNG_INFO_PLTE)
        for (int i = 0; i < entries && i <= PALETTE_ENTRIES; i++) c.add(plte[i].red, plte[i].green, plte[i].blue);
    // plte points to memory that belongs to info, so the colours had to be copied before this.
    png_destroy_read_struct(&png, &info, nullptr);
    if (type != PNG_COLOR_TYPE_PALETTE) return refused(PaletteStatus::NotAPalette, "not an indexed PNG picture");
    return taken(c, levels);
}

// ---- writing ------------------------------------------------------------------------

void append(std::vector<uint8_t> &out, const std::string &s) { out.insert(out.end(), s.begin(), s.end()); }

// One stored level as the 8-bit level that the files other than .cpf hold. i counts levels, not
// colours: colour 5 has its green at 5 * 3 + 1 = 16. The mask keeps stray high bits out of
// dac_expand.
uint8_t shown(const uint8_t *levels, int i) { return dac_expand(uint8_t(levels[i] & 63)); }

}  // namespace

bool palette_format_of(std::string_view path, PaletteFormat &format) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.gpl/file" has no ending. A bare ".gpl"
    // does count as one. When no ending matches, format is left unset.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    const std::string_view ext = path.substr(dot + 1);
    for (const FormatName &f : FORMATS)
        if (ext.size() == std::strlen(f.ext) && strncasecmp(ext.data(), f.ext, ext.size()) == 0) {
            format = f.format;
            return true;
        }
    return false;
}

const char *palette_format_ext(PaletteFormat format) {
    for (const FormatName &f : FORMATS)
        if (f.format == format) return f.ext;
    return "";
}

bool palette_format_written(PaletteFormat format) {
    for (const FormatName &f : FORMATS)
        if (f.format == format) return f.written;
    return false;
}

size_t decode_cpf(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    const size_t n = size < size_t(PALETTE_LEVELS) ? size : size_t(PALETTE_LEVELS);
    // The two high bits are dropped, so a byte of 64 becomes 0 and is not refused. A short file
    // sets only the levels it has, and bytes beyond the table are ignored.
    for (size_t i = 0; i < n; i++) levels[i] = data[i] & 63;
    return n;
}

void encode_cpf(const uint8_t levels[PALETTE_LEVELS], uint8_t out[PALETTE_LEVELS]) {
    for (int i = 0; i < PALETTE_LEVELS; i++) out[i] = levels[i] & 63;
}

PaletteRead decode_palette(PaletteFormat format, const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]) {
    // read_palette_file has its own limit while reading; this one holds for callers that bring
    // their own bytes.
    if (size > PALETTE_FILE_LIMIT)
        return refused(PaletteStatus::NotAPalette, std::to_string(size) + " bytes: too large for a palette file");
    switch (format) {
    case PaletteFormat::Cpf: {
        const size_t n = decode_cpf(data, size, levels);
        if (n == 0) return refused(PaletteStatus::NotAPalette, "empty");
        PaletteRead r;
        r.status = PaletteStatus::Read;
        // Rounded up, so that a colour cut short still counts: 4 levels make (4 + 2) / 3 = 2
        // colours, the second with only its red from the file.
        r.colours = int((n + 2) / 3);
        return r;
    }
    case PaletteFormat::Gpl: return decode_gpl(data, size, levels);
    case PaletteFormat::Pal:
        // Two formats share the ending .pal and are told apart by their first four bytes; whatever
        // is not RIFF is tried as JASC.
        if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return decode_riff(data, size, levels);
        return decode_jasc(data, size, levels);
    case PaletteFormat::Act: return decode_act(data, size, levels);
    case PaletteFormat::Hex: return decode_hex(data, size, levels);
    case PaletteFormat::Png: return decode_png(data, size, levels);
    }
    return refused(PaletteStatus::NotAPalette, "an unknown format");
}

PaletteRead read_palette_file(const char *path, PaletteFormat format, uint8_t levels[PALETTE_LEVELS]) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe, which is then
    // refused by the test for a regular file.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refused(PaletteStatus::CannotOpen, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refused(PaletteStatus::CannotOpen, "not a regular file");
    }
    // Read to the end, whatever the size said, but never past the limit.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is taken before close, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return refused(PaletteStatus::CannotOpen, why);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Tested after each piece, so at most one chunk beyond the limit is held in memory.
        if (bytes.size() > PALETTE_FILE_LIMIT) break;
    }
    ::close(fd);
    if (bytes.size() > PALETTE_FILE_LIMIT)
        return refused(PaletteStatus::NotAPalette, "more than " + std::to_string(PALETTE_FILE_LIMIT >> 20) +
                                                       " MB: too large for a palette file");
    return decode_palette(format, bytes.data(), bytes.size(), levels);
}

// Fills out with the complete file and replaces what it held. False means an unknown format or a
// PNG that could not be made.
bool encode_palette(PaletteFormat format, const uint8_t levels[PALETTE_LEVELS], int colours, std::string_view name,
                    std::vector<uint8_t> &out) {
    out.clear();
    // A number outside 1..256 stands for the whole table. .cpf and PNG write the whole table in
    // any case.
    if (colours < 1 || colours > PALETTE_ENTRIES) colours = PALETTE_ENTRIES;
    char line[64];
    switch (format) {
    case PaletteFormat::Cpf:
        out.resize(PALETTE_LEVELS);
        encode_cpf(levels, out.data());
        return true;
    case PaletteFormat::Gpl: {
        std::string title;
        // A line break in the name would start a new header line, so control characters become
        // blanks. The cast matters where char is signed: bytes of UTF-8 text would otherwise be
        // negative, pass for less than 32 and be lost.
        for (const char ch : name) title += (uint8_t(ch) < 32 || ch == 127) ? ' ' : ch;
        append(out, "GIMP Palette\nName: " + title + "\nColumns: 16\n#\n");
        for (int i = 0; i < colours; i++) {
            std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", shown(levels, i * 3), shown(levels, i * 3 + 1),
                          shown(levels, i * 3 + 2), i);
            append(out, line);
        }
        return true;
    }
    case PaletteFormat::Pal:
        append(out, "JASC-PAL\r\n0100\r\n" + std::to_string(colours) + "\r\n");
        for (int i = 0; i < colours; i++) {
            std::snprintf(line, sizeof line, "%d %d %d\r\n", shown(levels, i * 3), shown(levels, i * 3 + 1),
                          shown(levels, i * 3 + 2));
            append(out, line);
        }
        return true;
    case PaletteFormat::Act:
        // Only a partial table needs the four trailing bytes for its count; a full one is the
        // plain 768. The entries not used stay zero.
        out.assign(colours < PALETTE_ENTRIES ? 772 : 768, 0);
        for (int i = 0; i < colours * 3; i++) out[size_t(i)] = shown(levels, i);
        if (colours < PALETTE_ENTRIES) {
            // High byte first, as decode_act reads it: 16 colours give 0, 16.
            out[768] = uint8_t(colours >> 8), out[769] = uint8_t(colours);
            out[770] = 0xFF, out[771] = 0xFF;   // no transparent colour
        }
        return true;
    case PaletteFormat::Hex:
        for (int i = 0; i < colours; i++) {
            std::snprintf(line, sizeof line, "%02x%02x%02x\n", shown(levels, i * 3), shown(levels, i * 3 + 1),
                          shown(levels, i * 3 + 2));
            append(out, line);
        }
        return true;
    case PaletteFormat::Png: {
        uint8_t pixels[PALETTE_ENTRIES], rgb[PALETTE_LEVELS];
        // A picture of 16 by 16 has one pixel for each of the 256 entries, in order, so every
        // entry is used once and can be seen.
        for (int i = 0; i < PALETTE_ENTRIES; i++) pixels[i] = uint8_t(i);
        for (int i = 0; i < PALETTE_LEVELS; i++) rgb[i] = shown(levels, i);
        return encode_png_indexed(16, 16, pixels, rgb, out);
    }
    }
    return false;
}

bool write_palette_file(const char *path, PaletteFormat format, const uint8_t levels[PALETTE_LEVELS], int colours,
                        std::string_view name, std::string &why) {
    std::vector<uint8_t> bytes;
    // Done before the save is begun, so a failure here has nothing to undo.
    if (!encode_palette(format, levels, colours, name, bytes)) {
        why = "cannot make the file";
        return false;
    }
    SaveFile save;
    // Cleared so that a BeginSave that fails without setting errno is not explained by an older
    // error.
    errno = 0;
    if (BeginSave(path, &save) != 0) {
        why = errno ? std::strerror(errno) : "cannot be written";
        return false;
    }
    size_t done = 0;
    int error = 0;
    // write may take only part of the bytes, so it goes on from done until all are out; an
    // interrupted call is made again.
    while (done < bytes.size()) {
        const ssize_t n = ::write(save.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is given as the reason instead
            // of looping without end.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    const bool whole = done == bytes.size();
    errno = 0;
    // EndSave stands first in the condition so that it runs after a failed write too; it is told
    // through whole whether all the bytes went out.
    if (EndSave(&save, whole) != 0 || !whole) {
        // The error from write goes first, being the earlier cause; errno from EndSave counts only
        // when the writing itself went well.
        const int e = error ? error : errno;
        why = std::string("write failed: ") + (e ? std::strerror(e) : "not saved");
        return false;
    }
    return true;
}
