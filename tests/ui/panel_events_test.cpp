// Behaviour of the panels and controls under scripted input: dispatch and
// tracking of every control kind, text editing, closing keys, the message
// panel, nesting, clearing and restoring, static panels and hover tracking.
#include <cstring>
#include <string>
#include <vector>

#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"
#include "ui_fixture.h"

namespace {

// What the routines of the test panels saw.
int runs = 0;                  // action routine calls
int default_runs = 0;          // calls of the default control's routine
int verifies = 0;              // verify calls
int16_t verify_answer = 1;     // what Verify answers
int init_runs = 0;             // init routine calls
int cursor_runs = 0;           // cursor routine calls
Control *seen_control = nullptr;          // GetCurrentControl() inside the routine
std::vector<int16_t> slider_values;       // ActiveSliderValue() at each routine call
// The toggle test also pushes pixel colours here, from its own routine.
std::vector<int16_t> button_states;       // ActiveButtonState() at each routine call

// Serves as the routine of most controls here. Each list grows only when its call reports a value,
// so a control without one adds nothing and the list sizes can be checked.
void Count() {
    runs++;
    seen_control = GetCurrentControl();
    int16_t v;
    if (ActiveSliderValue(&v)) slider_values.push_back(v);
    if (ActiveButtonState(&v)) button_states.push_back(v);
}
void CountDefault() { default_runs++; }
// May be asked more than once during one press, so tests of a refusal check for at least one call,
// not an exact number.
int16_t Verify() {
    verifies++;
    return verify_answer;
}
void CountInit() { init_runs++; }
void CountCursor() { cursor_runs++; }

// The counters are globals shared by the tests and by the rows of a table, so SetUp calls this
// before each test and most table loops call it again for each row.
void reset_counts() {
    runs = default_runs = verifies = init_runs = cursor_runs = 0;
    verify_answer = 1;
    seen_control = nullptr;
    slider_values.clear();
    button_states.clear();
}

// Only the counters are reset in SetUp. Each test calls start itself, because the script must be
// known when the toolkit starts.
class Events : public Toolkit {
protected:
    void SetUp() override { reset_counts(); }
};

// ---- push buttons -------------------------------------------------------------------

struct PushCase {
    const char *name;
    const char *script;   // the panel's button covers (110..149, 70..81)
    bool with_verify;
    int16_t verify_answer;
    int expected_runs;
};

// Pins the rule that the release decides: the routine runs if the pointer is on the button at that
// moment, wherever it went in between, and only if the verify routine, when there is one, agrees.
TEST_F(Events, PushButtonRunsOnlyWhenReleasedOnItAndVerified) {
    const PushCase cases[] = {
        {"click", "click 120 75\n", false, 1, 1},
        {"released off the button", "move 120 75\npress left\nwait 1\nmove 170 75\nrelease\n", false, 1, 0},
        {"left and came back", "move 120 75\npress left\nwait 1\nmove 170 75\nmove 149 81\nrelease\n", false, 1, 1},
        {"verify refuses", "click 120 75\n", true, 0, 0},
        {"verify agrees", "click 120 75\n", true, 1, 1},
    };
    for (const PushCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset_counts();
        verify_answer = c.verify_answer;
        start(std::string("wait 1\n") + c.script + "key Esc\n");
        Panel *p = panel(100, 50, 120, 60);
        // Control positions are relative to the panel: x runs from 100 + 10 = 110 to 110 + 40 - 1
        // = 149, y from 50 + 20 = 70 to 70 + 12 - 1 = 81. The point (149, 81) in the third row is
        // therefore the last pixel still on the button.
        Control *go = MakeControl(p, Count, c.with_verify ? Verify : nullptr, 10, 20, 40, 12, 0, 0, 0,
                                  nullptr, "GO", 0, PUSH_BUTTON, 0, 0);
        // Taken before PanelHandler opens the panel, so the comparison after it shows that closing
        // gives back every pixel.
        const std::vector<uint8_t> before = screen();
        EXPECT_EQ(PanelHandler(p), 0);
        EXPECT_EQ(runs, c.expected_runs);
        if (c.expected_runs) {
            EXPECT_EQ(seen_control, go);
        }
        EXPECT_EQ(GetCurrentControl(), nullptr);
        EXPECT_EQ(screen(), before);
        // Each row starts the toolkit anew with its own script, so the fixture is torn down by
        // hand here. gtest calls TearDown once more after the body, and emptying the list keeps
        // this row's panels from being met again.
        TearDown();
        panels_.clear();
    }
}

// ---- toggle, radio and repeat buttons --------------------------------------------------

TEST_F(Events, ToggleFlipsItsStateAndVariable) {
    start("wait 1\nclick 120 75\nwait 1\nclick 120 75\nkey Esc\n");
    Panel *p = panel(100, 50, 120, 60);
    uint8_t var = 0;
    Control *t = MakeControl(p, Count, nullptr, 10, 20, 40, 12, 0, 0, 0, &var, "T", 0, TOGGLE_BUTTON, 0, 0);
    // After the first click the button is drawn pressed: its light edge turns dark.
    struct Watch {
        static void Check() {
            Count();
            button_states.push_back(int16_t(getpixel(110, 70)));
        }
    };
    // Replaces the Count given to MakeControl; Check calls Count itself, so runs still counts the
    // clicks.
    t->routine = Watch::Check;
    PanelHandler(p);
    EXPECT_EQ(runs, 2);
    // Two entries for two runs: one pixel from each Check, and none from Count. It is an ASSERT
    // because the next lines index the list.
    ASSERT_EQ(button_states.size(), 2u);
    EXPECT_EQ(button_states[0], ButtonColors[2]);
    EXPECT_EQ(button_states[1], ButtonColors[0]);
    // Two clicks take the state from 0 to 1 and back to 0, and the caller's variable follows it.
    EXPECT_EQ(t->state, 0);
    EXPECT_EQ(var, 0);
}

TEST_F(Events, RadioGroupSelectsOneAndRefusesOnVerify) {
    // Buttons at screen x 110, 135, 160 (group 1) and 185 (group 2), y 70..81.
    start("wait 1\nclick 140 75\nwait 1\nclick 140 75\nwait 1\nclick 165 75\nkey Esc\n");
    Panel *p = panel(100, 50, 120, 60);
    uint8_t vars[4] = {};
    Control *r[4];
    // The last argument is the starting state: button 0 is selected in group 1 and button 3 in
    // group 2. Only button 2 has a verify routine, so the refusal set below cannot affect the
    // clicks on button 1.
    for (int i = 0; i < 4; i++)
        r[i] = MakeControl(p, Count, i == 2 ? Verify : nullptr, int16_t(10 + 25 * i), 20, 20, 12, 0, 0, 0,
                           &vars[i], "R", i == 3 ? 2 : 1, RADIO_BUTTON, 0, i == 0 || i == 3);
    verify_answer = 0;
    PanelHandler(p);
    // The second button took the selection from the first; the click on it
    // when selected ran nothing; the third was refused by its verify.
    EXPECT_EQ(runs, 1);
    EXPECT_GE(verifies, 1);
    // Button 1 holds the selection of group 1, and button 3 keeps its own because a selection
    // clears only buttons of the same group.
    const uint8_t expected[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r[i]->state, expected[i]) << i;
        EXPECT_EQ(vars[i], expected[i]) << i;
    }
}

int corner_at_close = -1;   // the radio button's corner pixel as its panel closes

// The panel's init routine runs once more just before its pixels go back.
void ReadCorner() { corner_at_close = getpixel(110, 70); }

TEST_F(Events, RefusedRadioIsDrawnRaisedAgain) {
    start("wait 1\nmove 115 75\npress left\nwait 1\nrelease\nkey Esc\n");
    // ReadCorner overwrites its variable at each call, so what remains after PanelHandler is the
    // colour from the last one, at the close. The pixel (110, 70) is the button's top left corner.
    Panel *p = panel(100, 50, 120, 60, "", MODAL_PANEL, ReadCorner);
    Control *r = MakeControl(p, Count, Verify, 10, 20, 20, 12, 0, 0, 0, nullptr, "R", 1, RADIO_BUTTON, 0, 0);
    verify_answer = 0;
    PanelHandler(p);
    EXPECT_EQ(runs, 0);
    EXPECT_GE(verifies, 1);
    EXPECT_EQ(r->state, 0);
    // The first button colour is the light edge of a raised button, the same one the toggle test
    // sees after its second click.
    EXPECT_EQ(corner_at_close, ButtonColors[0]);
}

TEST_F(Events, RepeatButtonRepeatsWhileHeldInside) {
    // Held for 20 ticks (about 1.1 s): the routine runs about six times a second.
    start("wait 1\nmove 120 75\npress left\nwait 20\nrelease\nkey Esc\n");
    Panel *p = panel(100, 50, 120, 60);
    uint8_t var = 0;
    Control *c = MakeControl(p, Count, nullptr, 10, 20, 40, 12, 0, 0, 0, &var, "R", 0, REPEAT_BUTTON, 0, 0);
    PanelHandler(p);
    // Six a second over 1.1 s is six or seven runs; the wider bounds allow for the timing of the
    // ticks.
    EXPECT_GE(runs, 5);
    EXPECT_LE(runs, 10);
    // The routine sees the state as 1 at each repeat while the button is held; after the release
    // both the state and the variable are back at 0.
    for (int16_t s : button_states) EXPECT_EQ(s, 1);
    EXPECT_EQ(c->state, 0);
    EXPECT_EQ(var, 0);
}

// ---- sliders ------------------------------------------------------------------------------

struct SliderCase {
    const char *name;
    uint16_t max;
    bool refuse;
    uint8_t kind;
    // An empty string marks the row that presses on the track instead of the knob.
    const char *moves;          // after the press at the knob of value 0, (64, 74)
    std::vector<int16_t> seen;  // the value at each routine call
    int16_t final_value;
};

// The value follows the pointer's movement since its last position. In the first row 64 to 69
// gives 5, 70 gives 6, and ten pixels back to 60 would give -4, held at 0. In the clamp row the
// value stays at 10 up to x = 90, and the step back to 89 gives 10 - 1 = 9, although the pointer
// is still far beyond the knob.
TEST_F(Events, SliderMovesOneUnitPerPixelWithinItsRange) {
    const SliderCase cases[] = {
        {"drag", 100, false, HORIZ_SLIDER, "move 69 74\nmove 70 80\nmove 60 74\n", {5, 6, 0}, 0},
        // Pushed past the end: the value stays, the routine still runs.
        {"clamp", 10, false, HORIZ_SLIDER, "move 69 74\nmove 80 74\nmove 90 74\nmove 89 74\n", {5, 10, 10, 9}, 9},
        {"refused", 100, true, HORIZ_SLIDER, "move 69 74\nmove 80 74\n", {}, 0},
        {"track is not the knob", 100, false, HORIZ_SLIDER, "", {}, 0},
        // The vertical slider is dragged along y; x is ignored.
        {"vertical", 100, false, VERT_SLIDER, "move 64 79\nmove 70 80\nmove 90 76\n", {5, 6, 2}, 2},
    };
    for (const SliderCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset_counts();
        verify_answer = c.refuse ? 0 : 1;
        // The horizontal track covers x 60 to 160, so a press at 120 is on the slider but away
        // from its knob at the start, and must change nothing.
        const bool on_track = c.moves[0] == 0;
        start(std::string("wait 1\nmove ") + (on_track ? "120" : "64") + " 74\npress left\nwait 1\n" + c.moves +
              "release\nkey Esc\n");
        Panel *p = panel(50, 50, 200, 60);
        const bool vert = c.kind == VERT_SLIDER;
        // The long side lies along the direction of movement: 101 by 8 pixels for a horizontal
        // slider, 8 by 30 for a vertical one. Both start at value 0, with the knob under (64, 74).
        Control *s = MakeControl(p, Count, c.refuse ? Verify : nullptr, 10, 20, vert ? 8 : 101, vert ? 30 : 8, 0,
                                 c.max, 0, nullptr, "", 0, c.kind, 0, 0);
        PanelHandler(p);
        // Compares the whole sequence, so a repeated value such as the second 10 of the clamp row
        // must be there too.
        EXPECT_EQ(slider_values, c.seen);
        EXPECT_EQ(s->value, c.final_value);
        EXPECT_EQ(GetCurrentControl(), nullptr);
        TearDown();
        panels_.clear();
    }
}

// ---- text fields ----------------------------------------------------------------------------

char field[16];   // the text field's buffer

struct EditCase {
    const char *name;
    const char *text;
    uint16_t max;
    // Selects the characters the field accepts: with 0 only digits, with 1 letters, digits and the
    // underscore in the rows below.
    uint16_t group;
    std::string script;   // characters start at x = 73 + 6 k on row 84
    const char *expected;
};

// A click puts the caret before the character at that x: 73 is before the first, 79 before the
// second. In the arrows row the caret goes from 3 to 1, X makes AXBC with the caret at 2, two
// Rights reach the end at 4, the third does nothing, and Y is added last.
TEST_F(Events, TextFieldEditingKeysAndCharacterClasses) {
    const std::string at0 = "click 73 84\n", at1 = "click 79 84\n", at2 = "click 85 84\n", at3 = "click 91 84\n";
    // The place after eight characters is 73 + 6 * 8 = 121, so a click at 140 lands beyond the
    // text and the caret goes to its end.
    const std::string end8 = "click 140 84\n";
    // Dragging from 85 to 109 selects from position 2 up to, but not including, position 6. In
    // SELECTME that is LECT, so a delete leaves SEME and typing X leaves SEXME.
    const std::string select2to6 = "move 85 84\npress left\nwait 1\nmove 109 84\nrelease\n";
    const EditCase cases[] = {
        {"typing into an empty field", "", 8, 1, "click 73 84\ntype ab_9\n", "ab_9"},
        {"a full field takes no more", "ABCDEFGH", 8, 1, end8 + "type X\n", "ABCDEFGH"},
        {"digits only", "12", 4, 0, at2 + "type 3a4\n", "1234"},
        {"file-name characters only", "A", 8, 1, "click 79 84\ntype -._\n", "A_"},
        {"backspace at the start", "ABC", 8, 1, at0 + "key Backspace\n", "ABC"},
        {"backspace", "ABC", 8, 1, at2 + "key Backspace\n", "AC"},
        {"delete", "ABC", 8, 1, at1 + "key Delete\n", "AC"},
        {"delete at the limit", "ABCDEFGH", 8, 1, end8 + "key Delete\n", "ABCDEFGH"},
        {"arrows", "ABC", 8, 1, at3 + "key Left\nkey Left\ntype X\nkey Right\nkey Right\nkey Right\ntype Y\n", "AXBCY"},
        {"typing over a selection", "SELECTME", 12, 1, select2to6 + "type X\n", "SEXME"},
        {"backspace on a selection", "SELECTME", 12, 1, select2to6 + "key Backspace\n", "SEME"},
        {"delete on a selection", "SELECTME", 12, 1, select2to6 + "key Delete\n", "SEME"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset_counts();
        // Enter only ends the editing; the panel stays open until Esc.
        start("wait 1\n" + c.script + "key Enter\nkey Esc\n");
        Panel *p = panel(60, 60, 200, 60);
        // The buffer is shared by all rows and strcpy writes just one terminator, so the rest of
        // the last row's text would fail the check of the zero bytes below.
        std::memset(field, 0, sizeof field);
        std::strcpy(field, c.text);
        MakeControl(p, Count, nullptr, 10, 20, 80, 10, 0, c.max, 0, nullptr, field, c.group, TEXT_FIELD, 0, 0);
        EXPECT_EQ(PanelHandler(p), 0);
        EXPECT_STREQ(field, c.expected);
        EXPECT_EQ(runs, 1) << "the routine runs once after the editing";
        // The bytes after the text must be zero up to the end of the buffer: when SELECTME becomes
        // SEME, the old letters behind it may not remain.
        for (int i = int(std::strlen(field)); i < int(sizeof field); i++) ASSERT_EQ(field[i], 0) << i;
        TearDown();
        panels_.clear();
    }
}

// One press does two things: it ends the editing, which runs the field's routine, and it also
// starts the press on the button under the pointer. The user needs no second click.
TEST_F(Events, ClickOffTheFieldEndsEditingAndPressesWhatIsThere) {
    // The GO button covers (160..199, 80..91).
    start("wait 1\nclick 80 84\nmove 170 85\npress left\nwait 1\nrelease\nkey Esc\n");
    Panel *p = panel(60, 60, 200, 60);
    std::strcpy(field, "AB");
    // CountDefault stands in as the field's routine here, so that the two counters tell the field
    // from the button.
    MakeControl(p, CountDefault, nullptr, 10, 20, 80, 10, 0, 8, 0, nullptr, field, 1, TEXT_FIELD, 0, 0);
    MakeControl(p, Count, nullptr, 100, 20, 40, 12, 0, 0, 0, nullptr, "GO", 0, PUSH_BUTTON, 0, 0);
    PanelHandler(p);
    EXPECT_EQ(default_runs, 1);
    EXPECT_EQ(runs, 1);
}

// The end position is not part of the region: 2 to 5 removes CDE from ABCDEFGH. Equal positions
// remove nothing, and a start below 0 counts as 0, so -3 to 2 leaves only the C of ABC.
TEST_F(Events, ZapAndIsvalid) {
    start("");
    struct Zap {
        const char *text;
        int start, end;
        const char *expected;
    } zaps[] = {{"ABCDEFGH", 2, 5, "ABFGH"}, {"ABC", 1, 1, "ABC"}, {"ABCDEFGH", 0, 8, ""}, {"ABC", -3, 2, "C"}};
    for (const Zap &z : zaps) {
        char buf[9] = {};
        std::strcpy(buf, z.text);
        // A bare record is enough, with no panel: the kind, the limit and the buffer are filled in
        // by hand. The buffer has 9 bytes, for 8 characters and the terminator.
        Control c{};
        c.kind = TEXT_FIELD;
        c.max = 8;
        c.label = buf;
        ZapHilitedRegion(int16_t(z.start), int16_t(z.end), &c);
        EXPECT_STREQ(buf, z.expected) << z.text << " " << z.start << ".." << z.end;
        for (int i = int(std::strlen(buf)); i < 9; i++) EXPECT_EQ(buf[i], 0);
    }
    // The loop goes below 0 and past 255 on purpose, so that codes which are not characters must
    // be refused as well. The answer has to be exactly 1 or 0.
    for (int ch = -1; ch < 400; ch++) {
        // "~" for the short names of long file names.
        const bool valid = ch == '_' || ch == '~' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= 'a' && ch <= 'z');
        EXPECT_EQ(isvalid(ch), valid ? 1 : 0) << ch;
    }
}

// ---- closing keys ----------------------------------------------------------------------------

struct CloseCase {
    const char *name;
    const char *script;
    int default_runs;
};

// The ways to close a panel differ only in whether the default control's routine runs. The right
// click is made over button X, whose routine must still not run.
TEST_F(Events, PanelClosesOnEscEnterAndTheRightButton) {
    const CloseCase cases[] = {
        {"Esc", "key Esc\n", 0},
        {"Enter runs the default control", "key Enter\n", 1},
        {"other keys are dropped", "key a\nkey F1\nkey Up\nkey Esc\n", 0},
        {"right button", "rclick 120 75\n", 0},
        {"both buttons are neither", "move 120 75\npress both\nwait 1\nrelease\nkey Esc\n", 0},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset_counts();
        start(std::string("wait 1\n") + c.script);
        Panel *p = panel(100, 50, 120, 60);
        MakeControl(p, Count, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "X", 0, PUSH_BUTTON, 0, 0);
        // The 1 near the end makes this the default control. It has a verify routine, yet verifies
        // must stay 0 below: Enter runs the control's routine without asking it.
        MakeControl(p, CountDefault, Verify, 60, 20, 40, 12, 0, 0, 0, nullptr, "D", 0, PUSH_BUTTON, 1, 0);
        const std::vector<uint8_t> before = screen();
        EXPECT_EQ(PanelHandler(p), 0);
        EXPECT_EQ(default_runs, c.default_runs);
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(verifies, 0);
        // Keys that mean nothing to the panel are read and dropped; one left waiting would reach
        // whatever asks for a key next.
        EXPECT_FALSE(kb_hit()) << "every key was read";
        EXPECT_EQ(screen(), before);
        TearDown();
        panels_.clear();
    }
}

// ---- the message panel ------------------------------------------------------------------------

struct AnswerCase {
    const char *name;
    const char *script;   // OK covers (107..156, 105..116), CANCEL (164..213, 105..116)
    // When not 0, the box ignores Enter and Esc, and only its buttons are left to answer in the
    // rows that set it.
    int16_t keys_off;
    int16_t answer;
};

// Enter means OK even with the pointer over CANCEL, while Esc and the right button mean CANCEL.
// Dragging off OK is no answer at all: the box stays open until the Esc after it.
TEST_F(Events, MessagePanelAnswers) {
    const AnswerCase cases[] = {
        {"OK", "press OK\n", 0, 1},
        {"CANCEL", "press CANCEL\n", 0, 0},
        {"Enter over CANCEL", "move 190 110\nkey Enter\n", 0, 1},
        {"Esc", "key Esc\n", 0, 0},
        {"right button", "rclick 130 110\n", 0, 0},
        {"OK dragged off gives no answer", "move 130 110\npress left\nwait 1\nmove 130 95\nrelease\nkey Esc\n", 0, 0},
        {"keys off: Enter ignored", "key Enter\npress CANCEL\n", 1, 0},
        {"keys off: Esc ignored", "key Esc\npress OK\n", 1, 1},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        start(std::string("wait 1\n") + c.script);
        const std::vector<uint8_t> before = screen();
        // The script moves the pointer to the buttons while the box is open, so finding it here
        // afterwards shows that MessagePanel puts it back.
        SetMouseLoc(100, 20);
        EXPECT_EQ(MessagePanel("DELETE", "FRAME ?", c.keys_off), c.answer);
        EXPECT_EQ(screen(), before);
        int x, y;
        GetMouseLoc(&x, &y);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 20);
        TearDown();
        panels_.clear();
    }
}

Panel *asking = nullptr;       // the panel whose button asks a question
int16_t answer_seen = -1;      // what the question gave
int confined_x = -1, confined_y = -1;   // the pointer after being sent to (0, 0)

// Runs as a button's routine, inside the PanelHandler of the panel below. Once the box has closed,
// that panel must be the current one again, have run its init routine exactly once more, and hold
// the pointer within its edges.
void Ask() {
    const int before = init_runs;
    answer_seen = MessagePanel("SURE", "", 0);
    EXPECT_EQ(GetCurrentPanel(), asking);
    EXPECT_EQ(init_runs, before + 1) << "the panel below redraws its read-outs";
    // The corner of the screen is outside the panel, so the pointer stops at the panel's own top
    // left corner.
    SetMouseLoc(0, 0);
    GetMouseLoc(&confined_x, &confined_y);
}

TEST_F(Events, MessageFromAPanelRoutineReturnsToThePanel) {
    start("wait 1\nclick 60 55\nwait 1\nkey Enter\nwait 1\nkey Esc\n");
    // Ask reads this variable, so it must be set before PanelHandler runs the routine.
    asking = panel(40, 40, 240, 120, "", MODAL_PANEL, CountInit);
    MakeControl(asking, Ask, nullptr, 10, 10, 40, 12, 0, 0, 0, nullptr, "ASK", 0, PUSH_BUTTON, 0, 0);
    PanelHandler(asking);
    EXPECT_EQ(answer_seen, 1);
    // These mouse positions count x in half pixels: the panel's left edge at pixel 40 reads as 80,
    // while y is the same as on the screen.
    EXPECT_EQ(confined_x, 80);
    EXPECT_EQ(confined_y, 40);
}

// ---- nesting, clearing and restoring ---------------------------------------------------------------

Panel *inner = nullptr;                  // the panel opened from the outer one
std::vector<uint8_t> under_inner;        // the screen before the inner panel opened
bool inner_gave_back = false;            // the screen was the same after it closed

// Opens a second panel from a routine of the first, so the two handlers are nested. The screen is
// copied first, since the inner panel draws over the same memory, and compared when its handler
// returns.
void OpenInner() {
    under_inner.assign(vga_memory(), vga_memory() + SCREEN_BYTES);
    EXPECT_EQ(PanelHandler(inner), 0);
    inner_gave_back = std::equal(under_inner.begin(), under_inner.end(), vga_memory());
    EXPECT_EQ(GetCurrentPanel() != nullptr, true);
}

// The panels overlap on x 100 to 229 and y 60 to 149, so the inner one must give back pixels of
// the outer one, not of the bare picture. The first Esc closes the inner panel and the second the
// outer.
TEST_F(Events, NestedPanelsCloseInReverseOrderGivingBackThePicture) {
    start("wait 1\nclick 50 55\nwait 1\nkey Esc\nwait 1\nkey Esc\n");
    Panel *outer = panel(30, 30, 200, 120, "OUTER");
    MakeControl(outer, OpenInner, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "OPEN", 0, PUSH_BUTTON, 0, 0);
    // Must be made before the outer handler runs, because OpenInner uses it.
    inner = panel(100, 60, 180, 110, "INNER");
    MakeControl(inner, nullptr, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "X", 0, PUSH_BUTTON, 0, 0);
    const std::vector<uint8_t> before = screen();
    EXPECT_EQ(PanelHandler(outer), 0);
    EXPECT_TRUE(inner_gave_back);
    EXPECT_EQ(screen(), before);
}

// The sequence is open two, clear, change the picture, restore, remove. It shows that the restored
// panels keep the new picture under them and that the pointer's place and limits come back too.
TEST_F(Events, ClearAndRestoreRebuildTheStackOverTheNewPicture) {
    start("");
    SetDefaultCursor(CountCursor);
    // Set to zero after the routine is installed, so that a call made by the installing itself
    // would not count.
    cursor_runs = 0;
    Panel *a = panel(20, 20, 150, 100, "A");
    Panel *b = panel(100, 60, 150, 100, "B");
    MakeControl(b, nullptr, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "X", 0, PUSH_BUTTON, 0, 0);
    const std::vector<uint8_t> bare = screen();
    OpenPanel(a);
    OpenPanel(b);
    const std::vector<uint8_t> stacked = screen();
    // In pixels this is (200, 120), inside panel B. RestorePanels must bring the pointer back here
    // although it is moved away in between.
    SetMouseLoc(400, 120);

    ClearPanels();
    EXPECT_EQ(screen(), bare);
    EXPECT_EQ(GetCurrentPanel(), nullptr);
    EXPECT_EQ(a->shown + b->shown, 0);
    EXPECT_EQ(cursor_runs, 1);
    SetMouseLoc(0, 0);
    int x, y;
    GetMouseLoc(&x, &y);
    EXPECT_EQ(x, 0) << "the mouse is free over the bare picture";

    // The picture changes while the panels are down.
    setcolor(9);
    // Fills all 320 by 200 pixels, so that pixels saved from the old picture would show up in the
    // last comparison.
    _rectangle(1, 0, 0, 319, 199);
    setcolor(7);
    const std::vector<uint8_t> changed = screen();
    RestorePanels();
    EXPECT_EQ(GetCurrentPanel(), b);
    GetMouseLoc(&x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 120);
    const std::vector<uint8_t> restored = screen();
    // Only the area of panel B is compared, columns 100 to 249 and rows 60 to 159. B lies on top,
    // so this area does not depend on the picture below.
    for (int row = 60; row < 160; row++)
        for (int col = 100; col < 250; col++)
            ASSERT_EQ(restored[row * SCREEN_W + col], stacked[row * SCREEN_W + col]) << col << "," << row;
    SetMouseLoc(0, 0);
    GetMouseLoc(&x, &y);
    EXPECT_EQ(x, 200) << "confined to the top panel again";
    // Removed from the top down, since B holds pixels of A that lie under it.
    RemovePanel(b);
    RemovePanel(a);
    EXPECT_EQ(screen(), changed);
    SetDefaultCursor(nullptr);
}

// With no panel to take down, ClearPanels still runs the default cursor routine, and RestorePanels
// still returns the pointer to where it was before the clearing.
TEST_F(Events, ClearWithNothingOpenOnlyFreesTheMouse) {
    start("");
    SetDefaultCursor(CountCursor);
    cursor_runs = 0;
    SetMouseWindow(100, 50, 200, 80);
    SetMouseLoc(150, 60);
    const std::vector<uint8_t> bare = screen();
    ClearPanels();
    EXPECT_EQ(cursor_runs, 1);
    // Lies outside the mouse window set above, so the pointer has left its old place before
    // RestorePanels is called.
    SetMouseLoc(600, 190);
    RestorePanels();
    int x, y;
    GetMouseLoc(&x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(screen(), bare);
    SetDefaultCursor(nullptr);
}

// A command on the bare picture that may leave early; notes whether the
// pointer showed and the panels were off while it ran.
int bare_picture_command(Pointer pointer, bool leave_early, bool *pointer_shown, bool *panels_off) {
    // The panels are down for as long as this object lives. Its destructor puts them back, so both
    // returns below restore them without a call of their own.
    const PanelsCleared cleared(pointer);
    *pointer_shown = mouse_cursor_visible();
    *panels_off = GetCurrentPanel() == nullptr;
    if (leave_early) return 1;
    _rectangle(1, 0, 0, 319, 199);   // the picture changes under the panels
    return 0;
}

// Whether the pointer showed while a panel was drawn.
bool drawn_under_pointer = false;
// Runs as the init routine of both panels. Once true the flag stays true, so one drawing under a
// visible pointer is enough to be noticed until the test resets it.
void NotePointerAtDrawing() { drawn_under_pointer = drawn_under_pointer || mouse_cursor_visible(); }

// Goes through both pointer modes with both ways out of the command. All four rows use the same
// two panels in one toolkit, so each row must end with them closed and the pointer's hides and
// shows in balance.
TEST_F(Events, PanelsClearedGivesBackPanelsAndPointerOnEveryWayOut) {
    start("");
    Panel *a = panel(20, 20, 150, 100, "A", MODAL_PANEL, NotePointerAtDrawing);
    Panel *b = panel(100, 60, 150, 100, "B", MODAL_PANEL, NotePointerAtDrawing);
    const struct {
        Pointer pointer;
        bool leave_early;
        bool pointer_inside;
    } cases[] = {
        {Pointer::Hidden, false, false},
        {Pointer::Hidden, true, false},
        {Pointer::Shown, false, true},
        {Pointer::Shown, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "shown " << (c.pointer == Pointer::Shown) << " early " << c.leave_early);
        // The panels are opened by hand here, so the pointer is hidden around the drawing. The
        // flag is reset after that, so it tells only of the drawing done when the panels go back.
        MouseOff();
        OpenPanel(a);
        OpenPanel(b);
        MouseOn();
        ASSERT_TRUE(mouse_cursor_visible());
        drawn_under_pointer = false;
        // Both start at the opposite of what is expected, so the checks fail if the command does
        // not write them.
        bool shown = !c.pointer_inside, off = false;
        EXPECT_EQ(bare_picture_command(c.pointer, c.leave_early, &shown, &off), c.leave_early ? 1 : 0);
        EXPECT_EQ(shown, c.pointer_inside);
        EXPECT_TRUE(off);
        EXPECT_FALSE(drawn_under_pointer) << "the panels go back with the pointer hidden";
        EXPECT_EQ(GetCurrentPanel(), b);
        EXPECT_EQ(a->shown + b->shown, 2);
        // One hide too many would leave the pointer invisible here, and the ASSERT at the start of
        // the next row would fail.
        EXPECT_TRUE(mouse_cursor_visible()) << "the pointer's hides stay paired";
        RemovePanel(b);
        RemovePanel(a);
    }
}

// ---- static panels and hover tracking ------------------------------------------------------------

TEST_F(Events, StaticAndModalPanelsRefuseTheWrongCall) {
    start("");
    Panel *s = panel(20, 20, 60, 40, "", STATIC_PANEL);
    Panel *m = panel(120, 20, 60, 40);
    const std::vector<uint8_t> bare = screen();
    EXPECT_EQ(OpenPanel(s), 1);
    EXPECT_EQ(PanelHandler(s), 1);
    EXPECT_EQ(ShowStaticPanel(m), 3);
    EXPECT_EQ(screen(), bare);
    EXPECT_EQ(RemovePanel(nullptr), 1);
    // A modal panel that is not open has nothing to give back.
    EXPECT_EQ(RemovePanel(m), 0);
    EXPECT_EQ(screen(), bare);
}

TEST_F(Events, HoverTracksTheStaticPanelUnderTheMouse) {
    start("move 30 30\nmove 35 35\nmove 150 150\nmove 30 30\npress left\nrelease\n");
    Panel *s = MakePanel(20, 20, 60, 40, 1, "", STATIC_PANEL, CountInit, nullptr, nullptr, CountCursor);
    // Made with MakePanel directly, because it needs a cursor routine, and so added by hand to the
    // list the fixture keeps.
    panels_.push_back(s);
    MakeControl(s, Count, nullptr, 5, 5, 30, 12, 0, 0, 0, nullptr, "B", 0, PUSH_BUTTON, 0, 0);
    EXPECT_EQ(ShowStaticPanel(s), 0);
    struct Default {
        static void Cursor() { default_runs++; }
    };
    SetDefaultCursor(Default::Cursor);
    // Comes after showing the panel and installing the cursor, so that only calls made while the
    // mouse is tracked count.
    reset_counts();
    int x, y;
    // These are running totals after each move. The first move enters the panel and runs its init
    // and cursor routines, the second stays inside and runs nothing, the third leaves and runs the
    // default cursor, and the fourth enters again.
    const int expected_init[] = {1, 1, 1, 2};
    const int expected_cursor[] = {1, 1, 1, 2};
    const int expected_default[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(MouseHandler(&x, &y), 0);
        EXPECT_EQ(init_runs, expected_init[i]) << i;
        EXPECT_EQ(cursor_runs, expected_cursor[i]) << i;
        EXPECT_EQ(default_runs, expected_default[i]) << i;
    }
    // MouseHandler reports plain screen pixels, as the script gives them, unlike GetMouseLoc with
    // its doubled x.
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 30);
    // A left press over the static panel goes to its control.
    EXPECT_EQ(MouseHandler(&x, &y), -1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(RemovePanel(s), 0);
    EXPECT_EQ(s->shown, 0);
    SetDefaultCursor(nullptr);
}

// ---- records and helpers ------------------------------------------------------------------------

TEST_F(Events, RecordsKeepTheirOwnCopies) {
    start("");
    char title[] = "TITLE";
    Panel *p = panel(10, 10, 100, 60, title);
    // Changing the caller's text after the call shows whether the panel holds a copy.
    title[0] = 'X';
    EXPECT_STREQ(p->title, "TITLE");
    EXPECT_EQ(MakeControl(nullptr, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 0, nullptr, "", 0, 0, 0, 0), nullptr);
    struct Range {
        uint16_t a, b, min, max;
    } ranges[] = {{100, 0, 0, 100}, {0, 100, 0, 100}, {65535, 1, 1, 65535}, {5, 5, 5, 5}};
    // The limits may come in either order and are sorted. The pair 65535 and 1 needs an unsigned
    // comparison: as signed 16-bit numbers 65535 would be -1 and the two would not be swapped.
    for (const Range &r : ranges) {
        Control *c = MakeControl(p, nullptr, nullptr, 10, 20, 50, 8, r.a, r.b, 5, nullptr, "", 0, HORIZ_SLIDER, 0, 0);
        EXPECT_EQ(c->min, r.min);
        EXPECT_EQ(c->max, r.max);
    }
    char label[] = "LBL";
    uint8_t var = 7;
    Control *b = MakeControl(p, nullptr, nullptr, 0, 0, 10, 10, 0, 0, 0, &var, label, 0, PUSH_BUTTON, 0, 1);
    // MakeControl writes the starting state, 1, into the caller's variable, replacing the 7.
    EXPECT_EQ(var, 1);
    EXPECT_NE(b->label, label);
    Control *t = MakeControl(p, nullptr, nullptr, 0, 0, 10, 10, 0, 8, 0, nullptr, label, 0, TEXT_FIELD, 0, 0);
    // A text field keeps the caller's own buffer, since the editing must change it there; the
    // button above copies its label.
    EXPECT_EQ(t->label, label);
    // An empty range draws its knob at the start instead of dividing by zero.
    EXPECT_EQ(OpenPanel(p), 0);
    RemovePanel(p);
    EXPECT_EQ(SliderValue(nullptr), -1);
    EXPECT_EQ(ButtonState(nullptr), -1);
    // The value is read and set on a record of another kind here, a text field, and no panel needs
    // to be open.
    EXPECT_EQ(SliderValue(t), 0);
    SetSliderVal(t, 6);
    EXPECT_EQ(SliderValue(t), 6);
    EXPECT_EQ(RGB(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
    SetPaletteColor(200, 10, 20, 63);
    int16_t r, g, bl;
    GetRGBComponents(200, &r, &g, &bl);
    // Packs the three parts into one number so that one check covers them: 10 * 10000 + 20 * 100 +
    // 63 = 102063.
    EXPECT_EQ(r * 10000 + g * 100 + bl, 102063);
}

TEST_F(Events, RectangleEllipseAndPause) {
    start("");
    struct Shape {
        bool ellipse;
        int16_t filled, x0, y0, x1, y1;
        // Both corners are included: the filled rectangle has 11 * 7 = 77 pixels, its outline 2 *
        // 11 + 2 * 5 = 32. The ellipse halves its box with the remainder dropped, so 10 to 21
        // gives centre 15 and radius 5, and the drawing ends at 20. A count of -1 is not checked.
        int left, top, right, bottom, count;   // bounding box and number of pixels drawn
    } shapes[] = {
        {false, 1, 10, 10, 20, 16, 10, 10, 20, 16, 77},
        {false, 0, 10, 10, 20, 16, 10, 10, 20, 16, 32},
        {true, 1, 10, 10, 21, 17, 10, 10, 20, 16, -1},   // rx 5, ry 3 about (15, 13)
        {true, 0, 10, 10, 10, 20, 10, 10, 10, 20, 11},  // rx 0: a vertical line
    };
    for (const Shape &s : shapes) {
        // With the memory at zero, any other value found below was put there by the shape.
        std::memset(vga_memory(), 0, SCREEN_BYTES);
        setcolor(9);
        if (s.ellipse)
            _ellipse(s.filled, s.x0, s.y0, s.x1, s.y1);
        else
            _rectangle(s.filled, s.x0, s.y0, s.x1, s.y1);
        setcolor(7);
        // The starting limits lie outside the screen, so a shape that draws nothing fails the
        // checks of its box.
        int left = 999, top = 999, right = -1, bottom = -1, count = 0;
        for (int i = 0; i < SCREEN_BYTES; i++) {
            if (!vga_memory()[i]) continue;
            EXPECT_EQ(vga_memory()[i], 9);
            const int x = i % SCREEN_W, y = i / SCREEN_W;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            count++;
        }
        EXPECT_EQ(left, s.left);
        EXPECT_EQ(top, s.top);
        EXPECT_EQ(right, s.right);
        EXPECT_EQ(bottom, s.bottom);
        if (s.count >= 0) {
            EXPECT_EQ(count, s.count);
        }
    }
    const uint32_t t0 = bios_ticks();
    pause(3);
    const uint32_t t1 = bios_ticks();
    EXPECT_GE(t1 - t0, 3u);
    // One more tick may pass between reading the clock and the start of the pause, so 4 is allowed
    // as well as 3.
    EXPECT_LE(t1 - t0, 4u);
}

}  // namespace
