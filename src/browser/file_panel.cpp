// The file panels' common form.
#include "browser/file_panel.h"

#include <vector>

#include "browser/browser.h"
#include "core/state.h"
#include "ui/mouse.h"

namespace {

constexpr int16_t CONTROL_LEFT = 9;    // the field's and the buttons' left edge in the panel
constexpr int16_t CONTROL_HEIGHT = 11;
constexpr int16_t ROW_STEP = 13;       // from one row of the panel to the next

}  // namespace

Panel *MakeFilePanel(const FilePanelKind &kind) {
    Panel *panel = MakePanel(kind.x, kind.y, kind.width, kind.height, 2, kind.title, MODAL_PANEL, kind.init, nullptr,
                             nullptr, HandCursor);
    std::vector<ButtonSpec> buttons;
    // Row 0 belongs to the name field, hence i + 1: with kind.row 20, three buttons get their tops
    // at 33, 46 and 59.
    for (int i = 0; i < kind.button_count; i++)
        buttons.push_back({kind.buttons[i].label, CONTROL_LEFT, int16_t(kind.row + ROW_STEP * (i + 1)),
                           kind.control_width, PUSH_BUTTON, 0, kind.buttons[i].routine, nullptr, nullptr});
    MakeControl(panel, nullptr, nullptr, CONTROL_LEFT, kind.row, kind.control_width, CONTROL_HEIGHT, 0,
                NAME_BUFF_SIZE - 1, 0, nullptr, kind.name, 1, TEXT_FIELD, 0, 0);
    MakeButtons(panel, buttons.data(), int(buttons.size()));
    return panel;
}

// Uses the same row arithmetic as MakeFilePanel, so a change of spacing must suit both. With row
// 20 and three buttons, bottom is 20 + 39 + 11 + 3 = 73.
void DrawFilePanelFrame(const Panel *panel, const FilePanelKind &kind) {
    const int16_t x = panel->x, y = panel->y;
    const int16_t bottom = int16_t(kind.row + ROW_STEP * kind.button_count + CONTROL_HEIGHT + 3);
    MakeRect(int16_t(x + 6), int16_t(y + kind.row - 3), int16_t(x + kind.frame_right), int16_t(y + bottom), 1, 0);
}

// The extension's row in FILE_KINDS, not the panel, decides which buffer gets the name, so both
// must use the same one. A cancelled browse leaves it unchanged, and the result needs no check.
void BrowseIntoPanel(Panel *panel, const char *extension) {
    BrowseFiles(extension);
    // Declared after the browser returns, so it covers only the redraw.
    const PointerHidden hidden;
    RedrawPanel(panel);
}
