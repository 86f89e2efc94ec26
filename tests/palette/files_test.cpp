// Palette files: LOAD of files of every length and of levels above 63,
// names in any case, SAVE with its questions, round trips, and saves that
// fail leaving the old file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "browser/browser.h"
#include "palette/palette.h"
#include "palette_fixture.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_all(const fs::path &name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path &name, const Bytes &bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

Bytes table() { return Bytes(aa_colors, aa_colors + FLI_COLORS_SIZE); }

// Runs body in a child as nobody (root reads and writes anything) and gives
// its exit status: body's result, 10 when the child could not become nobody.
int as_nobody(const std::function<int()> &body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A palette file's bytes: level (i * 7 + 3) mod 64 at byte i, or any byte
// value with wide set.
Bytes palette_bytes(size_t n, bool wide = false) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(wide ? i * 37 + 11 : (i * 7 + 3) % 64);
    return b;
}

class PalFiles : public PaletteTest {
protected:
    void SetUp() override {
        PaletteTest::SetUp();
        dir = fs::path(temp("user"));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::strcpy(sourcepath, dir.c_str());
        std::strcpy(defpath, fs::current_path().c_str());
        std::strcpy(palfilebuff, "DEFAULT");
    }
    void TearDown() override {
        PaletteTest::TearDown();
        fs::remove_all(dir);
    }
    // Files in the folder other than the named ones.
    std::vector<std::string> others(std::initializer_list<const char *> names) const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            bool known = false;
            for (const char *k : names) known = known || n == k;
            if (!known) out.push_back(n);
        }
        return out;
    }
    fs::path dir;
};

TEST_F(PalFiles, LoadTakesTheBytesThereAreAndTheDisplayAgrees) {
    struct Case {
        size_t size;
        bool wide;
    } cases[] = {{1, false}, {767, false}, {768, false}, {1000, false}, {768, true}};
    std::string script;
    begin(script);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.wide ? " bytes of any value" : " bytes"));
        std::memcpy(aa_colors, default_map, FLI_COLORS_SIZE);
        aa_set_colors(0, 256, aa_colors);
        Bytes want = table();
        const Bytes file = palette_bytes(c.size, c.wide);
        // A level above 63 counts by its low 6 bits, as the display takes it.
        for (size_t i = 0; i < file.size() && i < want.size(); i++) want[i] = file[i] & 63;
        write_all(dir / "DEFAULT.CPF", file);
        frame_modified = 0;
        LoadPalFile();
        EXPECT_EQ(table(), want);
        EXPECT_EQ(Bytes(dac_table(), dac_table() + FLI_COLORS_SIZE), want);
        EXPECT_EQ(Bytes(default_map, default_map + FLI_COLORS_SIZE), want) << "the reset palette is the file's";
        EXPECT_EQ(PanelColors[1], interface_index[2]) << "the interface was bound to the new palette";
        EXPECT_EQ(frame_modified, 0);
    }
}

TEST_F(PalFiles, AnEmptyFileAndAMissingOneSaySoAndChangeNothing) {
    const std::string empty = temp("empty.png"), missing = temp("missing.png");
    snaps_ = {empty, missing};
    begin("wait 1\nsnap " + empty + "\nkey Enter\nwait 1\nsnap " + missing + "\nkey Enter\n");
    write_all(dir / "DEFAULT.CPF", {});
    set_levels(5, {1, 2, 3});
    const Bytes before = table(), map(default_map, default_map + FLI_COLORS_SIZE);
    LoadPalFile();
    std::strcpy(palfilebuff, "NOSUCH");
    LoadPalFile();
    EXPECT_EQ(table(), before);
    EXPECT_EQ(Bytes(default_map, default_map + FLI_COLORS_SIZE), map);
    expect_picture(EXPECTED_DIR, "load_empty", snap_crop(empty, 80, 70, 160, 60), 160, 60);
    expect_picture(EXPECTED_DIR, "load_missing", snap_crop(missing, 80, 70, 160, 60), 160, 60);
}

TEST_F(PalFiles, AFileThatCannotBeReadSaysSo) {
    begin("key Enter\n");
    write_all(dir / "DEFAULT.CPF", palette_bytes(768));
    fs::permissions(dir / "DEFAULT.CPF", fs::perms::owner_write);
    const Bytes before = table();
    const int status = as_nobody([&] {
        LoadPalFile();
        return kb_hit() ? 11 : table() != before ? 12 : 0;
    });
    EXPECT_EQ(status, 0) << "11: no message; 12: the table changed";
}

TEST_F(PalFiles, NamesMatchWhateverTheirCase) {
    begin("");
    write_all(dir / "sunset.cpf", palette_bytes(768));
    std::strcpy(palfilebuff, "SUNSET");
    LoadPalFile();
    EXPECT_EQ(table(), palette_bytes(768));
}

TEST_F(PalFiles, BrowseListsPaletteFilesAndLoadTakesTheOneChosen) {
    // The FILES panel's BROWSE, then the first file under ".." and Enter,
    // then LOAD.
    begin("wait 1\npress BROWSE\nwait 1\nkey Down\nkey Enter\nwait 1\npress LOAD\nwait 1\nkey Esc\n");
    MakeBrowsePanel();
    write_all(dir / "warm.cpf", palette_bytes(768));
    write_all(dir / "other.fli", Bytes(10, 0));
    PalFilesRoutine();
    DestroyBrowsePanel();
    EXPECT_STREQ(palfilebuff, "warm");
    EXPECT_EQ(table(), palette_bytes(768));
    EXPECT_EQ(fs::current_path().string(), std::string(defpath)) << "the start directory is current again";
}

TEST_F(PalFiles, SaveAsksFirstAndLoadGivesTheSameTableBack) {
    // New: "SAVE" answered OK; then "OVERWRITE" cancelled; then answered OK.
    const std::string asked = temp("asked.png"), over = temp("over.png");
    snaps_ = {asked, over};
    begin("wait 1\nsnap " + asked + "\nkey Enter\nkey Esc\nwait 1\nsnap " + over + "\nkey Enter\n");
    std::strcpy(palfilebuff, "MINE");
    // The entries the panels are drawn with stay, so the questions are legible.
    for (int i = 0; i < 240; i++) set_levels(i, {int16_t(i % 64), int16_t((i / 4) % 64), int16_t(63 - i % 64)});
    const Bytes saved = table();
    SavePalFile();
    ASSERT_EQ(read_all(dir / "MINE.CPF"), saved);
    EXPECT_EQ(fs::file_size(dir / "MINE.CPF"), 768u);
    set_levels(0, {9, 9, 9});
    SavePalFile();
    EXPECT_EQ(read_all(dir / "MINE.CPF"), saved) << "a cancelled overwrite left the file";
    SavePalFile();
    Bytes now = saved;
    now[0] = now[1] = now[2] = 9;
    EXPECT_EQ(read_all(dir / "MINE.CPF"), now);
    EXPECT_TRUE(others({"MINE.CPF"}).empty()) << "a temporary file was left: " << others({"MINE.CPF"})[0];

    // Changed, then loaded back: the table, the display and the reset palette are the file.
    for (int i = 0; i < 240; i++) set_levels(i, {0, 0, 0});
    LoadPalFile();
    EXPECT_EQ(table(), now);
    EXPECT_EQ(Bytes(dac_table(), dac_table() + FLI_COLORS_SIZE), now);
    // RESET PALETTE returns to it.
    set_levels(7, {1, 1, 1});
    PaletteReset();
    EXPECT_EQ(table(), now);
    expect_picture(EXPECTED_DIR, "save_question", snap_crop(asked, 80, 70, 160, 60), 160, 60);
    expect_picture(EXPECTED_DIR, "overwrite_question", snap_crop(over, 80, 70, 160, 60), 160, 60);
}

TEST_F(PalFiles, SaveOverAFileOfAnotherCaseReplacesThatOne) {
    begin("key Enter\n");
    write_all(dir / "mine.cpf", Bytes(768, 1));
    std::strcpy(palfilebuff, "MINE");
    SavePalFile();
    EXPECT_EQ(read_all(dir / "mine.cpf"), table());
    EXPECT_TRUE(others({"mine.cpf"}).empty());
}

TEST_F(PalFiles, ASaveWithNoRoomLeavesTheOldFile) {
    begin("key Enter\nkey Enter\n");
    const Bytes old = palette_bytes(768);
    write_all(dir / "DEFAULT.CPF", old);
    {
        // Files of more than 100 bytes cannot be written, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &small);
        SavePalFile();
        setrlimit(RLIMIT_FSIZE, &before);
    }
    EXPECT_EQ(read_all(dir / "DEFAULT.CPF"), old);
    EXPECT_TRUE(others({"DEFAULT.CPF"}).empty());
    EXPECT_FALSE(kb_hit()) << "no message answered the failure";
}

TEST_F(PalFiles, ASaveIntoAFolderThatCannotBeWrittenLeavesTheOldFile) {
    begin("key Enter\nkey Enter\n");
    const Bytes old = palette_bytes(768);
    write_all(dir / "DEFAULT.CPF", old);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int status = as_nobody([] {
        SavePalFile();
        return kb_hit() ? 11 : 0;
    });
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(status, 0) << "11: no message answered the failure";
    EXPECT_EQ(read_all(dir / "DEFAULT.CPF"), old);
    EXPECT_TRUE(others({"DEFAULT.CPF"}).empty());
}

}  // namespace
