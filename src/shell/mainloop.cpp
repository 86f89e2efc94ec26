// The main loop: polls the mouse and the keyboard without waiting and
// dispatches keys and presses to the commands.
#include <cstring>

#include "flic/files_panel.h"
#include "objects/objects.h"
#include "paint/paint.h"
#include "paint/toolpanel.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

struct KeyCommand {
    int code;
    void (*action)();
};

void main_panel() {
    SaveScratchIfModified();
    PanelHandler(MainPanel);
}

void play() {
    SaveScratchIfModified();
    PlayRoutine();
}

// The text cursor goes before a command takes the picture, so that its
// line is neither shot nor carried onto another frame.
void erase_text_cursor() {
    const PointerHidden hidden;
    EraseCursor();
}

void shoot() {
    erase_text_cursor();
    ShootRoutine();
}

void previous_frame() {
    erase_text_cursor();
    MainPrevRoutine();
}

void next_frame() {
    erase_text_cursor();
    OnionBeforeStepForward();
    MainNextRoutine();
}

void tool_panel() {
    erase_text_cursor();
    PanelHandler(ToolPanel);
}

void palette_panel() {
    erase_text_cursor();
    PaletteRoutine();
}

// The pick leaves the dropper; the picture gets its crosshair back.
void pick_colour() {
    erase_text_cursor();
    GetColorRoutine();
    const PointerHidden hidden;
    CrosshairCursor();
}

void edit_panel() {
    erase_text_cursor();
    EditRoutine();
}

// Ctrl+O: the FLIC panel's BROWSE, then its LOAD.
void open_animation() {
    SaveScratchIfModified();
    AnimBrowseAndOpen();
}

void objects_panel() {
    SaveScratchIfModified();
    ObjectsRoutine();
}

// The keys of the main loop; keys not listed are ignored (printable ones go
// to the current tool's key routine: the text tool types them).
const KeyCommand KEY_COMMANDS[] = {
    {KEY_ESC, ExitRoutine},  {KEY_F1, main_panel},   {KEY_F2, palette_panel}, {KEY_F3, objects_panel},
    {KEY_F4, play},          {KEY_F5, shoot},        {KEY_F6, tool_panel},    {KEY_F7, edit_panel},
    {KEY_F8, pick_colour},
    {KEY_F9, LeaveAtOnce},   {KEY_LEFT, previous_frame}, {KEY_RIGHT, next_frame},
    // Additions: saving under the name, exporting, opening, leaving as Esc
    // does, the undo history and the onion skin.
    {KEY_CTRL_S, SaveUnderName}, {KEY_CTRL_E, ExportUnderName}, {KEY_CTRL_O, open_animation},
    {KEY_CTRL_Q, ExitRoutine},
    {KEY_CTRL_Z, HistoryUndoRoutine}, {KEY_CTRL_Y, HistoryRedoRoutine}, {KEY_CTRL_L, OnionRoutine},
    {KEY_CTRL_N, OnionAfterRoutine},
    // Additions: the view's zoom and the frame strip.
    {KEY_CTRL_EQUALS, ZoomInRoutine}, {KEY_CTRL_MINUS, ZoomOutRoutine}, {KEY_CTRL_ZERO, ZoomResetRoutine},
    {KEY_CTRL_T, StripRoutine},
};

// The keys that change only what the window shows.
bool view_key(int key) {
    return key == KEY_CTRL_EQUALS || key == KEY_CTRL_MINUS || key == KEY_CTRL_ZERO || key == KEY_CTRL_T;
}

// The keys whose commands change nothing of the stored frames and show no panel.
bool picture_key(int key) {
    return key == KEY_CTRL_Z || key == KEY_CTRL_Y || key == KEY_CTRL_L || key == KEY_CTRL_N || key == KEY_F9 ||
           view_key(key) || (key >= 32 && key <= 126);
}

void run_key(int key) {
    for (const KeyCommand &command : KEY_COMMANDS) {
        if (command.code == key) {
            command.action();
            return;
        }
    }
    const ToolRow *tool = CurrentTool();
    if (tool && tool->key && key >= 32 && key <= 126) tool->key(key);
}

// A left press runs the current tool's press, given the mouse position in
// driver units.
void run_tool(int x, int y) {
    const ToolRow *tool = CurrentTool();
    if (!tool) return;
    if (!tool->undo_picture) {
        tool->press(x, y);
        return;
    }
    // The undo picture is the screen as it was before this press.
    PointerHidden hidden;
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, object_buffer);
    hidden.Show();
    tool->press(x, y);
    std::memcpy(restore_buffer, object_buffer, FULL_IMAGE_MOVE);
}

}  // namespace

void SaveScratchIfModified() {
    const PointerHidden hidden;
    EraseCursor();
    // Ignored: a scratch frame that could not be saved comes back empty or cut.
    if (CurrentFrame() == FrameCount() + 1 && frame_modified) (void)WriteScratchBuffer();
}

void MainLoopPass() {
    // Between commands the work file's header on disk follows the animation,
    // so that a run killed outright can be recovered at the next start.
    (void)SyncWorkHeader();   // one not written now is tried again after the next command
    UpdateWindowTitle();
    OpenDroppedFile();
    int x = 0, y = 0;
    const int buttons = PicturePoll(&x, &y);
    if (const ToolRow *tool = CurrentTool(); tool && tool->idle) tool->idle();
    if (kb_hit()) {
        const int key = GetKey();
        const bool picture = picture_key(key);
        HistoryBeforeCommand(!picture);
        run_key(key);
        HistoryAfterCommand(!picture);
    }
    if (buttons == 1 && StripShown() && view_over_strip()) {
        // The strip's tiles go to their frames, as the main panel's frame field does.
        HistoryBeforeCommand(true);
        (void)StripTakesPress();
        HistoryAfterCommand(true);
    } else if (buttons == 1) {
        HistoryBeforeCommand(false);
        run_tool(x, y);
        HistoryAfterCommand(false);
    } else if (buttons == 2) {
        HistoryBeforeCommand(true);
        main_panel();
        HistoryAfterCommand(true);
    }
    if (const int notches = view_take_wheel()) ViewWheel(notches);
    StripRefresh();
}

void MainLoop() {
    for (;;) MainLoopPass();
}
