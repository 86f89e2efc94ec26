// The main loop: polls the mouse and the keyboard without waiting and
// dispatches keys and presses to the commands.
#include <cstring>

#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

struct KeyCommand {
    int code;
    void (*action)();
};

// The keys of the main loop. The function keys F1..F8 and the arrows join
// with the commands they open; keys not listed are ignored.
const KeyCommand KEY_COMMANDS[] = {
    {KEY_ESC, ExitRoutine},
    {KEY_F9, LeaveAtOnce},
};

// What a left press runs for each draw_tool, given the mouse position in
// driver units; the tools fill their places as they arrive.
using ToolCall = void (*)(int x, int y);
const ToolCall TOOL_CALLS[9] = {};

void run_key(int key) {
    for (const KeyCommand &command : KEY_COMMANDS) {
        if (command.code == key) {
            command.action();
            return;
        }
    }
}

void run_tool(int x, int y) {
    if (draw_tool < 0 || draw_tool > 8 || !TOOL_CALLS[draw_tool]) return;
    // The undo picture is the screen as it was before this press.
    MouseOff();
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, object_buffer);
    MouseOn();
    TOOL_CALLS[draw_tool](x, y);
    std::memcpy(restore_buffer, object_buffer, FULL_IMAGE_MOVE);
}

}  // namespace

int GetKey() { return kb_read(); }

void SaveScratchIfModified() {
    MouseOff();
    if (crnt_frame == fliheader.frame_count + 1 && frame_modified) WriteScratchBuffer();
    MouseOn();
}

void MainLoopPass() {
    int x = 0, y = 0;
    const int buttons = MouseStat(&x, &y);
    // Closing the window asks as Esc does.
    if (platform_close_requested()) {
        platform_clear_close_request();
        ExitRoutine();
    }
    if (kb_hit()) run_key(GetKey());
    if (buttons == 1) {
        run_tool(x, y);
    } else if (buttons == 2) {
        SaveScratchIfModified();
        // The main panel opens here once it exists.
    }
}

void MainLoop() {
    for (;;) MainLoopPass();
}
