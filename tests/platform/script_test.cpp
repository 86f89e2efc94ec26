// The script's text form: what each line expands into, and what is refused.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/script.h"

namespace {

// EXPECT_TRUE is used because gtest's ASSERT macros need a void function. A refused script is
// therefore reported here but whatever the vector holds still comes back, so check the size before
// indexing the result.
std::vector<ScriptStep> parse_ok(const std::string &text) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(parse_script(text, steps, error)) << error;
    return steps;
}

TEST(Script, ExpandsEachCommandIntoSteps) {
    // The comment and the blank line give no steps; the eleven commands after them give seventeen.
    // Each click becomes move, press, release, and "type a B" becomes three keys, because the
    // space between the letters is typed too.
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
    // What a and b mean depends on the kind: x and y for a move, button bits for a press (1 left,
    // 2 right, 3 both), the character for a key, the count for a wait. Both stay 0 where the step
    // carries only text.
    struct Want { ScriptStep::Kind kind; int a, b; };
    const Want want[] = {
        {ScriptStep::Move, 10, 20},  {ScriptStep::Move, 319, 199}, {ScriptStep::Press, 1, 0},
        {ScriptStep::Release, 0, 0}, {ScriptStep::Move, 0, 0},     {ScriptStep::Press, 2, 0},
        {ScriptStep::Release, 0, 0}, {ScriptStep::Press, 3, 0},    {ScriptStep::Release, 0, 0},
        {ScriptStep::Key, 'a', 0},   {ScriptStep::Key, ' ', 0},    {ScriptStep::Key, 'B', 0},
        {ScriptStep::Wait, 18, 0},   {ScriptStep::Snap, 0, 0},     {ScriptStep::Close, 0, 0},
        {ScriptStep::Drop, 0, 0},    {ScriptStep::Title, 0, 0},
    };
    // This has to stop the test on a mismatch, since the loop and the fixed indexes below would
    // otherwise read past the end of a vector or table.
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); i++) {
        EXPECT_EQ(steps[i].kind, want[i].kind) << "step " << i;
        EXPECT_EQ(steps[i].a, want[i].a) << "step " << i;
        EXPECT_EQ(steps[i].b, want[i].b) << "step " << i;
    }
    // A path runs to the end of its line: inner spaces are kept, while the two blanks after "shot
    // 1.png" are dropped.
    EXPECT_EQ(steps[13].text, "out dir/shot 1.png");
    EXPECT_EQ(steps[15].text, "/home/me/my walk.fli");
    EXPECT_EQ(steps[16].text, "titles.txt");
}

// "press" takes the buttons in lower case, as it always has; anything else
// is a control's label, the rest of the line: a click there, three steps
// whose move the panels resolve when it is taken.
TEST(Script, PressTakesTheButtonsOrAControlsLabel) {
    // Case decides between the two forms: "press left" is a button, "press LEFT" a label. Blanks
    // around a label are trimmed, those inside it kept, as "press  RESET ALL " shows.
    const struct {
        const char *line;
        int bits;             // a plain press of these buttons, else 0
        const char *label;    // or the label of a click
    } cases[] = {
        {"press left", 1, ""},       {"press right", 2, ""},          {"press both", 3, ""},
        {"press SHOOT", 0, "SHOOT"}, {"press  RESET ALL ", 0, "RESET ALL"}, {"press >>", 0, ">>"},
        {"press OK", 0, "OK"},       {"press LEFT", 0, "LEFT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto steps = parse_ok(std::string(c.line) + "\n");
        if (c.bits) {
            ASSERT_EQ(steps.size(), 1u);
            EXPECT_EQ(steps[0].kind, ScriptStep::Press);
            EXPECT_EQ(steps[0].a, c.bits);
            continue;
        }
        // The label travels in the text of the move, and the press that follows is the left
        // button. The move's coordinates are left unchecked, as they aren't settled at parsing.
        ASSERT_EQ(steps.size(), 3u);
        EXPECT_EQ(steps[0].kind, ScriptStep::Move);
        EXPECT_EQ(steps[0].text, c.label);
        EXPECT_EQ(steps[1].kind, ScriptStep::Press);
        EXPECT_EQ(steps[1].a, 1);
        EXPECT_EQ(steps[2].kind, ScriptStep::Release);
        // All three steps keep the number of the line they came from, which is what a run that
        // ends early reports.
        for (const ScriptStep &s : steps) EXPECT_EQ(s.line, 1);
    }
    // A coordinate move carries no label.
    EXPECT_TRUE(parse_ok("move 1 2\n")[0].text.empty());
}

TEST(Script, KeyNamesGiveTheirCodes) {
    // Names match in either case, and an unknown one gives -1. Ctrl with a letter gives its place
    // in the alphabet, so S is 19 and Z is 26; Ctrl+1 has no code.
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
    // 320 and 200 are each one past the last pixel. "press Left" is neither a lower-case button
    // nor accepted as a label, unlike "press LEFT", and a control character spoils a label. "title
    // " counts as having no argument.
    const char *bad[] = {
        "move 320 0", "move 0 200", "move -1 5", "move 1", "click a b", "press middle",
        "press", "press Left", "press left right", "press OK\x01", "release now", "key", "key Return", "wait", "wait -3", "wait 2x", "snap",
        "jump 1 2", "close now", "drop", "title  ",
    };
    for (const char *line : bad) {
        std::vector<ScriptStep> steps;
        std::string error;
        EXPECT_FALSE(parse_script(std::string("wait 1\n") + line + "\n", steps, error)) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << line << ": " << error;
    }
}

// The view's steps: the wheel (a mouse step) and the zoom keys.
TEST(Script, WheelAndZoomKeys) {
    const auto steps = parse_ok("wheel 3\nwheel -1\nkey Ctrl+=\nkey Ctrl++\nkey Ctrl+-\nkey Ctrl+0\nkey Ctrl+T\n");
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].kind, ScriptStep::Wheel);
    EXPECT_EQ(steps[0].a, 3);
    EXPECT_EQ(steps[1].a, -1);
    // Belonging to the mouse reader, a wheel step waits in the queue for a mouse read, and
    // keyboard polls don't take it.
    EXPECT_EQ(step_reader(ScriptStep::Wheel), StepReader::Mouse);
    // Ctrl+= and Ctrl++ share one code, hence the repeated entry. The keys start at step 2, after
    // the two wheel steps.
    const int keys[] = {KEY_CTRL_EQUALS, KEY_CTRL_EQUALS, KEY_CTRL_MINUS, KEY_CTRL_ZERO, KEY_CTRL_T};
    for (int i = 0; i < 5; i++) EXPECT_EQ(steps[size_t(2 + i)].a, keys[i]) << i;
    // A turn needs exactly one whole number other than zero, and 65 is already too far in either
    // direction.
    for (const char *line : {"wheel", "wheel 0", "wheel 65", "wheel -65", "wheel up", "wheel 1 2"}) {
        std::vector<ScriptStep> out;
        std::string error;
        EXPECT_FALSE(parse_script(std::string(line) + "\n", out, error)) << line;
        EXPECT_NE(error.find("line 1"), std::string::npos) << line << ": " << error;
    }
}

}  // namespace
