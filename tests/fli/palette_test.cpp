// The colour table a program starts with, before anything is loaded: the
// editor's start-up palette and the player's first colour map.
#include <gtest/gtest.h>

#include "fli/fli.h"
#include "platform/platform.h"

namespace {

TEST(StartupPalette, HoldsTheRampsHuesAndInterfaceColours) {
    struct Entry { int index, r, g, b; };
    const Entry want[] = {
        {0, 0, 0, 0},        {1, 2, 2, 2},        {15, 30, 30, 30},    {16, 33, 33, 33},
        {31, 63, 63, 63},    {32, 63, 51, 51},    {39, 63, 51, 39},    {95, 63, 27, 3},
        {160, 15, 3, 39},    {241, 39, 27, 39},   {242, 3, 3, 3},      {247, 63, 63, 63},
        {248, 0, 21, 21},    {249, 0, 21, 63},    {250, 0, 63, 63},    {251, 42, 0, 0},
        {252, 20, 20, 20},   {253, 25, 25, 25},   {254, 27, 27, 27},   {255, 35, 35, 35},
    };
    for (const Entry &e : want) {
        EXPECT_EQ(aa_colors[e.index * 3], e.r) << "entry " << e.index;
        EXPECT_EQ(aa_colors[e.index * 3 + 1], e.g) << "entry " << e.index;
        EXPECT_EQ(aa_colors[e.index * 3 + 2], e.b) << "entry " << e.index;
    }
    // Every hue level is one of the six the rings are drawn from.
    for (int i = 32 * 3; i < 248 * 3; i++) {
        int v = aa_colors[i];
        EXPECT_TRUE(v == 3 || v == 15 || v == 27 || v == 39 || v == 51 || v == 63) << "byte " << i;
    }
    // The display starts with the same colours.
    for (int i = 0; i < 768; i++) ASSERT_EQ(dac_table()[i], aa_colors[i]) << "byte " << i;
}

}  // namespace
