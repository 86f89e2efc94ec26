// The table of file kinds: the checks that hold a row to its form (each
// fault a row can have, and the shapes the table must take: a kind only
// loaded or only saved, several kinds of one panel), the list of opens
// against it, what the start-up installs, the look-ups by extension, the
// start-up texts, and a file opened from outside by an installed open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/file_kinds.h"
#include "core/state.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

char field_a[NAME_BUFF_SIZE], field_b[NAME_BUFF_SIZE];

constexpr FileKind good(std::string_view ext, char (*field)[NAME_BUFF_SIZE] = &field_a,
                        FilePanel panel = FilePanel::Picture) {
    return {ext, field, panel, FileUse::LoadAndSave, Outside::Opened, "a picture"};
}

void nothing() {}

TEST(FileKinds, EachFaultOfARowIsNamed) {
    struct Case {
        const char *what;
        std::vector<FileKind> rows;
        const char *fault;   // null: the rows are sound
    };
    FileKind unnamed = good("gif"), unused = good("gif"), saved_opened = good("gif"), silent = good("gif"),
             refused_told = good("gif");
    unnamed.name_field = nullptr;
    unused.use = FileUse(0);
    saved_opened.use = FileUse::Save;
    silent.told = "";
    refused_told.outside = Outside::Refused;
    const FileKind only_saved = {"bmp", &field_a, FilePanel::Picture, FileUse::Save, Outside::Refused, ""};
    const FileKind only_loaded = {"flc", &field_b, FilePanel::Flic, FileUse::Load, Outside::Opened, "an animation"};
    const Case cases[] = {
        {"the editor's own", {std::begin(FILE_KINDS), std::end(FILE_KINDS)}, nullptr},
        {"no extension", {good("")}, "a kind without an extension"},
        {"capitals", {good("Gif")}, "an extension not of lower-case letters and digits"},
        {"the dot", {good(".gif")}, "an extension not of lower-case letters and digits"},
        {"a space", {good("g f")}, "an extension not of lower-case letters and digits"},
        {"four letters", {good("jpeg")}, "an extension longer than the browser lists"},
        {"no name field", {unnamed}, "a kind without a name field"},
        {"neither loaded nor saved", {unused}, "a kind neither loaded nor saved"},
        {"opened but only saved", {saved_opened}, "a kind opened from outside that is not loaded"},
        {"opened without text", {silent}, "a kind opened from outside without start-up text"},
        {"refused with text", {refused_told}, "start-up text for a kind that is refused"},
        {"one extension twice", {good("gif"), good("png"), good("gif")}, "two kinds of one extension"},
        {"one panel, two fields", {good("gif"), good("png", &field_b)}, "one panel with two name fields"},
        {"three kinds of one panel, one only saved, one only loaded elsewhere",
         {good("gif"), good("png"), good("pcx"), only_saved, only_loaded},
         nullptr},
        {"a digit", {good("mp4")}, nullptr},
    };
    for (const Case &c : cases) {
        const char *fault = FileKindFault(c.rows);
        EXPECT_STREQ(fault, c.fault) << c.what;
    }
}

TEST(FileKinds, TheOpensMustMatchTheKindsThatOpen) {
    const FileKind refused = {"bmp", &field_a, FilePanel::Picture, FileUse::Save, Outside::Refused, ""};
    const std::vector<FileKind> kinds = {good("gif"), good("png"), refused};
    struct Case {
        const char *what;
        std::vector<FileOpen> opens;
        const char *fault;
    };
    const Case cases[] = {
        {"one each", {{"png", nothing}, {"gif", nothing}}, nullptr},
        {"one missing", {{"gif", nothing}}, "a kind opened from outside without an open"},
        {"no routine", {{"gif", nothing}, {"png", nullptr}}, "an open without a routine"},
        {"no such kind", {{"gif", nothing}, {"png", nothing}, {"tga", nothing}}, "an open for no kind"},
        {"a refused kind", {{"gif", nothing}, {"png", nothing}, {"bmp", nothing}}, "an open for a kind that is refused"},
        {"twice", {{"gif", nothing}, {"png", nothing}, {"gif", nothing}}, "two opens for one kind"},
    };
    for (const Case &c : cases) EXPECT_STREQ(FileOpensFault(kinds, c.opens), c.fault) << c.what;
}

// The start-up's install gives every kind that opens its routine, and none
// to a kind that is refused.
TEST(FileKinds, TheStartUpInstallsAnOpenForEachKindThatOpens) {
    InstallFileOpens();
    for (const FileKind &k : FILE_KINDS)
        EXPECT_EQ(FileKindOpen(k) != nullptr, k.outside == Outside::Opened) << k.ext;
}

TEST(FileKinds, KindsAndNameFieldsAreFoundByExtensionInAnyCase) {
    struct Case {
        const char *path;
        const char *ext;   // of the kind found; null: none
    };
    const Case cases[] = {
        {"away/Walk.fli", "fli"}, {"/tmp/SCENE.PCX", "pcx"}, {"warm.Cpf", "cpf"}, {"x.y.cob", "cob"},
        {".fli", "fli"},          {"notes.txt", nullptr},    {"fli", nullptr},      {"anim.fli/notes", nullptr},
        {"walk.fli.bak", nullptr}, {"walk.", nullptr},
    };
    for (const Case &c : cases) {
        const FileKind *kind = FileKindOf(c.path);
        if (c.ext) {
            ASSERT_NE(kind, nullptr) << c.path;
            EXPECT_EQ(kind->ext, c.ext) << c.path;
        } else {
            EXPECT_EQ(kind, nullptr) << c.path;
        }
    }
    EXPECT_EQ(NameBufferFor("FLI"), savefilebuff);
    EXPECT_EQ(NameBufferFor("pcx"), PCXfilebuff);
    EXPECT_EQ(NameBufferFor("Cpf"), palfilebuff);
    EXPECT_EQ(NameBufferFor("COB"), objfilebuff);
    EXPECT_EQ(NameBufferFor("GIF"), PCXfilebuff);
    EXPECT_EQ(NameBufferFor("tga"), nullptr);
    EXPECT_EQ(NameBufferFor(""), nullptr);
}

// The usage's lines about FILE and the command line's refusal, as the
// kinds that open give them.
TEST(FileKinds, TheStartUpTextsListTheKindsThatOpen) {
    EXPECT_EQ(OpenedKindsList(), ".fli, .flc, .pcx, .cpf, .cob, .gpl, .pal, .act, .hex, .png or .gif");
    EXPECT_EQ(OpenedKindsHelp(18, 79), "                  .fli the animation, .flc a 320 x 200 FLC,\n"
                                       "                  .pcx a picture into the frame, .cpf a palette,\n"
                                       "                  .cob an object, .png a picture into the frame,\n"
                                       "                  .gif a picture (its first frame) into the frame\n");
    EXPECT_EQ(OpenedKindsHelp(2, 34), "  .fli the animation,\n"
                                      "  .flc a 320 x 200 FLC,\n"
                                      "  .pcx a picture into the frame,\n"
                                      "  .cpf a palette, .cob an object,\n"
                                      "  .png a picture into the frame,\n"
                                      "  .gif a picture (its first frame) into the frame\n");
}

// A kind of another program's format is read as one of its panel's own,
// and the start-up texts list such kinds apart from the editor's own.
TEST(FileKinds, KindsLoadedAsAnOwnKindAreHeldToItAndListedApart) {
    FileKind gpl = good("gpl"), stray = good("gpl"), elsewhere = good("gpl", &field_b, FilePanel::Palette);
    gpl.loaded_as = "pcx";
    stray.loaded_as = "tga";
    elsewhere.loaded_as = "pcx";
    FileKind twice = good("act");
    twice.loaded_as = "gpl";
    EXPECT_STREQ(FileKindFault(std::vector<FileKind>{good("pcx"), gpl}), nullptr);
    EXPECT_STREQ(FileKindFault(std::vector<FileKind>{good("pcx"), stray}), "a kind loaded as none of its panel's own");
    EXPECT_STREQ(FileKindFault(std::vector<FileKind>{good("pcx"), elsewhere}), "a kind loaded as none of its panel's own");
    EXPECT_STREQ(FileKindFault(std::vector<FileKind>{good("pcx"), gpl, twice}), "a kind loaded as none of its panel's own");
    EXPECT_EQ(OpenedKindsHelp(18, 79, true), "                  .gpl a GIMP palette, .pal a JASC or RIFF palette,\n"
                                             "                  .act a colour table of 768 bytes,\n"
                                             "                  .hex a list of RRGGBB colours\n");
    for (const char *ext : {"gpl", "pal", "act", "hex"}) {
        const FileKind *kind = FileKindNamed(ext);
        ASSERT_NE(kind, nullptr) << ext;
        EXPECT_EQ(kind->loaded_as, "cpf");
        EXPECT_EQ(NameBufferFor(ext), palfilebuff);
    }
}

// A file from outside goes to its kind's name field from its own folder
// (by the alias of a long name), and the kind's installed open runs there.
TEST(FileKinds, AFileFromOutsideRunsItsKindsOpenFromItsFolder) {
    const fs::path folder = fs::temp_directory_path() / ("file_kinds_" + std::to_string(getpid()));
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "Ball.COB") << "x";
    std::ofstream(folder / "sub" / "bouncing_ball.cob") << "x";
    char kept_source[sizeof sourcepath], kept_field[NAME_BUFF_SIZE];
    std::memcpy(kept_source, sourcepath, sizeof kept_source);
    std::memcpy(kept_field, objfilebuff, sizeof kept_field);
    static std::vector<std::string> seen;   // the field and the source folder at each open
    seen.clear();
    SetFileKindOpen("cob", [] { seen.push_back(std::string(objfilebuff) + " in " + sourcepath); });
    char real[PATH_MAX];
    ASSERT_NE(realpath((folder / "sub").c_str(), real), nullptr);
    OpenFileFromOutside((folder / "sub" / "Ball.COB").c_str());
    OpenFileFromOutside((folder / "sub" / "bouncing_ball.cob").c_str());
    EXPECT_EQ(seen, (std::vector<std::string>{std::string("Ball in ") + real, std::string("BOUNCI~1 in ") + real}));
    InstallFileOpens();
    std::memcpy(sourcepath, kept_source, sizeof kept_source);
    std::memcpy(objfilebuff, kept_field, sizeof kept_field);
    fs::remove_all(folder);
}

}  // namespace
