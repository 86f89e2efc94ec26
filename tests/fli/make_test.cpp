// flitool make: FLI files from PNG pictures made by ImageMagick, indexed and
// true-colour, decoded by ffmpeg, by our library and by celoview to the
// pictures themselves; sets it cannot make are refused before anything is
// written.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>

#include "fli_test_util.h"

using namespace flitest;

namespace {

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// An RGB picture of display levels: colours from a set of `colours`
// (at most 4096), in bands that move with k, and a block in colour k.
std::vector<uint8_t> rgb_picture(int k, int colours, int base = 0, int w = 320, int h = 200) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    // The low six bits of i go to red and the next six to green, so any i below 4096 gives its own
    // colour; blue only follows from i. With i = 130 the levels are 2, 2 and 14, since 910 & 63 is
    // 14.
    auto colour = [&](int i, uint8_t *out) {
        i += base;
        out[0] = dac_expand(uint8_t(i & 63));
        out[1] = dac_expand(uint8_t((i >> 6) & 63));
        out[2] = dac_expand(uint8_t((i * 7) & 63));
    };
    // A 320-pixel row steps through 80 indices and the next row carries on from there, so four
    // rows cover 320 of them. A 300-colour picture therefore really holds all 300, which the
    // refusal test counts on.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) colour(((x + k * 9) / 4 + y * 80) % colours, &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]);
    // The block moves 20 pixels a picture: k = 5 puts it at x 110 to 149. The tests on w and h
    // keep it inside smaller pictures.
    for (int y = 50; y < 90 && y < h; y++)
        for (int x = 10 + k * 20; x < 50 + k * 20 && x < w; x++) colour(k % colours, &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]);
    return rgb;
}

// The picture as a PNG of the given kind ("PNG8" indexed, "PNG24" RGB), by ImageMagick.
bool write_png(const std::string &path, const std::vector<uint8_t> &rgb, const char *kind, int w = 320, int h = 200) {
    // Raw RGB has no header, so the size and depth must be given to convert on its command line.
    write_file(path + ".rgb", rgb);
    std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 'rgb:" + path +
                      ".rgb' " + kind + ":'" + path + "' 2>/dev/null";
    // The result is kept before the raw file is removed, so that file goes away whether convert
    // worked or not.
    bool ok = std::system(cmd.c_str()) == 0;
    std::remove((path + ".rgb").c_str());
    return ok;
}

// The palette indices of an indexed PNG, one byte a pixel; empty when it is
// not one.
std::vector<uint8_t> png_indices(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    png_structp png = f ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error inside libpng jumps back here with a nonzero value, which skips the body and goes
    // on to the clean-up below.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        // Packing spreads indices of 1, 2 or 4 bits to a byte each, so a row of a 320-pixel
        // indexed picture is 320 bytes.
        png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
        png_bytepp rows = png_get_rows(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_image_width(png, info) == 320)
            for (png_uint_32 y = 0; y < png_get_image_height(png, info); y++) out.insert(out.end(), rows[y], rows[y] + 320);
    }
    // The rows belong to info and are freed here, so they have to be copied out before. A null png
    // is accepted, as when the file did not open.
    png_destroy_read_struct(&png, &info, nullptr);
    if (f) std::fclose(f);
    return out;
}

std::string present_line(const Vscreen *s) {
    char line[32];
    // Checksums of the 320 x 200 pixels and of the 256 x 3 colour bytes. The text has to match a
    // line of celoview's log character for character.
    std::snprintf(line, sizeof line, "%08lx %08lx", crc32(0L, s->p, 64000), crc32(0L, s->cmap, 768));
    return line;
}

// The FLI decoded by ffmpeg, by our library and by celoview shows the
// pictures of the PNG files in order.
void expect_shows(const std::string &fli, const std::vector<std::string> &pngs, const TempDir &dir) {
    std::vector<std::vector<uint8_t>> want;
    for (const std::string &p : pngs) want.push_back(png_rgb(p));
    Fli_head head;
    Jfile file = fli_open(fli.c_str(), &head);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_GE(file, 0);
    ASSERT_EQ(head.frame_count, pngs.size());
    Screen s = new_screen();
    std::vector<std::string> lines;
    for (size_t i = 0; i < pngs.size(); i++) {
        // Frames are decoded in order onto the same screen, because an FLI frame may hold only
        // what changed since the one before.
        ASSERT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS);
        EXPECT_EQ(to_rgb(s.get()), want[i]) << "frame " << i + 1 << " as our library decodes it";
        lines.push_back(present_line(s.get()));
    }
    dos_close(file);

    if (have_ffmpeg()) {
        std::vector<uint8_t> theirs = ffmpeg_rgb(fli);
        // ffmpeg also gives the closing frame that leads back to the start, so six pictures make
        // seven frames of 320 x 200 x 3 bytes. The last is compared with the first picture.
        ASSERT_EQ(theirs.size(), (pngs.size() + 1) * 192000);
        for (size_t i = 0; i <= pngs.size(); i++)
            EXPECT_TRUE(std::equal(theirs.begin() + long(i * 192000), theirs.begin() + long((i + 1) * 192000),
                                   want[i < pngs.size() ? i : 0].begin()))
                << "ffmpeg frame " << i + 1;
    }

    const std::string log = dir.file("present.log"), script = dir.file("empty.txt");
    std::ofstream(script) << "";
    // A log from an earlier call must not supply matching lines.
    std::remove(log.c_str());
    ToolRun r = run("CELO_PRESENT_LOG='" + log + "' " + CELOVIEW_PATH + " --script '" + script + "' /r=1 '" + fli + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream in(log);
    // Counts the expected lines met so far. Other or repeated log lines are passed over: for A B
    // C, a log of A A B C reaches 3, but A C B stops at 2.
    size_t at = 0;
    for (std::string line; std::getline(in, line);)
        if (at < lines.size() && line == lines[at]) at++;
    EXPECT_EQ(at, lines.size()) << "celoview showed the frames in order";
}

class Make : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        if (!have_convert()) GTEST_SKIP() << "ImageMagick is not installed";
    }
    std::string frame(const std::string &set, int i) {
        char name[32];
        // Zero padding keeps the order by name the same as the order of the pictures, which
        // matters when a whole folder is given.
        std::snprintf(name, sizeof name, "/f%03d.png", i);
        return dir.file(set) + name;
    }
};

}  // namespace

TEST_F(Make, TrueColourPicturesAreMappedExactly) {
    mkdir(dir.file("rgb").c_str(), 0777);
    std::vector<std::string> pngs;
    for (int i = 0; i < 6; i++) {
        pngs.push_back(frame("rgb", i));
        // All six pictures draw on the same 250 colours, so one palette of 256 can hold them
        // without loss.
        ASSERT_TRUE(write_png(pngs.back(), rgb_picture(i, 250), "PNG24"));
    }
    const std::string out = dir.file("rgb.fli");
    ToolRun r = flitool("make " + out + " " + dir.file("rgb") + " --speed 3");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("6 frames"), std::string::npos) << r.output;
    EXPECT_EQ(flitool("check --strict " + out).status, 0);
    Fli_head head;
    dos_close(fli_open(out.c_str(), &head));
    EXPECT_EQ(head.speed, 3);
    expect_shows(out, pngs, dir);
}

TEST_F(Make, IndexedPicturesKeepTheirPalettesAndAChangeBecomesAColourChunk) {
    std::vector<std::string> pngs;
    for (int i = 0; i < 6; i++) {
        pngs.push_back(frame("pal", i));
        mkdir(dir.file("pal").c_str(), 0777);
        // Half way the pictures take other colours.
        ASSERT_TRUE(write_png(pngs.back(), rgb_picture(i, 200, i < 3 ? 0 : 1000), "PNG8"));
    }
    const std::string out = dir.file("pal.fli");
    std::string args;
    for (const std::string &p : pngs) args += " " + p;
    ToolRun r = flitool("make " + out + args);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("palettes as indexed"), std::string::npos) << r.output;
    ToolRun info = flitool("info " + out);
    size_t f4 = info.output.find("frame 4 at");
    ASSERT_NE(f4, std::string::npos) << info.output;
    // Only the line of frame 4, the first picture with base 1000, is searched, so a colour chunk
    // in another frame cannot pass the test.
    EXPECT_NE(info.output.substr(f4, info.output.find('\n', f4) - f4).find("colour"), std::string::npos) << info.output;
    expect_shows(out, pngs, dir);
    // The pixels are the pictures' own palette indices.
    Fli_head head;
    Jfile file = fli_open(out.c_str(), &head);
    ASSERT_GE(file, 0);
    Screen s = new_screen();
    for (const std::string &p : pngs) {
        ASSERT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS);
        std::vector<uint8_t> indices = png_indices(p);
        // An empty result means the PNG was not indexed or not 320 wide; the size must be right
        // before memcmp reads 64000 bytes.
        ASSERT_EQ(indices.size(), 64000u) << p;
        // Stricter than comparing colours: a reordered palette with pixels to match would look the
        // same but fail here.
        EXPECT_EQ(std::memcmp(indices.data(), s->p, 64000), 0) << p;
    }
    dos_close(file);
}

TEST_F(Make, RefusedSetsLeaveNoFile) {
    mkdir(dir.file("many").c_str(), 0777);
    mkdir(dir.file("empty").c_str(), 0777);
    const std::string good = frame("many", 0), many = frame("many", 1), big = dir.file("big.png"),
                      text = dir.file("text.png");
    ASSERT_TRUE(write_png(good, rgb_picture(0, 150), "PNG24"));
    ASSERT_TRUE(write_png(many, rgb_picture(1, 300, 0), "PNG24"));
    ASSERT_TRUE(write_png(big, rgb_picture(0, 10, 0, 320, 240), "PNG24", 320, 240));
    write_file(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    struct Case {
        const char *name;
        std::string args;
        const char *says;
    } cases[] = {
        {"300 colours", good + " " + many, "hold 300 different colours"},
        {"wrong size", good + " " + big, "320 x 240 pixels, but FLI pictures are 320 x 200"},
        {"not a PNG", good + " " + text, "not a PNG picture"},
        {"unreadable", good + " " + dir.file("missing.png"), "No such file"},
        {"empty folder", dir.file("empty"), "no PNG pictures"},
    };
    const std::string out = dir.file("out.fli");
    // Apart from the empty folder, each set begins with a good picture, so the refusal has to come
    // from the second one.
    for (const Case &c : cases) {
        ToolRun r = flitool("make " + out + " " + c.args);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_FALSE(exists(out)) << c.name;
    }
    // A file that was there stays as it was, and nothing is left beside it.
    write_file(out, {1, 2, 3});
    EXPECT_EQ(flitool("make " + out + " " + good + " " + many).status, 1);
    EXPECT_EQ(read_file(out), std::vector<uint8_t>({1, 2, 3}));
    // The dot after the name needs one more character, so out.fli itself is not counted, only
    // longer names that begin with it.
    EXPECT_EQ(run("ls '" + dir.path + "' | grep -c 'out.fli.'").output, "0\n");
    // A faulty command line ends with status 2, while a set of pictures that is refused ends with
    // 1.
    for (const char *args : {"", " --speed", " --speed 1000 x.png", " --speed x x.png"})
        EXPECT_EQ(flitool("make " + out + args).status, 2) << args;
}

namespace {

bool strace_works() { return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// How often each of the pictures was opened in a trace of strace.
std::vector<int> opens_of(const std::string &trace, const std::vector<std::string> &pngs) {
    std::vector<int> opens(pngs.size(), 0);
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        for (size_t i = 0; i < pngs.size(); i++)
            if (line.find("open") != std::string::npos && line.find("\"" + pngs[i] + "\"") != std::string::npos) opens[i]++;
    return opens;
}

// The PNG file cut in the middle of its pixels: its header reads well.
void write_damaged(const std::string &from, const std::string &to) {
    std::vector<uint8_t> bytes = read_file(from);
    const std::string idat = "IDAT";
    auto at = std::search(bytes.begin(), bytes.end(), idat.begin(), idat.end());
    ASSERT_NE(at, bytes.end()) << from;
    bytes.erase(at + 40, bytes.end());
    write_file(to, bytes);
}

}  // namespace

// Grey, indexed, RGB and mixed sets: each picture is opened once, and the
// FLI shows them all.
TEST_F(Make, EachPictureIsOpenedOnce) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    struct Set {
        const char *name;
        std::vector<const char *> kinds;  // of each picture, in order
    } sets[] = {
        {"grey", {"GREY", "GREY", "GREY"}},
        {"indexed", {"PNG8", "PNG8", "PNG8"}},
        {"rgb", {"PNG24", "PNG24", "PNG24"}},
        // The indexed pictures before the first RGB one take their colours
        // into the one palette in order too.
        {"mixed", {"PNG8", "PNG8", "PNG24", "GREY", "PNG8"}},
    };
    for (const Set &s : sets) {
        mkdir(dir.file(s.name).c_str(), 0777);
        std::vector<std::string> pngs;
        for (size_t i = 0; i < s.kinds.size(); i++) {
            pngs.push_back(frame(s.name, int(i)));
            std::vector<uint8_t> rgb = rgb_picture(int(i), 60, int(i) * 20);
            if (std::strcmp(s.kinds[i], "GREY") == 0) {
                // Grey of display levels.
                for (size_t k = 0; k < rgb.size(); k += 3) rgb[k + 1] = rgb[k + 2] = rgb[k];
                write_file(pngs.back() + ".rgb", rgb);
                ASSERT_EQ(run("convert -size 320x200 -depth 8 'rgb:" + pngs.back() +
                              ".rgb' -type Grayscale -depth 8 PNG:'" + pngs.back() + "'")
                              .status,
                          0);
                std::remove((pngs.back() + ".rgb").c_str());
            } else {
                ASSERT_TRUE(write_png(pngs.back(), rgb, s.kinds[i]));
            }
        }
        const std::string out = dir.file(std::string(s.name) + ".fli"), trace = dir.file("trace.log");
        // No leak check in a sanitized flitool: it cannot work under ptrace.
        ToolRun r = run("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -e trace=open,openat -o '" +
                        trace + "' " + FLITOOL_PATH + " make '" + out + "' '" + dir.file(s.name) + "'");
        ASSERT_EQ(r.status, 0) << s.name << "\n" << r.output;
        EXPECT_EQ(opens_of(trace, pngs), std::vector<int>(pngs.size(), 1)) << s.name;
        expect_shows(out, pngs, dir);
    }
}

// Pictures that cannot be opened, are no PNG or have the wrong size are
// refused before damaged pixels found in an earlier picture, and damaged
// pixels before too many colours; an indexed set with damaged pixels leaves
// no file either.
TEST_F(Make, RefusalsKeepTheirOrder) {
    const std::string rgb = dir.file("rgb.png"), many = dir.file("many.png"), pal = dir.file("pal.png"),
                      big = dir.file("big.png"), text = dir.file("text.png"), damaged_rgb = dir.file("damaged-rgb.png"),
                      damaged_pal = dir.file("damaged-pal.png");
    ASSERT_TRUE(write_png(rgb, rgb_picture(0, 150), "PNG24"));
    ASSERT_TRUE(write_png(many, rgb_picture(1, 300, 0), "PNG24"));
    ASSERT_TRUE(write_png(pal, rgb_picture(2, 100), "PNG8"));
    ASSERT_TRUE(write_png(big, rgb_picture(0, 10, 0, 320, 240), "PNG24", 320, 240));
    write_file(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    write_damaged(rgb, damaged_rgb);
    write_damaged(pal, damaged_pal);
    struct Case {
        std::string args, says;
    } cases[] = {
        {rgb + " " + damaged_rgb + " " + big, big + ": 320 x 240 pixels"},
        {damaged_pal + " " + pal + " " + text, text + ": not a PNG picture"},
        {damaged_rgb + " " + dir.file("missing.png"), "missing.png: No such file"},
        {rgb + " " + damaged_rgb + " " + many, damaged_rgb + ": damaged PNG picture"},
        {pal + " " + damaged_pal + " " + pal, damaged_pal + ": damaged PNG picture"},
        {pal + " " + damaged_pal + " " + rgb, damaged_pal + ": damaged PNG picture"},
        {pal + " " + rgb + " " + many, "hold 300 different colours"},
    };
    const std::string out = dir.file("out.fli");
    for (const Case &c : cases) {
        ToolRun r = flitool("make " + out + " " + c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.args << "\n" << r.output;
        EXPECT_FALSE(exists(out)) << c.args;
        EXPECT_EQ(run("ls '" + dir.path + "' | grep -c 'out.fli'").output, "0\n") << c.args;
    }
}
