// The palette strip: all 256 entries as a grid over the lower 80 rows, where
// the current colour is chosen, forward colours are kept and colours are
// picked up and dropped onto other entries.
#include <cstdio>

#include "core/state.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

static void PaletteInit();
// The strip's loop: clicks and arrows choose, a click on the current colour
// or Enter opens the editor, F toggles and C clears forward colours, P picks
// up and D drops a colour, Esc or the right button leave.
static void ProcessPalette();
static void PaletteExit();
// Marks crnt_color as chosen (a ring in the marker colour) and reads its
// levels into RedVal.. and SelRedVal.. and the sliders; unselect puts the
// grid line back around c.
static void select();
static void unselect(int16_t c);

static Panel *PalettePanel = nullptr;   // the strip of all 256 entries over rows 120..199
int16_t RedVal = 0, GreenVal = 0, BlueVal = 0;
int16_t SelRedVal = 0, SelGreenVal = 0, SelBlueVal = 0;
uint8_t palette_shown = 0;

namespace {

// The colour "P" took, for "D" to drop within the same opening of the strip.
struct HeldColour {
    bool held;
    uint8_t red, green, blue;
};
HeldColour held_colour = {false, 0, 0, 0};

// The 10 x 10 outline of colour c's cell in colour.
void cell_outline(int16_t c, int colour) {
    const int x = GridCellX(c), y = GridCellY(c);
    setcolor(colour);
    rectangle(x, y, x + GRID_CELL - 1, y + GRID_CELL - 1);
}

void choose(int16_t c) {
    unselect(crnt_color);
    crnt_color = c;
    select();
}

void pick_up() {
    const uint8_t *entry = aa_colors + 3 * (crnt_color & 0xFF);
    held_colour = {true, entry[0], entry[1], entry[2]};
}

void drop() {
    if (!held_colour.held) {
        MessagePanel("YOU MUST FIRST", "PICK UP A COLOR", 0);
        return;
    }
    uint8_t *entry = aa_colors + 3 * (crnt_color & 0xFF);
    entry[0] = held_colour.red;
    entry[1] = held_colour.green;
    entry[2] = held_colour.blue;
    SetPaletteColor(crnt_color, held_colour.red, held_colour.green, held_colour.blue);
}

// One key of the strip; false for Esc, which ends the loop.
bool palette_key(int key) {
    int16_t next = crnt_color;
    switch (key) {
    case KEY_ESC: return false;
    case KEY_ENTER: PanelHandler(PalEditPanel); return true;
    case 'C': case 'c': ClearForward(); return true;
    case 'F': case 'f': ToggleForward(); return true;
    case 'P': case 'p': pick_up(); return true;
    case 'D': case 'd': drop(); return true;
    case KEY_UP: next = int16_t(crnt_color - 32 < 0 ? crnt_color + 224 : crnt_color - 32); break;
    case KEY_DOWN: next = int16_t(crnt_color + 32 > 255 ? crnt_color - 224 : crnt_color + 32); break;
    case KEY_LEFT: next = int16_t(crnt_color == 0 ? 255 : crnt_color - 1); break;
    case KEY_RIGHT: next = int16_t((crnt_color + 1) % 256); break;
    default: return true;
    }
    PointerHidden hidden;
    choose(next);
    hidden.Show();
    return true;
}

}  // namespace

void MakePalettePanel() {
    PalettePanel = MakePanel(0, GRID_TOP, SCREEN_W, GRID_ROWS * GRID_CELL, 0, "", MODAL_PANEL, PaletteInit,
                             ProcessPalette, PaletteExit, HandCursor);
}

void DestroyPalettePanel() {
    DestroyPanel(PalettePanel);
    PalettePanel = nullptr;
}

int16_t pos2pal(int16_t x, int16_t y) {
    return int16_t((x - 1) / GRID_CELL + GRID_COLUMNS * ((y - (GRID_TOP + 1)) / GRID_CELL));
}

static void select() {
    cell_outline(crnt_color, SliderColors[3]);
    setcolor(crnt_color);
    GetRGBComponents(crnt_color, &RedVal, &GreenVal, &BlueVal);
    SelRedVal = RedVal;
    SelGreenVal = GreenVal;
    SelBlueVal = BlueVal;
    SetSliderVal(RedSlider, RedVal);
    SetSliderVal(GreenSlider, GreenVal);
    SetSliderVal(BlueSlider, BlueVal);
}

static void unselect(int16_t c) {
    cell_outline(c, GRID_LINE_COLOR);
    setcolor(c);
}

void PaletteRoutine() {
    const PanelsCleared cleared(Pointer::Shown);
    PanelHandler(PalettePanel);
}

static void PaletteInit() {
    // Kept as it is when a panel over it, such as the editor, closes.
    if (palette_shown) return;
    // The picture is read whatever its header words say; a short file leaves
    // the rest of the strip as it was.
    if (ImageFile && std::fseek(ImageFile, 0, SEEK_SET) == 0) {
        uint8_t words[BLOCK_HEAD];
        if (std::fread(words, 1, sizeof words, ImageFile) == sizeof words)
            if (std::fread(vga_memory() + GRID_TOP * SCREEN_W, 1, size_t(GRID_ROWS * GRID_CELL * SCREEN_W), ImageFile)) {
                // a short grid shows what it has
            }
    }
    palette_shown = 1;
    HighliteForward();
    select();
}

static void PaletteExit() { palette_shown = 0; }

static void ProcessPalette() {
    held_colour.held = false;
    for (;;) {
        int x = 0, y = 0;
        const int buttons = MouseStat(&x, &y);
        if (buttons == 1) {
            PointerHidden hidden;
            const int16_t c = pos2pal(int16_t(x / 2), int16_t(y));
            if (c == crnt_color) {
                hidden.Show();
                PanelHandler(PalEditPanel);
            } else {
                choose(c);
                hidden.Show();
            }
            FlushMouse();
        } else if (buttons == 2) {
            break;
        } else if (kb_hit()) {
            if (!palette_key(GetKey())) break;
        }
    }
    FlushMouse();
}
