// Binding the interface colour roles to a palette: the targets taken from
// the start-up palette, the nearest-entry search with its tie and exclusion
// rules, and the refilling of the toolkit's colour slots.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "fli/fli.h"
#include "palette/palette.h"
#include "ui/panel.h"

namespace {

using Palette = std::array<uint8_t, FLI_COLORS_SIZE>;

// The colour table the program starts with, taken before any test changes it.
const Palette &startup_palette() {
    static const Palette p = [] {
        Palette q;
        std::memcpy(q.data(), aa_colors, FLI_COLORS_SIZE);
        return q;
    }();
    return p;
}

void set_entry(Palette &p, int i, uint8_t r, uint8_t g, uint8_t b) {
    p[3 * i] = r;
    p[3 * i + 1] = g;
    p[3 * i + 2] = b;
}

Palette filled(uint8_t r, uint8_t g, uint8_t b) {
    Palette p;
    for (int i = 0; i < 256; ++i) set_entry(p, i, r, g, b);
    return p;
}

void use(const Palette &p) { std::memcpy(aa_colors, p.data(), FLI_COLORS_SIZE); }

class Colours : public ::testing::Test {
protected:
    void SetUp() override {
        use(startup_palette());
        const int16_t start[INTERFACE_ROLES] = {251, 252, 253, 254, 255};
        std::memcpy(interface_index, start, sizeof start);
        SetComponents();
    }
    void TearDown() override {
        use(startup_palette());
        SetPanelColors(255, 253, 252);
        SetButtonColors(255, 254, 252);
        SetSliderColors(255, 254, 252, 251);
        SetTextColors(252, 255);
    }
};

TEST_F(Colours, TargetsAreTheStartupInterfaceEntries) {
    const int16_t want[INTERFACE_ROLES][3] = {{42, 0, 0}, {20, 20, 20}, {25, 25, 25}, {27, 27, 27}, {35, 35, 35}};
    for (int role = 0; role < INTERFACE_ROLES; ++role)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(interface_rgb[role][k], want[role][k]) << role << "/" << k;
}

TEST_F(Colours, ToolkitSlotsStartOnTheInterfaceEntries) {
    int16_t a, b, c, d;
    GetPanelColors(&a, &b, &c);
    EXPECT_EQ((std::array<int16_t, 3>{a, b, c}), (std::array<int16_t, 3>{255, 253, 252}));
    GetButtonColors(&a, &b, &c);
    EXPECT_EQ((std::array<int16_t, 3>{a, b, c}), (std::array<int16_t, 3>{255, 254, 252}));
    GetSliderColors(&a, &b, &c, &d);
    EXPECT_EQ((std::array<int16_t, 4>{a, b, c, d}), (std::array<int16_t, 4>{255, 254, 252, 251}));
    GetTextColors(&a, &b);
    EXPECT_EQ((std::array<int16_t, 2>{a, b}), (std::array<int16_t, 2>{252, 255}));
}

// Each case: a palette and the indices the five roles must be bound to.
// Every case also checks that each toolkit slot is refilled from its role.
TEST_F(Colours, SetInterfaceColorsBindsEachRoleAndRefillsTheSlots) {
    struct Case {
        const char *name;
        std::function<Palette()> palette;
        std::array<int16_t, INTERFACE_ROLES> want;
    } cases[] = {
        // The start-up palette also holds (20,20,20) at 10, (27,27,27) at
        // 244 and (35,35,35) at 17; an exact match is taken at its first index.
        {"start-up palette", [] { return startup_palette(); }, {251, 10, 253, 244, 17}},
        {"interface entries alone",
         [] {
             Palette p = filled(63, 0, 63);
             for (int i = 251; i < 256; ++i)
                 std::memcpy(&p[3 * i], &startup_palette()[3 * i], 3);
             return p;
         },
         {251, 252, 253, 254, 255}},
        {"all black", [] { return filled(0, 0, 0); }, {255, 254, 253, 252, 251}},
        {"target at several indices",
         [] {
             Palette p = startup_palette();
             set_entry(p, 100, 25, 25, 25);
             set_entry(p, 4, 25, 25, 25);
             set_entry(p, 3, 42, 0, 0);
             return p;
         },
         {3, 10, 4, 244, 17}},
        {"panel face and dark edge share entry 7",
         [] {
             Palette p = filled(0, 0, 0);
             set_entry(p, 7, 25, 25, 25);
             return p;
         },
         {255, 7, 7, 254, 253}},
        {"exact match of a taken index",
         [] {
             Palette p = filled(0, 0, 0);
             set_entry(p, 9, 27, 27, 27);
             return p;
         },
         {255, 9, 254, 9, 253}},
        {"no entry within reach", [] { return filled(255, 255, 255); }, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.palette());
        SetPanelColors(1, 1, 1);
        SetButtonColors(1, 1, 1);
        SetSliderColors(1, 1, 1, 1);
        SetTextColors(1, 1);
        SetInterfaceColors();

        const auto &r = c.want;
        EXPECT_EQ((std::array<int16_t, INTERFACE_ROLES>{interface_index[0], interface_index[1], interface_index[2],
                                                         interface_index[3], interface_index[4]}),
                  r);
        int16_t a, b, d, m;
        GetPanelColors(&a, &b, &d);
        EXPECT_EQ((std::array<int16_t, 3>{a, b, d}), (std::array<int16_t, 3>{r[4], r[2], r[1]}));
        GetButtonColors(&a, &b, &d);
        EXPECT_EQ((std::array<int16_t, 3>{a, b, d}), (std::array<int16_t, 3>{r[4], r[3], r[1]}));
        GetSliderColors(&a, &b, &d, &m);
        EXPECT_EQ((std::array<int16_t, 4>{a, b, d, m}), (std::array<int16_t, 4>{r[4], r[3], r[1], r[0]}));
        GetTextColors(&a, &b);
        EXPECT_EQ((std::array<int16_t, 2>{a, b}), (std::array<int16_t, 2>{r[1], r[4]}));

        // Binding reads the palette, never writes it.
        EXPECT_EQ(std::memcmp(aa_colors, c.palette().data(), FLI_COLORS_SIZE), 0);
    }
}

TEST_F(Colours, ScanPaletteLeavesOutOnlyTheEarlierRoles) {
    // Everything black but a near miss for role 3 at 40: with 40 held by
    // role 1 it is left out, held by role 4 (a later role) it is not.
    Palette p = filled(0, 0, 0);
    set_entry(p, 40, 28, 27, 27);
    use(p);
    const int16_t held_by_1[INTERFACE_ROLES] = {255, 40, 253, 0, 0};
    std::memcpy(interface_index, held_by_1, sizeof held_by_1);
    EXPECT_EQ(ScanPalette(3), 254);
    const int16_t held_by_4[INTERFACE_ROLES] = {255, 252, 253, 0, 40};
    std::memcpy(interface_index, held_by_4, sizeof held_by_4);
    EXPECT_EQ(ScanPalette(3), 40);
    // Role 0 leaves nothing out.
    EXPECT_EQ(ScanPalette(0), 255);
}

TEST_F(Colours, IndexUsedGivesTheFirstPositionAmongTheFirstCount) {
    const int16_t bound[INTERFACE_ROLES] = {7, 12, 7, 200, 12};
    std::memcpy(interface_index, bound, sizeof bound);
    struct Case {
        int16_t count, index, want;
    } cases[] = {
        {5, 7, 1}, {5, 12, 2}, {5, 200, 4}, {5, 13, 0}, {0, 7, 0},
        {1, 12, 0}, {2, 12, 2}, {3, 200, 0}, {4, 200, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IndexUsed(c.count, c.index), c.want) << "count " << c.count << " index " << c.index;
}

TEST_F(Colours, FindClosest) {
    // Two entries equally near a target, far from everything else.
    Palette tie = filled(63, 63, 63);
    set_entry(tie, 10, 10, 0, 0);
    set_entry(tie, 20, 0, 10, 0);
    struct Case {
        const char *name;
        Palette palette;
        int16_t r, g, b, want;
    } cases[] = {
        {"exact, lowest of two", startup_palette(), 63, 63, 63, 31},
        {"exact at 0", startup_palette(), 0, 0, 0, 0},
        {"exact on a bound entry", startup_palette(), 42, 0, 0, 251},
        {"nearest", startup_palette(), 40, 1, 0, 251},
        {"nearest grey", startup_palette(), 34, 34, 33, 16},
        {"tie on the start-up palette", startup_palette(), 34, 34, 35, 255},   // 17 and 255
        {"tie goes to the higher index", tie, 5, 5, 0, 20},
        {"nothing within reach", filled(255, 255, 255), 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        use(c.palette);
        EXPECT_EQ(FindClosest(c.r, c.g, c.b), c.want) << c.name;
    }
}

}  // namespace
