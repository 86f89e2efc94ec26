// flitool palette as a user runs it: the colours of an animation's frames,
// a file converted through every format and back to the same file, the
// swatch as ImageMagick reads it, and errors that leave no output behind
// and an existing one as it was.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fli_test_util.h"
#include "pictures.h"
#include "platform/platform.h"

using namespace flitest;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The frame's colours as 6-bit levels, the same bytes a .cpf holds, so the result can be compared
// with a file directly.
Bytes cmap_of(const Screen &s) { return Bytes(s->cmap, s->cmap + FLI_COLORS_SIZE); }

// Also false when a directory on the way is missing, as with nowhere/o.gpl.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Sorted because readdir gives no fixed order. Subdirectories are listed by name without their
// contents, and a directory that cannot be opened gives an empty list.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FlitoolPalette : public testing::Test {
protected:
    TempDir dir;
    std::vector<Screen> frames;
    // Members are initialised in the order they are declared, so dir has to stay above anim, which
    // calls it.
    std::string anim = dir.file("anim.fli");
    // Runs before each test, so each one starts with its own directory and a fresh animation of
    // three frames.
    void SetUp() override {
        for (int k = 0; k < 3; k++) {
            frames.push_back(new_screen());
            fill_noise(frames.back().get(), uint32_t(k));
            fill_ramp_palette(frames.back().get(), k * 7);
        }
        write_animation(anim, frames);
    }
};

}  // namespace

TEST_F(FlitoolPalette, AFramesColoursGoThroughEveryFormatAndBack) {
    const std::string first = dir.file("first.cpf"), third = dir.file("third.cpf");
    ToolRun r = flitool("palette " + anim + " " + first);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, anim + ": 256 colours -> " + first + "\n");
    EXPECT_EQ(read_file(first), cmap_of(frames[0]));
    r = flitool("palette --frame 3 " + anim + " " + third);
    ASSERT_EQ(r.status, 0) << r.output;
    // --frame counts from 1, so frame 3 is frames[2].
    EXPECT_EQ(read_file(third), cmap_of(frames[2]));
    for (const char *ext : {"gpl", "pal", "act", "hex", "png", "cpf"}) {
        SCOPED_TRACE(ext);
        // back.cpf is written anew for each format, while third.cpf stays the source, so a loss in
        // one format cannot carry over into the next.
        const std::string there = dir.file(std::string("there.") + ext), back = dir.file("back.cpf");
        ASSERT_EQ(flitool("palette " + third + " " + there).status, 0);
        r = flitool("palette " + there + " " + back);
        ASSERT_EQ(r.status, 0) << r.output;
        // The text and picture formats hold 8-bit levels, so this needs the widening to be undone
        // exactly: 16 is written as 65 and must come back as 16.
        EXPECT_EQ(read_file(back), read_file(third)) << "not the same file";
    }
}

// An FLC of another size, 8-bit levels: frame 2 changes three entries of
// frame 1's colours, and shows the rest as frame 1 left them.
TEST_F(FlitoolPalette, AnFlcsFrameShowsTheColoursCarriedToIt) {
    std::vector<uint8_t> all = {1, 0, 0, 0};   // one packet: skip 0, 256 colours
    // 37 is odd, so any 256 successive bytes take all 256 values once, and the reduction to 6 bits
    // is tried on every input.
    for (int i = 0; i < 768; i++) all.push_back(uint8_t(i * 37 + 5));
    // One packet: skip 10 entries, then 3 colours, which are entries 10 to 12.
    const std::vector<uint8_t> three = {1, 0, 10, 3, 255, 128, 0, 1, 2, 3, 51, 17, 200};
    HandFile f;
    f.type = FLCH_MAGIC;
    f.w = 64, f.h = 40;
    f.ring = false;
    f.frames = {frame_of(chunk_of(FLC_COLOR256, all), 1), frame_of(chunk_of(FLC_COLOR256, three), 1)};
    const std::string flc = dir.file("small.flc"), out = dir.file("second.cpf");
    write_file(flc, bytes_of(f));
    // The option comes after the files here and before them in the test above; both orders must
    // work.
    const ToolRun r = flitool("palette " + flc + " " + out + " --frame 2");
    ASSERT_EQ(r.status, 0) << r.output;
    Bytes want(FLI_COLORS_SIZE);
    // The 4 bytes passed over are the packet count, skip and colour count. The second loop then
    // overwrites levels 30 to 38, as 10 skipped entries are 30 levels.
    for (int i = 0; i < 768; i++) want[size_t(i)] = fli_level6(all[size_t(4 + i)]);
    for (int i = 0; i < 9; i++) want[size_t(30 + i)] = fli_level6(three[size_t(4 + i)]);
    EXPECT_EQ(read_file(out), want);
}

TEST_F(FlitoolPalette, TheSwatchShowsEachColourInItsPlace) {
    if (!have_convert()) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string swatch = dir.file("swatch.png");
    ASSERT_EQ(flitool("palette " + anim + " " + swatch).status, 0);
    Bytes want(FLI_COLORS_SIZE);
    // Here i counts levels, three to a colour, whereas in the message below it counts colours. The
    // picture is compared as RGB bytes row by row, so level i belongs to pixel i / 3.
    for (int i = 0; i < FLI_COLORS_SIZE; i++) want[size_t(i)] = dac_expand(frames[0]->cmap[i]);
    EXPECT_EQ(png_rgb(swatch), want) << "16 x 16 pixels, colour i at (i % 16, i / 16)";
}

// A palette of fewer colours: the .gpl keeps its count, the .cpf is filled
// with black and says so.
TEST_F(FlitoolPalette, FewerColoursFillFromTheFirstEntry) {
    const std::string gpl = dir.file("Warm.gpl"), cpf = dir.file("warm.cpf"), again = dir.file("again.gpl");
    write_file(gpl, text("GIMP Palette\r\nName: Warm\r\nColumns: 2\r\n#\r\n# two colours\r\n255 255 255\tWhite\r\n"
                         " 64 130 195\tBlue\r\n"));
    ToolRun r = flitool("palette " + gpl + " " + cpf);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, gpl + ": 2 colours (the other 254 black) -> " + cpf + "\n");
    Bytes want(FLI_COLORS_SIZE, 0);
    want[0] = want[1] = want[2] = 63;
    // The blue line's 64, 130, 195 become the 6-bit levels 16, 32, 48; the remaining 762 bytes
    // stay 0, which is black.
    want[3] = 16, want[4] = 32, want[5] = 48;
    EXPECT_EQ(read_file(cpf), want);
    ASSERT_EQ(flitool("palette " + gpl + " " + again).status, 0);
    // 64 comes back as 65, since it passed through level 16, while 130 and 195 are unchanged. The
    // name is taken from the output file and the columns are 16, whatever the input said.
    const Bytes written = read_file(again);
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "GIMP Palette\nName: again\nColumns: 16\n#\n255 255 255\tIndex 0\n 65 130 195\tIndex 1\n");
}

TEST_F(FlitoolPalette, ErrorsSayWhatIsWrongAndLeaveNoOutput) {
    std::string many = "GIMP Palette\n";
    for (int i = 0; i < 300; i++) many += "1 2 3\n";
    write_file(dir.file("many.gpl"), text(many));
    // A RIFF palette cut in its first colour.
    write_file(dir.file("cut.pal"), {'R', 'I', 'F', 'F', 32, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 12, 0, 0, 0,
                                     0, 3, 2, 0, 1, 2});
    write_file(dir.file("good.cpf"), Bytes(768, 7));
    write_file(dir.file("notes.txt"), text("hello\n"));
    write_file(dir.file("bad.fli"), Bytes(200, 0x41));
    struct Case {
        // args is split at spaces below, and out is a name inside the test's directory. says is a
        // part of the expected message.
        std::string args, out, says;
    };
    const Case cases[] = {
        {"many.gpl", "o.cpf", "300 colours: a palette holds at most 256"},
        {"cut.pal", "o.cpf", "truncated"},
        {"notes.txt", "o.cpf", "not a palette file"},
        {"good.cpf", "o.txt", "not a palette file to write"},
        {"good.cpf --frame 2", "o.gpl", "--frame is for an animation"},
        {"anim.fli --frame 9", "o.gpl", "has 3 frames, no frame 9"},
        {"anim.fli --frame 0", "o.gpl", "--frame takes a frame number"},
        {"bad.fli", "o.gpl", "bad.fli"},
        {"gone.hex", "o.gpl", "No such file"},
        {"good.cpf", "nowhere/o.gpl", "o.gpl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args + " " + c.out);
        std::string args;
        // Words with a dot become paths in the test's directory and the others go through as they
        // are: "anim.fli --frame 9" gets a path for its first word alone. At the last word next is
        // set to the length, so at passes the end and the loop stops.
        for (size_t at = 0, next; at < c.args.size(); at = next + 1) {
            next = c.args.find(' ', at);
            if (next == std::string::npos) next = c.args.size();
            const std::string word = c.args.substr(at, next - at);
            args += (word.find('.') != std::string::npos ? dir.file(word) : word) + " ";
        }
        const ToolRun r = flitool("palette " + args + dir.file(c.out));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("flitool: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(exists(dir.file(c.out)));
    }
    // An output that is there stays as it was.
    write_file(dir.file("kept.hex"), text("abcdef\n"));
    // The input is refused, so the output must not have been opened for truncation before the
    // input was read.
    EXPECT_EQ(flitool("palette " + dir.file("many.gpl") + " " + dir.file("kept.hex")).status, 1);
    EXPECT_EQ(read_file(dir.file("kept.hex")), text("abcdef\n"));
    const ToolRun usage = flitool("palette " + dir.file("good.cpf"));
    // A missing argument gives 2, unlike the 1 of a command that was understood but failed.
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("flitool palette IN OUT [--frame N]"), std::string::npos) << usage.output;
}

// Killed outright at any moment, flitool leaves the old palette or the new
// one, never a mix; what a kill leaves beside it the next save removes.
TEST_F(FlitoolPalette, AKillAtAnyMomentLeavesTheOldFileOrTheNew) {
    const std::string out = dir.file("out.gpl"), old_text = "GIMP Palette\n1 2 3\n";
    // The new file as a run that is not killed writes it (its Name: is the file's).
    ASSERT_EQ(mkdir(dir.file("ref").c_str(), 0700), 0);
    ASSERT_EQ(flitool("palette " + anim + " " + dir.file("ref/out.gpl")).status, 0);
    const Bytes fresh = read_file(dir.file("ref/out.gpl"));
    const Bytes old = text(old_text);
    // The fixed seed repeats the same delays in every run, though where each kill lands still
    // depends on the machine.
    std::mt19937 rng(7);
    int changed = 0;
    for (int round = 0; round < 40; round++) {
        write_file(out, old);
        const std::string tool = FLITOOL_PATH;
        // posix_spawn takes pointers to non-const char, hence the casts. The strings must outlive
        // the call, and the null pointer ends the list.
        std::vector<char *> argv = {const_cast<char *>(tool.c_str()), const_cast<char *>("palette"),
                                    const_cast<char *>(anim.c_str()), const_cast<char *>(out.c_str()), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        // The tool is started directly, without a shell, so pid is flitool itself and the kill
        // hits it and not a parent of it.
        ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &quiet, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&quiet);
        // Waits 0 to 3999 microseconds.
        usleep(useconds_t(rng() % 4000));
        // The tool may have finished already. Its pid cannot be reused before waitpid collects it,
        // so the signal reaches no other process; after waitpid nothing is still writing and the
        // file can be read.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const Bytes now = read_file(out);
        ASSERT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
        // Adds 1 when the new file is in place. The number depends on timing, so it is printed at
        // the end and not checked.
        changed += now == fresh;
    }
    // One run left to finish, after which the list must hold no leftovers of the killed ones.
    ASSERT_EQ(flitool("palette " + anim + " " + out).status, 0);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"anim.fli", "out.gpl", "ref"}));
    std::printf("%d of 40 kills came after the rename\n", changed);
}
