// "cel.cfg": where it is looked for and what files of any length give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

TEST(Config, FileOfEveryLength) {
    char pattern[] = "/tmp/celorama-cfg-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    const fs::path dir = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // The cases below write to this very path, so they test something only if the look-up agrees
    // on it.
    ASSERT_EQ(ConfigFilePath(), (dir / "celorama" / "cel.cfg").string());
    fs::create_directories(dir / "celorama");
    struct Case {
        std::vector<uint8_t> bytes;
        int16_t before, after;
    };
    // The word is read low byte first: 0x34, 0x12 gives 0x1234. Where a word should be read,
    // before differs from after, so a load that did nothing would fail.
    const Case cases[] = {
        {{}, 1, 1},              // too short: the switch stays as it was
        {{0}, 1, 1},
        {{1, 0}, 0, 1},
        {{0, 0}, 1, 0},
        {{1, 0, 9, 9, 9}, 0, 1}, // longer: the first word counts
        {{0x34, 0x12}, 0, 0x1234},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // The temporary stream truncates the old file and closes at the end of the statement, so
        // the bytes are written out before they are read back.
        std::ofstream(dir / "celorama" / "cel.cfg", std::ios::binary)
            .write(reinterpret_cast<const char *>(c.bytes.data()), long(c.bytes.size()));
        configset = c.before;
        GetConfigOptions();
        EXPECT_EQ(configset, c.after);
    }
    // Missing, or a folder in its place: nothing changes.
    fs::remove(dir / "celorama" / "cel.cfg");
    // Starts from 1 so that a fall back to 0 would show.
    configset = 1;
    GetConfigOptions();
    EXPECT_EQ(configset, 1);
    fs::create_directory(dir / "celorama" / "cel.cfg");
    GetConfigOptions();
    EXPECT_EQ(configset, 1);
    // configset is global, so it is zeroed for whatever runs next.
    configset = 0;
    fs::remove_all(dir);
}

TEST(Config, HomeFolderWhenNoXdgFolderIsSet) {
    const char *old_home = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = old_home ? old_home : "";
    unsetenv("XDG_CONFIG_HOME");
    // This folder need not exist, as only the path's text is compared.
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ConfigFilePath(), "/home/someone/.config/celorama/cel.cfg");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(ConfigFilePath(), "/home/someone/.config/celorama/cel.cfg");
    setenv("HOME", saved.c_str(), 1);
}

}  // namespace
