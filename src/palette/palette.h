// Colour and palette: the COLORS panel, the palette strip where colours are
// chosen and forward colours kept, the colour pick from the screen, the
// palette editor and palette files. The binding of the interface colours to
// the current palette belongs to the toolkit (ui/colours.h).
//
// The colour table aa_colors always equals the palette on the display:
// every routine here that changes one changes the other. default_map is the
// palette RESET COLOR, RESET PALETTE and RESET ALL go back to; it is
// replaced by each palette file loaded and each animation opened.
#pragma once

#include <cstdint>

#include "ui/colours.h"
#include "ui/panel.h"

// ---- the palette grid ---------------------------------------------------------
// The palette panel shows the 256 entries as 32 columns by 8 rows of 10 x 10
// cells from screen row 120 on: colour c in column c mod 32, row c div 32.
// Each cell's outer ring is grid line (colour 253), its 8 x 8 inside colour c.

constexpr int GRID_TOP = 120;        // first screen row of the grid
constexpr int GRID_CELL = 10;        // cell size in pixels
constexpr int GRID_COLUMNS = 32;
constexpr int GRID_ROWS = 8;
constexpr int GRID_LINE_COLOR = 253;

// Top-left screen corner of colour c's cell (the low 8 bits of c count).
inline int GridCellX(int16_t c) { return GRID_CELL * ((c & 0xFF) % GRID_COLUMNS); }
inline int GridCellY(int16_t c) { return GRID_TOP + GRID_CELL * ((c & 0xFF) / GRID_COLUMNS); }

// ---- forward colours ------------------------------------------------------------
// Up to 100 palette indices that stay in front of a placed object: a picture
// pixel whose colour is in the list (and is not 0) keeps its colour where the
// object is drawn. The list lives for the run, in insertion order, each index
// once; the palette panel edits it and marks its entries in the grid.

constexpr int MAX_FORWARD = 100;

extern uint8_t forward_list[MAX_FORWARD];   // the forward colours, in insertion order
extern int16_t forward_count;               // valid entries of forward_list

// 1 when the low 8 bits of c are in the forward list, else 0.
int16_t IsForward(int16_t c);
// Adds crnt_color to the list and marks it, or removes it and its mark when
// it is there already; a 101st colour gets "MAXIMUM OF 100" / "FORWARD
// COLORS" and changes nothing.
void ToggleForward();
// Takes every mark away, in list order, and empties the list.
void ClearForward();
// Marks every entry of the list, in list order.
void HighliteForward();

// ---- the COLORS panel, the palette strip and the colour pick --------------------

extern Panel *ColorPanel;      // "COLORS": PALETTE, GET, MIX, FILES

// Levels (0..63) of the current colour as last read from the display, and
// the values of the palette editor's three sliders.
extern int16_t RedVal, GreenVal, BlueVal;
// Levels of the current colour when it was last selected in the strip.
extern int16_t SelRedVal, SelGreenVal, SelBlueVal;
extern uint8_t palette_shown;  // 1 while the strip's picture is on the screen

// Make the panels (MakeColorPanel also the FILES panel). Destroy... at
// shut-down.
void MakeColorPanel();
void MakePalettePanel();
void DestroyColorPanel();
void DestroyPalettePanel();

// The main panel's COLORS button.
void ColorRoutine();
// PALETTE and F2: the strip with every other panel taken down around it.
void PaletteRoutine();
// GET and F8: the next left click takes the colour of the pixel under the
// dropper; Esc or the right button change nothing. The F8 caller puts the
// crosshair back.
void GetColorRoutine();
// MIX: the palette editor over the picture.
void MixRoutine();

// The palette index under screen point (x, y) of the strip.
int16_t pos2pal(int16_t x, int16_t y);

// ---- the palette editor ----------------------------------------------------------

extern Panel *PalEditPanel;
extern Control *RedSlider, *GreenSlider, *BlueSlider;
// Which sliders move together: 0 RG, 1 RB, 2 GB, 3 RGB, 4 each alone.
extern uint8_t mix_mode;

void MakePalEditPanel();
void DestroyPalEditPanel();
// default_map into aa_colors and the display, the forward list emptied (its
// marks are not redrawn), the sliders and interface colours updated.
void PaletteReset();

// ---- palette files ----------------------------------------------------------------
// A ".CPF" file is 768 bytes: red, green and blue of entries 0..255, one
// 6-bit level a byte. A shorter file replaces only the start of the table, a
// longer one is read for its first 768 bytes, and a byte above 63 is taken
// as the display takes it, by its low 6 bits, so table and display agree.

constexpr int PALETTE_FILE_SIZE = 768;

// The palette files' reader and writer report what happened and show
// nothing; LoadPalFile and SavePalFile give the messages.
enum class [[nodiscard]] PaletteResult {
    Done,
    CannotOpen,    // the file could not be opened
    NothingRead,   // not one byte could be read
    NotWritten,    // the file could not be written whole (it is then as it was)
};
// Up to 768 bytes of the file at path into levels, as they come (the rest of
// levels stays): Done when at least one byte came.
PaletteResult ReadPaletteFile(const char *path, uint8_t levels[PALETTE_FILE_SIZE]);
// The 768 levels as the file at path, which is replaced only once the new
// one is complete.
PaletteResult WritePaletteFile(const char *path, const uint8_t levels[PALETTE_FILE_SIZE]);

extern Panel *PalFilesPanel;   // "FILES": the name, BROWSE, LOAD, SAVE

// The COLORS panel's FILES button; afterwards the start directory is current again.
void PalFilesRoutine();
void LoadPalFile();
void SavePalFile();
// A palette file of another program's format, named by palfilebuff and ext
// ("GPL", "PAL", "ACT", "HEX") in the source directory, loaded as LoadPalFile
// loads a .CPF: its levels rounded to the nearest the display shows, a
// palette of fewer than 256 colours replacing the first entries only. The
// messages name the file: "DOES NOT EXIST", "CANNOT OPEN", "OVER 256
// COLORS" and, for a file not of its format, "NOT A PALETTE".
void LoadOtherPaletteFile(const char *ext);

