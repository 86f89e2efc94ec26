// Files of other writers that bend the format in ways players accept:
// packets past the end of a line, odd chunk sizes, a header that disagrees
// with the frames, frame1_off 0, no ring frame. Each fixture is decoded by
// our library (as celoview and the editor read it), by flitool and by
// ffmpeg to the same pictures; flitool check notes it, --strict fails it and
// recode mends it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "fli_test_util.h"

using namespace flitest;

namespace {

// A 320 x 200 picture of levels the display can show (6-bit, expanded).
Canvas picture(int k) {
    Canvas c(320, 200);
    for (int i = 0; i < 256; i++) {
        c.rgb[size_t(i) * 3] = dac_expand(uint8_t((i + k) & 63));
        c.rgb[size_t(i) * 3 + 1] = dac_expand(uint8_t((i / 4) & 63));
        c.rgb[size_t(i) * 3 + 2] = dac_expand(uint8_t((63 - i / 4 + k) & 63));
    }
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) c.p[size_t(y) * 320 + size_t(x)] = uint8_t((x / 7 + y / 5 + k * 3) & 255);
    return c;
}

Screen screen_of(const Canvas &c) {
    Screen s = new_screen();
    std::memcpy(s->p, c.p.data(), 64000);
    for (int k = 0; k < 768; k++) s->cmap[k] = uint8_t(c.rgb[size_t(k)] >> 2);
    return s;
}

// The change between two pictures as our own writer makes it.
std::vector<uint8_t> our_frame(const Canvas &now, const Canvas &was) {
    Screen a = screen_of(now), b = screen_of(was);
    return encode(a.get(), b.get(), false);
}

// The pictures of a fixture and its frames.
struct Fixture {
    const char *name;
    HandFile file;
    std::vector<Canvas> pictures;   // the frames of the animation, in order
    const char *note;               // what flitool check says of it
};

// Frame 1, then a frame of delta packets that run past their lines, then
// a byte-run frame with a line that runs over, then the ring frame.
void spill_frames(std::vector<std::vector<uint8_t>> &frames, std::vector<Canvas> &pics) {
    Canvas a = picture(0);
    frames.push_back(frame_of(cat({colour_chunk(a.rgb, FLI_COLOR), brun_chunk(a)}), 2));
    pics.push_back(a);

    Canvas b = a;
    std::vector<uint8_t> lit(40);
    for (int i = 0; i < 40; i++) lit[size_t(i)] = uint8_t(200 + i);
    // Line 20: skip 290, 40 bytes (10 into line 21). Line 21: skip 300, a run
    // of 50 of colour 9 (30 into line 22). Line 22: skips of 510, then two
    // bytes (at column 190 of line 23).
    auto d = cat({le16(20), le16(3), {2, 255, 0, 35, 40}, lit, {2, 255, 0, 45, uint8_t(-50), 9},
                  {3, 255, 0, 255, 0, 0, 2, 44, 45}});
    frames.push_back(frame_of(chunk_of(FLI_LC, d), 1));
    std::memcpy(&b.p[20 * 320 + 290], lit.data(), 40);
    std::memset(&b.p[21 * 320 + 300], 9, 50);
    b.p[23 * 320 + 190] = 44, b.p[23 * 320 + 191] = 45;
    pics.push_back(b);

    Canvas c = b;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) c.p[size_t(y) * 320 + size_t(x)] = uint8_t(y < 100 ? 5 : 6);
    // Line 60 says 330 pixels; the ten of line 61 are written over by it.
    std::vector<uint8_t> brun;
    for (int y = 0; y < 200; y++) {
        uint8_t v = uint8_t(y < 100 ? 5 : 6);
        if (y == 60)
            brun.insert(brun.end(), {3, 127, v, 127, v, 76, v});
        else
            brun.insert(brun.end(), {3, 127, v, 127, v, 66, v});
    }
    frames.push_back(frame_of(chunk_of(FLI_BRUN, brun), 1));
    pics.push_back(c);
    frames.push_back(our_frame(a, c));
}

// Three frames of our own writer with the ring frame.
void plain_frames(std::vector<std::vector<uint8_t>> &frames, std::vector<Canvas> &pics) {
    Canvas a = picture(0), b = picture(1), c = picture(2);
    frames.push_back(frame_of(cat({colour_chunk(a.rgb, FLI_COLOR), brun_chunk(a)}), 2));
    frames.push_back(our_frame(b, a));
    frames.push_back(our_frame(c, b));
    frames.push_back(our_frame(a, c));
    pics = {a, b, c};
}

std::vector<Fixture> fixtures() {
    std::vector<Fixture> list;
    auto add = [&](const char *name, void (*make)(std::vector<std::vector<uint8_t>> &, std::vector<Canvas> &),
                   const char *note) -> HandFile & {
        list.push_back({name, {}, {}, note});
        make(list.back().file.frames, list.back().pictures);
        return list.back().file;
    };
    add("spill", spill_frames, "packets run past the end of their line");
    {
        // A delta chunk of odd size, and a colour chunk straight behind it.
        HandFile &f = add("odd-size", plain_frames, "of odd size without padding");
        Fixture &x = list.back();
        Canvas d = x.pictures.back();
        d.p[7 * 320 + 11] = 77, d.p[7 * 320 + 12] = 78;
        d.rgb[3 * 5] = dac_expand(40);
        auto lc = chunk_of(FLI_LC, cat({le16(7), le16(1), {1, 11, 2, 77, 78}}));
        auto colour = chunk_of(FLI_COLOR, cat({le16(1), {5, 1, 40, uint8_t(d.rgb[16] >> 2), uint8_t(d.rgb[17] >> 2)}}));
        EXPECT_EQ(lc.size() % 2, 1u);
        f.frames.insert(f.frames.end() - 1, frame_of(cat({lc, colour}), 2));
        f.frames.back() = our_frame(x.pictures[0], d);
        x.pictures.push_back(d);
    }
    add("count-high", plain_frames, "header counts 10 frames").count = 10;
    add("count-low", plain_frames, "header counts 1 frame,").count = 1;
    add("frame1-zero", plain_frames, "frame1_off 0").frame1_off = 0;
    {
        HandFile &f = add("no-ring", plain_frames, "no ring frame behind frame 3");
        f.frames.pop_back();
        f.ring = false;
    }
    return list;
}

std::string present_line(const Vscreen *s) {
    char line[32];
    std::snprintf(line, sizeof line, "%08lx %08lx", crc32(0L, s->p, 64000), crc32(0L, s->cmap, 768));
    return line;
}

}  // namespace

TEST(LaxFiles, OurLibraryFlitoolAndFfmpegSeeTheSamePictures) {
    TempDir dir;
    const bool ffmpeg = have_ffmpeg(), convert = have_convert();
    for (const Fixture &x : fixtures()) {
        SCOPED_TRACE(x.name);
        const std::string path = dir.file(std::string(x.name) + ".fli");
        write_file(path, bytes_of(x.file));
        const size_t n = x.pictures.size();

        // The library, as the player and the editor read frames.
        Fli_head head;
        Jfile file = fli_open(path.c_str(), &head);
        ASSERT_GE(file, 0);
        Screen s = new_screen();
        for (size_t i = 0; i < n; i++) {
            ASSERT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS) << "frame " << i + 1;
            EXPECT_EQ(to_rgb(s.get()), x.pictures[i].as_rgb()) << "frame " << i + 1;
        }
        dos_close(file);

        ToolRun check = flitool("check " + path);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find(x.note), std::string::npos) << check.output;
        EXPECT_EQ(flitool("check --strict " + path).status, 1);

        if (convert) {
            const std::string out = dir.file(std::string(x.name) + "-frames");
            ToolRun frames = flitool("frames " + path + " " + out);
            ASSERT_EQ(frames.status, 0) << frames.output;
            for (size_t i = 0; i < n; i++) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame-%05zu.png", i + 1);
                EXPECT_EQ(png_rgb(out + name), x.pictures[i].as_rgb()) << name;
            }
        }
        if (ffmpeg) {
            // ffmpeg shows every frame present, the ring frame too.
            std::vector<uint8_t> theirs = ffmpeg_rgb(path);
            const size_t shown = x.file.frames.size();
            ASSERT_EQ(theirs.size(), shown * 192000);
            for (size_t i = 0; i < shown; i++)
                EXPECT_TRUE(std::equal(theirs.begin() + long(i * 192000), theirs.begin() + long((i + 1) * 192000),
                                       x.pictures[i < n ? i : 0].as_rgb().begin()))
                    << "ffmpeg frame " << i + 1;
        }

        const std::string mended = dir.file(std::string(x.name) + "-mended.fli");
        ASSERT_EQ(flitool("recode " + path + " " + mended).status, 0);
        ToolRun strict = flitool("check --strict " + mended);
        EXPECT_EQ(strict.status, 0) << strict.output;
        file = fli_open(mended.c_str(), &head);
        ASSERT_GE(file, 0);
        EXPECT_EQ(head.frame_count, n);
        for (size_t i = 0; i <= n; i++) {
            ASSERT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS);
            EXPECT_EQ(to_rgb(s.get()), x.pictures[i < n ? i : 0].as_rgb()) << "mended frame " << i + 1;
        }
        dos_close(file);
    }
}

// celoview plays a file whose packets run past their lines whole, from
// memory and from disk, showing the pictures the library decodes.
TEST(LaxFiles, CeloviewPlaysPacketsPastTheLineEnd) {
    TempDir dir;
    Fixture x = fixtures()[0];
    const std::string path = dir.file("spill.fli"), script = dir.file("empty.txt"), log = dir.file("present.log");
    write_file(path, bytes_of(x.file));
    std::ofstream(script) << "# nothing\n";
    std::vector<std::string> want;
    for (const Canvas &c : x.pictures) want.push_back(present_line(screen_of(c).get()));
    for (const char *mode : {"", " /d"}) {
        std::remove(log.c_str());
        ToolRun r = run("CELO_PRESENT_LOG='" + log + "' " + CELOVIEW_PATH + " --script '" + script + "' /r=1" + mode +
                        " '" + path + "'");
        EXPECT_EQ(r.status, 0) << mode << r.output;
        std::ifstream in(log);
        std::vector<std::string> shown;
        for (std::string line; std::getline(in, line);)
            if (shown.empty() || shown.back() != line) shown.push_back(line);
        // Every picture in order (the ring frame brings back the first).
        size_t at = 0;
        for (const std::string &line : shown)
            if (at < want.size() && line == want[at]) at++;
        EXPECT_EQ(at, want.size()) << mode;
    }
}
