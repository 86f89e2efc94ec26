// celorama end to end where the user's work is at stake: animations of
// more frames than the editor holds, signals at any moment of a save or a
// load, and where the work folder goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../fli/flc_fixtures.h"
#include "editor_sandbox.h"
#include "fli/fli.h"
#include "platform/platform.h"

using namespace e2e;

namespace {

std::vector<uint8_t> read_all(const fs::path &name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int flitool_check(const fs::path &file) {
    return std::system((std::string(FLITOOL_PATH) + " check --strict '" + file.string() + "' >/dev/null 2>&1").c_str());
}

// A picture in colours of its own as frame 1, then count - 1 frames that
// change nothing, and the ring frame.
std::vector<uint8_t> long_animation(int count, uint32_t seed = 1) {
    Vscreen *s = aa_alloc_mem_screen(), *blank = aa_alloc_mem_screen();
    std::mt19937 rng(seed);
    for (int i = 0; i < SCREEN_BYTES; i++) s->p[i] = uint8_t((i / 320 + i % 320) / 4 + rng() % 3);
    for (int i = 0; i < FLI_COLORS_SIZE; i++) s->cmap[i] = uint8_t((i * 5 + seed) % 64);
    std::vector<uint8_t> frame(static_cast<size_t>(fli_frame_bound()));
    frame.resize(size_t(fli_encode_frame(s, blank, true, frame.data())));
    aa_free_mem_screen(s);
    aa_free_mem_screen(blank);
    std::vector<uint8_t> file(FLI_HEAD_SIZE, 0);
    file.insert(file.end(), frame.begin(), frame.end());
    std::vector<uint8_t> empty(FLI_FRAME_HEAD_SIZE, 0);
    put_le32(empty.data(), FLI_FRAME_HEAD_SIZE);
    put_le16(empty.data() + 4, FLIF_MAGIC);
    for (int i = 1; i <= count; i++) file.insert(file.end(), empty.begin(), empty.end());   // the last is the ring frame
    Fli_head h{};
    h.size = int32_t(file.size());
    h.type = FLIH_MAGIC;
    h.frame_count = uint16_t(count);
    h.width = 320;
    h.height = 200;
    h.bits_a_pixel = 8;
    h.flags = FLI_FINISHED;
    h.speed = 0;
    h.frame1_off = FLI_HEAD_SIZE;
    fli_head_to_bytes(&h, file.data());
    return file;
}

// Script pieces: the FLIC panel from the main panel, a name typed into it.
std::string flic_panel(const std::string &name) {
    std::string s = "rclick 100 100\nwait 1\npress FLIC\nwait 1\nclick 284 117\nwait 1\n";
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\nwait 1\n";
}
const std::string LOAD = "press LOAD\nwait 2\n";
const std::string SAVE = "press SAVE\nwait 1\n";
const std::string CLOSE_PANELS = "key Esc\nwait 1\nkey Esc\nwait 1\n";

// How many colours a snapshot shows.
size_t colours_in(const std::vector<uint8_t> &rgb) {
    std::vector<uint32_t> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const uint32_t c = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        if (seen.size() > 8) break;
    }
    return seen.size();
}

// ---- frame counts ------------------------------------------------------------------

// Through LOAD, a step back from frame 1, play, a shot and SAVE: more than
// 32000 frames are refused and the editor goes on with an empty animation
// in working colours; never a hang.
TEST(ManyFrames, RefusedAbove32000AndNeverAHang) {
    for (int count : {32000, 32001, 32767, 40000, 65535}) {
        SCOPED_TRACE(std::to_string(count) + " frames");
        Sandbox box;
        box.write("MANY.fli", long_animation(count));
        const bool refused = count > 32000;
        std::string s = "key Enter\nwait 1\n" + flic_panel("MANY") + LOAD;
        if (refused) s += "snap refused.png\nkey Enter\nwait 1\n";
        s += CLOSE_PANELS + "snap loaded.png\nkey Left\nwait 1\nsnap left.png\n";
        // Play (with no frames only a message), a stroke, its shot.
        s += refused ? "key F4\nwait 1\nkey Enter\nwait 1\n" : "key F4\nwait 5\nkey x\nwait 1\n";
        s += "click 50 50\nwait 1\nkey F5\nwait 1\n";
        s += "rclick 100 100\nwait 1\nsnap panel.png\nkey Esc\nwait 1\n";
        s += flic_panel("OUT") + SAVE + "key Enter\nwait 2\n" + CLOSE_PANELS + "key F9\n";
        const RunResult r = box.run(s);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(box.leftovers().empty());
        EXPECT_GT(colours_in(read_png(box.path("panel.png"))), 3u) << "the main panel can be seen";
        ASSERT_EQ(flitool_check(box.path("OUT.fli")), 0);
        Fli_head head;
        fli_head_from_bytes(read_all(box.path("OUT.fli")).data(), &head);
        EXPECT_EQ(head.frame_count, refused ? 1 : count) << "a refused file leaves an empty animation, then one shot";
        if (refused) {
            EXPECT_GT(colours_in(read_png(box.path("refused.png"))), 3u) << "the message can be read";
        } else {
            EXPECT_GT(colours_in(read_png(box.path("loaded.png"))), 3u) << "frame 1 in its colours";
        }
    }
}

// ---- signals -------------------------------------------------------------------------

// count frames of noise: large, slow to copy, each one different.
std::vector<uint8_t> noisy_animation(int count) {
    Vscreen *s = aa_alloc_mem_screen(), *last = aa_alloc_mem_screen();
    std::mt19937 rng(7);
    for (int i = 0; i < FLI_COLORS_SIZE; i++) s->cmap[i] = uint8_t(rng() % 64);
    std::vector<uint8_t> file(FLI_HEAD_SIZE, 0), frame(static_cast<size_t>(fli_frame_bound()));
    Vscreen *first = aa_alloc_mem_screen();
    for (int k = 0; k <= count; k++) {
        if (k < count) {
            for (int i = 0; i < SCREEN_BYTES; i++) s->p[i] = uint8_t(rng());
        } else {
            aa_copy_screen(first, s);   // the ring frame
        }
        if (k == 0) aa_copy_screen(s, first);
        const int32_t n = fli_encode_frame(s, last, k == 0, frame.data());
        file.insert(file.end(), frame.begin(), frame.begin() + n);
        aa_copy_screen(s, last);
    }
    aa_free_mem_screen(s);
    aa_free_mem_screen(last);
    aa_free_mem_screen(first);
    Fli_head h{};
    h.size = int32_t(file.size());
    h.type = FLIH_MAGIC;
    h.frame_count = uint16_t(count);
    h.width = 320;
    h.height = 200;
    h.bits_a_pixel = 8;
    h.flags = FLI_FINISHED;
    h.speed = 3;
    h.frame1_off = FLI_HEAD_SIZE;
    fli_head_to_bytes(&h, file.data());
    return file;
}

// An FLC of count 320 x 200 frames of noise, each one different, in colours
// of 8-bit levels: frame 1 a byte run, the others word deltas.
std::vector<uint8_t> noisy_flc(int count) {
    std::mt19937 rng(11);
    flitest::HandFile f;
    f.type = FLCH_MAGIC;
    f.speed = 40;
    flitest::Canvas was(320, 200), now(320, 200), first(320, 200);
    for (uint8_t &v : now.rgb) v = uint8_t(rng());
    for (int k = 0; k <= count; k++) {
        if (k < count)
            for (uint8_t &v : now.p) v = uint8_t(rng());
        else
            now = first;   // the ring frame
        f.frames.push_back(k == 0 ? flitest::frame_of(flitest::cat({flitest::colour_chunk(now.rgb, FLC_COLOR256),
                                                                   flitest::brun_chunk(now)}), 2)
                                  : flitest::frame_of(flitest::ss2_chunk(was, now), 1));
        if (k == 0) first = now;
        was = now;
    }
    return flitest::bytes_of(f);
}

// Signals at any moment of a LOAD and a SAVE over an existing file of a
// large animation: the target is the old file or the new one complete,
// never a temporary file beside it (after KILL, once the next start has
// cleared what the kill left), and (but after KILL) no work folder.
// CELORAMA_SIGNAL_RUNS sets the runs per signal (default 10).
TEST(Signals, NothingHalfWrittenAndNothingLeftBehind) {
    Sandbox box;
    const std::vector<uint8_t> big = noisy_animation(200);
    box.write("BIG.fli", big);
    const std::vector<uint8_t> old = long_animation(3);
    const std::string script = "key Enter\nwait 1\n" + flic_panel("BIG") + LOAD + CLOSE_PANELS + flic_panel("TARGET") +
                               SAVE + "key Enter\nwait 2\n" + CLOSE_PANELS + "key F9\n";
    // How long a whole run takes, so the signals fall all over it.
    box.write("TARGET.fli", old);
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult whole = box.run(script);
    const auto span = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(whole.status, 0) << whole.out;
    ASSERT_EQ(flitool_check(box.path("TARGET.fli")), 0);
    const std::vector<uint8_t> saved = read_all(box.path("TARGET.fli"));
    const char *runs_setting = std::getenv("CELORAMA_SIGNAL_RUNS");
    const int runs = runs_setting ? std::atoi(runs_setting) : 10;
    std::mt19937 rng(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    int old_kept = 0, new_written = 0;
    for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        for (int run = 0; run < runs; run++) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", run " + std::to_string(run));
            box.clear_work();
            box.write("TARGET.fli", old);
            const int pid = box.spawn(script);
            std::this_thread::sleep_for(span * (std::uniform_int_distribution<int>(0, 1100)(rng) / 1000.0));
            kill(pid, sig);
            const RunResult r = box.finish(pid);
            const std::vector<uint8_t> now = read_all(box.path("TARGET.fli"));
            if (now == old) {
                old_kept++;
            } else {
                new_written++;
                EXPECT_EQ(now, saved) << "the new file is complete";
            }
            // A kill between naming the new file and renaming it over the
            // target can leave that name; the next start removes it.
            if (sig == SIGKILL) {
                box.clear_work();
                ASSERT_EQ(box.run("key Enter\nwait 1\nkey F9\n").status, 0);
            }
            for (const auto &e : fs::directory_iterator(box.root))
                EXPECT_EQ(e.path().filename().string().find(".fli."), std::string::npos) << "left: " << e.path();
            if (sig != SIGKILL) {
                const std::vector<std::string> left = box.leftovers();
                EXPECT_TRUE(left.empty()) << "status " << r.status << ", left " << (left.empty() ? "" : left[0]);
            }
        }
    }
    std::printf("signals: %d runs kept the old file, %d wrote the new one\n", old_kept, new_written);
}

// ---- recovery after a crash ---------------------------------------------------------------

// Three strokes shot as frames, each picture snapped before its shot and the
// scratch frame after the last; with change_middle, frame 2 then gets
// another stroke and is shot again (snapped as b2). Then a long tail of
// snapshots keeps the run going until it is killed.
std::string three_shots_then_linger(bool change_middle = false) {
    std::string s = "key Enter\nwait 1\n";
    for (int i = 1; i <= 3; i++)
        s += "click " + std::to_string(40 * i) + " " + std::to_string(30 * i) + "\nwait 1\nsnap a" + std::to_string(i) +
             ".png\nkey F5\nwait 1\n";
    s += "snap scratch.png\n";
    if (change_middle) s += "key Left\nwait 1\nkey Left\nwait 1\nclick 250 170\nwait 1\nsnap b2.png\nkey F5\nwait 1\n";
    for (int i = 0; i < 20000; i++) s += "snap linger.png\n";
    return s + "key F9\n";
}

// Starts the run and, once it has shot its frames, stops it where it is
// (SIGSTOP), its work folder held.
int start_and_shoot(const Sandbox &box, bool change_middle = false) {
    fs::remove(box.path("linger.png"));
    const int pid = box.spawn(three_shots_then_linger(change_middle));
    for (int i = 0; i < 2000 && !fs::exists(box.path("linger.png")); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGSTOP);
    return pid;
}

TEST(Recovery, AKilledRunsAnimationIsOfferedBack) {
    Sandbox box;
    const int pid = start_and_shoot(box);
    ASSERT_TRUE(fs::exists(box.path("linger.png")));
    kill(pid, SIGKILL);
    box.finish(pid);
    ASSERT_EQ(box.leftovers().size(), 1u) << "the killed run's folder";

    std::string s = "key Enter\nwait 1\nsnap question.png\nkey Enter\nwait 2\nsnap r1.png\n";
    s += "key Right\nwait 1\nsnap r2.png\nkey Right\nwait 1\nsnap r3.png\nkey Right\nwait 1\nsnap rs.png\n";
    s += "key Esc\nwait 1\nsnap exit.png\nkey Enter\n";   // EXIT warns: the animation is not saved
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(box.leftovers().empty()) << "the recovered folder goes, and the run's own";
    EXPECT_GT(colours_in(read_png(box.path("question.png"))), 3u);
    EXPECT_NE(read_png(box.path("question.png")), read_png(box.path("rs.png")));
    for (const char *n : {"1", "2", "3"})
        EXPECT_EQ(read_png(box.path(std::string("r") + n + ".png")), read_png(box.path(std::string("a") + n + ".png")))
            << "frame " << n;
    EXPECT_EQ(read_png(box.path("rs.png")), read_png(box.path("scratch.png"))) << "the scratch picture comes too";

    // Declined: the folder goes and the editor starts empty.
    const int again = start_and_shoot(box);
    kill(again, SIGKILL);
    box.finish(again);
    ASSERT_EQ(box.leftovers().size(), 1u);
    const RunResult declined = box.run("key Enter\nwait 1\nkey Esc\nwait 1\nsnap empty.png\nkey F9\n");
    ASSERT_EQ(declined.status, 0) << declined.out;
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_EQ(colours_in(read_png(box.path("empty.png"))), 1u);
    const RunResult nothing = box.run("key Enter\nwait 1\nsnap none.png\nkey F9\n");
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(colours_in(read_png(box.path("none.png"))), 1u) << "nothing left to offer";
}

// Frames replaced in the middle lie elsewhere in the work file than their
// place in the animation: they come back in the animation's order, also
// from a folder copied elsewhere (a backup restored, another disk), whose
// files are not the ones the run wrote.
TEST(Recovery, AFrameReplacedInTheMiddleComesBackInItsPlace) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "the folder copied" : "the folder as left");
        Sandbox box;
        const int pid = start_and_shoot(box, true);
        ASSERT_TRUE(fs::exists(box.path("linger.png")));
        kill(pid, SIGKILL);
        box.finish(pid);
        ASSERT_EQ(box.leftovers().size(), 1u);
        if (copied) {
            const fs::path left = box.work() / box.leftovers()[0];
            fs::copy(left, box.work() / "celorama-copied");
            fs::remove_all(left);
        }
        std::string s = "key Enter\nwait 1\nkey Enter\nwait 2\nsnap r1.png\n";
        s += "key Right\nwait 1\nsnap r2.png\nkey Right\nwait 1\nsnap r3.png\nkey Right\nwait 1\nsnap r4.png\n";
        s += "key Esc\nwait 1\nkey Enter\n";
        const RunResult r = box.run(s);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(read_png(box.path("a2.png")), read_png(box.path("b2.png")));
        EXPECT_EQ(read_png(box.path("r1.png")), read_png(box.path("a1.png")));
        EXPECT_EQ(read_png(box.path("r2.png")), read_png(box.path("b2.png"))) << "frame 2 as shot again";
        EXPECT_EQ(read_png(box.path("r3.png")), read_png(box.path("a3.png")));
        EXPECT_NE(read_png(box.path("r4.png")), read_png(box.path("a3.png"))) << "three frames, then the scratch frame";
    }
}

// A second editor started while the first runs asks nothing and leaves the
// first one's folder alone.
TEST(Recovery, ARunningEditorsFolderIsLeftAlone) {
    Sandbox box;
    const int pid = start_and_shoot(box);
    ASSERT_EQ(box.leftovers().size(), 1u);
    const std::string first = box.leftovers()[0];
    const RunResult second = box.run("key Enter\nwait 1\nsnap second.png\nkey F9\n");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(colours_in(read_png(box.path("second.png"))), 1u) << "no question";
    ASSERT_EQ(box.leftovers(), std::vector<std::string>{first});
    EXPECT_TRUE(fs::exists(box.work() / first / "anim.taf"));
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    box.finish(pid);
    EXPECT_TRUE(box.leftovers().empty());
}

// A run killed with only HOME to go by leaves its folder in
// ~/.local/state/celorama; one an older version of the editor left in the
// temporary folder is found there too. Either is offered at the next start.
TEST(Recovery, FoldersInHomesStateAndInTheTemporaryFolderAreOffered) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "left in TMPDIR by an older version" : "in HOME's state folder");
        Sandbox box;
        const fs::path in_home = box.path("home") / ".local" / "state" / "celorama";
        fs::remove(box.path("linger.png"));
        const int pid = box.spawn(three_shots_then_linger(), {{"XDG_STATE_HOME", "<unset>"}});
        for (int i = 0; i < 2000 && !fs::exists(box.path("linger.png")); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(fs::exists(box.path("linger.png")));
        kill(pid, SIGKILL);
        box.finish(pid);
        ASSERT_TRUE(fs::is_directory(in_home));
        std::vector<fs::path> left;
        for (const auto &e : fs::directory_iterator(in_home)) left.push_back(e.path());
        ASSERT_EQ(left.size(), 1u) << "the killed run's folder";
        if (older) {
            fs::rename(left[0], box.path("tmp") / left[0].filename());
            left[0] = box.path("tmp") / left[0].filename();
        }
        const std::string s = "key Enter\nwait 1\nsnap question.png\nkey Enter\nwait 2\nsnap r1.png\n"
                              "key Right\nwait 1\nsnap r2.png\nkey Right\nwait 1\nsnap r3.png\n"
                              "key Esc\nwait 1\nkey Enter\n";
        const RunResult r = box.run(s, {{"XDG_STATE_HOME", "<unset>"}});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_GT(colours_in(read_png(box.path("question.png"))), 3u) << "the question was asked";
        for (const char *n : {"1", "2", "3"})
            EXPECT_EQ(read_png(box.path(std::string("r") + n + ".png")), read_png(box.path(std::string("a") + n + ".png")))
                << "frame " << n;
        EXPECT_FALSE(fs::exists(left[0])) << "the recovered folder goes";
        EXPECT_TRUE(fs::is_empty(in_home)) << "and the run's own";
        EXPECT_TRUE(box.leftovers().empty());
    }
}

// ---- kills in the middle of a command ------------------------------------------------

// The frames of an FLI file, decoded: pixels and colour map of each.
std::vector<std::vector<uint8_t>> frames_of(const fs::path &file) {
    std::vector<std::vector<uint8_t>> frames;
    Fli_head head;
    const Jfile f = fli_open(file.c_str(), &head);
    if (f < 0) return frames;
    Vscreen *s = aa_alloc_mem_screen();
    for (int i = 0; i < head.frame_count && fli_read_display_frame(f, s, 0) >= 0; i++) {
        std::vector<uint8_t> frame(s->p, s->p + SCREEN_BYTES);
        frame.insert(frame.end(), s->cmap, s->cmap + FLI_COLORS_SIZE);
        frames.push_back(std::move(frame));
    }
    aa_free_mem_screen(s);
    dos_close(f);
    return frames;
}

// Waits until the run writes the file or ends: true when it was written.
bool wait_for(const fs::path &file, int pid, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > until || kill(pid, 0) != 0) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

struct KillCase {
    const char *name;
    std::string command;   // from frame 1 of the loaded animation; "snap ready.png" just before the click that starts it
    size_t frames_after;
    int before_is = -1;    // the animation before the command: the loaded one, or what that case's command made
};

// An X on the scratch frame cut out as the object, a path across the
// picture, START FRAME 3 and FRAME COUNT 4, then GENERATE.
std::string generate_3_to_6() {
    auto click = [](int x, int y) {
        return "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\npress left\nwait 1\nrelease\nwait 1\n";
    };
    auto stroke = [](int x0, int y0, int x1, int y1) {
        return "move " + std::to_string(x0) + " " + std::to_string(y0) + "\nwait 1\npress left\nwait 1\nmove " +
               std::to_string(x1) + " " + std::to_string(y1) + "\nwait 1\nrelease\nwait 1\n";
    };
    auto field = [&](int x, int y, const std::string &text) {
        return click(x, y) + "key Backspace\ntype " + text + "\nkey Enter\nwait 1\n";
    };
    std::string s = "key Left\nwait 1\n" + stroke(20, 20, 40, 40) + stroke(20, 40, 40, 20);
    s += "key F3\nwait 1\npress GET\nwait 2\n" + click(15, 15) + "move 45 45\nwait 1\n" + click(45, 45);
    s += "press MULTI\nwait 2\npress SET PATH\nwait 2\nmove 50 150\nwait 1\npress left\nwait 1\n";
    for (int k = 1; k < 40; k++) s += "move " + std::to_string(50 + 6 * k) + " " + std::to_string(150 - 3 * k) + "\n";
    s += "release\nwait 1\n" + click(5, 5) + "wait 1\n" + field(205, 133, "3") + field(205, 147, "4");
    return s + "wait 1\nsnap ready.png\npress GENERATE\nwait 1\n";
}

// A corner of frame 1 cut out as the object (REBOUND needs one), then
// REBOUND from the multi-frame panel.
std::string rebound() {
    auto click = [](int x, int y) {
        return "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\npress left\nwait 1\nrelease\nwait 1\n";
    };
    std::string s = "key F3\nwait 1\npress GET\nwait 2\n" + click(15, 15) + "move 45 45\nwait 1\n" + click(45, 45);
    return s + "press MULTI\nwait 2\nsnap ready.png\npress REBOUND\nwait 1\n";
}

const std::string FRAME_PANEL = "rclick 100 100\nwait 1\npress FRAME\nwait 1\n";

// A stroke across the picture with the tool the editor starts with.
const std::string PAINTED = "move 30 30\nwait 1\npress left\nwait 1\nmove 200 150\nwait 1\nrelease\nwait 1\n";

std::string at_frame(int k) {
    std::string s;
    for (int i = 1; i < k; i++) s += "key Right\nwait 1\n";
    return s;
}

// kill -9 at random moments of GENERATE over frames in the middle, INSERT
// in front of the last frame, DELETE of the next-to-last, the three kinds
// of SHOOT (the scratch frame, the last frame, a frame inside), REBOUND,
// a dropped FLC loaded over the animation, and Ctrl+Z and Ctrl+Y of INSERT
// and DELETE: the next start
// recovers the animation as it was before the command or as the command
// made it (a run killed once the command is done), every frame of it.
// CELORAMA_KILL_RUNS sets the runs per command (default 12).
TEST(Kills, ACommandKilledAtAnyMomentRecoversAsBeforeOrAfter) {
    const KillCase cases[] = {
        {"GENERATE over frames 3 .. 6 of 12", generate_3_to_6(), 12},
        {"INSERT in front of frame 12 of 12",
         at_frame(12) + FRAME_PANEL + "snap ready.png\npress INSERT\nwait 1\n", 13},
        {"DELETE of frame 11 of 12", at_frame(11) + FRAME_PANEL + "press DELETE\nwait 1\nsnap ready.png\nkey Enter\nwait 1\n",
         11},
        {"SHOOT of the scratch frame", at_frame(13) + PAINTED + "snap ready.png\nkey F5\nwait 1\n", 13},
        {"SHOOT of frame 12 of 12", at_frame(12) + PAINTED + "snap ready.png\nkey F5\nwait 1\n", 12},
        {"SHOOT of frame 6 of 12", at_frame(6) + PAINTED + "snap ready.png\nkey F5\nwait 1\n", 12},
        {"REBOUND of 12 frames", rebound(), 22},
        {"LOAD of a dropped FLC of 40 frames", "drop CLIP.flc\nwait 2\nsnap ready.png\nkey Enter\nwait 2\n", 40},
        // Ctrl+Z and Ctrl+Y of a frame command are changes of the work file as the command is.
        {"Ctrl+Z of the INSERT", at_frame(12) + FRAME_PANEL + "press INSERT\nwait 1\n" + CLOSE_PANELS +
                                     "snap ready.png\nkey Ctrl+Z\nwait 1\n", 12, 1},
        {"Ctrl+Z of the DELETE", at_frame(11) + FRAME_PANEL + "press DELETE\nwait 1\nkey Enter\nwait 1\n" + CLOSE_PANELS +
                                     "snap ready.png\nkey Ctrl+Z\nwait 1\n", 12, 2},
        {"Ctrl+Y of the DELETE", at_frame(11) + FRAME_PANEL + "press DELETE\nwait 1\nkey Enter\nwait 1\n" + CLOSE_PANELS +
                                     "key Ctrl+Z\nwait 1\nsnap ready.png\nkey Ctrl+Y\nwait 1\n", 11},
    };
    const char *runs_setting = std::getenv("CELORAMA_KILL_RUNS");
    const int runs = runs_setting ? std::atoi(runs_setting) : 12;
    std::mt19937 rng(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    Sandbox box;
    box.write("BIG.fli", noisy_animation(12));
    box.write("CLIP.flc", noisy_flc(40));
    const auto loaded = frames_of(box.path("BIG.fli"));
    ASSERT_EQ(loaded.size(), 12u);
    std::vector<std::vector<std::vector<uint8_t>>> made;   // what each case's command made
    std::string linger;
    for (int i = 0; i < 20000; i++) linger += "snap linger.png\n";
    // The next start: the question answered, the animation saved as REC.
    const std::string recover = "key Enter\nwait 1\nsnap question.png\nkey Enter\nwait 2\n" + flic_panel("REC") + SAVE +
                                "key Enter\nwait 2\n" + CLOSE_PANELS + "key F9\n";
    // A run killed at `delay` after the command starts (negative: once it is
    // done): the frames recovered, or none when nothing was left to recover.
    auto killed_at = [&](const std::string &script, std::chrono::nanoseconds delay) {
        box.clear_work();
        for (const char *f : {"ready.png", "done.png", "REC.fli"}) fs::remove(box.path(f));
        const int pid = box.spawn(script);
        EXPECT_TRUE(wait_for(box.path("ready.png"), pid));
        if (delay.count() < 0) EXPECT_TRUE(wait_for(box.path("done.png"), pid));
        else std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        box.finish(pid);
        EXPECT_EQ(box.leftovers().size(), 1u) << "the killed run's folder";
        const RunResult back = box.run(recover);
        EXPECT_EQ(back.status, 0) << back.out;
        EXPECT_TRUE(box.leftovers().empty());
        return frames_of(box.path("REC.fli"));
    };
    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = "key Enter\nwait 1\n" + flic_panel("BIG") + LOAD + CLOSE_PANELS + c.command +
                                   "snap done.png\n" + linger + "key F9\n";
        // How long the command takes, and what it makes.
        fs::remove(box.path("ready.png"));
        fs::remove(box.path("done.png"));
        const int whole = box.spawn(script);
        ASSERT_TRUE(wait_for(box.path("ready.png"), whole));
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(wait_for(box.path("done.png"), whole));
        const auto span = std::chrono::steady_clock::now() - t0;
        kill(whole, SIGKILL);
        box.finish(whole);
        const auto after = killed_at(script, std::chrono::nanoseconds(-1));
        made.push_back(after);
        const auto &before = c.before_is < 0 ? loaded : made[size_t(c.before_is)];
        ASSERT_EQ(after.size(), c.frames_after);
        ASSERT_NE(after, before);
        int as_before = 0, as_after = 0;
        for (int run = 0; run < runs; run++) {
            SCOPED_TRACE("run " + std::to_string(run));
            const auto recovered =
                killed_at(script, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      span * (std::uniform_int_distribution<int>(0, 1100)(rng) / 1000.0)));
            if (recovered == before) {
                as_before++;
            } else {
                EXPECT_EQ(recovered.size(), after.size()) << "frames recovered";
                EXPECT_TRUE(recovered == after) << "as the command made it";
                as_after++;
            }
            if (HasFailure()) return;
        }
        std::printf("%s: %d as before, %d as after\n", c.name, as_before, as_after);
    }
}

// A file size limit that a command's write runs into: the command fails
// with its message and the animation as it was, the run goes on to save it
// and ends as usual, leaving nothing behind.
TEST(SizeLimit, ACommandThatRunsIntoItFailsNotTheRun) {
    Sandbox box;
    box.write("BIG.fli", noisy_animation(3));
    const auto before = frames_of(box.path("BIG.fli"));
    ASSERT_EQ(before.size(), 3u);
    // Room for the copy LOAD makes, not for the new frame 1 that DELETE writes.
    const rlim_t limit = rlim_t(fs::file_size(box.path("BIG.fli")) + 30000);
    const std::string script = "key Enter\nwait 1\n" + flic_panel("BIG") + LOAD + CLOSE_PANELS + FRAME_PANEL +
                               "press DELETE\nwait 1\nkey Enter\nwait 2\nkey Enter\nwait 1\n" + CLOSE_PANELS +
                               flic_panel("OUT") + SAVE + "key Enter\nwait 2\n" + CLOSE_PANELS + "key F9\n";
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit now = old;
    now.rlim_cur = limit;
    // The run inherits the limit (and the signal's default action, which
    // ends a program that writes past it).
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &now), 0);
    const int pid = box.spawn(script);
    setrlimit(RLIMIT_FSIZE, &old);
    const RunResult r = box.finish(pid);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(box.leftovers().empty());
    EXPECT_TRUE(frames_of(box.path("OUT.fli")) == before) << "the animation as it was";
}

// ---- long names -------------------------------------------------------------------------

// The short name the browser lists for a long one, typed into the FLIC
// panel, opens that file; saved under it, the file is replaced in place.
TEST(LongNames, ATypedAliasOpensTheFileItStandsFor) {
    Sandbox box;
    const std::vector<uint8_t> original = long_animation(2, 5);
    box.write("very_long_animation_name.fli", original);
    std::string s = "key Enter\nwait 1\n" + flic_panel("VERYLO~1") + LOAD + CLOSE_PANELS + "snap loaded.png\n";
    s += "click 50 50\nwait 1\nkey F5\nwait 1\n" + flic_panel("VERYLO~1") + SAVE + "snap question.png\nkey Enter\nwait 2\n";
    s += CLOSE_PANELS + "key F9\n";
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_GT(colours_in(read_png(box.path("loaded.png"))), 3u) << "frame 1 of the long-named file";
    EXPECT_FALSE(fs::exists(box.path("VERYLO~1.fli"))) << "no second file under the short name";
    Fli_head head;
    fli_head_from_bytes(read_all(box.path("very_long_animation_name.fli")).data(), &head);
    EXPECT_EQ(head.frame_count, 2);
    EXPECT_NE(read_all(box.path("very_long_animation_name.fli")), original) << "the shot frame was saved into it";
    EXPECT_EQ(flitool_check(box.path("very_long_animation_name.fli")), 0);
}

// ---- the work folder ----------------------------------------------------------------

// A state folder that cannot be had, and then a TMPDIR that cannot either,
// is no reason not to start: the work folder falls back to the next place.
TEST(WorkFolder, PlacesThatCannotBeHadFallBack) {
    Sandbox box;
    box.write("a-file", {1});
    const std::string file = box.path("a-file"), missing = box.path("missing");
    const std::map<std::string, std::string> envs[] = {
        {{"XDG_STATE_HOME", file}},
        {{"XDG_STATE_HOME", "<unset>"}, {"HOME", file}},
        {{"XDG_STATE_HOME", file}, {"TMPDIR", missing}},
        {{"XDG_STATE_HOME", file}, {"TMPDIR", file}},
    };
    for (const auto &env : envs) {
        SCOPED_TRACE(env.begin()->second + ", " + std::prev(env.end())->second);
        const RunResult r = box.run("key Enter\nwait 1\nkey F9\n", env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
