// The colour panels' tests: the panels fixture with the palette grid file
// open, the COLORS, palette strip and palette editor panels made, and the
// colour state put back after each test.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "panels_fixture.h"

using Levels = std::array<int16_t, 3>;

class PaletteTest : public PanelsTest {
protected:
    // Starts the layer on the script and makes the panels.
    void begin(const std::string &script);
    void TearDown() override;

    // Level of colour c on the display and in the colour table; a failure
    // when the two disagree.
    static Levels shown(int c);
    // Sets colour c's levels on the display and in the table.
    static void set_levels(int c, Levels levels);
    // The ring of colour c's cell (its 10 x 10 outline), 36 pixels.
    static std::vector<uint8_t> outline(int c);
    static std::array<int16_t, 5> bound();
};

// "move, press, rest, move by dx, rest, release" on the knob of a palette-editor
// slider (0 red, 1 green, 2 blue) standing at value.
std::string drag_slider(int slider, int value, int dx);
