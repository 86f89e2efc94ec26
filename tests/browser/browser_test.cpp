// The file browser: what goes into the list, walking the tree, and the
// panel under scripted input (picking a file, the ways out, scrolling).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pictures.h"
#include "toolkit.h"
#include "browser/browser.h"
#include "core/user_files.h"
#include "fli/fli.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<char, std::string>>;

// Every entry of the list, read back through the list file.
Entries list_entries() {
    Entries out;
    for (int i = 0; i < BrowseEntryCount(); i++) {
        EXPECT_EQ(SeekEntry(i), Browsed::Done);
        out.emplace_back(crnt_file.kind, crnt_file.name);
    }
    return out;
}

std::set<std::string> names_of(const Entries &entries, char kind) {
    std::set<std::string> out;
    for (const auto &[k, name] : entries)
        if (k == kind) out.insert(name);
    return out;
}

std::string cwd() { return fs::current_path().string(); }

std::vector<uint8_t> panel_rgb;   // the browse panel as shown, 117 x 150 RGB
void SnapPanel();

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        start_dir_ = cwd();
        std::strcpy(defpath, start_dir_.c_str());
        ListFile = std::tmpfile();
        ASSERT_NE(ListFile, nullptr);
        std::string pattern = ::testing::TempDir() + "browser_" + std::to_string(getpid()) + "_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern).string();
        std::strcpy(sourcepath, root_.c_str());
        savefilebuff[0] = 0;
    }

    void TearDown() override {
        stop();
        std::fclose(ListFile);
        ListFile = nullptr;
        std::error_code ec;
        for (auto &p : fs::directory_iterator(root_, ec))
            if (p.is_directory(ec)) fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // Ends a scripted run; the tree stays for the next one, with a fresh list file.
    void stop() {
        fs::current_path(start_dir_);
        if (started_) {
            EXPECT_EQ(GetCurrentPanel(), nullptr);
            EXPECT_TRUE(mouse_cursor_visible());
            EXPECT_EQ(getcolor(), 7) << "the drawing colour was not kept";
            DestroyBrowsePanel();
            stop_toolkit();
            std::remove(script_.c_str());
            started_ = false;
            std::fclose(ListFile);
            ListFile = std::tmpfile();
        }
    }

    std::string make_dir(const std::string &rel) {
        fs::create_directories(root_ + "/" + rel);
        return root_ + "/" + rel;
    }
    void make_file(const std::string &rel) { std::ofstream(root_ + "/" + rel) << "x"; }

    // Starts the headless layer on a script (clicks held, see held_clicks.h)
    // and makes the browse panel.
    void start(const std::string &script) {
        script_ = root_ + ".script";
        // The closing Esc keeps any run from waiting for input at the end.
        write_script(script_, script, "key Esc\n");
        start_toolkit(script_);
        started_ = true;
        if (HasFatalFailure()) return;
        setcolor(7);
        std::memset(vga_memory(), 7, SCREEN_BYTES);
        MakeBrowsePanel();
        MouseOn();
    }

    // Where the list of the source directory has an entry.
    int row_of(char kind, const char *name) {
        fs::current_path(sourcepath);
        BuildBrowseList();
        const Entries entries = list_entries();
        fs::current_path(start_dir_);
        const auto it = std::find(entries.begin(), entries.end(), std::pair<char, std::string>(kind, name));
        EXPECT_NE(it, entries.end()) << name;
        return int(it - entries.begin());
    }

    std::string start_dir_, root_, script_;
    bool started_ = false;
};

// ---- the list -----------------------------------------------------------------------

// ".." first, then the directories, then the files, each sorted by the
// name listed in byte order, whatever order the file system keeps: "-old"
// sorts before ".." by its bytes and still comes after it.
TEST_F(Browser, ListsDotDotThenDirectoriesThenFilesEachSortedByName) {
    for (const char *f : {"x.y.fli", "c.Fli", "a.fli", "B.FLI", "d.flic", "e.pcx", "noext", ".hidden.fli",
                          "ninechars.fli", "eightchr.fli", "fli"})
        make_file(f);
    for (const char *d : {"dir.fli", ".git", "Sub", "-old"}) make_dir(d);
    fs::create_symlink(root_ + "/Sub", root_ + "/link");
    fs::create_symlink(root_ + "/nowhere", root_ + "/broken.fli");
    fs::current_path(root_);

    struct Case {
        const char *ext;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"FLI", {"B.FLI", "NINECH~1.fli", "a.fli", "c.Fli", "eightchr.fli", "x.y.fli"}},
        {"pcx", {"e.pcx"}},
        {"COB", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        std::strcpy(fileext, c.ext);
        BuildBrowseList();
        Entries expected;
        for (const char *d : {"..", "-old", "Sub", "dir.fli", "link"}) expected.emplace_back(ENTRY_DIRECTORY, d);
        for (const std::string &f : c.files) expected.emplace_back(ENTRY_FILE, f);
        EXPECT_EQ(list_entries(), expected);
    }
}

TEST_F(Browser, LongDirectoryNamesGetAliasesThatLeadToThem) {
    const std::set<std::string> long_names = {"animations_of_2026", "animations_old_ones", "a_long_name_elsewhere"};
    for (const std::string &d : long_names) make_dir(d + "/inside_" + d.substr(0, 3));
    make_dir("animation~1");   // a real name an alias must not take
    fs::current_path(root_);
    BuildBrowseList();
    const std::set<std::string> listed = names_of(list_entries(), ENTRY_DIRECTORY);
    EXPECT_EQ(listed, (std::set<std::string>{"..", "animation~1", "animation~2", "animation~3", "a_long_na~1"}));

    // Each alias enters its own directory, and the real short name its own.
    std::set<std::string> reached;
    for (const std::string &name : listed) {
        if (name == "..") continue;
        fs::current_path(root_);
        crnt_file.kind = ENTRY_DIRECTORY;
        std::strcpy(crnt_file.name, name.c_str());
        ASSERT_EQ(SetDir(), Browsed::Done) << name;
        EXPECT_EQ(std::string(sourcepath), cwd());
        reached.insert(fs::path(cwd()).filename().string());
    }
    EXPECT_EQ(reached, (std::set<std::string>{"animation~1", "animations_of_2026", "animations_old_ones",
                                              "a_long_name_elsewhere"}));
}

// Files whose names cannot be listed as they are (too long, bytes the font
// cannot draw) are listed under short names; each listed name, chosen or
// typed in any case, opens the file it stands for.
TEST_F(Browser, LongAndUnprintableFileNamesGetAliasesThatOpenThem) {
    const std::vector<std::string> names = {"very_long_name_one.fli", "very_long_name_two.FLI", "VERYLO~1.fli",
                                            "caf\xC3\xA9.fli", "tab\there.fli", "\xE2\x98\x85\xE2\x98\x85.fli",
                                            "short.fli"};
    for (const std::string &n : names) std::ofstream(root_ + "/" + n) << n;   // each file holds its own name
    fs::current_path(root_);
    std::strcpy(fileext, "FLI");
    BuildBrowseList();
    const std::set<std::string> listed = names_of(list_entries(), ENTRY_FILE);
    auto lower = [](std::string n) {
        for (char &c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
        return n;
    };
    std::set<std::string> listed_lower;
    for (const std::string &n : listed) listed_lower.insert(lower(n));
    // The real VERYLO~1.fli keeps its name; the long ones take the next
    // numbers.
    EXPECT_EQ(listed_lower, (std::set<std::string>{"verylo~2.fli", "verylo~3.fli", "verylo~1.fli", "caf~1.fli",
                                                   "tabher~1.fli", "_~1.fli", "short.fli"}));
    std::set<std::string> opened;
    for (const std::string &entry : listed) {
        for (const std::string &name : {entry, lower(entry)}) {
            const std::string path = FindUserFile(root_.c_str(), name.c_str());
            ASSERT_FALSE(path.empty()) << name;
            std::ifstream in(path);
            std::string content((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(fs::path(path).filename().string(), content) << name;
            opened.insert(content);
        }
    }
    EXPECT_EQ(opened, std::set<std::string>(names.begin(), names.end())) << "every file opens, each by one name";
    EXPECT_TRUE(isvalid('~')) << "an alias can be typed";
    EXPECT_EQ(FindUserFile(root_.c_str(), "VERYLO~9.fli"), "");
}

// Bytes of a folder's name that the font cannot draw show as "?".
TEST_F(Browser, UnprintableBytesShowAsAPlaceholder) {
    std::vector<std::vector<uint8_t>> panels;
    for (const char *name : {"a\x01\x7F\xC3\xA9", "a????"}) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        make_dir(name);
        start("wait 1\nkey Down\n");
        AckPanel->exit_routine = SnapPanel;
        BrowseFiles("FLI");
        panels.push_back(panel_rgb);
        stop();
    }
    EXPECT_TRUE(panels[0] == panels[1]);
}

TEST_F(Browser, TheRootHasNoWayUp) {
    fs::current_path("/");
    BuildBrowseList();
    const Entries entries = list_entries();
    const auto dirs = names_of(entries, ENTRY_DIRECTORY);
    EXPECT_FALSE(dirs.count(".."));
    EXPECT_FALSE(dirs.count("."));
    EXPECT_TRUE(dirs.count("tmp"));
    for (const auto &d : dirs) EXPECT_TRUE(fs::is_directory("/" + d)) << d;
}

TEST_F(Browser, SetDirWalksUpAndDownAndRefusesWhatCannotBeEntered) {
    make_dir("a/b");
    fs::current_path(root_ + "/a/b");
    std::strcpy(sourcepath, cwd().c_str());
    crnt_file = {ENTRY_DIRECTORY, ".."};
    ASSERT_EQ(SetDir(), Browsed::Done);
    EXPECT_EQ(std::string(sourcepath), root_ + "/a");
    EXPECT_EQ(cwd(), root_ + "/a");

    // A directory gone since the list was built, and a file under a
    // directory's kind: nothing moves.
    const std::pair<const char *, const char *> refused[] = {{"vanished", ""}, {"plain", "plain"}};
    make_file("a/plain");
    for (const auto &[name, file] : refused) {
        SCOPED_TRACE(name);
        crnt_file.kind = ENTRY_DIRECTORY;
        std::strcpy(crnt_file.name, name);
        EXPECT_EQ(SetDir(), Browsed::NotEntered);
        EXPECT_EQ(std::string(sourcepath), root_ + "/a");
        EXPECT_EQ(cwd(), root_ + "/a");
    }
}

// Permissions do not stop the superuser, so this runs as an ordinary user
// in a child process.
TEST_F(Browser, UnreadableDirectoriesKeepTheWayOut) {
    make_dir("locked");
    make_dir("listless");
    make_file("listless/seen.fli");
    fs::permissions(root_, fs::perms(0755));
    fs::permissions(root_ + "/locked", fs::perms::none);
    fs::permissions(root_ + "/listless", fs::perms(0111));   // can enter, cannot read
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        ListFile = std::tmpfile();
        if (!ListFile || chdir(root_.c_str()) != 0) _exit(11);
        std::strcpy(sourcepath, root_.c_str());
        std::strcpy(fileext, "FLI");
        crnt_file = {ENTRY_DIRECTORY, "locked"};
        if (SetDir() != Browsed::NotEntered || cwd() != root_ || std::string(sourcepath) != root_) _exit(12);
        crnt_file = {ENTRY_DIRECTORY, "listless"};
        if (SetDir() != Browsed::Done || std::string(sourcepath) != root_ + "/listless") _exit(13);
        BuildBrowseList();
        if (list_entries() != Entries{{ENTRY_DIRECTORY, ".."}}) _exit(14);
        (void)SeekEntry(0);
        if (SetDir() != Browsed::Done || std::string(sourcepath) != root_) _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed: " << WEXITSTATUS(status) - 10;
}

TEST_F(Browser, ReadingEntriesKeepsTheHeldIndexAndRefusesTheEnds) {
    for (int i = 0; i < 3; i++) make_dir("d" + std::to_string(i));
    fs::current_path(root_);
    BuildBrowseList();
    ASSERT_EQ(BrowseEntryCount(), 4);
    const Entries all = list_entries();
    ASSERT_EQ(SeekEntry(0), Browsed::Done);
    EXPECT_EQ(ReadPrevEntry(), Browsed::NoEntry);
    EXPECT_EQ(crnt_file.kind, 0);
    ASSERT_EQ(SeekEntry(2), Browsed::Done);
    ASSERT_EQ(ReadNextEntry(), Browsed::Done);
    EXPECT_EQ(crnt_file.name, all[3].second);
    EXPECT_EQ(ReadNextEntry(), Browsed::NoEntry);
    ASSERT_EQ(SeekEntry(3), Browsed::Done);
    ASSERT_EQ(ReadPrevEntry(), Browsed::Done);
    EXPECT_EQ(crnt_file.name, all[2].second);
}

// ---- the panel under scripted input ------------------------------------------------------

// Screen points of the panel (at 90, 20).
const std::string LIST_X = "110";   // a point in the list's rows
int row_y(int row) { return 20 + 15 + 10 * row + 3; }
constexpr int ARROW_X = 188 + 7, UP_Y = 33 + 7, DOWN_Y = 33 + 98 + 5;

TEST_F(Browser, PicksAFileInASubdirectoryAndEndsEachWay) {
    struct Case {
        const char *name;
        std::string ending;    // with "Scene.FLI" selected in root/sub
        bool chosen;
    };
    const Case cases[] = {
        {"Enter", "key Enter\n", true},
        {"second press", "click 110 48\n", true},
        {"OK", "press OK\n", true},
        {"right press", "rclick 110 60\n", true},
        {"Esc", "key Esc\n", false},
        {"CANCEL", "press CANCEL\n", false},
    };
    make_dir("sub");
    make_file("sub/Scene.FLI");
    make_file("sub/notes.txt");
    make_file("other.fli");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(sourcepath, root_.c_str());
        std::strcpy(savefilebuff, "KEEP");
        // Root: "..", "[sub]", then other.fli;
        // sub: ".." and Scene.FLI.
        // A press selects a row; a press on the selected row acts.
        const int sub = row_of(ENTRY_DIRECTORY, "sub");
        const std::string press_sub = "click " + LIST_X + " " + std::to_string(row_y(sub)) + "\n";
        start("wait 1\n" + press_sub + (sub == 0 ? "" : press_sub) + "key Down\n" + c.ending);
        EXPECT_EQ(BrowseFiles("fli"), c.chosen ? 1 : 0);
        EXPECT_STREQ(savefilebuff, c.chosen ? "Scene" : "KEEP");
        EXPECT_EQ(std::string(sourcepath), root_ + "/sub");
        EXPECT_EQ(cwd(), start_dir_) << "the caller is back in the start directory";
        stop();
    }
}

// Only the last dot starts the extension; the buffer of the extension asked
// for gets the name, the other buffers nothing.
TEST_F(Browser, HandsTheNameBeforeTheExtensionToItsBuffer) {
    make_file("old.v2.PCX");
    std::strcpy(savefilebuff, "KEEP");
    start("wait 1\nkey Down\nkey Enter\n");
    EXPECT_EQ(BrowseFiles("pcx"), 1);
    EXPECT_STREQ(PCXfilebuff, "old.v2");
    EXPECT_STREQ(savefilebuff, "KEEP");
    EXPECT_STREQ(fileext, "PCX");
}

TEST_F(Browser, RightPressOnADirectoryLeavesEverythingAsItWas) {
    make_dir("sub");
    std::strcpy(savefilebuff, "KEEP");
    const int sub = row_of(ENTRY_DIRECTORY, "sub");
    start("wait 1\n" + (sub == 0 ? "" : "click " + LIST_X + " " + std::to_string(row_y(sub)) + "\n") + "rclick " + LIST_X + " " +
          std::to_string(row_y(sub)) + "\n");
    EXPECT_EQ(BrowseFiles("FLI"), 0);
    EXPECT_STREQ(savefilebuff, "KEEP");
    EXPECT_EQ(std::string(sourcepath), root_);
}

// What the list box must show: the entries from the top one down, drawn
// from scratch, the selected one inverted.
std::vector<uint8_t> list_box_drawn_fresh(int top, int selected) {
    std::vector<uint8_t> now(vga_memory(), vga_memory() + SCREEN_BYTES);
    BrowseInit();
    for (int r = 0; r < 11 && SeekEntry(top + r) == Browsed::Done; r++) {
        std::string text = crnt_file.kind == ENTRY_DIRECTORY ? "[" + std::string(crnt_file.name) + "]"
                                                             : std::string(crnt_file.name);
        const bool hi = top + r == selected;
        ptext(int16_t(35 + 10 * r), 95, int16_t(text.size()), text.c_str(), hi ? TextColors[0] : TextColors[1],
              hi ? TextColors[1] : TextColors[0]);
    }
    std::vector<uint8_t> fresh(vga_memory(), vga_memory() + SCREEN_BYTES);
    std::memcpy(vga_memory(), now.data(), SCREEN_BYTES);
    return fresh;
}

std::vector<uint8_t> list_box(const uint8_t *screen) {
    std::vector<uint8_t> out;
    for (int y = 20 + 12; y <= 20 + 124; y++) out.insert(out.end(), screen + y * SCREEN_W + 92, screen + y * SCREEN_W + 186);
    return out;
}

// Seen just before the browser takes its button strip down.
int seen_selected = -1, seen_row = -1;
std::vector<uint8_t> seen_box, fresh_box;
void LookAtList() {
    seen_selected = BrowseSelected();
    seen_row = BrowseRow();
    seen_box = list_box(vga_memory());
    fresh_box = list_box(list_box_drawn_fresh(seen_selected - seen_row, seen_selected).data());
}

TEST_F(Browser, ScrollsWithKeysAndArrowsAndDrawsWhatIsThere) {
    struct Case {
        const char *name;
        std::string keys;
        int selected, row;
    };
    auto repeat = [](const std::string &step, int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += step;
        return s;
    };
    const std::string down = "key Down\n", up = "key Up\n";
    // An arrow held long enough to run its routine more than 30 times.
    auto arrow_held = [&](int y) {
        const std::string at = std::to_string(ARROW_X) + " " + std::to_string(y);
        return "move " + at + "\npress left\n" + repeat("move " + at + "\n", 40) + "release\n";
    };
    const Case cases[] = {
        {"down to row 10", repeat(down, 10), 10, 10},
        {"down past row 10 scrolls", repeat(down, 14), 14, 10},
        {"back up scrolls at row 0", repeat(down, 14) + repeat(up, 12), 2, 0},
        {"down past the end", repeat(down, 40), 30, 10},
        {"up at the first entry", up + up, 0, 0},
        {"down arrow held", arrow_held(DOWN_Y), 30, 10},
        {"down arrow, then up arrow held", arrow_held(DOWN_Y) + arrow_held(UP_Y), 0, 0},
        {"press picks a row, then keys", "click " + LIST_X + " " + std::to_string(row_y(7)) + "\n" + repeat(down, 5), 12, 10},
    };
    // Names as wide as an entry allows, so a scroll that moved too little
    // would leave pieces behind.
    for (int i = 0; i < 30; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "dir_name_%03d", i);
        make_dir(name);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(sourcepath, root_.c_str());
        start("wait 1\n" + c.keys);
        AckPanel->exit_routine = LookAtList;
        BrowseFiles("FLI");
        EXPECT_EQ(seen_selected, c.selected);
        EXPECT_EQ(seen_row, c.row);
        EXPECT_TRUE(seen_box == fresh_box) << "the list box differs from a fresh drawing";
        stop();
    }
}

TEST_F(Browser, PressBelowAShortListSelectsTheLastEntry) {
    make_file("a.fli");
    make_file("b.fli");
    start("wait 1\nclick " + LIST_X + " " + std::to_string(row_y(8)) + "\n");
    AckPanel->exit_routine = LookAtList;
    EXPECT_EQ(BrowseFiles("FLI"), 0);
    EXPECT_EQ(seen_selected, 2);
    EXPECT_EQ(seen_row, 2);
    EXPECT_TRUE(seen_box == fresh_box);
}

// ---- the picture --------------------------------------------------------------------------

void SnapPanel() {
    std::vector<uint8_t> rgb(SCREEN_BYTES * 3);
    screen_to_rgb(rgb.data());
    panel_rgb.clear();
    for (int y = 20; y < 170; y++) panel_rgb.insert(panel_rgb.end(), rgb.begin() + (y * SCREEN_W + 90) * 3,
                                                    rgb.begin() + (y * SCREEN_W + 207) * 3);
}

// Compared with a reviewed picture; UPDATE_EXPECTED=1 writes it instead.
TEST_F(Browser, PanelLooksAsReviewed) {
    make_file("SCENE.FLI");   // with ".." alone, the order is fixed
    start("wait 1\nkey Down\n");
    AckPanel->exit_routine = SnapPanel;
    BrowseFiles("FLI");
    expect_picture(BROWSER_EXPECTED_DIR, "browse_panel", panel_rgb, 117, 150);
}

}  // namespace
