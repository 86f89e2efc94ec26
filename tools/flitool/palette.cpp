// flitool palette: a palette from an animation's frame or a palette file,
// written in another palette format.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flitool.h"
#include "formats/palette_files.h"

namespace {

// Writes a palette file from either of two sources, chosen by the input's extension: an animation
// is read up to the wanted frame, and any other name must be a known palette format. Both paths
// fill the same array of levels, which then goes out in the format the output's name asks for. The
// output name is checked before the input is opened, so a bad one fails without reading anything.
bool is_animation(const std::string &path) {
    const size_t dot = path.rfind('.'), slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, so "a.flc/pal" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "fli" || ext == "flc";
}

// The name a palette goes by where its format keeps one: the file's name
// without its folder and extension.
std::string stem(const std::string &path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.b.gpl" gives "a.b"; a name whose only dot comes first,
    // such as ".gpl", is kept whole rather than left empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Frame number's colours as the players show them, at 6-bit levels.
bool frame_colours(const std::string &in, int number, uint8_t levels[PALETTE_LEVELS]) {
    Anim anim;
    if (!load_anim(in.c_str(), anim)) return false;
    if (anim.frames.empty() || anim.head.frame_count == 0) {
        fail(in, "no frames, so no colours");
        return false;
    }
    const uint8_t *six = level6_table();
    Picture pic(anim.width, anim.height);
    Reading r;
    bool found = false;
    const bool read = read_frames(anim, pic, r, [&](int i, const Fli_canvas *c) {
        if (i != number) return true;
        for (int k = 0; k < PALETTE_LEVELS; k++) levels[k] = six[c->rgb[k]];
        found = true;
        return false;
    });
    // Tested before read, because the callback ends the reading early by returning false once it
    // has the colours.
    if (found) return true;
    if (read) fail(in, "has " + counted(r.counted, "frame") + ", no frame " + std::to_string(number));
    return false;
}

const char *const KINDS = ".cpf, .gpl, .pal, .act, .hex or .png";

}  // namespace

// flitool palette IN OUT [--frame N]
int cmd_palette(int argc, char **argv) {
    std::string in, out;
    long frame = 0;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            char *end = nullptr;
            errno = 0;
            frame = std::strtol(argv[++i], &end, 10);
            // errno catches overflow and *end trailing text such as "12x"; an empty argument
            // parses as 0 and fails the lower bound. Since 0 is refused, it can stand for "not
            // given" below.
            if (errno || !end || *end || frame < 1 || frame > 0xFFFF) {
                fail(argv[i], "--frame takes a frame number of 1 to 65535");
                return 1;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            // A last "--frame" with no value after it also ends here.
            return 2;
        } else if (in.empty()) {
            in = argv[i];
        } else if (out.empty()) {
            out = argv[i];
        } else {
            return 2;
        }
    }
    // out is filled only after in, so this one test covers both names.
    if (out.empty()) return 2;
    PaletteFormat to;
    if (!palette_format_of(out, to) || !palette_format_written(to)) {
        fail(out, std::string("not a palette file to write: ") + KINDS);
        return 1;
    }
    uint8_t levels[PALETTE_LEVELS] = {};
    int colours = PALETTE_ENTRIES;
    if (is_animation(in)) {
        if (!frame_colours(in, frame ? int(frame) : 1, levels)) return 1;
    } else {
        PaletteFormat from;
        if (!palette_format_of(in, from)) {
            fail(in, std::string("not a palette file (") + KINDS + ") or an animation (.fli, .flc)");
            return 1;
        }
        // Nonzero means the option was given, even as 1.
        if (frame) {
            fail(in, "--frame is for an animation");
            return 1;
        }
        const PaletteRead r = read_palette_file(in.c_str(), from, levels);
        if (!r.ok()) {
            fail(in, r.why);
            return 1;
        }
        colours = r.colours;
    }
    std::string why;
    if (!write_palette_file(out.c_str(), to, levels, colours, stem(out), why)) {
        fail(out, why);
        return 1;
    }
    std::string told = counted(colours, "colour");
    // A short palette keeps its own count in the message, with the remainder up to PALETTE_ENTRIES
    // reported as black for these two formats only.
    if (colours < PALETTE_ENTRIES && (to == PaletteFormat::Cpf || to == PaletteFormat::Png))
        told += " (the other " + std::to_string(PALETTE_ENTRIES - colours) + " black)";
    std::printf("%s: %s -> %s\n", in.c_str(), told.c_str(), out.c_str());
    return 0;
}
