// Ctrl+E in the real editor through --script: the animation as NAME.gif
// beside where SAVE writes it, the same bytes flitool export writes, with
// its questions; the animation unchanged; UNTITLED opens the FLIC panel as
// Ctrl+S does; a folder that may not be written gets ERROR EXPORTING and no
// file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "editor_sandbox.h"
#include "fli_test_util.h"
#include "pictures.h"
#include "toolkit.h"
#include "ui/message.h"

using namespace e2e;

namespace {

constexpr const char *TITLE = "key Enter\nwait 2\n";   // the title box answered

std::vector<std::string> lines_of(const fs::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A few frames of our own writer, palette changes among them, as Walk.fli.
void write_walk(const Sandbox &box, const std::string &name) {
    std::vector<flitest::Screen> pictures = flitest::edit_sequence();
    pictures.resize(6);
    flitest::write_animation(box.path(name).string(), pictures, 4);
}

}  // namespace

TEST(CtrlE, ExportsWhatFlitoolExportsWithItsQuestions) {
    Sandbox sb;
    fs::create_directories(sb.path("away"));
    write_walk(sb, "away/Walk.fli");
    const RunResult r = sb.run(std::string(TITLE) + "title title.txt\nkey Ctrl+E\nwait 1\nsnap ask.png\npress OK\n"
                                                   "wait 2\nkey Ctrl+E\nwait 1\nsnap again.png\npress OK\nwait 2\n"
                                                   "title title.txt\nkey F9\n",
                               {}, {"away/Walk.fli"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(message_text(sb.path("ask.png").string()), message_box_text("EXPORT", "WALK.GIF ?"));
    EXPECT_EQ(message_text(sb.path("again.png").string()), message_box_text("OVERWRITE", "WALK.GIF ?"));
    ASSERT_TRUE(fs::exists(sb.path("away/Walk.gif")));
    const flitest::ToolRun tool = flitest::flitool("export " + sb.path("away/Walk.fli").string() + " " +
                                                   sb.path("flitool.gif").string());
    ASSERT_EQ(tool.status, 0) << tool.output;
    EXPECT_EQ(flitest::read_file(sb.path("away/Walk.gif").string()), flitest::read_file(sb.path("flitool.gif").string()));
    // The animation is as it was: no change to save, the title as before.
    const std::vector<std::string> titles = lines_of(sb.path("title.txt"));
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].rfind("Walk.fli - 1 / 6 - ", 0), 0u) << titles[0];
    EXPECT_EQ(titles[1], titles[0]);
    EXPECT_EQ(sb.leftovers(), std::vector<std::string>{});
}

TEST(CtrlE, UntitledOpensTheFlicPanelAsCtrlSDoes) {
    Sandbox sb;
    const std::string paint = "move 40 150\npress left\nmove 80 100\nrelease\nkey F5\nwait 2\n";
    ASSERT_EQ(sb.run(std::string(TITLE) + paint + "key Ctrl+E\nwait 2\nsnap e.png\nkey Esc\nwait 1\nkey F9\n").status, 0);
    ASSERT_EQ(sb.run(std::string(TITLE) + paint + "key Ctrl+S\nwait 2\nsnap s.png\nkey Esc\nwait 1\nkey F9\n").status, 0);
    ASSERT_FALSE(read_png(sb.path("e.png")).empty());
    EXPECT_EQ(read_png(sb.path("e.png")), read_png(sb.path("s.png")));
    for (const auto &e : fs::directory_iterator(sb.root)) EXPECT_NE(e.path().extension(), ".gif") << e.path();
    // The key is in the editor's help, the command in flitool's.
    const RunResult help = sb.run("", {}, {"--help"}, false);
    EXPECT_NE(help.out.find("Ctrl+E           exports the animation as NAME.gif"), std::string::npos) << help.out;
    EXPECT_NE(flitest::flitool("").output.find("flitool export IN OUT.gif|OUT.png|OUT.webp"), std::string::npos);
}

TEST(CtrlE, AFolderThatMayNotBeWrittenSaysErrorExporting) {
    Sandbox sb;
    fs::create_directories(sb.path("away"));
    write_walk(sb, "away/Walk.fli");
    ASSERT_EQ(chmod(sb.path("away").c_str(), 0555), 0);
    const RunResult r = sb.run(std::string(TITLE) + "key Ctrl+E\nwait 1\npress OK\nwait 2\nsnap failed.png\npress OK\n"
                                                   "wait 1\ntitle title.txt\nkey F9\n",
                               {}, {"away/Walk.fli"});
    chmod(sb.path("away").c_str(), 0755);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(message_text(sb.path("failed.png").string()), message_box_text("ERROR EXPORTING", "WALK.GIF"));
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(sb.path("away"))) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Walk.fli"});
    const std::vector<std::string> titles = lines_of(sb.path("title.txt"));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].rfind("Walk.fli - 1 / 6 - ", 0), 0u) << titles[0];   // no change to save
}

// After frames were replaced (the work file then lists them out of order)
// the export still has the animation's frames in order: the same GIF as the
// export of what SAVE writes next.
TEST(CtrlE, ReplacedFramesExportInTheirPlaces) {
    Sandbox sb;
    fs::create_directories(sb.path("away"));
    write_walk(sb, "away/Walk.fli");
    const std::string stroke = "move 40 150\npress left\nmove 80 100\nmove 120 140\nrelease\nkey F5\nwait 2\n";
    const RunResult r = sb.run(std::string(TITLE) + "key Right\nkey Right\nwait 1\n" + stroke + "key Right\nwait 1\n" +
                                   stroke + "key Ctrl+E\nwait 1\npress OK\nwait 2\nkey Ctrl+S\nwait 1\npress OK\nwait 2\n"
                                   "key F9\n",
                               {}, {"away/Walk.fli"});
    ASSERT_EQ(r.status, 0) << r.out;
    const flitest::ToolRun tool = flitest::flitool("export " + sb.path("away/Walk.fli").string() + " " +
                                                   sb.path("saved.gif").string());
    ASSERT_EQ(tool.status, 0) << tool.output;
    EXPECT_NE(tool.output.find("6 frames"), std::string::npos) << tool.output;
    EXPECT_EQ(flitest::read_file(sb.path("away/Walk.gif").string()), flitest::read_file(sb.path("saved.gif").string()));
    // The shots did change the animation: the file as it was exports otherwise.
    write_walk(sb, "before.fli");
    ASSERT_EQ(flitest::flitool("export " + sb.path("before.fli").string() + " " + sb.path("before.gif").string()).status, 0);
    EXPECT_NE(flitest::read_file(sb.path("away/Walk.gif").string()), flitest::read_file(sb.path("before.gif").string()));
}
