// The script's text form: what each line expands into, and what is refused.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/script.h"

namespace {

// ASSERT macros need a void function, so a failed parse is only recorded here and whatever steps
// were parsed are still returned.
std::vector<ScriptStep> parse_ok(const std::string &text) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(parse_script(text, steps, error)) << error;
    return steps;
}

TEST(Script, ExpandsEachCommandIntoSteps) {
    auto steps = parse_ok(
        "# a comment\n"
        "\n"
        "move 10 20\n"
        "click 319 199\n"
        "rclick 0 0\n"
        "press both\n"
        "release\n"
        "type a B\n"
        "wait 18\n"
        "snap out dir/shot 1.png  \n"
        "close\n"
        "drop /home/me/my walk.fli\n"
        "title titles.txt\n");
    // The expected steps carry no text; the three steps with a path are checked by index below.
    struct Want { ScriptStep::Kind kind; int a, b; };
    // Eleven commands give 17 steps, while the comment and the blank line give none. A click is a
    // Move, a Press and a Release, so "click 319 199" fills steps 1 to 3. The button is 1 for
    // click, 2 for rclick and 3 for both. "type a B" gives one Key per character, the space
    // included.
    const Want want[] = {
        {ScriptStep::Move, 10, 20},  {ScriptStep::Move, 319, 199}, {ScriptStep::Press, 1, 0},
        {ScriptStep::Release, 0, 0}, {ScriptStep::Move, 0, 0},     {ScriptStep::Press, 2, 0},
        {ScriptStep::Release, 0, 0}, {ScriptStep::Press, 3, 0},    {ScriptStep::Release, 0, 0},
        {ScriptStep::Key, 'a', 0},   {ScriptStep::Key, ' ', 0},    {ScriptStep::Key, 'B', 0},
        {ScriptStep::Wait, 18, 0},   {ScriptStep::Snap, 0, 0},     {ScriptStep::Close, 0, 0},
        {ScriptStep::Drop, 0, 0},    {ScriptStep::Title, 0, 0},
    };
    // This must stop the test on a mismatch, since the loop indexes want by the size of steps.
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); i++) {
        EXPECT_EQ(steps[i].kind, want[i].kind) << "step " << i;
        EXPECT_EQ(steps[i].a, want[i].a) << "step " << i;
        EXPECT_EQ(steps[i].b, want[i].b) << "step " << i;
    }
    // The two blanks at the end of the snap line are gone, but those inside the path stay.
    EXPECT_EQ(steps[13].text, "out dir/shot 1.png");
    EXPECT_EQ(steps[15].text, "/home/me/my walk.fli");
    EXPECT_EQ(steps[16].text, "titles.txt");
}

TEST(Script, KeyNamesGiveTheirCodes) {
    // Function keys run from 315 for F1 to 324 for F10, and a name outside F1 to F10 gives -1.
    // Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+S is 19; a digit or
    // nothing after the plus is refused. Case does not matter in "esc" or "ctrl+a".
    const std::pair<const char *, int> cases[] = {
        {"Enter", 13},  {"Esc", 27},    {"Space", 32},  {"Backspace", 8}, {"Tab", 9},
        {"Delete", 339}, {"Up", 328},   {"Down", 336},  {"Left", 331},    {"Right", 333},
        {"F1", 315},    {"F9", 323},    {"F10", 324},   {"x", 'x'},       {"7", '7'},
        {"/", '/'},     {"esc", 27},    {"F0", -1},     {"F11", -1},      {"Return", -1},
        {"Ctrl+S", 19}, {"ctrl+a", 1},  {"Ctrl+Z", 26}, {"Ctrl+1", -1},   {"Ctrl+", -1},
    };
    for (auto [name, code] : cases) EXPECT_EQ(script_key_code(name), code) << name;
}

TEST(Script, MalformedLinesAreRefusedWithTheirNumber) {
    // 320 and 200 are the first coordinates past the edge; 319 and 199 are accepted in the test
    // above.
    const char *bad[] = {
        "move 320 0", "move 0 200", "move -1 5", "move 1", "click a b", "press middle",
        "press", "release now", "key", "key Return", "wait", "wait -3", "wait 2x", "snap",
        "jump 1 2", "close now", "drop", "title  ",
    };
    for (const char *line : bad) {
        std::vector<ScriptStep> steps;
        std::string error;
        // A good line goes first, so the number reported has to be counted from 1 and belong to
        // the bad line.
        EXPECT_FALSE(parse_script(std::string("wait 1\n") + line + "\n", steps, error)) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << line << ": " << error;
    }
}

}  // namespace
