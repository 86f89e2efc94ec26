// FLC files (type 0xAF12) made by a small writer of our own: colours of
// 8-bit levels, the word-oriented line change, byte-run and uncompressed
// frames, a prefix frame and a postage stamp, at 320 x 200 and at other
// sizes. flitool reads them as ffmpeg does; recode makes an FLI of the
// 320 x 200 ones; the player and the editor's reader refuse them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <fstream>
#include <zlib.h>

#include "flc_fixtures.h"
#include "fli_test_util.h"

using namespace flitest;

namespace {

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(FlcFiles, FlitoolReadsThemAsFfmpegDoesAtAnySize) {
    TempDir dir;
    // Odd widths twice: with last pixels set by the word delta, which only
    // our own pictures are the measure of, and without, for ffmpeg.
    struct Size {
        int w, h;
        bool steady_edge;
    };
    for (auto [w, h, steady] : {Size{320, 200, false}, Size{192, 120, false}, Size{75, 41, false}, Size{75, 41, true},
                                Size{1, 1, true}, Size{321, 199, true}, Size{640, 480, false}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (steady ? ", steady edge" : ""));
        FlcAnim a = flc_anim(w, h, steady);
        const std::string path = dir.file("anim-" + std::to_string(w) + ".flc");
        write_file(path, bytes_of(a.file));

        ToolRun check = flitool("check --strict " + path);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("OK, FLC " + std::to_string(w) + " x " + std::to_string(h) +
                                    ", 6 frames and the ring frame"), std::string::npos) << check.output;
        ToolRun info = flitool("info " + path);
        EXPECT_EQ(info.status, 0) << info.output;
        for (const char *what : {"(FLC)", "speed 70 ms", "prefix frame at 128", "colour-256 778", "stamp 10",
                                 "word-delta", "black 6", "colour 778", "delta", "ring frame at"})
            EXPECT_NE(info.output.find(what), std::string::npos) << what << "\n" << info.output;

        if (have_convert()) {
            const std::string out = dir.file("frames-" + std::to_string(w));
            ToolRun frames = flitool("frames " + path + " " + out);
            ASSERT_EQ(frames.status, 0) << frames.output;
            for (size_t i = 0; i < a.pictures.size(); i++) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame-%05zu.png", i + 1);
                EXPECT_EQ(png_rgb(out + name), a.pictures[i].as_rgb()) << name;
            }
        }
        // ffmpeg sets the last pixel of an odd line one row stride along, so
        // odd widths whose last pixels change are compared with our own
        // pictures only.
        if (have_ffmpeg() && (w % 2 == 0 || steady)) {
            std::vector<uint8_t> theirs = ffmpeg_rgb(path);
            const size_t bytes = size_t(w) * size_t(h) * 3, n = a.pictures.size();
            ASSERT_EQ(theirs.size(), bytes * (n + 1));
            for (size_t i = 0; i <= n; i++) {
                std::vector<uint8_t> want = a.pictures[i < n ? i : 0].as_rgb();
                EXPECT_TRUE(std::equal(want.begin(), want.end(), theirs.begin() + long(i * bytes))) << "ffmpeg frame " << i + 1;
            }
        }
    }
}

TEST(FlcFiles, RecodeMakesAnFliOfA320By200OneAndRefusesOtherSizes) {
    TempDir dir;
    FlcAnim a = flc_anim(320, 200);
    const std::string flc = dir.file("anim.flc"), fli = dir.file("anim.fli");
    write_file(flc, bytes_of(a.file));
    ToolRun r = flitool("recode " + flc + " " + fli);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(flitool("check --strict " + fli).status, 0);
    Fli_head head;
    Jfile file = fli_open(fli.c_str(), &head);
    ASSERT_GE(file, 0);
    EXPECT_EQ(head.frame_count, 6);
    EXPECT_EQ(head.speed, 5);   // 70 ms in 1/70 s
    Screen s = new_screen();
    for (size_t i = 0; i < a.pictures.size(); i++) {
        ASSERT_EQ(fli_read_display_frame(file, s.get(), 0), AA_SUCCESS);
        std::vector<uint8_t> want = a.pictures[i].as_rgb();
        for (uint8_t &v : want) v = dac_expand(fli_level6(v));   // the nearest level an FLI holds
        EXPECT_EQ(to_rgb(s.get()), want) << "frame " << i + 1;
    }
    dos_close(file);

    FlcAnim other = flc_anim(192, 120);
    write_file(flc, bytes_of(other.file));
    const std::string refused = dir.file("other.fli");
    ToolRun no = flitool("recode " + flc + " " + refused);
    EXPECT_EQ(no.status, 1);
    EXPECT_NE(no.output.find("FLI pictures are 320 x 200"), std::string::npos) << no.output;
    EXPECT_FALSE(exists(refused));
}

// What the player's presentation log says of a picture of an FLC's own
// size: the CRC-32 of its pixels and of its 8-bit colours.
std::string picture_line(const Canvas &c) {
    char line[32];
    std::snprintf(line, sizeof line, "%08lx %08lx", crc32(0L, c.p.data(), uInt(c.p.size())), crc32(0L, c.rgb.data(), 768));
    return line;
}

std::vector<std::string> log_lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// From memory every pass shows frames 1 to 6; from disk frame 1 is shown
// once and each pass runs from frame 2 through the ring frame.
TEST(FlcFiles, CeloviewPlaysThemAtAnySizeFromMemoryAndFromDisk) {
    TempDir dir;
    const std::string script = dir.file("empty.txt"), log = dir.file("present.log");
    std::ofstream(script) << "# nothing\n";
    for (auto [w, h] : {std::pair{1, 1}, std::pair{321, 199}, std::pair{640, 480}, std::pair{320, 200}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        FlcAnim a = flc_anim(w, h);
        const std::string path = dir.file("anim.flc");
        write_file(path, bytes_of(a.file));
        std::vector<std::string> p;
        for (const Canvas &c : a.pictures) p.push_back(picture_line(c));
        for (const char *mode : {"", " /d"}) {
            std::remove(log.c_str());
            ToolRun r = run("CELO_PRESENT_LOG='" + log + "' " + CELOVIEW_PATH + " --script '" + script + "' /r=2" + mode +
                            " '" + path + "'");
            EXPECT_EQ(r.status, 0) << mode << r.output;
            std::vector<std::string> want = p;
            want.insert(want.end(), p.begin(), p.end());
            if (*mode) want.push_back(p[0]);
            EXPECT_EQ(log_lines(log), want) << mode;
        }
        // A snapshot of the script is the picture at its own size.
        if (have_convert()) {
            const std::string snap = dir.file("snap.png"), snap_script = dir.file("snap.txt");
            std::ofstream(snap_script) << "wait 30\nsnap " << snap << "\nkey Esc\n";
            ToolRun r = run(std::string(CELOVIEW_PATH) + " --script '" + snap_script + "' '" + path + "'");
            EXPECT_EQ(r.status, 0) << r.output;
            const std::vector<uint8_t> shown = png_rgb(snap);
            bool one_of_them = false;
            for (const Canvas &c : a.pictures) one_of_them = one_of_them || shown == c.as_rgb();
            EXPECT_TRUE(one_of_them) << "a snapshot of " << shown.size() << " bytes";
        }
    }
}

// Headers other writers leave as they are: a file size and frame offsets
// that say nothing, room between the header and frame 1 that the header's
// offset of frame 1 steps over. celoview plays them, flitool passes them
// with a note.
TEST(FlcFiles, HeadersThatBendArePlayedAndPassed) {
    TempDir dir;
    const std::string script = dir.file("empty.txt"), log = dir.file("present.log"), path = dir.file("bent.flc");
    std::ofstream(script) << "# nothing\n";
    const FlcAnim a = flc_anim(64, 40);
    std::vector<std::string> want;
    for (const Canvas &c : a.pictures) want.push_back(picture_line(c));
    struct Case {
        const char *name;
        std::function<void(HandFile &)> bend;
    } cases[] = {
        {"file size lies", [](HandFile &f) { f.size = 12345; }},
        {"no frame offsets", [](HandFile &f) { f.frame1_off = 0; }},
        {"room after the header", [](HandFile &f) { f.prefix.push_back(std::vector<uint8_t>(40, 0)); }},
        {"depth 0", [](HandFile &f) { f.depth = 0; }},
    };
    for (const Case &c : cases) {
        HandFile f = a.file;
        c.bend(f);
        write_file(path, bytes_of(f));
        ToolRun check = flitool("check " + path);
        EXPECT_EQ(check.status, 0) << c.name << "\n" << check.output;
        EXPECT_NE(check.output.find("OK as players read it"), std::string::npos) << c.name << "\n" << check.output;
        for (const char *mode : {"", " /d"}) {
            std::remove(log.c_str());
            ToolRun r = run("CELO_PRESENT_LOG='" + log + "' " + CELOVIEW_PATH + " --script '" + script + "' /r=1" + mode +
                            " '" + path + "'");
            EXPECT_EQ(r.status, 0) << c.name << mode << r.output;
            std::vector<std::string> shown = log_lines(log);
            if (*mode) shown.pop_back();   // the ring frame's picture, frame 1's
            EXPECT_EQ(shown, want) << c.name << mode;
        }
    }
}

// An FLC's speed is milliseconds; /s and the keys work in 1/70 s as for an
// FLI. Frames shown while a scripted wait of 100 ticks (about 5.5 s) runs.
TEST(FlcFiles, CeloviewTakesTheSpeedInMillisecondsAndTheKeysStepIt) {
    TempDir dir;
    const std::string script = dir.file("script.txt"), log = dir.file("present.log"), path = dir.file("anim.flc");
    struct Case {
        const char *name;
        uint32_t ms;
        const char *args, *keys;
        size_t least, most;
    } cases[] = {
        {"70 ms", 70, "", "", 70, 85},
        {"three times Down: 70 ms and 3/70 s", 70, "", "key Down\nkey Down\nkey Down\n", 44, 54},
        {"Up to no delay", 70, "", "key Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\n", 400, 100000},
        {"/s=10: 10/70 s", 70, "/s=10 ", "", 34, 42},
        {"the longest delay a header can give", 0xFFFFFFFFu, "", "", 0, 0},
    };
    for (const Case &c : cases) {
        FlcAnim a = flc_anim(32, 20);
        a.file.speed = c.ms;
        write_file(path, bytes_of(a.file));
        std::ofstream(script) << c.keys << "wait 100\nkey Esc\n";
        std::remove(log.c_str());
        ToolRun r = run("CELO_PRESENT_LOG='" + log + "' " + CELOVIEW_PATH + " --script '" + script + "' " + c.args + "'" +
                        path + "'");
        EXPECT_EQ(r.status, 0) << c.name << r.output;
        const size_t shown = log_lines(log).size();
        EXPECT_GE(shown, c.least) << c.name;
        EXPECT_LE(shown, c.most) << c.name;
    }
}

TEST(FlcFiles, CeloviewRefusesPicturesLargerThan4096AndTheEditorsReaderRefusesThemAll) {
    TempDir dir;
    const std::string flc = dir.file("anim.flc"), script = dir.file("empty.txt");
    std::ofstream(script) << "";
    write_file(flc, bytes_of(flc_anim(320, 200).file));
    Fli_head head;
    EXPECT_EQ(fli_open(flc.c_str(), &head), AA_ERR_BADTYPE);
    for (auto [w, h] : {std::pair{65535, 65535}, std::pair{4097, 10}, std::pair{10, 4097}}) {
        HandFile f = flc_anim(4, 4).file;
        f.w = w;
        f.h = h;
        write_file(flc, bytes_of(f));
        ToolRun r = run(std::string(CELOVIEW_PATH) + " --script '" + script + "' /r=1 '" + flc + "'");
        EXPECT_EQ(r.status, 3) << r.output;
        EXPECT_NE(r.output.find("is an FLC of " + std::to_string(w) + " x " + std::to_string(h) +
                                " pixels: celoview plays FLC files of 1 x 1 to 4096 x 4096"),
                  std::string::npos) << r.output;
    }
}

// flitool refuses them; celoview plays the frames before the damage, from
// memory and from disk, and ends as for a damaged FLI.
TEST(FlcFiles, DamagedOnesAreRefusedWithAReason) {
    TempDir dir;
    const FlcAnim a = flc_anim(64, 40);
    const std::string script = dir.file("empty.txt"), log = dir.file("present.log");
    std::ofstream(script) << "# nothing\n";
    std::vector<std::string> pictures;
    for (const Canvas &c : a.pictures) pictures.push_back(picture_line(c));
    struct Case {
        const char *name;
        std::function<void(HandFile &)> damage;
        size_t sound;   // frames before the damaged one
    } cases[] = {
        {"word delta: lines past the data", [](HandFile &f) { f.frames[1] = frame_of(chunk_of(FLC_SS2, cat({le16(3), le16(1), {0, 1, 1, 2}})), 1); }, 1},
        {"word delta: skip past the picture", [](HandFile &f) { f.frames[1] = frame_of(chunk_of(FLC_SS2, cat({le16(1), le16(-40), le16(1), {0, 1, 1, 2}})), 1); }, 1},
        {"word delta: literal past the picture", [](HandFile &f) { f.frames[1] = frame_of(chunk_of(FLC_SS2, cat({le16(1), le16(-39), le16(1), {60, 3, 1, 2, 3, 4, 5, 6}})), 1); }, 1},
        {"word delta: run without its word", [](HandFile &f) { f.frames[1] = frame_of(chunk_of(FLC_SS2, cat({le16(1), le16(1), {0, uint8_t(-3), 1}})), 1); }, 1},
        {"word delta: last pixel below the picture", [](HandFile &f) { f.frames[1] = frame_of(chunk_of(FLC_SS2, cat({le16(1), le16(-40), {7, 0x80}, le16(0)})), 1); }, 1},
        {"colour-256: past 256 entries", [](HandFile &f) { f.frames[1] = frame_of(chunk_of(FLC_COLOR256, cat({le16(1), {250, 10}, std::vector<uint8_t>(30, 1)})), 1); }, 1},
        {"byte-run: lines missing", [](HandFile &f) { f.frames[0] = frame_of(chunk_of(FLI_BRUN, {1, 64, 3}), 1); }, 0},
        {"copy: short", [](HandFile &f) { f.frames[2] = frame_of(chunk_of(FLI_COPY, std::vector<uint8_t>(64 * 39, 1)), 1); }, 2},
        {"prefix frame past the end", [](HandFile &f) { put_le32(f.prefix[0].data(), 1u << 30); }, 0},
        {"chunk past its frame", [](HandFile &f) { put_le32(f.frames[3].data() + 16, 1u << 20); }, 3},
    };
    for (const Case &c : cases) {
        HandFile f = a.file;
        c.damage(f);
        const std::string path = dir.file("bad.flc");
        write_file(path, bytes_of(f));
        ToolRun check = flitool("check " + path);
        EXPECT_EQ(check.status, 1) << c.name << "\n" << check.output;
        EXPECT_NE(check.output.find("flitool: "), std::string::npos) << c.name << "\n" << check.output;
        EXPECT_EQ(flitool("frames " + path + " " + dir.file("out")).status, 1) << c.name;
        for (const char *mode : {"", " /d"}) {
            std::remove(log.c_str());
            ToolRun r = run("CELO_PRESENT_LOG='" + log + "' " + CELOVIEW_PATH + " --script '" + script + "' /r=1" +
                            mode + " '" + path + "'");
            EXPECT_EQ(r.status, 0) << c.name << mode << r.output;
            EXPECT_EQ(log_lines(log), std::vector<std::string>(pictures.begin(), pictures.begin() + long(c.sound)))
                << c.name << mode;
        }
    }
    // Cut short anywhere, the file is refused and nothing is read past it.
    const std::vector<uint8_t> whole = bytes_of(a.file);
    for (size_t cut = 130; cut < whole.size(); cut += whole.size() / 7) {
        write_file(dir.file("cut.flc"), std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_EQ(flitool("check " + dir.file("cut.flc")).status, 1) << cut;
    }
}
