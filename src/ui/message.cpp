// The two shared panels that carry every brief message of the editor: the
// message panel (a two-line question answered with OK or CANCEL) and the
// notice shown while a long operation runs.
#include <cstring>

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"
#include "ui/panel_internal.h"

namespace {

Panel *MsgPanel = nullptr;          // the message panel, built at start-up
Panel *NoticePanel = nullptr;       // the notice panel, built at start-up
Panel *QuitPanel = nullptr;         // the close question's twin of the message panel
const char *MsgString1 = nullptr;   // first line now shown (the caller's string)
const char *MsgString2 = nullptr;   // second line now shown
const char *QuitString1 = nullptr;  // the close question's lines
const char *QuitString2 = nullptr;
int NoticeX = 0, NoticeY = 0;       // mouse position when the notice went up, driver units
long message_calls = 0;             // MessagePanel calls in this run, for MessagePanelCalls

constexpr int MSG_WIDTH = 131;
constexpr int NOTICE_WIDTH = 121;

// One line centred in a panel of the given width; an empty line stays blank.
void centred_line(const Panel *p, int width, int y, const char *text) {
    if (!text || !*text) return;
    const int len = int(std::strlen(text));
    TypeText(int16_t(p->x + (width - len * TextWidth()) / 2 + 1), int16_t(y), text);
}

void free_mouse_after(int x, int y) { ReturnToPanelBelow(x / 2, y); }

void message_lines(const Panel *p, const char *line1, const char *line2) {
    if (!p) return;
    const int th = TextHeight();
    MakeRect(int16_t(p->x + 6), int16_t(p->y + 6), int16_t(p->x + 124), int16_t(p->y + 44), 1, 0);
    centred_line(p, MSG_WIDTH, p->y + 10, line1);
    centred_line(p, MSG_WIDTH, p->y + th + 14, line2);
    LoadSmallFont(0);
}

void QuitPanelInit() { message_lines(QuitPanel, QuitString1, QuitString2); }

Panel *make_message_panel(PanelRoutine init) {
    Panel *p = MakePanel(95, 75, MSG_WIDTH, 51, 2, "", MESSAGE_PANEL, init, nullptr, nullptr, HandCursor);
    MakeControl(p, nullptr, nullptr, 12, 30, 50, 12, 0, 0, 0, nullptr, "OK", 0, PUSH_BUTTON, 1, 0);
    MakeControl(p, nullptr, nullptr, 69, 30, 50, 12, 0, 0, 0, nullptr, "CANCEL", 0, PUSH_BUTTON, 0, 0);
    return p;
}

// The answer to an open message panel: 1 for OK or Enter, 0 for CANCEL, the
// right button or Esc.
int16_t answer(Panel *panel, int16_t keys_off) {
    int last_key = 0;
    for (;;) {
        int mx, my;
        const int b = MouseStat(&mx, &my);
        if (b == 1) {
            const int x = mx / 2;
            Control *hit = nullptr;
            for (Control *c = panel->controls; c && !hit; c = c->next) {
                const int X = panel->x + c->x, Y = panel->y + c->y;
                if (x >= X && x < X + c->width && my >= Y && my < Y + c->height) hit = c;
            }
            if (hit) {
                const int16_t r = TrackPushButton(panel, hit, 1);
                if (r == 0 || r == 1) return r;
            }
        } else if (b == 2 || last_key == KEY_ESC) {
            // The right press answers here and must not also close the panel below.
            FlushMouse();
            return 0;
        } else if (kb_hit()) {
            const int key = GetKey();
            if (keys_off) {
                last_key = -1;   // no key answers
            } else if (key == KEY_ENTER) {
                return 1;
            } else {
                last_key = key;
            }
        }
    }
}

}  // namespace

void MsgPanelInit() { message_lines(MsgPanel, MsgString1, MsgString2); }

void NoticePanelInit() {
    const Panel *p = NoticePanel;
    if (!p) return;
    const int th = TextHeight();
    MakeRect(int16_t(p->x + 6), int16_t(p->y + 6), int16_t(p->x + 114), int16_t(p->y + 34), 1, 0);
    centred_line(p, NOTICE_WIDTH, p->y + 12, MsgString1);
    centred_line(p, NOTICE_WIDTH, p->y + th + 17, MsgString2);
    LoadSmallFont(0);
}

void MakeMessagePanel() {
    MsgPanel = make_message_panel(MsgPanelInit);
    QuitPanel = make_message_panel(QuitPanelInit);
}

void MakeNoticePanel() {
    NoticePanel = MakePanel(100, 75, NOTICE_WIDTH, 41, 2, "", MODAL_PANEL, NoticePanelInit, nullptr,
                            nullptr, HandCursor);
}

void DestroyMessagePanel() {
    DestroyPanel(MsgPanel);
    DestroyPanel(QuitPanel);
    MsgPanel = QuitPanel = nullptr;
}

void DestroyNoticePanel() {
    DestroyPanel(NoticePanel);
    NoticePanel = nullptr;
}

long MessagePanelCalls() { return message_calls; }

int16_t MessagePanel(const char *line1, const char *line2, int16_t keys_off) {
    message_calls++;
    if (!MsgPanel) return 0;
    MsgString1 = line1;
    MsgString2 = line2;
    FlushMouse();
    PointerHidden hidden;
    const int colour = getcolor();
    int home_x, home_y;   // driver units
    GetMouseLoc(&home_x, &home_y);

    OpenPanel(MsgPanel);
    ConfineMouseToPanel(MsgPanel);
    if (MsgPanel->cursor_routine) MsgPanel->cursor_routine();
    hidden.Show();
    const int16_t agreed = answer(MsgPanel, keys_off);

    hidden.Hide();
    RemovePanel(MsgPanel);
    free_mouse_after(home_x, home_y);
    SetMouseLoc(home_x, home_y);
    hidden.Show();
    setcolor(colour);
    return agreed;
}

int16_t CloseQuestion(const char *line1, const char *line2) {
    if (!QuitPanel) return 0;
    // Everything the question changes, to be given back after CANCEL.
    MouseDriverState mouse;
    mouse_save_state(&mouse);
    const int colour = getcolor();
    linesettingstype lines;
    getlinesettings(&lines);
    fillsettingstype fill;
    getfillsettings(&fill);
    const int at_x = getx(), at_y = gety();
    const bool large_font = TextWidth() != 6;
    const int16_t font_style = FontStyle();
    Control *const active = GetCurrentControl();
    Panel *const hover = GetHoverPanel();

    QuitString1 = line1;
    QuitString2 = line2;
    // Raw calls: the pointer shows at any depth of hiding, and the driver's saved state puts the count back.
    MouseOff();
    OpenPanel(QuitPanel);
    ConfineMouseToPanel(QuitPanel);
    if (QuitPanel->cursor_routine) QuitPanel->cursor_routine();
    // The pointer shows, also where the program had hidden it (a stroke).
    for (int i = 0; i <= mouse.hide_level && !mouse_cursor_visible(); i++) MouseOn();
    // A button held when the request came (a stroke) answers nothing.
    FlushMouse();
    const int16_t agreed = answer(QuitPanel, 0);
    MouseOff();
    RemovePanel(QuitPanel);

    mouse_restore_state(&mouse);
    setcolor(colour);
    setlinestyle(lines.linestyle, lines.upattern, lines.thickness);
    setfillstyle(fill.pattern, fill.color);
    moveto(at_x, at_y);
    if (large_font) LoadLargeFont(font_style);
    else LoadSmallFont(font_style);
    SetCurrentControl(active);
    SetHoverPanel(hover);
    return agreed;
}

void DisplayNotice(const char *line1, const char *line2) {
    if (!NoticePanel) return;
    GetMouseLoc(&NoticeX, &NoticeY);
    MsgString1 = line1;
    MsgString2 = line2;
    const int colour = getcolor();
    OpenPanel(NoticePanel);
    setcolor(colour);
}

void RemoveNotice() {
    if (!NoticePanel) return;
    const int colour = getcolor();
    RemovePanel(NoticePanel);
    free_mouse_after(NoticeX, NoticeY);
    SetMouseLoc(NoticeX, NoticeY);
    setcolor(colour);
}
