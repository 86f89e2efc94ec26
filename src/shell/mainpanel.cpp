// The main panel: the command column at the right edge of the screen that
// leads to every other panel and carries the frame commands.
#include <cstdio>
#include <cstring>

#include "flic/files_panel.h"
#include "image/image.h"
#include "objects/background.h"
#include "objects/objects.h"
#include "paint/toolpanel.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Builds the main panel from a table of buttons plus one text field, and paints the parts that are
// not controls. MakeMainPanel must come first, since MainInit reads the panel's position through
// MainPanel; MainInit is handed over as the panel's init routine. The field edits crnt_framebuff,
// which SetFrameBuff fills and PositionFrameRoutine reads back.
Panel *MainPanel = nullptr;


namespace {

// In creation order.
const ButtonSpec MAIN_BUTTONS[] = {
    {"EDIT", 9, 16, 50, PUSH_BUTTON, 0, EditRoutine, nullptr, nullptr},
    {"COLORS", 9, 29, 50, PUSH_BUTTON, 0, ColorRoutine, nullptr, nullptr},
    {"FRAME", 9, 42, 50, PUSH_BUTTON, 0, ImageRoutine, nullptr, nullptr},
    {"TOOLS", 9, 55, 50, PUSH_BUTTON, 0, ToolsRoutine, nullptr, nullptr},
    {"OBJECTS", 9, 68, 50, PUSH_BUTTON, 0, ObjectsRoutine, nullptr, nullptr},
    {"BKGRND", 9, 81, 50, PUSH_BUTTON, 0, EffectsRoutine, nullptr, nullptr},
    {"FLIC", 9, 94, 50, PUSH_BUTTON, 0, AnimRoutine, nullptr, nullptr},
    {"SHOOT", 9, 107, 50, PUSH_BUTTON, 0, ShootRoutine, nullptr, nullptr},
    {"<", 9, 120, 25, PUSH_BUTTON, 0, MainPrevRoutine, nullptr, nullptr},
    {">", 34, 120, 25, PUSH_BUTTON, 0, MainNextRoutine, nullptr, nullptr},
    {">>", 9, 133, 50, PUSH_BUTTON, 0, PlayRoutine, nullptr, nullptr},
    {"OPTIONS", 9, 146, 50, PUSH_BUTTON, 0, OptionsRoutine, nullptr, nullptr},
    {"EXIT", 9, 159, 50, PUSH_BUTTON, 0, ExitRoutine, nullptr, nullptr},
};

}  // namespace

void MakeMainPanel() {
    MainPanel = MakePanel(252, 0, 68, 200, 2, "", MODAL_PANEL, MainInit, nullptr, nullptr, HandCursor);
    MakeButtons(MainPanel, MAIN_BUTTONS);
    // The buffer is filled before the field that shows it is made.
    SetFrameBuff();
    MakeControl(MainPanel, PositionFrameRoutine, nullptr, 22, 177, 40, 11, 0, 5, 0, nullptr, crnt_framebuff, 1,
                TEXT_FIELD, 0, 0);
}

void DestroyMainPanel() {
    DestroyPanel(MainPanel);
    // Cleared so that no pointer to the destroyed panel stays behind.
    MainPanel = nullptr;
}

void MainInit() {
    const int16_t x = MainPanel->x, y = MainPanel->y;
    // The drawing colour is kept here and set again at the end, as the painting in between may
    // change it.
    const int keep = getcolor();
    MakeRect(int16_t(x + 6), int16_t(y + 13), int16_t(x + 61), int16_t(y + 173), 1, 0);
    // The swatch of the drawing colour.
    FillBox(x + 6, y + 179, x + 16, y + 192, crnt_color);
    MakeRect(int16_t(x + 6), int16_t(y + 179), int16_t(x + 16), int16_t(y + 192), 1, 0);
    // The animation's name on a box of eight characters.
    const int cw = TextWidth(), ch = TextHeight();
    int16_t light, face, dark;
    GetPanelColors(&light, &face, &dark);
    // The box is cleared to the face colour first, so a short name leaves nothing of a longer one.
    FillBox(x + 10, y + 5, x + 10 + 8 * cw, y + 5 + ch, face);
    const int name_length = int(std::strlen(filebuff));
    // Centres the name. With characters 6 wide, eight of them start at (66 - 48) / 2 + 1 = 10, the
    // box's left edge, and five start at 19.
    TypeText(int16_t(x + (66 - name_length * cw) / 2 + 1), int16_t(y + 5), filebuff);
    // The field shows the current frame; the frame count goes below it.
    SetFrameBuff();
    // Seven digits and the closing zero fit, more than a count up to 32000 needs.
    char count[8];
    std::snprintf(count, sizeof count, "%d", FrameCount());
    TypeText(int16_t(x + (80 - int(std::strlen(count)) * cw) / 2 + 1), int16_t(y + 190), count);
    setcolor(keep);
}

// These read the panel pointers when the button is pressed, so the button table can exist before
// those panels are made.
void ToolsRoutine() { PanelHandler(ToolPanel); }
void EffectsRoutine() { PanelHandler(EffectsPanel); }
void OptionsRoutine() { PanelHandler(OptionsPanel); }
