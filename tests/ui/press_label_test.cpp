// The script's "press LABEL" over real panels: it clicks the middle of the
// control with that label on the topmost panel that shows one, looked up at
// the mouse reads once it is the next step, and ends the run, naming the
// label, when no panel gives it.
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"
#include "ui_fixture.h"

namespace {

int one_runs = 0, two_runs = 0;   // calls of the routines of ONE and TWO
int at_x = -1, at_y = -1;         // the pointer when TWO ran, driver units
Panel *inner = nullptr;           // opened by the outer panel's OPEN

void One() { one_runs++; }
void Two() {
    two_runs++;
    GetMouseLoc(&at_x, &at_y);
}
void OpenInner() { PanelHandler(inner); }

class PressLabel : public Toolkit {
protected:
    void SetUp() override {
        one_runs = two_runs = 0;
        at_x = at_y = -1;
        inner = nullptr;
    }
};

TEST_F(PressLabel, ClicksTheMiddleOfTheButtonWithThatLabel) {
    // A field showing the text TWO and a slider: neither is a label.
    char field[9] = "TWO";
    start("wait 1\npress TWO\nwait 1\nkey Esc\n");
    Panel *p = panel(100, 50, 150, 60);
    MakeControl(p, One, nullptr, 10, 10, 60, 11, 0, 8, 0, nullptr, field, 1, TEXT_FIELD, 0, 0);
    MakeControl(p, One, nullptr, 10, 25, 40, 12, 0, 0, 0, nullptr, "ONE", 0, PUSH_BUTTON, 0, 0);
    MakeControl(p, Two, nullptr, 60, 25, 40, 12, 0, 0, 0, nullptr, "TWO", 0, PUSH_BUTTON, 0, 0);
    MakeControl(p, One, nullptr, 10, 45, 101, 8, 0, 100, 50, nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    EXPECT_EQ(PanelHandler(p), 0);
    EXPECT_EQ(one_runs, 0);
    EXPECT_EQ(two_runs, 1);
    // The button spans screen x 160..199, y 75..86.
    EXPECT_EQ(at_x, 2 * 180);
    EXPECT_EQ(at_y, 81);
}

TEST_F(PressLabel, IsLookedUpWhenTakenOnTheTopmostPanelThatShowsIt) {
    // When the script is read there are no panels; GO is on both panels.
    start("wait 1\npress OPEN\nwait 1\npress GO\nwait 1\nkey Esc\nwait 1\npress GO\nwait 1\nkey Esc\n");
    Panel *outer = panel(30, 30, 200, 120, "OUTER");
    MakeControl(outer, OpenInner, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "OPEN", 0, PUSH_BUTTON, 0, 0);
    MakeControl(outer, One, nullptr, 10, 40, 40, 12, 0, 0, 0, nullptr, "GO", 0, PUSH_BUTTON, 0, 0);
    inner = panel(100, 60, 180, 110, "INNER");
    MakeControl(inner, Two, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "GO", 0, PUSH_BUTTON, 0, 0);
    EXPECT_EQ(PanelHandler(outer), 0);
    EXPECT_EQ(two_runs, 1) << "the first GO is the inner panel's";
    EXPECT_EQ(one_runs, 1) << "the second, after it closed, the outer one's";
}

TEST_F(PressLabel, WaitsForThePanelThroughTheMouseReadsBeforeIt) {
    // The program reads the mouse a while before the panel opens (as a
    // panel's own flush does); the pointer stays where it was meanwhile.
    start("press GO\nwait 1\nkey Esc\n");
    Panel *p = panel(100, 50, 120, 60);
    MakeControl(p, Two, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "GO", 0, PUSH_BUTTON, 0, 0);
    SetMouseLoc(20, 20);
    int x = 0, y = 0;
    for (int i = 0; i < 500; i++) MouseStat(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(PanelHandler(p), 0);
    EXPECT_EQ(two_runs, 1);
}

TEST_F(PressLabel, MessagePanelOverAPanelTakesItsOwnOk) {
    struct Ask {
        static void Routine() { two_runs += MessagePanel("SURE", "", 0) == 1 ? 1 : 0; }
    };
    start("wait 1\npress ASK\nwait 1\npress OK\nwait 1\nkey Esc\n");
    Panel *p = panel(40, 40, 240, 120);
    MakeControl(p, Ask::Routine, nullptr, 10, 10, 40, 12, 0, 0, 0, nullptr, "ASK", 0, PUSH_BUTTON, 0, 0);
    MakeControl(p, One, nullptr, 10, 100, 40, 12, 0, 0, 0, nullptr, "OK", 0, PUSH_BUTTON, 0, 0);
    PanelHandler(p);
    EXPECT_EQ(two_runs, 1);
    EXPECT_EQ(one_runs, 0);
}

// After ten virtual seconds of mouse reads that find no such control the
// run ends with status 99 and a message that names the line and the label,
// rather than clicking anywhere.
class PressLabelEnds : public PressLabel {
protected:
    void TearDown() override {}   // the run ends in the child process
};

struct EndCase {
    const char *name;
    const char *script;
    const char *message;
};

TEST_F(PressLabelEnds, WhenThePanelsCannotGiveTheControl) {
    const EndCase cases[] = {
        {"no such label", "wait 1\npress NOPE\n",
         "script line 2: press NOPE: no open panel shows a control labelled NOPE"},
        {"labels match whole and in case", "wait 1\npress GO ON\n", "no open panel shows a control labelled GO ON"},
        {"two on the panel", "wait 1\npress TWICE\n", "press TWICE: the panel shows 2 controls labelled TWICE"},
        {"covered by the panel on top", "wait 1\npress OPEN\nwait 1\npress UNDER\n",
         "script line 4: press UNDER: the control labelled UNDER is covered by a panel over it"},
        {"on a panel below, out of the pointer's reach", "wait 1\npress OPEN\nwait 1\npress GO\n",
         "press GO: the control labelled GO is out of the pointer's reach"},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                start(c.script);
                Panel *outer = panel(30, 30, 200, 120, "OUTER");
                MakeControl(outer, OpenInner, nullptr, 10, 20, 40, 12, 0, 0, 0, nullptr, "OPEN", 0, PUSH_BUTTON, 0, 0);
                MakeControl(outer, One, nullptr, 10, 40, 40, 12, 0, 0, 0, nullptr, "GO", 0, PUSH_BUTTON, 0, 0);
                MakeControl(outer, One, nullptr, 100, 40, 40, 12, 0, 0, 0, nullptr, "UNDER", 0, PUSH_BUTTON, 0, 0);
                MakeControl(outer, One, nullptr, 10, 60, 40, 12, 0, 0, 0, nullptr, "TWICE", 0, PUSH_BUTTON, 0, 0);
                MakeControl(outer, One, nullptr, 60, 60, 40, 12, 0, 0, 0, nullptr, "TWICE", 0, PUSH_BUTTON, 0, 0);
                inner = panel(120, 60, 120, 80, "INNER");
                PanelHandler(outer);
                std::exit(0);
            },
            testing::ExitedWithCode(99), c.message);
    }
}

TEST_F(PressLabelEnds, WhenNoPanelIsOpen) {
    EXPECT_EXIT(
        {
            start("press SHOOT\n");
            int xy[2];
            for (;;) MouseStat(&xy[0], &xy[1]);
        },
        testing::ExitedWithCode(99), "script line 1: press SHOOT: no open panel shows a control labelled SHOOT");
}

}  // namespace
