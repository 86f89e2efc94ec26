// An animation made on the real editor: three frames that differ shot with
// F5, stepped through with the arrows, frame 2 replaced, played with F4,
// saved through the FLIC panel, reset and loaded again. The frames are
// checked as the screen shows them, as flitool decodes the saved file and
// as ffmpeg does. And an animation of another folder picked with the FLIC
// panel's BROWSE and loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pictures.h"
#include "editor_sandbox.h"
#include "fli/fli.h"
#include "platform/platform.h"

using namespace e2e;

namespace {

// A brush stroke (the editor starts with the brush) from one point to another.
std::string stroke(int x0, int y0, int x1, int y1) {
    auto pt = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    return "move " + pt(x0, y0) + "\nwait 1\npress left\nwait 1\nmove " + pt(x1, y1) + "\nwait 1\nrelease\nwait 1\n";
}

std::string session() {
    std::string s = "key Enter\nwait 1\n";
    s += stroke(20, 20, 100, 60) + "key F5\nwait 1\n";
    s += stroke(40, 100, 80, 150) + "key F5\nwait 1\n";
    s += stroke(200, 50, 150, 120) + "key F5\nwait 1\nsnap scratch.png\n";
    // Back through the frames, then forward again.
    s += "key Left\nwait 1\nsnap f3.png\nkey Left\nwait 1\nsnap f2.png\nkey Left\nwait 1\nsnap f1.png\n";
    s += "key Left\nwait 1\nsnap wrapped.png\nkey Right\nwait 1\nsnap f1_again.png\n";
    // Frame 2 gets a second stroke and is shot in its place.
    s += "key Right\nwait 1\n" + stroke(10, 180, 300, 180) + "key F5\nwait 1\nsnap f2_new.png\n";
    s += "key Right\nwait 1\nsnap f3_again.png\nkey Left\nwait 1\nsnap f2_again.png\n";
    // Playback from frame 2, stopped by a key; the next step follows on.
    s += "key F4\nwait 20\nkey x\nwait 1\nsnap played.png\nkey Right\nwait 1\nsnap after_play.png\n";
    // Saved as MOVIE through the FLIC panel of the main panel, the
    // animation reset, and MOVIE loaded again.
    std::string name = "click 284 117\nwait 1\n";
    for (int i = 0; i < 8; i++) name += "key Backspace\n";
    name += "type MOVIE\nkey Enter\nwait 1\n";
    s += "rclick 100 100\nwait 1\npress FLIC\nwait 1\n" + name + "press SAVE\nwait 1\nkey Enter\nwait 2\n";
    s += "press RESET FLIC\nwait 1\nkey Enter\nwait 2\nsnap reset.png\n" + name + "press LOAD\nwait 2\n";
    s += "key Esc\nwait 1\nkey Esc\nwait 1\nsnap loaded_1.png\nkey Right\nwait 1\nsnap loaded_2.png\n";
    s += "key Right\nwait 1\nsnap loaded_3.png\n";
    return s + "key F9\n";
}

TEST(AnimationSession, ShootStepReplacePlayAndSave) {
    Sandbox box;
    const RunResult r = box.run(session());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(box.leftovers().empty());

    auto pic = [&](const char *name) { return read_png(box.path(name)); };
    for (const char *name : {"f1.png", "f2.png", "f3.png", "f2_new.png"}) expect_snapshot(box, name, EXPECTED_DIR);
    // Three different frames, and the scratch frame empty after each shot.
    EXPECT_NE(pic("f1.png"), pic("f2.png"));
    EXPECT_NE(pic("f2.png"), pic("f3.png"));
    EXPECT_NE(pic("f1.png"), pic("f3.png"));
    EXPECT_EQ(pic("scratch.png"), std::vector<uint8_t>(320 * 200 * 3, 0));
    // Left from frame 1 is the scratch frame, Right from it frame 1.
    EXPECT_EQ(pic("wrapped.png"), pic("scratch.png"));
    EXPECT_EQ(pic("f1_again.png"), pic("f1.png"));
    // The replaced frame keeps its neighbours.
    EXPECT_NE(pic("f2_new.png"), pic("f2.png"));
    EXPECT_EQ(pic("f2_again.png"), pic("f2_new.png"));
    EXPECT_EQ(pic("f3_again.png"), pic("f3.png"));
    // Playback stops on a frame of the animation, and the next step follows it.
    const std::vector<std::vector<uint8_t>> frames = {pic("f1.png"), pic("f2_new.png"), pic("f3.png")};
    int stopped = -1;
    for (int i = 0; i < 3; i++)
        if (pic("played.png") == frames[size_t(i)]) stopped = i;
    ASSERT_GE(stopped, 0) << "playback stopped on a picture that is no frame";
    EXPECT_EQ(pic("after_play.png"), stopped < 2 ? frames[size_t(stopped + 1)] : pic("scratch.png"));

    // What was loaded back is what was saved.
    EXPECT_EQ(pic("loaded_1.png"), frames[0]);
    EXPECT_EQ(pic("loaded_2.png"), frames[1]);
    EXPECT_EQ(pic("loaded_3.png"), frames[2]);

    // The saved file: sound, and the same three frames to flitool and to ffmpeg.
    const fs::path movie = box.path("MOVIE.fli");
    ASSERT_TRUE(fs::exists(movie)) << r.out;
    const std::string flitool = FLITOOL_PATH;
    EXPECT_EQ(std::system(("'" + flitool + "' check '" + movie.string() + "'").c_str()), 0);
    const fs::path out = box.path("frames");
    fs::create_directories(out);
    ASSERT_EQ(std::system(("'" + flitool + "' frames '" + movie.string() + "' '" + out.string() + "'").c_str()), 0);
    for (int i = 0; i < 3; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", i + 1);
        EXPECT_EQ(read_png(out / name), frames[size_t(i)]) << name;
    }
    EXPECT_FALSE(fs::exists(out / "frame-00004.png"));
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<uint8_t> theirs = ffmpeg_rgb(movie.string());
    const size_t frame_bytes = 320 * 200 * 3;
    ASSERT_EQ(theirs.size(), frame_bytes * 4) << "three frames and the ring frame";
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(std::vector<uint8_t>(theirs.begin() + long(i * frame_bytes), theirs.begin() + long((i + 1) * frame_bytes)),
                  frames[i % 3])
            << "ffmpeg frame " << i + 1;
}

// ---- browsing into a folder -----------------------------------------------------

// Picture k of a small animation: stripes and a box in colours of its own.
Vscreen *clip_picture(int k) {
    Vscreen *s = aa_alloc_mem_screen();
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) s->p[y * SCREEN_W + x] = uint8_t(1 + ((x + y * k) / 16) % 12);
    for (int y = 40; y < 90; y++) std::memset(s->p + y * SCREEN_W + 30 + 70 * k, 20 + k, 50);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) s->cmap[i * 3 + c] = uint8_t((i * (c + 1) + k * 11) % 64);
    return s;
}

std::vector<uint8_t> rgb_of(const Vscreen *s) {
    std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
    for (int i = 0; i < SCREEN_BYTES; i++)
        for (int c = 0; c < 3; c++) rgb[size_t(i) * 3 + size_t(c)] = dac_expand(s->cmap[s->p[i] * 3 + c]);
    return rgb;
}

// Writes the pictures as a finished animation; false when it cannot.
bool write_clip(const fs::path &file, const std::vector<Vscreen *> &pictures) {
    Fli_head head;
    Jfile out = fli_create(file.c_str(), &head, 3);
    if (out < 0) return false;
    Vscreen *last = aa_alloc_mem_screen(), *first = aa_alloc_mem_screen();
    aa_clear_screen(last);
    std::memset(last->cmap, 0, FLI_COLORS_SIZE);
    int err = 0;
    for (Vscreen *p : pictures) {
        if (err >= 0) err = fli_write_next(out, &head, p, last);
        aa_copy_screen(p, last);
    }
    if (err >= 0) err = fli_end(out, &head, last, first);
    dos_close(out);
    aa_free_mem_screen(last);
    aa_free_mem_screen(first);
    return err >= 0;
}

// The place of a folder in the browse list of dir: ".." first, then the
// folders sorted by name in byte order, before any file.
int folder_row(const fs::path &dir, const std::string &name) {
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n[0] != '.' && fs::is_directory(e.path())) folders.push_back(n);
    }
    std::sort(folders.begin(), folders.end());
    const auto it = std::find(folders.begin(), folders.end(), name);
    return it == folders.end() ? -1 : 1 + int(it - folders.begin());
}

// BROWSE from the FLIC panel: down the list to a folder, into it, down to
// the one animation there (".." comes first), picked with Enter; then LOAD.
// The start folder holds an animation of the same name that must not be
// the one loaded, so the pick has to carry the folder over as well.
TEST(AnimationSession, BrowseIntoAFolderPickAFileAndLoadIt) {
    Sandbox box;
    std::vector<Vscreen *> clip = {clip_picture(1), clip_picture(2), clip_picture(3)};
    std::vector<Vscreen *> decoy = {clip_picture(0)};
    fs::create_directories(box.path("clips"));
    ASSERT_TRUE(write_clip(box.path("clips/SHOW.FLI"), clip));
    box.write("clips/notes.txt", {1, 2, 3});   // not an animation: not listed
    ASSERT_TRUE(write_clip(box.path("SHOW.fli"), decoy));
    std::vector<std::vector<uint8_t>> frames;
    for (Vscreen *p : clip) frames.push_back(rgb_of(p));
    const std::vector<uint8_t> decoy_frame = rgb_of(decoy[0]);
    for (Vscreen *p : clip) aa_free_mem_screen(p);
    aa_free_mem_screen(decoy[0]);

    // The script and the output file exist before the folder is read, so
    // the run adds no names that could reorder it.
    box.write("script.txt", {});
    box.write("out.txt", {});
    const int row = folder_row(box.root, "clips");
    ASSERT_GE(row, 0);
    std::string s = "key Enter\nwait 1\nrclick 100 100\nwait 1\npress FLIC\nwait 1\n";
    s += "press BROWSE\nwait 2\n";
    for (int i = 0; i < row; i++) s += "key Down\nwait 1\n";
    s += "key Enter\nwait 2\nsnap inside.png\nkey Down\nwait 1\nkey Enter\nwait 2\n";
    s += "press LOAD\nwait 2\n";
    s += "key Esc\nwait 1\nkey Esc\nwait 1\nsnap loaded_1.png\nkey Right\nwait 1\nsnap loaded_2.png\n";
    s += "key Right\nwait 1\nsnap loaded_3.png\nkey Right\nwait 1\nsnap loaded_scratch.png\n";
    s += "key Right\nwait 1\nsnap loaded_again.png\nkey F9\n";
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(box.leftovers().empty());

    auto pic = [&](const char *name) { return read_png(box.path(name)); };
    EXPECT_NE(pic("loaded_1.png"), decoy_frame) << "the animation of the start folder was loaded";
    EXPECT_EQ(pic("loaded_1.png"), frames[0]);
    EXPECT_EQ(pic("loaded_2.png"), frames[1]);
    EXPECT_EQ(pic("loaded_3.png"), frames[2]);
    EXPECT_EQ(pic("loaded_again.png"), frames[0]) << "past the scratch frame comes frame 1";
    EXPECT_NE(pic("loaded_scratch.png"), frames[2]);
    // Picking leaves the files where they were.
    EXPECT_TRUE(fs::exists(box.path("clips/SHOW.FLI")));
    EXPECT_TRUE(fs::exists(box.path("SHOW.fli")));
}

}  // namespace
