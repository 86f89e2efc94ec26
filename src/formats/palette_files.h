// Palette files in the formats artists trade, read and written: the
// editor's own .cpf (768 bytes of 6-bit levels), text palettes (.gpl with
// its "GIMP Palette" header, JASC .pal, .hex of one RRGGBB a line), the
// RIFF .pal of Windows (read), the 768-byte .act colour table (with or
// without its 4-byte count trailer), the palette of an indexed PNG (read)
// and a PNG of the colours as a 16 x 16 swatch (written).
//
// Every palette here is the editor's: up to 256 entries of red, green and
// blue as 6-bit levels 0..63. Files of 8-bit levels are rounded to the
// nearest level the display shows (fli_level6) on reading and written as
// the display expands them (dac_expand), so a palette written and read back
// is the same. A file of fewer than 256 colours replaces the entries from
// index 0 and leaves the rest; more than 256 is refused. Readers take no
// size or count from a file on trust and report what is wrong; they show
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_LEVELS = 768;                       // 256 x red, green, blue
constexpr size_t PALETTE_FILE_LIMIT = size_t(4) << 20;    // larger files are no palettes

enum class PaletteFormat : uint8_t {
    Cpf,   // 768 bytes of 6-bit levels, no header (shorter: the first entries)
    Gpl,   // "GIMP Palette", optional Name:/Columns:/Channels:, "R G B name" lines
    Pal,   // JASC-PAL text (written); a RIFF "PAL " file is read too
    Act,   // 768 bytes of 8-bit levels, optionally a big-endian count and transparent index
    Hex,   // one RRGGBB a line, "#" before it or not
    Png,   // read: an indexed PNG's PLTE; written: a 16 x 16 swatch, colour i at (i % 16, i / 16)
};

// The format a file's extension names (any case): false for another.
bool palette_format_of(std::string_view path, PaletteFormat &format);
// "cpf", "gpl", ...
const char *palette_format_ext(PaletteFormat format);
// Whether the format is read, written.
bool palette_format_written(PaletteFormat format);

enum class [[nodiscard]] PaletteStatus : uint8_t {
    Read,
    CannotOpen,       // missing, unreadable, or not a regular file
    TooManyColours,   // more than 256 entries
    NotAPalette,      // not this format, damaged, truncated, empty or too large
};

struct [[nodiscard]] PaletteRead {
    PaletteStatus status = PaletteStatus::NotAPalette;
    int colours = 0;    // entries given, from index 0 (a short .cpf's last may be partly given)
    std::string why;    // what was wrong, for a message ("line 5: 300 is not a level of 0..255")
    bool ok() const { return status == PaletteStatus::Read; }
};

// Decodes a palette file's bytes into levels: the first `colours` entries
// replaced, the others left as they were. Nothing changes unless it reads.
PaletteRead decode_palette(PaletteFormat format, const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]);
// The same from the file at path (a regular file, at most PALETTE_FILE_LIMIT
// bytes; a FIFO is never waited on).
PaletteRead read_palette_file(const char *path, PaletteFormat format, uint8_t levels[PALETTE_LEVELS]);

// The first `colours` entries of levels in the format (.cpf, .act and the
// swatch always hold 256; an .act of fewer carries its count). name goes
// where the format keeps one (.gpl's Name:), control characters left out.
// False for a format that is only read, or when the PNG cannot be made.
bool encode_palette(PaletteFormat format, const uint8_t levels[PALETTE_LEVELS], int colours, std::string_view name,
                    std::vector<uint8_t> &out);
// Writes the encoded palette to path by the save rules (platform/save.h):
// beside it first, renamed over it when complete; the target is as it was
// when that fails. False with why.
bool write_palette_file(const char *path, PaletteFormat format, const uint8_t levels[PALETTE_LEVELS], int colours,
                        std::string_view name, std::string &why);

// The .cpf byte format, which the editor's palette panel reads and writes:
// up to 768 bytes replace the start of the table, a byte above 63 counts
// by its low 6 bits (as the display takes it). Returns the bytes taken.
size_t decode_cpf(const uint8_t *data, size_t size, uint8_t levels[PALETTE_LEVELS]);
void encode_cpf(const uint8_t levels[PALETTE_LEVELS], uint8_t out[PALETTE_LEVELS]);
