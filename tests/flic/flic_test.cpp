// The FLIC panel's LOAD and SAVE under scripted answers: round trips checked
// with flitool and ffmpeg, names in any case, files from other writers,
// files that are not animations, and copies that fail half way.
#include <optional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "restore.h"
#include "small_disk.h"
#include "pictures.h"
#include "browser/browser.h"
#include "fli/fli.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "core/user_files.h"
#include "toolkit.h"
#include "flic/files_panel.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"
#include "work_file.h"

namespace fs = std::filesystem;

namespace {

struct Pic {
    std::vector<uint8_t> px, map;
    bool operator==(const Pic &o) const { return px == o.px && map == o.map; }
};

Pic display_pic() {
    return {std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES),
            std::vector<uint8_t>(aa_colors, aa_colors + FLI_COLORS_SIZE)};
}

std::vector<uint8_t> read_all(const fs::path &name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path &name, const std::vector<uint8_t> &bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

std::vector<uint8_t> to_rgb(const Pic &pic) {
    std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
    for (int i = 0; i < SCREEN_BYTES; i++)
        for (int c = 0; c < 3; c++) rgb[i * 3 + c] = dac_expand(pic.map[pic.px[i] * 3 + c]);
    return rgb;
}

// The saved file passes our own checker and shows the model's frames, then
// frame 1 again, in ffmpeg.
void expect_valid_animation(const fs::path &path, const std::vector<Pic> &frames) {
    const std::string cmd = std::string(FLITOOL_PATH) + " check --strict '" + path.string() + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "flitool check --strict " << path;
    if (!have_ffmpeg()) return;
    const std::vector<uint8_t> theirs = ffmpeg_rgb(path.string());
    const size_t bytes = SCREEN_BYTES * 3;
    ASSERT_EQ(theirs.size(), bytes * (frames.size() + 1)) << path;
    for (size_t i = 0; i <= frames.size(); i++)
        EXPECT_TRUE(to_rgb(frames[i % frames.size()]) ==
                    std::vector<uint8_t>(theirs.begin() + long(i * bytes), theirs.begin() + long((i + 1) * bytes)))
            << path << " frame " << i + 1;
}

// The process may write files of at most `bytes` while this lives; larger
// writes fail as on a full disk.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit now = old;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

class Flic : public ::testing::Test {
  protected:
    std::optional<ScopedWorkPlace> place_;   // the work folders made in the test's folder
    void SetUp() override {
        std::string pattern = "/tmp/celorama-flic-" + std::to_string(getpid()) + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "work");
        fs::create_directories(root / "user");
        place_.emplace((root / "work").string());
        ASSERT_EQ(MakeWorkDir(), 0);
        std::strcpy(defpath, fs::current_path().c_str());
        std::strcpy(sourcepath, (root / "user").c_str());
        work_frame = AllocScreen(FULL_IMAGE_SIZE);
        image_buffer = work_frame->p;
        last_frame = AllocScreen();
        std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
        restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
        std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
        ASSERT_EQ(CreateBufferFiles(), 0);
        fresh_animation();
        std::strcpy(filebuff, "UNTITLED");
        std::strcpy(savefilebuff, "UNTITLED");
    }
    void TearDown() override {
        if (started) {
            EXPECT_TRUE(mouse_cursor_visible()) << "hides and shows of the mouse are not paired";
            DestroyMessagePanel();
            DestroyNoticePanel();
            stop_toolkit();
        }
        dos_close(outfile);
        outfile = -1;
        DeleteBufferFiles();
        FreeScreen(work_frame);
        FreeScreen(last_frame);
        work_frame = last_frame = nullptr;
        image_buffer = nullptr;
        afree(restore_buffer);
        restore_buffer = nullptr;
        RemoveWorkDir();
        fs::remove_all(root);
    }

    void fresh_animation() {
        dos_close(outfile);
        outfile = fli_create(::WorkFile("anim.taf").c_str(), &fliheader, 5);
        AdoptWorkFile();
        ASSERT_GE(outfile, 0);
        fliheader.frame1_off = dos_tell(outfile);
        crnt_frame = 1;
        wrapped = 0;
        frames.clear();
    }

    // The headless layer on a script of answers; the panels the routines use.
    void start(const std::string &script) {
        const fs::path name = root / "script.txt";
        std::ofstream(name) << script;   // answers only: no clicks to hold
        start_toolkit(name.string());
        started = true;
        if (HasFatalFailure()) return;
        MakeMessagePanel();
        MakeNoticePanel();
        MouseOn();
    }

    // A new script of answers: the layer starts again on it.
    void start_more(const std::string &script) {
        expect_answers_used();
        DestroyMessagePanel();
        DestroyNoticePanel();
        stop_toolkit();
        started = false;
        start(script);
    }

    // Every answer of the script was taken: no key is left over.
    void expect_answers_used() {
        for (int i = 0; i < 4; i++)
            if (kb_hit()) ADD_FAILURE() << "an answer was not asked for: key " << kb_read();
    }

    // A picture that differs from the last one, now and then in new colours.
    void paint(std::mt19937 &rng, bool noise = false) {
        uint8_t *s = vga_memory();
        if (noise)
            for (int i = 0; i < SCREEN_BYTES; i++) s[i] = uint8_t(rng());
        for (int r = 0; r < 4; r++) {
            const int x0 = int(rng() % 300), y0 = int(rng() % 180), c = int(rng() % 256);
            for (int y = y0; y < y0 + 20; y++)
                for (int x = x0; x < x0 + 20; x++) s[y * 320 + x] = uint8_t(c);
        }
        if (rng() % 2) aa_colors[rng() % FLI_COLORS_SIZE] = uint8_t(rng() % 64);
        aa_set_colors(0, 256, aa_colors);
    }
    // The picture on the display onto the end of the animation, as a shot of the scratch frame does.
    void shoot() {
        DropRingFrame();
        ASSERT_EQ(fli_write_next(outfile, &fliheader, aa_screen, last_frame), 0);
        aa_copy_screen(aa_screen, last_frame);
        ASSERT_EQ(WriteScratchBuffer(), 0);
        crnt_frame++;
        frames.push_back(display_pic());
    }
    void make_frames(int n, uint32_t seed, bool noise = false) {
        std::mt19937 rng(seed);
        for (int i = 0; i < n; i++) {
            paint(rng, noise);
            shoot();
        }
    }
    // Every frame of the work file decodes to the model.
    void expect_frames(const std::vector<Pic> &model) {
        ASSERT_EQ(fliheader.frame_count, model.size());
        for (size_t k = 1; k <= model.size(); k++) {
            crnt_frame = SetFrame(int16_t(k), 1);
            EXPECT_TRUE(display_pic() == model[k - 1]) << "frame " << k;
        }
    }

    fs::path user(const std::string &name) const { return root / "user" / name; }

    fs::path root;
    bool started = false;
    std::vector<Pic> frames;
};

// ---- names ------------------------------------------------------------------------

TEST_F(Flic, UserFilesAreFoundWhateverTheirCase) {
    for (const char *f : {"scene.fli", "SCENE.FLI", "Other.Fli", "b.fli"}) write_bytes(user(f), {1});
    fs::create_directories(user("dir.fli"));
    fs::create_symlink(user("b.fli"), user("link.fli"));
    struct Case {
        const char *typed, *found;
    };
    const Case cases[] = {
        {"scene.fli", "scene.fli"},   // the exact spelling wins
        {"SCENE.FLI", "SCENE.FLI"},
        {"Scene.fli", "SCENE.FLI"},   // else the first in byte order
        {"OTHER.fli", "Other.Fli"},
        {"LINK.fli", "link.fli"},     // a link to a file is a file
        {"DIR.fli", ""},              // a folder is not
        {"none.fli", ""},
        {"../user/b.fli", ""},        // nothing outside the folder
        {"", ""},
    };
    for (const Case &c : cases) {
        const std::string want = *c.found ? user(c.found).string() : "";
        EXPECT_EQ(FindUserFile(sourcepath, c.typed), want) << c.typed;
    }
    EXPECT_EQ(JoinSourcePath("/", "a.fli"), "/a.fli");
    EXPECT_EQ(JoinSourcePath("/home/u", "a.fli"), "/home/u/a.fli");
    EXPECT_EQ(JoinSourcePath("", "a.fli"), "a.fli");
}

// ---- save and load ------------------------------------------------------------------

// Saved from the middle of the animation and opened again after a reset,
// under the name typed in the other case.
TEST_F(Flic, SavedAnimationIsCompleteAndOpensAgain) {
    start("key Enter\n");
    make_frames(3, 7);
    fliheader.speed = 9;
    crnt_frame = SetFrame(2, 1);
    fli_modified = frame_modified = 1;
    std::strcpy(savefilebuff, "SCENE");
    AnimSaveRoutine();
    expect_answers_used();

    const fs::path saved = user("SCENE.fli");
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(crnt_frame, 2);
    EXPECT_TRUE(display_pic() == frames[1]) << "the frame current before the save is shown again";
    EXPECT_STREQ(filebuff, "SCENE");
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(fli_modified, 0);
    EXPECT_EQ(frame_modified, 0);
    const std::vector<uint8_t> bytes = read_all(saved);
    Fli_head head;
    fli_head_from_bytes(bytes.data(), &head);
    EXPECT_EQ(head.size, int32_t(bytes.size()));
    EXPECT_EQ(head.flags, FLI_FINISHED);
    EXPECT_EQ(head.speed, 9);
    expect_valid_animation(saved, frames);
    expect_frames(frames);   // the work file goes on after the save

    // Another animation in its place, then LOAD of the name in lower case.
    const std::vector<Pic> model = frames;
    fresh_animation();
    make_frames(2, 99);
    std::memset(default_map, 0, sizeof default_map);
    std::strcpy(savefilebuff, "scene");
    start_more("key Enter\n");   // DISCARD the current animation
    AnimOpenRoutine();
    expect_answers_used();
    EXPECT_EQ(crnt_frame, 1);
    EXPECT_TRUE(display_pic() == model[0]) << "frame 1 is shown in its colours";
    EXPECT_EQ(0, std::memcmp(default_map, model[0].map.data(), FLI_COLORS_SIZE));
    EXPECT_STREQ(filebuff, "scene");
    EXPECT_EQ(fliheader.speed, 9);
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(fliheader.size, int32_t(bytes.size()));
    expect_frames(model);
}

// LOAD keeps the frames the cache keeps while it finds the file sound, a
// whole file and one written again alike: the same frames, with the same
// pictures, as a walk of the loaded file keeps.
TEST_F(Flic, LoadKeepsTheFramesAWalkOfTheFileKeeps) {
    start("key Enter\n");
    make_frames(40, 5);
    std::strcpy(savefilebuff, "LONG");
    AnimSaveRoutine();
    const std::vector<Pic> model = frames;
    const std::vector<uint8_t> bytes = read_all(user("LONG.fli"));
    // Cut inside a frame: the frames before it are written again.
    write_bytes(user("CUT.fli"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 9 / 10)));
    for (const char *name : {"LONG", "CUT"}) {
        SCOPED_TRACE(name);
        fresh_animation();
        make_frames(20, 77);   // other pictures at the same frames
        std::strcpy(savefilebuff, name);
        start_more("key Enter\n");   // DISCARD the current animation
        AnimOpenRoutine();
        expect_answers_used();
        ASSERT_STREQ(filebuff, name);
        ASSERT_GT(fliheader.frame_count, 32);
        const std::vector<int> kept = KeptFrames();
        EXPECT_FALSE(kept.empty());
        const std::vector<Pic> shown(model.begin(), model.begin() + fliheader.frame_count);
        expect_frames(shown);   // from the frames kept
        DropFrameCache();
        FillFrameCache();
        EXPECT_EQ(KeptFrames(), kept);
        expect_frames(shown);
    }
}

TEST_F(Flic, SaveOfAnEmptyAnimationAndACancelledSave) {
    start("key Esc\nkey Enter\nkey Enter\n");
    std::strcpy(savefilebuff, "EMPTY");
    AnimSaveRoutine();   // cancelled
    EXPECT_FALSE(fs::exists(user("EMPTY.fli")));
    EXPECT_STREQ(filebuff, "EMPTY") << "the main panel shows the typed name even so";

    AnimSaveRoutine();
    const std::vector<uint8_t> bytes = read_all(user("EMPTY.fli"));
    ASSERT_EQ(bytes.size(), 128u);
    Fli_head head;
    fli_head_from_bytes(bytes.data(), &head);
    EXPECT_EQ(head.frame_count, 0);
    EXPECT_EQ(head.size, 128);
    EXPECT_EQ(head.flags, FLI_FINISHED);
    EXPECT_EQ(crnt_frame, 1);

    // Saving the same name again in another case replaces that file, no second one.
    std::strcpy(savefilebuff, "empty");
    AnimSaveRoutine();   // OVERWRITE
    expect_answers_used();
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "user"), fs::directory_iterator{}), 1);
    EXPECT_TRUE(fs::exists(user("EMPTY.fli")));
}

TEST_F(Flic, LoadOfAMissingNameOnlySaysSo) {
    start("key Enter\n");
    make_frames(2, 3);
    const std::vector<uint8_t> before = handle_bytes(outfile);
    std::strcpy(savefilebuff, "NOPE");
    std::strcpy(filebuff, "KEPT");
    AnimOpenRoutine();
    expect_answers_used();
    EXPECT_STREQ(filebuff, "KEPT");
    EXPECT_EQ(handle_bytes(outfile), before);
    expect_frames(frames);
}

TEST_F(Flic, DiscardCancelledKeepsTheAnimation) {
    start("key Esc\n");
    make_frames(1, 5);
    const std::vector<Pic> model = frames;
    fresh_animation();
    make_frames(2, 6);
    write_bytes(user("OTHER.fli"), handle_bytes(outfile));
    std::strcpy(savefilebuff, "OTHER");
    fli_modified = 1;
    AnimOpenRoutine();
    expect_answers_used();
    EXPECT_EQ(fli_modified, 1);
    expect_frames(frames);
}

// Through the panel: the field starts with the main panel's name, SAVE
// uses it, and the panel closes on Esc.
TEST_F(Flic, PanelSavesUnderTheShownName) {
    const std::string snap = (root / "panel.png").string();
    start("press SAVE\nkey Enter\nsnap " + snap + "\nkey Esc\n");
    MakeFilesPanel();
    make_frames(2, 8);
    std::strcpy(filebuff, "FIRST");
    std::strcpy(savefilebuff, "OTHER");
    AnimRoutine();
    expect_answers_used();
    EXPECT_EQ(GetCurrentPanel(), nullptr);
    if (const char *keep = std::getenv("FLIC_KEEP_SNAP")) fs::copy_file(snap, keep, fs::copy_options::overwrite_existing);
    DestroyFilesPanel();
    EXPECT_STREQ(savefilebuff, "FIRST");
    expect_valid_animation(user("FIRST.fli"), frames);
}

// ---- files from elsewhere -------------------------------------------------------------

std::vector<uint8_t> frame_bytes(const std::vector<std::vector<uint8_t>> &chunks) {
    std::vector<uint8_t> f(16, 0);
    for (const auto &c : chunks) f.insert(f.end(), c.begin(), c.end());
    put_le32(f.data(), uint32_t(f.size()));
    put_le16(f.data() + 4, FLIF_MAGIC);
    put_le16(f.data() + 6, uint16_t(chunks.size()));
    return f;
}
std::vector<uint8_t> chunk(int kind, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> c(6, 0);
    c.insert(c.end(), data.begin(), data.end());
    put_le32(c.data(), uint32_t(c.size()));
    put_le16(c.data() + 4, uint16_t(kind));
    return c;
}

// A header as another program might leave it (no size, frame 1's offset
// 0, speed 4), then the frames.
std::vector<uint8_t> foreign_file(uint16_t count, const std::vector<std::vector<uint8_t>> &frames) {
    std::vector<uint8_t> file(128, 0);
    put_le16(file.data() + 4, FLIH_MAGIC);
    put_le16(file.data() + 6, count);
    put_le16(file.data() + 8, 320);
    put_le16(file.data() + 10, 200);
    put_le16(file.data() + 12, 8);
    put_le16(file.data() + 16, 4);
    for (const auto &f : frames) file.insert(file.end(), f.begin(), f.end());
    return file;
}

// Written the way another program might: an uncompressed first frame, a
// black second one, no size in the header, frame 1's offset left 0, with or
// without the ring frame.
TEST_F(Flic, AnimationsOfOtherWritersOpenAndSaveCleanly) {
    Pic one{std::vector<uint8_t>(SCREEN_BYTES), std::vector<uint8_t>(FLI_COLORS_SIZE)};
    for (int i = 0; i < SCREEN_BYTES; i++) one.px[i] = uint8_t((i % 320) ^ (i / 320));
    for (int i = 0; i < FLI_COLORS_SIZE; i++) one.map[i] = uint8_t((i * 7) % 64);
    Pic two{std::vector<uint8_t>(SCREEN_BYTES, 0), one.map};
    std::vector<uint8_t> colours = {1, 0, 0, 0};   // one packet: skip 0, all 256 entries
    colours.insert(colours.end(), one.map.begin(), one.map.end());
    const std::vector<uint8_t> f1 = frame_bytes({chunk(FLI_COLOR, colours), chunk(FLI_COPY, one.px)});
    const std::vector<uint8_t> f2 = frame_bytes({chunk(FLI_BLACK, {})});

    for (bool with_ring : {false, true}) {
        SCOPED_TRACE(with_ring ? "with ring frame" : "without ring frame");
        write_bytes(user("FOREIGN.FLI"), with_ring ? foreign_file(2, {f1, f2, f1}) : foreign_file(2, {f1, f2}));

        if (!started) start("key Enter\n");   // SAVE
        fresh_animation();
        std::strcpy(savefilebuff, "foreign");
        AnimOpenRoutine();
        // Without its ring frame the file is written again with one; no frame is lost.
        EXPECT_EQ(wrapped, 1);
        EXPECT_EQ(fli_modified, 0);
        if (with_ring) {
            EXPECT_EQ(fliheader.size, int32_t(128 + 2 * f1.size() + f2.size()));
        }
        EXPECT_EQ(fliheader.size, int32_t(handle_bytes(outfile).size()));
        EXPECT_EQ(fliheader.speed, 4);
        expect_frames({one, two});
        crnt_frame = SetFrame(1, 1);

        std::strcpy(savefilebuff, with_ring ? "RING" : "NORING");
        AnimSaveRoutine();
        expect_valid_animation(user(with_ring ? "RING.fli" : "NORING.fli"), {one, two});
        expect_frames({one, two});
        if (!with_ring) start_more("key Enter\n");
    }
    expect_answers_used();
}

// Delta packets that run past the end of their line, as some writers make
// them, go on into the next line when the editor loads the file too.
TEST_F(Flic, PacketsPastTheLineEndLoadAsPlayersShowThem) {
    Pic one{std::vector<uint8_t>(SCREEN_BYTES, 3), std::vector<uint8_t>(FLI_COLORS_SIZE)};
    for (int i = 0; i < FLI_COLORS_SIZE; i++) one.map[i] = uint8_t((i * 5) % 64);
    Pic two = one;
    std::fill(two.px.begin() + 10 * 320 + 300, two.px.begin() + 10 * 320 + 340, 9);
    std::vector<uint8_t> colours = {1, 0, 0, 0};
    colours.insert(colours.end(), one.map.begin(), one.map.end());
    // Line 10: skip 300, then a run of 40 of colour 9, 20 of them in line 11.
    const std::vector<uint8_t> lc = {10, 0, 1, 0, 2, 255, 0, 45, uint8_t(-40), 9};
    write_bytes(user("SPILL.FLI"), foreign_file(2, {frame_bytes({chunk(FLI_COLOR, colours), chunk(FLI_COPY, one.px)}),
                                                     frame_bytes({chunk(FLI_LC, lc)})}));
    start("");
    fresh_animation();
    std::strcpy(savefilebuff, "spill");
    AnimOpenRoutine();
    expect_frames({one, two});
    expect_answers_used();
}

// Not an animation at all, or not a whole one: the message, and then an
// empty animation as after RESET FLIC.
TEST_F(Flic, FilesThatAreNotAnimationsLeaveAnEmptyOne) {
    std::vector<uint8_t> flc(128, 0);
    put_le16(flc.data() + 4, 0xAF12);
    put_le16(flc.data() + 8, 320);
    put_le16(flc.data() + 10, 200);
    put_le16(flc.data() + 12, 8);
    std::vector<uint8_t> cut = flc;
    put_le16(cut.data() + 4, FLIH_MAGIC);
    put_le16(cut.data() + 6, 3);   // three frames promised, the first cut short
    const std::vector<uint8_t> f1 = frame_bytes({chunk(FLI_COPY, std::vector<uint8_t>(SCREEN_BYTES, 7))});
    cut.insert(cut.end(), f1.begin(), f1.begin() + 1000);
    const std::string text = "this is not an animation\n";
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"shorter than a header", std::vector<uint8_t>(60, 0xAF)},
        {"another kind of header", flc},
        {"frame 1 cut short", cut},
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); i++) script += "key Enter\nkey Enter\n";
    start(script);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(user("junk.fli"), c.bytes);
        fresh_animation();
        make_frames(2, 11);
        fliheader.speed = 12;
        std::strcpy(filebuff, "OLD");
        std::strcpy(savefilebuff, "JUNK");
        fli_modified = 1;
        AnimOpenRoutine();   // DISCARD, then the error
        EXPECT_EQ(fliheader.frame_count, 0);
        EXPECT_EQ(fliheader.type, FLIH_MAGIC);
        EXPECT_EQ(fliheader.speed, 5);
        EXPECT_EQ(crnt_frame, 1);
        EXPECT_EQ(wrapped, 0);
        EXPECT_EQ(fli_modified, 0);
        EXPECT_STREQ(filebuff, "UNTITLED");
        EXPECT_STREQ(savefilebuff, "UNTITLED");
        EXPECT_EQ(handle_bytes(outfile).size(), 128u);
        EXPECT_EQ(display_pic().px, std::vector<uint8_t>(SCREEN_BYTES, 0));
        EXPECT_EQ(read_all(user("junk.fli")), c.bytes) << "the user's file is not touched";
        // The empty animation works: a shot makes frame 1.
        frames.clear();
        std::mt19937 rng(1);
        paint(rng);
        shoot();
        expect_frames(frames);
    }
    expect_answers_used();
}

// ---- copies that fail ----------------------------------------------------------------

// A disk that fills up half way through either copy: the file that was
// there stays as it was, and so does the animation being edited.
TEST_F(Flic, FailedCopiesLeaveBothSidesIntact) {
    start("key Enter\n"            // SAVE BIG
          "key Enter\nkey Enter\n"  // OVERWRITE KEEP, ERROR SAVING
          "key Enter\nkey Enter\n"  // DISCARD, WORK FOLDER FULL
    );
    make_frames(3, 21, true);   // noise: frames far larger than the limit below
    std::strcpy(savefilebuff, "BIG");
    AnimSaveRoutine();
    ASSERT_TRUE(fs::exists(user("BIG.fli")));
    const std::vector<uint8_t> big = read_all(user("BIG.fli"));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    write_bytes(user("KEEP.fli"), old);
    crnt_frame = SetFrame(2, 1);
    fli_modified = 1;
    {
        FileSizeLimit limit(4096);
        std::strcpy(savefilebuff, "KEEP");
        AnimSaveRoutine();
        EXPECT_EQ(read_all(user("KEEP.fli")), old);
        EXPECT_EQ(fli_modified, 1) << "a failed save leaves the animation unsaved";
        EXPECT_EQ(crnt_frame, 2);
        EXPECT_TRUE(display_pic() == frames[1]);

        std::strcpy(savefilebuff, "BIG");
        AnimOpenRoutine();
        EXPECT_EQ(crnt_frame, 2);
        EXPECT_TRUE(display_pic() == frames[1]);
    }
    expect_answers_used();
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "user"), fs::directory_iterator{}), 2)
        << "no temporary file is left beside the targets";
    EXPECT_EQ(read_all(user("BIG.fli")), big);
    expect_frames(frames);
    expect_valid_animation(user("BIG.fli"), frames);
}

// A LOAD whose copy finds no room in the work folder says so, naming the
// file, and the animation being edited goes on.
TEST_F(Flic, LoadWithoutRoomInTheWorkFolderSaysSo) {
    const std::string shown = (root / "shown.png").string(), expected = (root / "expected.png").string();
    start("key Enter\nkey Enter\n"   // SAVE BIG, DISCARD
          "key F10\nwait 1\nsnap " + shown + "\nkey Enter\n"
          "key F10\nwait 1\nsnap " + expected + "\nkey Enter\n");
    SetComponents();   // the interface colours' targets, so the boxes show on every frame's colours
    SetInterfaceColors();
    make_frames(3, 22, true);
    std::strcpy(savefilebuff, "BIG");
    AnimSaveRoutine();
    const std::vector<uint8_t> before = handle_bytes(outfile);
    std::memset(vga_memory(), 0, SCREEN_BYTES);   // the snapshots small enough for the limit
    {
        FileSizeLimit limit(65536);
        AnimOpenRoutine();
    }
    MessagePanel("WORK FOLDER FULL", "BIG.fli", 0);
    expect_answers_used();
    EXPECT_FALSE(message_text(shown).empty());
    EXPECT_EQ(message_text(shown), message_text(expected));
    EXPECT_EQ(handle_bytes(outfile), before);
    expect_frames(frames);
}

// A work folder turned read-only (a file system remounted so) is not the
// loaded file's fault: LOAD names the work folder, as when it is full, and
// the animation being edited goes on.
TEST_F(Flic, LoadIntoAReadOnlyWorkFolderSaysSo) {
    if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here: the folder cannot be made read-only";
    const std::string shown = (root / "shown.png").string(), expected = (root / "expected.png").string();
    start("key Enter\nkey Enter\n"   // SAVE BIG, DISCARD
          "key F10\nwait 1\nsnap " + shown + "\nkey Enter\n"
          "key F10\nwait 1\nsnap " + expected + "\nkey Enter\n");
    SetComponents();
    SetInterfaceColors();
    make_frames(3, 23, true);
    std::strcpy(savefilebuff, "BIG");
    AnimSaveRoutine();
    const std::vector<uint8_t> before = handle_bytes(outfile);
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    // The folder seen read-only through its path; the files open in it stay as they are.
    const std::string dir = WorkDir();
    ASSERT_EQ(mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    AnimOpenRoutine();
    umount2(dir.c_str(), MNT_DETACH);
    MessagePanel("WORK FOLDER LOCKED", "BIG.fli", 0);
    expect_answers_used();
    EXPECT_FALSE(message_text(shown).empty());
    EXPECT_EQ(message_text(shown), message_text(expected)) << "not ERROR ACCESSING";
    EXPECT_EQ(handle_bytes(outfile), before);
    expect_frames(frames);
}

// ---- what a save replaces ---------------------------------------------------------------

// A save writes where a link points, keeps the mode of the file it
// replaces, and refuses a file or folder made read-only, leaving it as it
// was with no temporary file beside it.
TEST_F(Flic, SavesRespectLinksModesAndReadOnlyTargets) {
    make_frames(2, 41);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    fs::create_directories(user("real"));
    fs::create_directories(user("locked"));
    write_bytes(user("real/target.fli"), old);
    fs::create_symlink("real/target.fli", user("LINK.fli"));
    fs::create_symlink("real/new.fli", user("DANGLING.fli"));
    write_bytes(user("GROUP.fli"), old);
    fs::permissions(user("GROUP.fli"), fs::perms(0640));
    const bool superuser = geteuid() == 0;   // may give the file back to its owner
    if (superuser) {
        ASSERT_EQ(chown(user("GROUP.fli").c_str(), 1234, 1235), 0);
    }
    write_bytes(user("READONLY.fli"), old);
    fs::permissions(user("READONLY.fli"), fs::perms(0444));
    write_bytes(user("locked/INSIDE.fli"), old);
    fs::permissions(user("locked"), fs::perms(0555));
    const mode_t mask = umask(0);
    umask(mask);
    struct Case {
        const char *folder, *name;
        fs::path written;    // where the animation must arrive; empty: refused
        fs::perms mode;
    };
    const Case cases[] = {
        {"", "LINK", user("real/target.fli"), fs::perms(0644)},
        {"", "DANGLING", user("real/new.fli"), fs::perms(0666) & ~fs::perms(mask)},
        {"", "GROUP", user("GROUP.fli"), fs::perms(0640)},
        {"", "READONLY", {}, fs::perms(0444)},
        {"locked", "INSIDE", {}, fs::perms(0644)},
    };
    fs::permissions(user("real/target.fli"), fs::perms(0644));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = (root / "user" / c.folder).string();
        std::strcpy(sourcepath, folder.c_str());
        const size_t before = std::distance(fs::directory_iterator(folder), fs::directory_iterator{});
        if (started) start_more(c.written.empty() ? "key Enter\nkey Enter\n" : "key Enter\n");
        else start(c.written.empty() ? "key Enter\nkey Enter\n" : "key Enter\n");   // OVERWRITE (or SAVE), the refusal
        std::strcpy(savefilebuff, c.name);
        fli_modified = 1;
        AnimSaveRoutine();
        expect_answers_used();
        const fs::path named = fs::path(folder) / (std::string(c.name) + ".fli");
        if (c.written.empty()) {
            EXPECT_EQ(fli_modified, 1) << "refused: still unsaved";
            EXPECT_EQ(read_all(named), old);
            EXPECT_EQ(fs::status(named).permissions(), c.mode);
        } else {
            EXPECT_EQ(fli_modified, 0);
            expect_valid_animation(c.written, frames);
            EXPECT_EQ(fs::status(c.written).permissions(), c.mode);
        }
        EXPECT_EQ(size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator{})), before)
            << "nothing new beside the target";
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(user("LINK.fli")))) << "the link is still a link";
    EXPECT_EQ(std::distance(fs::directory_iterator(user("real")), fs::directory_iterator{}), 2);
    struct stat st;
    ASSERT_EQ(stat(user("GROUP.fli").c_str(), &st), 0);
    if (superuser) {
        EXPECT_EQ(st.st_uid, 1234u) << "owner kept";
        EXPECT_EQ(st.st_gid, 1235u) << "group kept";
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(user("DANGLING.fli"))));
    fs::permissions(user("locked"), fs::perms(0755));
    std::strcpy(sourcepath, (root / "user").c_str());
}

// ---- damaged files -------------------------------------------------------------------

// The frames celoview shows of a file, one played pass: the CRC-32 of the
// pixels and of the palette of each, from its presentation log.
std::vector<std::pair<uint32_t, uint32_t>> celoview_frames(const fs::path &file, const fs::path &dir) {
    const fs::path script = dir / "none.txt", log = dir / "present.log";
    std::ofstream(script) << "";
    fs::remove(log);
    const std::string cmd = "CELO_PRESENT_LOG='" + log.string() + "' " CELOVIEW_PATH " --script '" + script.string() +
                            "' /r=1 /s=0 '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::pair<uint32_t, uint32_t>> shown;
    std::ifstream in(log);
    std::string a, b;
    while (in >> a >> b) shown.push_back({uint32_t(std::stoul(a, nullptr, 16)), uint32_t(std::stoul(b, nullptr, 16))});
    return shown;
}

std::pair<uint32_t, uint32_t> crcs(const Pic &pic) {
    std::vector<uint8_t> map = pic.map;
    for (uint8_t &v : map) v &= 63;   // as the DAC holds them
    return {uint32_t(crc32(0, pic.px.data(), uInt(pic.px.size()))), uint32_t(crc32(0, map.data(), uInt(map.size())))};
}

// Every frame of an FLI file in its own order, through our decoder; stops at a damaged one.
std::vector<Pic> decode_file(const fs::path &path) {
    std::vector<Pic> pics;
    Fli_head head;
    const Jfile f = fli_open(path.c_str(), &head);
    if (f < 0) return pics;
    Vscreen *s = aa_alloc_mem_screen();
    std::memset(s->cmap, 0, FLI_COLORS_SIZE);
    for (int i = 0; i < head.frame_count && fli_read_display_frame(f, s, 0) == AA_SUCCESS; i++)
        pics.push_back({std::vector<uint8_t>(s->p, s->p + SCREEN_BYTES), std::vector<uint8_t>(s->cmap, s->cmap + FLI_COLORS_SIZE)});
    aa_free_mem_screen(s);
    dos_close(f);
    return pics;
}

struct Damage {
    std::string what;
    std::vector<uint8_t> bytes;
    bool holds_all = false;   // every frame is still in the file, whatever the header counts
};

// Cuts at and inside every frame and chunk of a sound file, broken colour
// chunks, wrong counts and sizes.
std::vector<Damage> damaged_versions(const std::vector<uint8_t> &good) {
    std::vector<Damage> out;
    auto cut = [&](const std::string &what, size_t at) {
        out.push_back({what + " (cut at " + std::to_string(at) + ")", std::vector<uint8_t>(good.begin(), good.begin() + long(at))});
    };
    auto changed = [&](const std::string &what, const std::function<void(std::vector<uint8_t> &)> &f,
                       bool holds_all = false) {
        std::vector<uint8_t> b = good;
        f(b);
        out.push_back({what, b, holds_all});
    };
    const int frames = get_le16(good.data() + 6);
    size_t at = FLI_HEAD_SIZE;
    std::vector<size_t> colour_chunks;
    for (int i = 1; i <= frames + 1 && at + FLI_FRAME_HEAD_SIZE <= good.size(); i++) {
        const std::string name = i > frames ? "ring frame" : "frame " + std::to_string(i);
        const size_t size = get_le32(good.data() + at);
        cut(name + " start", at);
        cut(name + " header", at + 9);
        size_t c = at + FLI_FRAME_HEAD_SIZE;
        for (int k = 0; k < get_le16(good.data() + at + 6); k++) {
            const size_t csize = get_le32(good.data() + c);
            if (get_le16(good.data() + c + 4) == FLI_COLOR) colour_chunks.push_back(c);
            if (k > 0) cut(name + " chunk " + std::to_string(k + 1) + " start", c);
            cut(name + " chunk " + std::to_string(k + 1) + " header", c + 3);
            cut(name + " chunk " + std::to_string(k + 1) + " middle", c + csize / 2);
            c += csize;
        }
        at += size;
    }
    cut("last byte", good.size() - 1);
    for (size_t c : colour_chunks) {
        changed("colour chunk at " + std::to_string(c) + " overruns", [c](std::vector<uint8_t> &b) {
            put_le16(b.data() + c + 6, 300);   // more packets than the chunk holds
        });
    }
    changed("count too high", [](std::vector<uint8_t> &b) { put_le16(b.data() + 6, get_le16(b.data() + 6) + 2); }, true);
    changed("count too low", [](std::vector<uint8_t> &b) { put_le16(b.data() + 6, get_le16(b.data() + 6) - 2); }, true);
    changed("size field wrong", [](std::vector<uint8_t> &b) { put_le32(b.data(), 999); });
    const size_t third = FLI_HEAD_SIZE + get_le32(good.data() + 128) + get_le32(good.data() + 128 + get_le32(good.data() + 128));
    changed("frame 3 runs past the end", [third](std::vector<uint8_t> &b) { put_le32(b.data() + third, 10000000); });
    changed("frame 3 smaller than its header", [third](std::vector<uint8_t> &b) { put_le32(b.data() + third, 9); });
    changed("frame 3 of another type", [third](std::vector<uint8_t> &b) { put_le16(b.data() + third + 4, 0x1234); });
    // Sound, but in a way players accept and our writer never makes: an odd-sized chunk.
    const size_t second = FLI_HEAD_SIZE + get_le32(good.data() + 128);
    changed("frame 2 with an odd-sized chunk", [second](std::vector<uint8_t> &b) {
        const size_t end = second + get_le32(b.data() + second);
        const std::vector<uint8_t> odd = {7, 0, 0, 0, 0x55, 0x55, 1};   // a kind no decoder knows, 7 bytes
        b.insert(b.begin() + long(end), odd.begin(), odd.end());
        put_le32(b.data() + second, get_le32(b.data() + second) + 7);
        put_le16(b.data() + second + 6, get_le16(b.data() + second + 6) + 1);
        put_le32(b.data(), get_le32(b.data()) + 7);
    }, true);
    return out;
}

// Each damaged file through LOAD and SAVE: exactly the frames celoview shows
// of it come back, in a file our checker and ffmpeg take; refused only when
// it shows none. Where only the header's count is wrong, every frame the
// file holds comes back (celoview goes by the count; ffmpeg, like us, by
// the frames). The same files through flitool recode.
TEST_F(Flic, DamagedFilesKeepTheFramesThatDecode) {
    make_frames(5, 31);
    ASSERT_EQ(fli_end(outfile, &fliheader, last_frame, work_frame), 0);
    const std::vector<uint8_t> good = handle_bytes(outfile);
    std::vector<std::pair<uint32_t, uint32_t>> all_frames;
    for (const Pic &p : frames) all_frames.push_back(crcs(p));
    const std::vector<Damage> cases = damaged_versions(good);
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        if (started) start_more("key Enter\n");   // SAVE, or the refusal
        else start("key Enter\n");
        const fs::path original = user("broken.fli");
        write_bytes(original, d.bytes);
        const auto shown = d.holds_all ? all_frames : celoview_frames(original, root);
        const uint16_t promised = d.bytes.size() >= 8 ? get_le16(d.bytes.data() + 6) : 0;

        fresh_animation();
        std::strcpy(savefilebuff, "BROKEN");
        const std::vector<uint8_t> colours(aa_colors, aa_colors + FLI_COLORS_SIZE);
        AnimOpenRoutine();
        EXPECT_EQ(read_all(original), d.bytes) << "the user's file is not touched";
        EXPECT_EQ(fliheader.frame_count, shown.size());
        if (shown.empty()) {
            EXPECT_STREQ(filebuff, "UNTITLED") << "refused";
            EXPECT_EQ(std::vector<uint8_t>(aa_colors, aa_colors + FLI_COLORS_SIZE), colours)
                << "the colours, and with them the panels, stay as they were";
        } else {
            EXPECT_STREQ(filebuff, "BROKEN");
            EXPECT_EQ(fli_modified, shown.size() < promised ? 1 : 0) << "dropped frames make EXIT warn";
            std::strcpy(savefilebuff, "SAVED");
            AnimSaveRoutine();
            const std::vector<Pic> saved = decode_file(user("SAVED.fli"));
            ASSERT_EQ(saved.size(), shown.size());
            for (size_t k = 0; k < saved.size(); k++) EXPECT_EQ(crcs(saved[k]), shown[k]) << "frame " << k + 1;
            expect_valid_animation(user("SAVED.fli"), saved);
            fs::remove(user("SAVED.fli"));
        }

        const std::string recoded = (root / "recoded.fli").string();
        const std::string cmd = std::string(FLITOOL_PATH) + " recode '" + original.string() + "' '" + recoded + "' >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        if (shown.empty()) {
            EXPECT_NE(status, 0);
            EXPECT_FALSE(fs::exists(recoded));
        } else {
            ASSERT_EQ(status, 0);
            const std::vector<Pic> pics = decode_file(recoded);
            ASSERT_EQ(pics.size(), shown.size());
            for (size_t k = 0; k < pics.size(); k++) EXPECT_EQ(crcs(pics[k]), shown[k]) << "recoded frame " << k + 1;
            expect_valid_animation(recoded, pics);
            fs::remove(recoded);
        }
    }
    expect_answers_used();
}

}  // namespace
