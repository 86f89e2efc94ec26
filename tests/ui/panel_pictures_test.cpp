// Pictures of the drawn toolkit, compared pixel for pixel with the checked-in
// pictures in expected/ (regenerate with UPDATE_EXPECTED=1 and look at them).
#include <cstring>

#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui_fixture.h"
#include "ui/panel.h"

namespace {

// An init routine takes no argument, so the panel is handed to it here; it must be set before the
// panel opens.
Panel *decorated = nullptr;   // the panel whose init routine draws inner frames

// Draws in screen coordinates, so the panel's corner is added: with the panel at (40, 30) the
// outer frame runs from (160, 116) to (220, 142).
void FramesInit() {
    const int x = decorated->x, y = decorated->y;
    MakeRect(int16_t(x + 120), int16_t(y + 86), int16_t(x + 180), int16_t(y + 112), 2, 0);
    MakeRect(int16_t(x + 130), int16_t(y + 92), int16_t(x + 170), int16_t(y + 106), 1, 1);
}

// Twelve characters, the highest limit used with it, and the closing zero.
char field_text[13];   // the text field's buffer
uint8_t preset = 0;    // a radio button's state variable, set by its owner

// Puts one of each kind in its various states into a single picture, then checks that closing
// gives back the screen.
TEST_F(Toolkit, PanelWithEveryControlKind) {
    start("");
    Panel *p = decorated = panel(40, 30, 240, 140, "PANEL", MODAL_PANEL, FramesInit);
    MakeControl(p, nullptr, nullptr, 10, 16, 40, 12, 0, 0, 0, nullptr, "TOG", 0, TOGGLE_BUTTON, 0, 0);
    MakeControl(p, nullptr, nullptr, 56, 16, 40, 12, 0, 0, 0, nullptr, "ON", 0, TOGGLE_BUTTON, 0, 1);
    MakeControl(p, nullptr, nullptr, 102, 16, 40, 12, 0, 0, 0, nullptr, "REP", 0, REPEAT_BUTTON, 0, 0);
    MakeControl(p, nullptr, nullptr, 148, 16, 40, 12, 0, 0, 0, nullptr, "OK", 0, PUSH_BUTTON, 1, 0);
    MakeControl(p, nullptr, nullptr, 194, 16, 36, 12, 0, 0, 0, nullptr, "GO", 0, PUSH_BUTTON, 0, 0);
    MakeControl(p, nullptr, nullptr, 10, 34, 20, 12, 0, 0, 0, nullptr, "A", 1, RADIO_BUTTON, 0, 1);
    MakeControl(p, nullptr, nullptr, 34, 34, 20, 12, 0, 0, 0, nullptr, "B", 1, RADIO_BUTTON, 0, 0);
    // Created unselected, which also writes 0 to preset. The owner's 1 therefore has to be stored
    // after this call, and OpenPanel takes it over into the control.
    MakeControl(p, nullptr, nullptr, 58, 34, 20, 12, 0, 0, 0, &preset, "C", 2, RADIO_BUTTON, 0, 0);
    MakeControl(p, nullptr, nullptr, 10, 56, 100, 8, 0, 100, 30, nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    // The range is given backwards, 60 to 0; MakeControl sorts it.
    MakeControl(p, nullptr, nullptr, 210, 40, 8, 60, 60, 0, 20, nullptr, "", 0, VERT_SLIDER, 0, 0);
    std::strcpy(field_text, "ABC_12");
    MakeControl(p, nullptr, nullptr, 10, 72, 60, 10, 0, 8, 0, nullptr, field_text, 1, TEXT_FIELD, 0, 0);
    // Unknown kinds are neither drawn nor hit.
    MakeControl(p, nullptr, nullptr, 80, 72, 30, 10, 0, 0, 0, nullptr, "XX", 0, 7, 0, 0);
    // The owner presets the button through its variable: drawn pressed.
    preset = 1;

    const std::vector<uint8_t> before = screen();
    ASSERT_EQ(OpenPanel(p), 0);
    // Seven steps from the first control lead to the eighth made, "C", as the list keeps the order
    // of creation.
    EXPECT_EQ(p->controls->next->next->next->next->next->next->next->state, 1);
    expect_picture("panel_controls", screen_crop(40, 30, 240, 140), 240, 140);
    EXPECT_EQ(RemovePanel(p), 0);
    EXPECT_EQ(screen(), before);
}

// The two ends, the places one unit from them, and two between. With 101 pixels for 0..100 a small
// error in placing the knob shows.
TEST_F(Toolkit, SlidersAtSeveralValues) {
    start("");
    Panel *p = panel(60, 40, 200, 100, "");
    const int16_t values[] = {0, 1, 25, 50, 99, 100};
    for (int i = 0; i < 6; i++)
        MakeControl(p, nullptr, nullptr, 10, int16_t(10 + 14 * i), 101, 8, 0, 100, values[i], nullptr, "",
                    0, HORIZ_SLIDER, 0, 0);
    ASSERT_EQ(OpenPanel(p), 0);
    expect_picture("sliders", screen_crop(60, 40, 200, 100), 200, 100);
    RemovePanel(p);
}

// The field's text starts at x = 93, so character 2 is at 93 + 12 = 105 and character 6 at 93 + 36
// = 129.
TEST_F(Toolkit, TextFieldWithSelection) {
    // Press on character 2, drag to character 6 and take the picture while
    // the button is still down.
    const std::string snap = temp("selection.png");
    // The script takes the picture itself, because the panel is gone once PanelHandler returns.
    // The wait before it leaves a tick for the selection to be drawn.
    start("move 105 84\npress left\nwait 1\nmove 129 84\nwait 1\nsnap " + snap +
          "\nrelease\nkey Enter\nkey Esc\n");
    Panel *p = panel(80, 60, 160, 60, "NAME");
    std::strcpy(field_text, "SELECTME");
    MakeControl(p, nullptr, nullptr, 10, 20, 80, 10, 0, 12, 0, nullptr, field_text, 1, TEXT_FIELD, 0, 0);
    EXPECT_EQ(PanelHandler(p), 0);
    int w, h;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(read_png(snap, &w, &h, rgb));
    expect_picture("text_selection", crop(rgb, 80, 60, 160, 60), 160, 60);
    // Selecting and then pressing Enter must not change the text.
    EXPECT_STREQ(field_text, "SELECTME");
    std::remove(snap.c_str());
}

// The question is answered inside MessagePanel, so its picture too is taken by the script, before
// Enter gives the answer 1.
TEST_F(Toolkit, MessagePanelWithTwoLines) {
    const std::string snap = temp("message.png");
    start("wait 1\nsnap " + snap + "\nkey Enter\n");
    const std::vector<uint8_t> before = screen();
    EXPECT_EQ(MessagePanel("NOT ENOUGH DISK SPACE", "FOR THE FLIC", 0), 1);
    EXPECT_EQ(screen(), before);
    int w, h;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(read_png(snap, &w, &h, rgb));
    expect_picture("message", crop(rgb, 95, 75, 131, 51), 131, 51);
    std::remove(snap.c_str());
}

// DisplayNotice returns with the notice still up, so the screen can be compared directly; it stays
// until RemoveNotice puts the pixels back.
TEST_F(Toolkit, NoticePanel) {
    start("");
    const std::vector<uint8_t> before = screen();
    DisplayNotice("LOADING", "PLEASE WAIT");
    expect_picture("notice", screen_crop(100, 75, 121, 41), 121, 41);
    RemoveNotice();
    EXPECT_EQ(screen(), before);
}

}  // namespace
