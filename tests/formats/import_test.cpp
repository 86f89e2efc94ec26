// Animations and pictures brought in by flitool make and recode: GIF, APNG
// and WebP made by ffmpeg, ImageMagick and by hand (transparency, disposal
// to the background and to the frame before, local colour tables,
// interlace, blending) come in as ffmpeg decodes them; colour reduction
// keeps one palette and every frame near its source; pictures and FLC
// files of other sizes are fitted and filled.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "fli_test_util.h"

using namespace flitest;

namespace {

bool have_tools() { return have_ffmpeg() && have_convert(); }

// Every frame of an animation as ffmpeg decodes it, 320 x 200 RGB, a
// transparent pixel black (the screen behind it).
std::vector<uint8_t> ffmpeg_frames(const std::string &path) {
    std::vector<uint8_t> rgba =
        command_output("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -fps_mode passthrough -");
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t k = 0; k < rgba.size() / 4; k++)
        for (size_t c = 0; c < 3; c++) rgb[k * 3 + c] = rgba[k * 4 + 3] ? rgba[k * 4 + c] : 0;
    return rgb;
}

constexpr size_t FRAME_RGB = 64000 * 3;

// The largest difference of a channel between frame n of a and of b.
int worst_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t n, size_t *where = nullptr) {
    int worst = 0;
    for (size_t k = 0; k < FRAME_RGB; k++) {
        const int d = std::abs(int(a[n * FRAME_RGB + k]) - int(b[n * FRAME_RGB + k]));
        if (d > worst) {
            worst = d;
            if (where) *where = k / 3;
        }
    }
    return worst;
}

double mean_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t n) {
    double sum = 0;
    for (size_t k = 0; k < FRAME_RGB; k++) sum += std::abs(int(a[n * FRAME_RGB + k]) - int(b[n * FRAME_RGB + k]));
    return sum / FRAME_RGB;
}

// The frame lines of `flitool info`, one string each (the ring frame's
// not among them).
std::vector<std::string> frame_lines(const std::string &fli) {
    std::vector<std::string> out;
    const std::string text = flitool("info " + fli).output;
    size_t at = 0;
    while ((at = text.find("\nframe ", at)) != std::string::npos) {
        const size_t end = text.find('\n', at + 1);
        out.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return out;
}

int header_speed(const std::string &fli) {
    const std::vector<uint8_t> b = read_file(fli);
    return b.size() >= 18 ? b[16] | b[17] << 8 : -1;
}

// A chunk of a PNG file.
std::vector<uint8_t> chunk(const char *type, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> c = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                              uint8_t(data.size())};
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    const uLong crc = crc32(crc32(0L, reinterpret_cast<const Bytef *>(type), 4), data.data(), uInt(data.size()));
    for (int s = 24; s >= 0; s -= 8) c.push_back(uint8_t(crc >> s));
    return c;
}
std::vector<uint8_t> be32v(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The compressed rows of an RGBA picture (filter 0).
std::vector<uint8_t> deflated(const std::vector<uint8_t> &rgba, int w, int h) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + long(size_t(y) * size_t(w) * 4), rgba.begin() + long(size_t(y + 1) * size_t(w) * 4));
    }
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, raw.data(), uLong(raw.size()));
    out.resize(n);
    return out;
}

struct ApngFrame {
    int x, y, w, h;
    std::vector<uint8_t> rgba;
    int dispose, blend;
    int delay_cs;
};

// An APNG of 320 x 200 RGBA by hand: the first frame is the default
// picture; frames_said is what acTL says (-1: the frames there are).
std::vector<uint8_t> apng_of(const std::vector<ApngFrame> &frames, int frames_said = -1) {
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto add = [&](const std::vector<uint8_t> &c) { f.insert(f.end(), c.begin(), c.end()); };
    add(chunk("IHDR", cat({be32v(320), be32v(200), {8, 6, 0, 0, 0}})));
    add(chunk("acTL", cat({be32v(uint32_t(frames_said >= 0 ? frames_said : int(frames.size()))), be32v(0)})));
    uint32_t seq = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        const ApngFrame &fr = frames[i];
        add(chunk("fcTL", cat({be32v(seq++), be32v(uint32_t(fr.w)), be32v(uint32_t(fr.h)), be32v(uint32_t(fr.x)),
                               be32v(uint32_t(fr.y)), {0, uint8_t(fr.delay_cs), 0, 100, uint8_t(fr.dispose), uint8_t(fr.blend)}})));
        const std::vector<uint8_t> z = deflated(fr.rgba, fr.w, fr.h);
        if (i == 0)
            add(chunk("IDAT", z));
        else
            add(chunk("fdAT", cat({be32v(seq++), z})));
    }
    add(chunk("IEND", {}));
    return f;
}

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    for (size_t k = 0; k < p.size(); k += 4) {
        p[k] = r;
        p[k + 1] = g;
        p[k + 2] = b;
        p[k + 3] = a;
    }
    return p;
}

class Import : public testing::Test {
protected:
    TempDir dir;
};

}  // namespace

TEST_F(Import, AnimationsFromOtherWritersComeInAsFfmpegShowsThem) {
    if (!have_tools()) GTEST_SKIP() << "needs ffmpeg and ImageMagick";
    const std::string d = dir.path;
    // A frame that covers the screen, then smaller ones over it.
    const std::string base = "-size 320x200 gradient:red-blue ";
    // Half-transparent frames: holes the frame before shows through.
    const std::string holes = "\\( -size 120x80 xc:yellow -fill none -draw 'color 60,40 reset' -fill none "
                              "-draw 'rectangle 20,20 50,50' -repage +30+40 \\) ";
    struct Case {
        const char *name;
        std::string make;   // the shell command that writes in.*
        const char *file;
        int speed;          // the FLI speed its durations give
    } cases[] = {
        {"ffmpeg GIF (transparency, frame rectangles)",
         "ffmpeg -v error -f lavfi -i testsrc=size=320x200:rate=10:duration=1.2 in.gif", "in.gif", 7},
        {"ffmpeg GIF with a palette of its own",
         "ffmpeg -v error -f lavfi -i testsrc=size=320x200:rate=25:duration=0.6 -vf "
         "'split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse' in.gif",
         "in.gif", 3},
        {"ImageMagick GIF, local colour tables, disposal to the background",
         "convert -delay 20 " + base + "-dispose Background -delay 20 \\( -size 100x60 xc:lime -repage +10+10 \\) "
             "\\( -size 80x80 xc:'rgb(10,200,250)' -repage +200+100 \\) " + holes + "in.gif",
         "in.gif", 14},
        {"ImageMagick GIF, disposal to the frame before, transparent holes",
         "convert -delay 7 " + base + "-dispose Previous \\( -size 100x60 xc:orange -repage +10+10 \\) " + holes +
             "\\( -size 50x50 xc:purple -repage +250+20 \\) in.gif",
         "in.gif", 5},
        {"ImageMagick GIF, interlaced", "convert -delay 10 " + base + "\\( -size 320x200 plasma:fractal -colors 50 \\) -interlace GIF in.gif",
         "in.gif", 7},
        {"ffmpeg APNG (its blend and dispose choices)",
         "ffmpeg -v error -f lavfi -i testsrc=size=320x200:rate=10:duration=1 -vf "
         "'split[a][b];[a]palettegen=max_colors=200[p];[b][p]paletteuse' -plays 0 -f apng in.png",
         "in.png", 7},
        {"ffmpeg WebP, lossless, of a GIF's frames",
         "ffmpeg -v error -f lavfi -i testsrc=size=320x200:rate=10:duration=1 ref.gif && "
         "ffmpeg -v error -i ref.gif -c:v libwebp -lossless 1 -loop 0 in.webp",
         "in.webp", 7},
    };
    for (const Case &c : cases) {
        run("rm -f '" + d + "'/in.* '" + d + "'/ref.gif");
        ToolRun made = run("cd '" + d + "' && " + c.make);
        ASSERT_EQ(made.status, 0) << c.name << "\n" << made.output;
        const std::string in = dir.file(c.file), out = dir.file("out.fli");
        // ffmpeg cannot read animated WebP here: the GIF it was made from.
        const std::vector<uint8_t> want = ffmpeg_frames(std::string(c.file) == "in.webp" ? dir.file("ref.gif") : in);
        ASSERT_GT(want.size(), FRAME_RGB) << c.name;
        ToolRun r = flitool("make " + out + " " + in);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output;
        const std::vector<uint8_t> got = ffmpeg_rgb(out);
        const size_t frames = want.size() / FRAME_RGB;
        ASSERT_EQ(got.size(), (frames + 1) * FRAME_RGB) << c.name << ": the frames and the ring frame";
        for (size_t n = 0; n < frames; n++) {
            size_t where = 0;
            // Within the rounding to 6-bit levels and back.
            EXPECT_LE(worst_difference(want, got, n, &where), 4)
                << c.name << ": frame " << n + 1 << " at " << where % 320 << "," << where / 320;
        }
        EXPECT_EQ(header_speed(out), c.speed) << c.name;
    }
}

TEST_F(Import, ApngBlendsAndDisposesAsItSays) {
    if (!have_ffmpeg()) GTEST_SKIP() << "needs ffmpeg";
    // Frame 2 blends half-transparent red over the blue of frame 1 and is
    // put back after; frame 3 draws over frame 1 again, its source replacing
    // the pixels (transparency included) and cleared after; frame 4 draws
    // on what frame 3 left.
    std::vector<uint8_t> stripes = solid(320, 200, 0, 0, 255, 255);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x += 16) stripes[(size_t(y) * 320 + size_t(x)) * 4 + 1] = 255;
    const std::vector<ApngFrame> frames = {
        {0, 0, 320, 200, stripes, 0, 0, 10},
        {40, 30, 100, 80, solid(100, 80, 255, 0, 0, 128), 2, 1, 10},
        {150, 60, 60, 60, solid(60, 60, 0, 255, 0, 0), 1, 0, 10},
        {170, 70, 40, 40, solid(40, 40, 255, 255, 255, 255), 0, 1, 30},
    };
    const std::string in = dir.file("hand.png"), out = dir.file("out.fli");
    write_file(in, apng_of(frames));
    const std::vector<uint8_t> want = ffmpeg_frames(in);
    ASSERT_EQ(want.size(), 4 * FRAME_RGB);
    ToolRun r = flitool("make " + out + " " + in);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> got = ffmpeg_rgb(out);
    ASSERT_EQ(got.size(), 5 * FRAME_RGB);
    for (size_t n = 0; n < 4; n++) EXPECT_LE(worst_difference(want, got, n), 4) << "frame " << n + 1;
    // The cleared square shows black, the screen behind.
    const size_t hole = (size_t(65) * 320 + 155) * 3;
    EXPECT_EQ(got[2 * FRAME_RGB + hole], 0);
    EXPECT_EQ(got[2 * FRAME_RGB + hole + 2], 0);
    EXPECT_EQ(header_speed(out), 7) << "the most common duration, 1/10 s";

    // An APNG that holds more frames than its acTL says: the frames it
    // says are taken.
    write_file(in, apng_of(frames, 2));
    r = flitool("make " + out + " " + in);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("2 frames"), std::string::npos) << r.output;
}

TEST_F(Import, ReduceMakesOnePaletteAndKeepsEveryFrameNearItsSource) {
    if (!have_ffmpeg()) GTEST_SKIP() << "needs ffmpeg";
    // 24-bit frames of thousands of colours that change from frame to frame.
    const std::string in = dir.file("in.png"), out = dir.file("out.fli");
    ToolRun made = run("ffmpeg -v error -f lavfi -i testsrc2=size=320x200:rate=10:duration=1.2 -pix_fmt rgb24 -plays 0 -f apng '" +
                       in + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<uint8_t> want = ffmpeg_frames(in);
    const size_t frames = want.size() / FRAME_RGB;
    ASSERT_EQ(frames, 12u);

    ToolRun refused = flitool("make " + out + " " + in);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("add --reduce"), std::string::npos) << refused.output;
    EXPECT_FALSE(std::ifstream(out).good());

    for (const char *option : {"--reduce", "--dither"}) {
        ToolRun r = flitool(std::string("make ") + option + " " + out + " " + in);
        ASSERT_EQ(r.status, 0) << option << "\n" << r.output;
        // One palette: a colour chunk in frame 1 and in no other.
        const std::vector<std::string> lines = frame_lines(out);
        ASSERT_EQ(lines.size(), frames) << option;
        EXPECT_NE(lines[0].find("colour"), std::string::npos) << lines[0];
        for (size_t n = 1; n < lines.size(); n++) EXPECT_EQ(lines[n].find("colour"), std::string::npos) << option << ": " << lines[n];
        const std::vector<uint8_t> got = ffmpeg_rgb(out);
        ASSERT_EQ(got.size(), (frames + 1) * FRAME_RGB);
        for (size_t n = 0; n < frames; n++) {
            // Measured: about 0.9 levels (of 255) on average without dither,
            // 1.1 with it (dither trades each pixel's error for the area's).
            EXPECT_LT(mean_difference(want, got, n), 2.0) << option << ": frame " << n + 1;
        }
    }
}

TEST_F(Import, PicturesOfOtherSizesAreFittedAndFilled) {
    if (!have_convert()) GTEST_SKIP() << "needs ImageMagick";
    // An indexed picture of 640 x 480: a white frame of 4 pixels round it,
    // red inside.
    const std::string in = dir.file("big.png"), out = dir.file("out.fli");
    ASSERT_EQ(run("convert -size 632x472 xc:red -bordercolor white -border 4 -fill black -draw 'point 10,10' PNG8:'" + in +
                  "'").status, 0);
    ToolRun refused = flitool("make " + out + " " + in);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("640 x 480 pixels, but FLI pictures are 320 x 200 (add --fit or --fill"), std::string::npos)
        << refused.output;
    struct Case {
        const char *options;
        int left, top, right, bottom;   // the white frame's lines on the screen (-1: off it)
    } cases[] = {
        {"--fit", 26, 0, 292, 199},
        {"--fill", 0, -1, 319, -1},
        {"--fit --smooth", 26, 0, 292, 199},
    };
    for (const Case &c : cases) {
        ToolRun r = flitool(std::string("make ") + c.options + " " + out + " " + in);
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
        Fli_head head;
        Jfile f = fli_open(out.c_str(), &head);
        ASSERT_GE(f, 0);
        Screen s = new_screen();
        ASSERT_EQ(fli_read_display_frame(f, s.get(), 0), AA_SUCCESS);
        dos_close(f);
        auto colour = [&](int x, int y) {
            const uint8_t *c6 = &s->cmap[s->p[y * 320 + x] * 3];
            return std::to_string(c6[0]) + "," + std::to_string(c6[1]) + "," + std::to_string(c6[2]);
        };
        const std::string white = "63,63,63", red = "63,0,0";
        EXPECT_EQ(colour(160, 100), red) << c.options;
        if (c.left > 0) {
            EXPECT_EQ(s->p[100 * 320 + c.left - 1], 0) << c.options << ": the border is colour 0";
            EXPECT_EQ(s->p[100 * 320 + c.right + 1], 0) << c.options;
        }
        if (std::string(c.options).find("smooth") == std::string::npos) {
            EXPECT_EQ(colour(c.left, 100), white) << c.options;
            EXPECT_EQ(colour(c.right, 100), white) << c.options;
            EXPECT_EQ(colour(c.left + 4, 100), red) << c.options;
            if (c.top >= 0) EXPECT_EQ(colour(160, c.top), white) << c.options;
            if (c.bottom >= 0) EXPECT_EQ(colour(160, c.bottom), white) << c.options;
            if (c.top < 0) EXPECT_EQ(colour(160, 0), red) << c.options << ": the top is cropped";
        } else {
            // The one-pixel line averaged with the red inside, then put back
            // onto the picture's palette: no colour that is not in it.
            const std::string edge = colour(c.left, 100);
            EXPECT_TRUE(edge == white || edge == red || edge == "0,0,0") << edge;
        }
    }
}

namespace {

// An FLC of w x h: a white frame of 3 pixels round red, a black line of 4
// down the middle (lines that every scale here keeps), palette entries 0
// black, 1 white, 2 red, 3 grey.
std::vector<uint8_t> framed_flc(int w, int h, bool chequer = false) {
    Canvas c(w, h);
    c.rgb[3] = c.rgb[4] = c.rgb[5] = 255;
    c.rgb[6] = 255;
    c.rgb[9] = c.rgb[10] = c.rgb[11] = 128;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t v = x < 3 || y < 3 || x >= w - 3 || y >= h - 3 ? 1 : x >= w / 2 - 2 && x <= w / 2 + 1 ? 0 : 2;
            if (chequer) v = (x + y) % 2;
            c.p[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    HandFile f;
    f.type = FLCH_MAGIC;
    f.w = w;
    f.h = h;
    f.speed = 100;
    f.ring = false;
    f.frames.push_back(frame_of(cat({colour_chunk(c.rgb, FLC_COLOR256), brun_chunk(c)}), 2));
    return bytes_of(f);
}

}  // namespace

TEST_F(Import, RecodeFitsAndFillsFlcOfOtherSizes) {
    const std::string in = dir.file("in.flc"), out = dir.file("out.fli");
    struct Case {
        int w, h;
        const char *options;
        int left, top, right, bottom;   // the frame's lines on the screen (-1: off it)
    } cases[] = {
        {640, 480, "--fit", 26, 0, 292, 199},
        {640, 480, "--fill", 0, -1, 319, -1},
        {321, 199, "--fit", 0, 1, 319, 198},
        {200, 400, "--fit", 110, 0, 209, 199},
        {1000, 100, "--fill", -1, 0, -1, 199},
    };
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h) + " " + c.options;
        write_file(in, framed_flc(c.w, c.h));
        if (c.w != 320 || c.h != 200) {
            ToolRun refused = flitool("recode " + in + " " + out);
            EXPECT_EQ(refused.status, 1) << what;
            EXPECT_NE(refused.output.find("add --fit or --fill"), std::string::npos) << refused.output;
        }
        ToolRun r = flitool(std::string("recode ") + in + " " + out + " " + c.options);
        ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
        Fli_head head;
        Jfile f = fli_open(out.c_str(), &head);
        ASSERT_GE(f, 0) << what;
        EXPECT_EQ(head.speed, 7) << what << ": 100 ms a frame";
        Screen s = new_screen();
        ASSERT_EQ(fli_read_display_frame(f, s.get(), 0), AA_SUCCESS);
        dos_close(f);
        auto at = [&](int x, int y) { return int(s->p[y * 320 + x]); };
        EXPECT_EQ(s->cmap[6], 63) << what << ": the palette, at 6-bit levels";
        if (c.left >= 0) {
            EXPECT_EQ(at(c.left, 100), 1) << what;
            EXPECT_EQ(at(c.right, 100), 1) << what;
            if (c.left > 0) EXPECT_EQ(at(c.left - 1, 100), 0) << what << ": the border";
        }
        if (c.top >= 0) {
            EXPECT_EQ(at(150, c.top), 1) << what;
            EXPECT_EQ(at(150, c.bottom), 1) << what;
            if (c.top > 0) EXPECT_EQ(at(150, c.top - 1), 0) << what << ": the border";
        } else {
            EXPECT_EQ(at(150, 0), 2) << what << ": the top is cropped";
        }
        // The line down the middle stays in the middle.
        bool middle = false;
        for (int x = 157; x <= 162; x++) middle = middle || at(x, 100) == 0;
        EXPECT_TRUE(middle) << what;
    }
    // Averaged: a chequer of black and white halved becomes the palette's grey.
    write_file(in, framed_flc(640, 400, true));
    ToolRun r = flitool("recode " + in + " " + out + " --fit --smooth");
    ASSERT_EQ(r.status, 0) << r.output;
    Fli_head head;
    Jfile f = fli_open(out.c_str(), &head);
    ASSERT_GE(f, 0);
    Screen s = new_screen();
    ASSERT_EQ(fli_read_display_frame(f, s.get(), 0), AA_SUCCESS);
    dos_close(f);
    for (int k : {0, 1000, 32160, 63999}) EXPECT_EQ(s->p[k], 3) << k;
    for (const char *bad : {"--smooth", "--fit --fill"})
        EXPECT_EQ(flitool(std::string("recode ") + in + " " + out + " " + bad).status, 2) << bad;
}

// More than 256 colours in all, at most 256 in each frame (a GIF's local
// colour tables): each frame gets a palette of its own, exactly, and the
// frame whose palette changes carries it as a colour chunk.
TEST_F(Import, FramesOfTheirOwnColoursGetTheirOwnPalettes) {
    if (!have_tools()) GTEST_SKIP() << "needs ffmpeg and ImageMagick";
    const std::string in = dir.file("in.gif"), out = dir.file("out.fli");
    // 250 colours in bands, at display levels; the second set of 250 with
    // blue where the first has none.
    for (int k = 0; k < 2; k++) {
        std::vector<uint8_t> rgb(FRAME_RGB);
        for (size_t p = 0; p < 64000; p++) {
            const int i = int(p % 320 + p / 320 * 7) % 250;
            rgb[p * 3] = dac_expand(uint8_t(i & 63));
            rgb[p * 3 + 1] = dac_expand(uint8_t((i >> 6) * 16));
            rgb[p * 3 + 2] = dac_expand(uint8_t(k * 63));
        }
        write_file(dir.file("f" + std::to_string(k) + ".rgb"), rgb);
    }
    const std::string f0 = "rgb:'" + dir.file("f0.rgb") + "'", f1 = "rgb:'" + dir.file("f1.rgb") + "'";
    ASSERT_EQ(run("convert -delay 10 -size 320x200 -depth 8 " + f0 + " " + f1 + " " + f1 + " '" + in + "'").status, 0);
    ToolRun r = flitool("make " + out + " " + in);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("a palette of each frame's colours"), std::string::npos) << r.output;
    const std::vector<uint8_t> want = ffmpeg_frames(in), got = ffmpeg_rgb(out);
    ASSERT_EQ(want.size(), 3 * FRAME_RGB);
    ASSERT_EQ(got.size(), 4 * FRAME_RGB);
    for (size_t n = 0; n < 3; n++) EXPECT_LE(worst_difference(want, got, n), 4) << "frame " << n + 1;
    const std::vector<std::string> lines = frame_lines(out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("colour"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].find("colour"), std::string::npos) << lines[2] << ": the same palette as the frame before";
}

// GIF files as other writers bend them, read as the widely used readers
// read them: no trailer, a screen of 0 x 0 or smaller than the first frame
// (the canvas grows to hold it), a later frame reaching past the screen
// (clipped). Each comes in as ffmpeg shows the file it was made from.
TEST_F(Import, BentGifsComeInAsTheReadersShowThem) {
    if (!have_ffmpeg()) GTEST_SKIP() << "needs ffmpeg";
    const std::string base = dir.file("base.gif"), in = dir.file("in.gif"), out = dir.file("out.fli");
    ASSERT_EQ(run("ffmpeg -v error -f lavfi -i testsrc=size=320x200:rate=10:duration=0.5 '" + base + "'").status, 0);
    const std::vector<uint8_t> original = read_file(base), want = ffmpeg_frames(base);
    ASSERT_EQ(original.back(), 0x3B);
    struct Case {
        const char *name;
        void (*bend)(std::vector<uint8_t> &);
    } cases[] = {
        {"no trailer", [](std::vector<uint8_t> &g) { g.pop_back(); }},
        {"a screen of 0 x 0", [](std::vector<uint8_t> &g) { std::fill(g.begin() + 6, g.begin() + 10, 0); }},
        {"a screen of 100 x 50", [](std::vector<uint8_t> &g) {
             g[6] = 100;
             g[7] = 0;
             g[8] = 50;
             g[9] = 0;
         }},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bent = original;
        c.bend(bent);
        write_file(in, bent);
        ToolRun r = flitool("make " + out + " " + in);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output;
        const std::vector<uint8_t> got = ffmpeg_rgb(out);
        const size_t frames = want.size() / FRAME_RGB;
        ASSERT_EQ(got.size(), (frames + 1) * FRAME_RGB) << c.name;
        for (size_t n = 0; n < frames; n++) EXPECT_LE(worst_difference(want, got, n), 4) << c.name << ": frame " << n + 1;
    }
    // A frame that reaches past the screen is clipped to it: a 320 x 200
    // screen whose second frame, 40 x 40, starts at 300, 190.
    ASSERT_EQ(run("convert -size 320x200 xc:navy \\( -size 40x40 xc:yellow -repage +300+190 \\) -set page 320x200 '" + in + "'")
                  .status, 0);
    ToolRun r = flitool("make " + out + " " + in);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> got = ffmpeg_rgb(out);
    ASSERT_EQ(got.size(), 3 * FRAME_RGB);
    auto px = [&](int frame, int x, int y) { return got[size_t(frame) * FRAME_RGB + (size_t(y) * 320 + size_t(x)) * 3 + 2]; };
    EXPECT_GT(px(0, 310, 195), 100) << "navy";
    EXPECT_LT(px(1, 310, 195), 50) << "yellow";
    EXPECT_GT(px(1, 290, 195), 100) << "navy";
}

// What flitool export writes comes back through make as the frames it was
// made from, exactly: the export keeps every pixel at the display's levels,
// and make takes them back to the same 6-bit levels. (A WebP joins equal
// frames, so its frames are compared as they are shown, by time.)
TEST_F(Import, ExportedAnimationsComeBackExactly) {
    std::vector<Screen> pictures;
    for (int k = 0; k < 6; k++) {
        pictures.push_back(new_screen());
        Vscreen *s = pictures.back().get();
        fill_ramp_palette(s, k / 3);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) s->p[y * 320 + x] = uint8_t(((x + 7 * k) / 10 + y / 10) % 40);
        rect(s, 20 + 30 * k, 50, 80 + 30 * k, 120, uint8_t(100 + k));
    }
    const std::string anim = dir.file("anim.fli"), out = dir.file("back.fli");
    write_animation(anim, pictures, 7);
    std::vector<std::vector<uint8_t>> want;
    for (const Screen &s : pictures) want.push_back(to_rgb(s.get()));
    for (const char *kind : {"gif", "png", "webp"}) {
        const std::string exported = dir.file(std::string("anim.") + kind);
        ToolRun e = flitool("export " + anim + " " + exported);
        ASSERT_EQ(e.status, 0) << kind << "\n" << e.output;
        ToolRun r = flitool("make " + out + " " + exported);
        ASSERT_EQ(r.status, 0) << kind << "\n" << r.output;
        Fli_head head;
        Jfile f = fli_open(out.c_str(), &head);
        ASSERT_GE(f, 0) << kind;
        EXPECT_EQ(head.frame_count, 6) << kind;
        EXPECT_EQ(head.speed, 7) << kind << ": the durations give the speed back";
        Screen s = new_screen();
        for (int n = 0; n < head.frame_count; n++) {
            ASSERT_EQ(fli_read_display_frame(f, s.get(), 0), AA_SUCCESS) << kind;
            EXPECT_EQ(to_rgb(s.get()), want[size_t(n)]) << kind << ": frame " << n + 1;
        }
        dos_close(f);
    }
}
