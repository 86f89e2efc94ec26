// Other programs' palettes opened from outside the real editor through
// --script, on the command line and dropped: each changes the palette
// exactly as the palette's LOAD of a .cpf of the same colours does (the
// palette strip compared), a short one only its first entries; refused
// ones get their message and change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor_sandbox.h"
#include "fli/fli.h"
#include "pictures.h"
#include "platform/platform.h"
#include "toolkit.h"
#include "ui/message.h"

using namespace e2e;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char *TITLE = "key Enter\nwait 2\n";
constexpr const char *STRIP = "key F2\nwait 1\nsnap strip.png\nkey Esc\nwait 1\nkey F9\n";

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The levels of the palettes opened: no two entries alike.
uint8_t level(int i) { return uint8_t((i * 11 + i / 97) % 64); }

// The same colours in each format, n of them.
Bytes cpf(int n) {
    Bytes b(size_t(n) * 3);
    for (size_t i = 0; i < b.size(); i++) b[i] = level(int(i));
    return b;
}
std::string shown(int i) { return std::to_string(dac_expand(level(i))); }
Bytes gpl(int n) {
    std::string s = "GIMP Palette\r\nName: Opened\r\nColumns: 8\r\n#\r\n# by another program\r\n";
    for (int i = 0; i < n; i++) s += shown(i * 3) + " " + shown(i * 3 + 1) + " " + shown(i * 3 + 2) + "\tUntitled\r\n";
    return text(s);
}
Bytes jasc(int n) {
    std::string s = "JASC-PAL\r\n0100\r\n" + std::to_string(n) + "\r\n";
    for (int i = 0; i < n; i++) s += shown(i * 3) + " " + shown(i * 3 + 1) + " " + shown(i * 3 + 2) + "\r\n";
    return text(s);
}
Bytes act(int n) {
    Bytes b(768, 0);
    for (int i = 0; i < n * 3; i++) b[size_t(i)] = dac_expand(level(i));
    if (n < 256) b.insert(b.end(), {0, uint8_t(n), 0xFF, 0xFF});
    return b;
}
Bytes hex(int n) {
    std::string s;
    char line[16];
    for (int i = 0; i < n; i++) {
        std::snprintf(line, sizeof line, "#%02X%02X%02x\n", dac_expand(level(i * 3)), dac_expand(level(i * 3 + 1)),
                      dac_expand(level(i * 3 + 2)));
        s += line;
    }
    return text(s);
}

// The palette strip after the file was given (on the command line, or
// dropped by its full path); the steps before the strip are given.
Bytes strip_after(const Sandbox &box, const std::string &file, bool dropped, const std::string &before = "") {
    std::vector<std::string> args;
    std::string s = TITLE;
    if (file.empty()) {
    } else if (dropped) {
        s += "drop " + box.path(file).string() + "\nwait 2\n";
    } else {
        args.push_back(file);
    }
    const RunResult r = box.run(s + before + STRIP, {}, args);
    EXPECT_EQ(r.status, 0) << r.out;
    return read_png(box.path("strip.png"));
}

}  // namespace

TEST(OpenPalette, EachFormatChangesThePaletteAsLoadingACpfDoes) {
    Sandbox box;
    fs::create_directories(box.path("away"));
    const Bytes untouched = strip_after(box, "", false);
    ASSERT_FALSE(untouched.empty());
    struct Case {
        const char *file;
        Bytes bytes;
        int colours;
        bool dropped;
    };
    const Case cases[] = {
        {"away/Opened.gpl", gpl(256), 256, false}, {"away/opened.pal", jasc(256), 256, true},
        {"away/opened.act", act(256), 256, false}, {"away/opened.hex", hex(256), 256, true},
        {"away/few.gpl", gpl(16), 16, true},       {"away/few.hex", hex(16), 16, false},
        {"away/few.act", act(16), 16, false},
        {"away/a long palette name.gpl", gpl(256), 256, false},   // by the short name the browser lists
    };
    Bytes as_cpf[2];   // the strips after a .cpf of 256 and of 16 colours
    for (int k = 0; k < 2; k++) {
        box.write("away/ref.cpf", cpf(k == 0 ? 256 : 16));
        as_cpf[k] = strip_after(box, "away/ref.cpf", false);
        ASSERT_NE(as_cpf[k], untouched) << "the .cpf changes the palette";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        box.write(c.file, c.bytes);
        EXPECT_EQ(strip_after(box, c.file, c.dropped), as_cpf[c.colours == 256 ? 0 : 1]);
    }
}

TEST(OpenPalette, RefusedPalettesAreToldAndChangeNothing) {
    Sandbox sb;
    fs::create_directories(sb.path("away"));
    const Bytes untouched = strip_after(sb, "", false);
    struct Case {
        const char *file;
        Bytes bytes;   // written unless empty
        const char *line1, *line2;
        bool dropped;
    };
    const Case cases[] = {
        {"away/many.gpl", gpl(257), "many.GPL", "OVER 256 COLORS", false},
        {"away/junk.act", Bytes(500, 0x41), "junk.ACT", "NOT A PALETTE", true},
        {"away/cut.pal", {'R', 'I', 'F', 'F', 32, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 12, 0, 0, 0, 0, 3, 2, 0},
         "cut.PAL", "NOT A PALETTE", false},
        {"away/gone.hex", {}, "gone.HEX", "DOES NOT EXIST", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty()) sb.write(c.file, c.bytes);
        EXPECT_EQ(strip_after(sb, c.file, c.dropped, "snap told.png\nkey Enter\nwait 1\n"), untouched);
        EXPECT_EQ(message_text(sb.path("told.png").string()), message_box_text(c.line1, c.line2))
            << "not " << c.line1 << " / " << c.line2;
    }
}
