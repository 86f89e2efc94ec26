// The MULTI-FRAME panel: the change applied between the frames of a run, the
// path, REBOUND, the start frame and the frame count, and the two buttons
// that run it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "platform/bgi.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Builds the MULTI-FRAME panel and holds the settings that a run reads. The buttons write
// path_option and rotate_it, while the start frame and count stay as text in their buffers,
// checked for range here and converted again when a run starts. Each radio button or toggle also
// has a state variable, separate from the setting it stands for, so a reset has to put both back.
// MakeMultiPanel must come before MultiFrameRoutine, which hands the panel to its handler.
static void MultiInitRoutine();
static void PSqueeze();
static void PSquash();
static void PXStretch();
static void PYStretch();
static void PShrink();
static void PExpand();
static void PNormal();
static void PRotate();
// The two fields: a number outside 0..32000 says "VALUE RANGE IS" /
// "0 - 32000" and sets the field to "0".
static void VerifyFrameStartValue();
static void VerifyFrameCountValue();

Panel *MultiPanel = nullptr;
int16_t path_option = PATH_NORMAL;
int16_t rotate_it = 0;
int16_t path_type = 0;
int16_t pathdefined = 0;
char framestartbuff[6] = "0";
char framecountbuff[6] = "0";
// These starting states have to agree with path_option and rotate_it above: NORMAL lit for
// PATH_NORMAL, ROTATE off for 0.
uint8_t m_squeeze = 0, m_squash = 0, m_xstr = 0, m_ystr = 0, m_shrink = 0, m_expand = 0, m_normal = 1;
uint8_t m_rotate = 0;

namespace {

const ButtonSpec MULTI_BUTTONS[] = {
    {"SQUEEZE", 9, 15, 61, RADIO_BUTTON, 1, PSqueeze, nullptr, &m_squeeze},
    {"SQUASH", 72, 15, 61, RADIO_BUTTON, 1, PSquash, nullptr, &m_squash},
    {"X STRETCH", 9, 28, 61, RADIO_BUTTON, 1, PXStretch, nullptr, &m_xstr},
    {"Y STRETCH", 72, 28, 61, RADIO_BUTTON, 1, PYStretch, nullptr, &m_ystr},
    {"SHRINK", 9, 41, 61, RADIO_BUTTON, 1, PShrink, nullptr, &m_shrink},
    {"EXPAND", 72, 41, 61, RADIO_BUTTON, 1, PExpand, nullptr, &m_expand},
    {"NORMAL", 9, 54, 61, RADIO_BUTTON, 1, PNormal, nullptr, &m_normal},
    {"ROTATE", 72, 54, 61, TOGGLE_BUTTON, 0, PRotate, nullptr, &m_rotate},
    {"SET PATH", 9, 76, 61, PUSH_BUTTON, 0, SetPathRoutine, nullptr, nullptr},
    {"REBOUND", 72, 76, 61, PUSH_BUTTON, 0, ReboundRoutine, ObjectLoadedVerify, nullptr},
};

// Kept apart from MULTI_BUTTONS, so that the two text fields can be made between the groups.
const ButtonSpec RUN_BUTTONS[] = {
    {"PREVIEW", 9, 133, 61, PUSH_BUTTON, 0, PreviewRun, ObjectLoadedVerify, nullptr},
    {"GENERATE", 72, 133, 61, PUSH_BUTTON, 0, GenerateRun, ObjectLoadedVerify, nullptr},
};

// A field's number outside 0..32000: the message, the field back to "0".
void verify_field(char *text) {
    // Text without a leading number, or an empty field, reads as 0 and passes unchanged; the run's
    // own checks refuse a 0. "-5" is refused here.
    const long v = std::strtol(text, nullptr, 10);
    if (v >= 0 && v <= MAX_FRAMES) return;
    MessagePanel("VALUE RANGE IS", "0 - 32000", 0);
    std::strcpy(text, "0");
    // Redrawn only after the text is reset, so that the panel shows the "0".
    RedrawPanel(MultiPanel);
}

}  // namespace

void MakeMultiPanel() {
    MultiPanel = MakePanel(85, 30, 142, 155, 2, "MULTI-FRAME", MODAL_PANEL, MultiInitRoutine, nullptr, nullptr,
                           HandCursor);
    MakeButtons(MultiPanel, MULTI_BUTTONS);
    MakeControl(MultiPanel, VerifyFrameStartValue, nullptr, 88, 98, 40, 11, 0, 5, 0, nullptr, framestartbuff, 0,
                TEXT_FIELD, 0, 0);
    MakeControl(MultiPanel, VerifyFrameCountValue, nullptr, 88, 112, 40, 11, 0, 5, 0, nullptr, framecountbuff, 0,
                TEXT_FIELD, 0, 0);
    MakeButtons(MultiPanel, RUN_BUTTONS);
}

void DestroyMultiPanel() {
    DestroyPanel(MultiPanel);
    // Cleared so that a later MultiReset skips its walk over the controls instead of following a
    // stale pointer.
    MultiPanel = nullptr;
}

// Draws the frames and field labels relative to the panel's corner. The offsets follow the button
// tables and MakeMultiPanel: the START FRAME label at 101 belongs to the field at 98, so a control
// that moves needs its frame or label moved too.
static void MultiInitRoutine() {
    const int x = PanelULX(MultiPanel), y = PanelULY(MultiPanel);
    MakeRect(int16_t(x + 6), int16_t(y + 12), int16_t(x + 135), int16_t(y + 68), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 73), int16_t(x + 135), int16_t(y + 90), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 95), int16_t(x + 135), int16_t(y + 125), 1, 0);
    MakeRect(int16_t(x + 6), int16_t(y + 130), int16_t(x + 135), int16_t(y + 147), 1, 0);
    LoadSmallFont(0);
    TypeText(int16_t(x + 13), int16_t(y + 101), "START FRAME");
    TypeText(int16_t(x + 13), int16_t(y + 115), "FRAME COUNT");
}

void MultiReset() {
    path_option = PATH_NORMAL;
    rotate_it = 0;
    path_type = 0;
    pathdefined = 0;
    MultiResetRun();
    m_squeeze = m_squash = m_xstr = m_ystr = m_shrink = m_expand = 0;
    m_normal = 1;
    m_rotate = 0;
    if (!MultiPanel) return;
    // Each control keeps its own copy of its state, so resetting the variables alone would leave
    // the old buttons lit. Controls without a state variable, such as the push buttons and fields,
    // are passed over.
    for (Control *c = MultiPanel->controls; c; c = c->next)
        if (c->state_var) c->state = *c->state_var;
}

void MultiResetRun() {
    std::strcpy(framestartbuff, "0");
    std::strcpy(framecountbuff, "0");
}

void MultiFrameRoutine() { PanelHandler(MultiPanel); }

// The value is handed to ApplySizeRule as its rule number, so the enum and that switch must stay
// in step: PATH_SQUEEZE, 0, narrows the object and stretches its height, while PATH_NORMAL, 6,
// matches no case and leaves the size alone.
static void PSqueeze() { path_option = PATH_SQUEEZE; }
static void PSquash() { path_option = PATH_SQUASH; }
static void PXStretch() { path_option = PATH_XSTRETCH; }
static void PYStretch() { path_option = PATH_YSTRETCH; }
static void PShrink() { path_option = PATH_SHRINK; }
static void PExpand() { path_option = PATH_EXPAND; }
static void PNormal() { path_option = PATH_NORMAL; }
// Flips the setting without looking at m_rotate, so the two agree only if they start equal;
// MultiReset clears both for that reason.
static void PRotate() { rotate_it = rotate_it == 0 ? 1 : 0; }

static void VerifyFrameStartValue() { verify_field(framestartbuff); }
static void VerifyFrameCountValue() { verify_field(framecountbuff); }
