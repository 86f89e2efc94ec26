/*
 * Brings the colour panels to a known state for a test and puts the shared colour globals back
 * afterwards. A test calls begin first, which copies the colour table once per process, opens the
 * grid file and makes the three panels; TearDown undoes this from the same copy. The remaining
 * helpers read or set colours and build script text for slider drags.
 */
#include "palette_fixture.h"

#include <cstdio>
#include <cstring>

#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

// The colour table the program starts with, taken before any test changes it.
const std::vector<uint8_t> &startup_palette() {
    static const std::vector<uint8_t> p(aa_colors, aa_colors + FLI_COLORS_SIZE);
    return p;
}

}  // namespace

void PaletteTest::begin(const std::string &script) {
    // Called for its side effect: the static copy is filled on the first call, so it must come
    // before anything here changes aa_colors.
    startup_palette();
    start(script);
    ImageFile = std::fopen(RESOURCE_DIR "/imgs1.fil", "rb");
    ASSERT_NE(ImageFile, nullptr);
    std::memcpy(default_map, startup_palette().data(), FLI_COLORS_SIZE);
    // Goes through aa_set_colors so that the display and the table agree, which shown() checks.
    aa_set_colors(0, 256, default_map);
    const int16_t start_index[INTERFACE_ROLES] = {251, 252, 253, 254, 255};
    std::memcpy(interface_index, start_index, sizeof start_index);
    SetComponents();
    mix_mode = 4;
    crnt_color = DEFAULT_COLOR;
    forward_count = 0;
    palette_shown = 0;
    MakeColorPanel();
    MakePalettePanel();
    MakePalEditPanel();
}

void PaletteTest::TearDown() {
    if (started_) {
        // A panel routine that returned with the strip still up fails here, before the panels are
        // destroyed.
        EXPECT_EQ(palette_shown, 0);
        DestroyPalEditPanel();
        DestroyPalettePanel();
        DestroyColorPanel();
        if (ImageFile) std::fclose(ImageFile);
        ImageFile = nullptr;
        std::memcpy(aa_colors, startup_palette().data(), FLI_COLORS_SIZE);
        SetPanelColors(255, 253, 252);
        SetButtonColors(255, 254, 252);
        SetSliderColors(255, 254, 252, 251);
        SetTextColors(252, 255);
        crnt_color = DEFAULT_COLOR;
        forward_count = 0;
        mix_mode = 4;
        setcolor(7);
    }
    PanelsTest::TearDown();
}

Levels PaletteTest::shown(int c) {
    uint8_t r, g, b;
    dac_get(c, &r, &g, &b);
    const Levels display = {r, g, b};
    const Levels table = {aa_colors[3 * c], aa_colors[3 * c + 1], aa_colors[3 * c + 2]};
    EXPECT_EQ(display, table) << "colour " << c << ": the table and the display disagree";
    return display;
}

void PaletteTest::set_levels(int c, Levels l) {
    const uint8_t rgb[3] = {uint8_t(l[0]), uint8_t(l[1]), uint8_t(l[2])};
    aa_set_colors(c, 1, rgb);
}

std::vector<uint8_t> PaletteTest::outline(int c) {
    const int x = GridCellX(int16_t(c)), y = GridCellY(int16_t(c));
    std::vector<uint8_t> out;
    // Row by row, so 10 + 8 * 2 + 10 = 36 pixels.
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++)
            if (i == 0 || i == 9 || j == 0 || j == 9) out.push_back(vga_memory()[(y + j) * SCREEN_W + x + i]);
    return out;
}

std::array<int16_t, 5> PaletteTest::bound() {
    return {interface_index[0], interface_index[1], interface_index[2], interface_index[3], interface_index[4]};
}

std::string drag_slider(int slider, int value, int dx) {
    // Sliders 64 x 8 at (36, 10 + 12 k) of the editor at (0, 67); the knob's
    // centre is 4 pixels in from the track's start plus 64 * value / 63.
    const int x = 36 + 4 + 64 * value / 63, y = 67 + 10 + 12 * slider + 4;
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\npress left\nwait 1\nmove " + std::to_string(x + dx) +
           " " + std::to_string(y) + "\nwait 1\nrelease\n";
}
