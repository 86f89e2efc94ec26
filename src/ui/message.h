// The message and notice panels (message.cpp).
#pragma once

#include <cstdint>

// Build the two shared panels; 1 on success, 0 otherwise.
void MakeMessagePanel();
void MakeNoticePanel();
// Two lines and OK / CANCEL: 1 for OK or Enter, 0 for CANCEL, the right
// button or Esc. keys_off non-zero: only the mouse answers. The strings are
// used, not copied.
int16_t MessagePanel(const char *line1, const char *line2, int16_t keys_off);
// How often MessagePanel was called in this run, panel made or not: the
// tests see by it that a codec left its messages to its panel.
long MessagePanelCalls();
// The same question asked from anywhere the program waits (the window was
// closed): shown at once over whatever is on the screen, also while a button
// is held; on CANCEL the screen, the mouse, the drawing settings and the
// toolkit's tracking are as they were. A panel of its own, so it can stand
// over an open message panel.
int16_t CloseQuestion(const char *line1, const char *line2);
// The busy notice; its strings must stay valid until RemoveNotice.
void DisplayNotice(const char *line1, const char *line2);
void RemoveNotice();
void MsgPanelInit();
void NoticePanelInit();
void DestroyMessagePanel();
void DestroyNoticePanel();
