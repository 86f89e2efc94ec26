// Saves through a temporary file: what the target's folder holds after a
// save that completes and after one that is given up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/save.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a folder of its own, so names() lists exactly what the save left there.
struct Save : testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp replaces the X's in this string itself, which is why dir is taken from it only
        // after the call.
        std::string tmpl = testing::TempDir() + "save_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // The iterator promises no order; the comparisons hold because they expect a single name.
        for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
        return out;
    }
    std::string read(const fs::path &p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A failed ASSERT here returns from this helper only, and the calling test carries on.
    void write_through(SaveFile *save, const std::string &text) {
        ASSERT_EQ(::write(save->fd, text.data(), text.size()), ssize_t(text.size()));
    }
};

TEST_F(Save, AFinishedSaveLeavesOnlyTheTargetWithItsMode) {
    const fs::path target = dir / "ANIM.FLI";
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The first round replaces "old" and the later ones an earlier save's result, so the mode has
    // to survive repeated replacement.
    for (int round = 0; round < 3; round++) {
        SaveFile save;
        ASSERT_EQ(BeginSave(target.c_str(), &save), 0);
        write_through(&save, "new " + std::to_string(round));
        ASSERT_EQ(EndSave(&save, true), 0);
        EXPECT_EQ(save.fd, -1);
        EXPECT_EQ(read(target), "new " + std::to_string(round));
        EXPECT_EQ(names(), std::vector<std::string>{"ANIM.FLI"}) << "no temporary name beside it";
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permission bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST_F(Save, ANewTargetIsMadeAndAGivenUpSaveLeavesTheOldOne) {
    const fs::path target = dir / "NEW.FLI";
    SaveFile save;
    ASSERT_EQ(BeginSave(target.c_str(), &save), 0);
    write_through(&save, "first");
    ASSERT_EQ(EndSave(&save, true), 0);
    EXPECT_EQ(read(target), "first");

    ASSERT_EQ(BeginSave(target.c_str(), &save), 0);
    write_through(&save, "second, given up");
    // Giving up returns 1, which sets it apart from the 0 of a completed save.
    EXPECT_EQ(EndSave(&save, false), 1);
    EXPECT_EQ(read(target), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"NEW.FLI"});
}

// What a save killed between naming its file and renaming it leaves goes
// at the next save into the folder; whatever could be anyone else's stays:
// a save under way (its file locked), names of another form, links, files
// with another name too.
TEST_F(Save, LeftoversOfKilledSavesGoAndNothingElse) {
    const fs::path target = dir / "ANIM.FLI";
    std::ofstream(target) << "old";
    const std::vector<std::string> gone = {".ANIM.FLI.0A1B2C", ".OTHER.PCX.zq09Xy"};
    const std::vector<std::string> kept = {".ANIM.FLI.0A1B2D",   // locked: a save under way
                                           "ANIM.FLI.0A1B2C",    // not hidden
                                           ".ANIM.FLI.0A1B2",    // five letters
                                           ".ANIM.FLI.0A1B-C",   // not a letter or digit
                                           ".ANIM.FLI.LINKED",   // a second name of a file
                                           ".ANIM.FLI.SYMLNK"};  // a link
    for (const auto &n : gone) std::ofstream(dir / n) << "left";
    for (size_t i = 0; i + 2 < kept.size(); i++) std::ofstream(dir / kept[i]) << "someone's";
    std::ofstream(dir / "LINKED") << "two names";
    ASSERT_EQ(link((dir / "LINKED").c_str(), (dir / ".ANIM.FLI.LINKED").c_str()), 0);
    ASSERT_EQ(symlink("ANIM.FLI", (dir / ".ANIM.FLI.SYMLNK").c_str()), 0);
    const int held = open((dir / kept[0]).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    SaveFile save;
    ASSERT_EQ(BeginSave(target.c_str(), &save), 0);
    write_through(&save, "new");
    ASSERT_EQ(EndSave(&save, true), 0);
    close(held);
    EXPECT_EQ(read(target), "new");
    std::vector<std::string> expected = kept;
    expected.push_back("ANIM.FLI");
    expected.push_back("LINKED");
    std::vector<std::string> now = names();
    std::sort(expected.begin(), expected.end());
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, expected);
}

}  // namespace
