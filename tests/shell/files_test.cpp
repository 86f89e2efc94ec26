// The files of a run: the private work folder, the resource look-up, the
// work file a reset makes and the clean-up that removes it all.
#include <optional>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "restore.h"
#include "fli/spliced.h"
#include "objects/background.h"
#include "paint/paint.h"
#include "paint/toolpanel.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation_state.h"
#include "store/store.h"
#include "ui/font.h"

namespace fs = std::filesystem;

namespace {

class RunFiles : public ::testing::Test {
  protected:
    std::optional<ScopedWorkPlace> place_;   // the work folders made in the test's folder
    void SetUp() override {
        char pattern[] = "/tmp/celorama-files-XXXXXX";
        tmp = mkdtemp(pattern);
        place_.emplace(tmp.string());
    }
    void TearDown() override {
        RemoveWorkDir();
        unsetenv("CELORAMA_DATA");
        fs::remove_all(tmp);
    }
    fs::path tmp;
};

TEST_F(RunFiles, EachRunGetsItsOwnFolderAndLeavesNothing) {
    ASSERT_EQ(MakeWorkDir(), 0);
    const fs::path dir = WorkDir();
    EXPECT_EQ(dir.parent_path(), tmp / "celorama");
    EXPECT_EQ(WorkFile("anim.taf"), (dir / "anim.taf").string());
    std::ofstream(dir / "temp.taf") << "left over";
    RemoveWorkDir();
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(WorkDir().empty());
}

// The work folder goes where it outlives a reboot: $XDG_STATE_HOME/celorama,
// else ~/.local/state/celorama, the folders missing on the way made private.
// A place that cannot be had is no reason not to start: $TMPDIR, then /tmp.
TEST_F(RunFiles, WorkFolderGoesToTheStateFolderElseFallsBack) {
    const fs::path home = tmp / "home", temp = tmp / "temp";
    const ScopedEnv keep_home("HOME", home.string());   // HOME as it was afterwards
    fs::create_directories(temp);
    std::ofstream(tmp / "a-file") << "x";
    fs::create_directories(tmp / "locked");
    fs::permissions(tmp / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool superuser = geteuid() == 0;   // writes into a folder without write permission all the same
    const char *unset = nullptr;
    const std::string state = (tmp / "state").string(), file = (tmp / "a-file").string();
    const std::string locked = (tmp / "locked").string(), missing = (tmp / "missing").string();
    struct Case {
        const char *what;
        const char *state_home, *home, *tmpdir;   // null: unset
        fs::path parent;                           // where the work folder is made
        fs::path made;                             // the first folder the run had to make, private; empty: none
        std::string tried;
    } cases[] = {
        {"XDG_STATE_HOME", state.c_str(), home.c_str(), temp.c_str(), tmp / "state" / "celorama", tmp / "state",
         state + "/celorama or " + temp.string() + " or /tmp"},
        {"HOME alone", unset, home.c_str(), temp.c_str(), home / ".local" / "state" / "celorama", home,
         home.string() + "/.local/state/celorama or " + temp.string() + " or /tmp"},
        {"a relative XDG_STATE_HOME", "state", home.c_str(), temp.c_str(), home / ".local" / "state" / "celorama", home,
         home.string() + "/.local/state/celorama or " + temp.string() + " or /tmp"},
        {"neither", unset, unset, temp.c_str(), temp, "", temp.string() + " or /tmp"},
        {"the state folder a file", file.c_str(), home.c_str(), temp.c_str(), temp, "",
         file + "/celorama or " + temp.string() + " or /tmp"},
        {"the state folder unwritable", locked.c_str(), home.c_str(), temp.c_str(),
         superuser ? tmp / "locked" / "celorama" : temp, "", locked + "/celorama or " + temp.string() + " or /tmp"},
        {"nothing but /tmp", file.c_str(), home.c_str(), missing.c_str(), "/tmp", "",
         file + "/celorama or " + missing + " or /tmp"},
        {"TMPDIR unset", file.c_str(), home.c_str(), unset, "/tmp", "", file + "/celorama or /tmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScopedEnv> state_home, home_dir, tmpdir;
        auto set = [](std::optional<ScopedEnv> &env, const char *name, const char *value) {
            if (value) env.emplace(name, value);
            else unsetenv(name);
        };
        set(state_home, "XDG_STATE_HOME", c.state_home);
        set(home_dir, "HOME", c.home);
        set(tmpdir, "TMPDIR", c.tmpdir);
        std::string tried;
        ASSERT_EQ(MakeWorkDir(&tried), 0);
        EXPECT_EQ(fs::path(WorkDir()).parent_path(), c.parent);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(fs::status(WorkDir()).permissions() & fs::perms::all, fs::perms::owner_all);
        // Each folder made on the way is the user's alone.
        if (!c.made.empty()) {
            for (fs::path p = c.parent; p != c.made.parent_path(); p = p.parent_path())
                EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
        }
        RemoveWorkDir();
        fs::remove_all(tmp / "state");
        fs::remove_all(home);
    }
    fs::permissions(tmp / "locked", fs::perms::owner_all);
}

TEST_F(RunFiles, ResourcesComeFromTheDataFolderFirst) {
    fs::create_directories(tmp / "data");
    std::ofstream(tmp / "data" / "imgs1.fil") << "grid";
    setenv("CELORAMA_DATA", (tmp / "data").c_str(), 1);
    EXPECT_EQ(FindResource("imgs1.fil"), (tmp / "data" / "imgs1.fil").string());
    // Not in the data folder: beside the program, then the installed folders.
    const std::string other = FindResource("no-such-resource.fil");
    EXPECT_EQ(other, "");
    fs::create_directory(tmp / "data" / "imgs2.fil");   // a folder is no resource
    EXPECT_NE(FindResource("imgs2.fil"), (tmp / "data" / "imgs2.fil").string());
}

TEST_F(RunFiles, ResetMakesAnEmptyWorkFileAndCleanupTakesEverythingAway) {
    SetCleanupHook(ShutDownSubsystems);   // as the start-up installs it
    ASSERT_EQ(MakeWorkDir(), 0);
    const fs::path dir = WorkDir();
    std::vector<uint8_t> image(FULL_IMAGE_SIZE, 0);
    image_buffer = image.data();
    crnt_frame = 9, wrapped = 1;
    ResetFiles(0);
    ASSERT_GE(outfile, 0);
    EXPECT_EQ(crnt_frame, 1) << "the empty animation's scratch frame";
    EXPECT_EQ(wrapped, 0);
    EXPECT_EQ(fliheader.frame1_off, 128);
    EXPECT_EQ(fliheader.frame_count, 0);
    EXPECT_EQ(dos_size(outfile), 128);   // the header alone
    EXPECT_TRUE(fs::exists(dir / "bckgrd.bbb"));
    // A full reset makes them again, empty.
    (void)WriteBuffer(image.data(), 1);   // the test looks at the file afterwards
    ResetFiles(1);
    EXPECT_EQ(fs::file_size(dir / "hldfile.001"), 0u);
    EXPECT_EQ(dos_size(outfile), 128);   // the header alone
    image_buffer = nullptr;
    std::ofstream(dir / "paste.001") << "paste";
    Cleanup();
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(outfile, -1);
    EXPECT_EQ(backfp, nullptr);
    Cleanup();   // a second time finds nothing to do
    SetCleanupHook(nullptr);
}

TEST_F(RunFiles, ResetsEstablishTheDefaults) {
    draw_tool = 5, crnt_color = 3, spray_count = 1, background_flag = 0;
    brush_tool = 0, line_tool = 1, font_size = 3, fnt_small = 0, fnt_large = 1;
    flashit = 1, flash_on = 1, flash_off = 0, flash_interval = 3, flash_pers = 9;
    ResetVariables();
    ResetTools();
    ResetOptions();
    EXPECT_EQ(draw_tool, 2);
    EXPECT_EQ(crnt_color, 60);
    EXPECT_EQ(spray_count, 45);
    EXPECT_EQ(spray_rad, 40);
    EXPECT_EQ(fliheader.speed, 5);
    EXPECT_EQ(background_flag, 2);
    EXPECT_EQ(brush_tool, 1);
    EXPECT_EQ(line_tool, 0);
    EXPECT_EQ(font_size, 2);
    EXPECT_EQ(fnt_small, 1);
    EXPECT_EQ(fnt_large, 0);
    EXPECT_EQ(flashit, 0);
    EXPECT_EQ(flash_on, 0);
    EXPECT_EQ(flash_off, 1);
    EXPECT_EQ(flash_interval, 12);
    EXPECT_EQ(flash_pers, 1);
}

TEST(TextFont, CellSizeFollowsFontSize) {
    font_size = 2;
    EXPECT_EQ(TextFontWidth(), 6);
    EXPECT_EQ(TextFontHeight(), 6);
    FontLarge();
    EXPECT_EQ(TextFontWidth(), 8);
    EXPECT_EQ(TextFontHeight(), 8);
    FontSmall();
    EXPECT_EQ(font_size, 2);
}

}  // namespace
