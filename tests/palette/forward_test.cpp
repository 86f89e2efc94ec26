// The forward list: membership by the low 8 bits, toggling in insertion
// order, the limit of 100 with its message, clearing, and the dotted rings
// that mark the entries in the palette grid.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "palette/palette.h"
#include "panels_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

std::vector<uint8_t> list() { return std::vector<uint8_t>(forward_list, forward_list + forward_count); }

uint8_t px(int x, int y) { return vga_memory()[y * SCREEN_W + x]; }

// The 28 pixels of the 8x8 ring inside colour c's cell.
std::vector<uint8_t> ring(int c) {
    const int x = GridCellX(int16_t(c)), y = GridCellY(int16_t(c));
    std::vector<uint8_t> out;
    for (int i = 1; i <= 8; i++)
        for (int j = 1; j <= 8; j++)
            if (i == 1 || i == 8 || j == 1 || j == 8) out.push_back(px(x + i, y + j));
    return out;
}

// The grid drawn as the resource picture has it: cell insides in their own
// colour, the lines in 253.
void draw_grid() {
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < SCREEN_W; x++) {
            const bool line = x % 10 == 0 || x % 10 == 9 || y % 10 == 0 || y % 10 == 9;
            vga_memory()[(GRID_TOP + y) * SCREEN_W + x] = uint8_t(line ? GRID_LINE_COLOR : x / 10 + 32 * (y / 10));
        }
}

class Forward : public PanelsTest {
protected:
    void SetUp() override { forward_count = 0; }
    void TearDown() override {
        forward_count = 0;
        crnt_color = DEFAULT_COLOR;
        setcolor(7);
        PanelsTest::TearDown();
    }
    void toggle(int c) {
        crnt_color = int16_t(c);
        ToggleForward();
    }
};

TEST_F(Forward, ToggleAddsInOrderAndRemovesKeepingTheRest) {
    start("");
    for (int c : {5, 200, 0, 77}) toggle(c);
    EXPECT_EQ(list(), (std::vector<uint8_t>{5, 200, 0, 77}));
    toggle(200);
    EXPECT_EQ(list(), (std::vector<uint8_t>{5, 0, 77}));
    toggle(5);
    EXPECT_EQ(list(), (std::vector<uint8_t>{0, 77}));
    toggle(200);
    EXPECT_EQ(list(), (std::vector<uint8_t>{0, 77, 200}));

    // Membership counts the low 8 bits only.
    struct Case {
        int16_t c, want;
    } cases[] = {{0, 1}, {77, 1}, {200, 1}, {5, 0}, {256, 1}, {77 + 512, 1}, {255, 0}, {-56, 1}};
    for (const Case &k : cases) EXPECT_EQ(IsForward(k.c), k.want) << k.c;
}

TEST_F(Forward, TheHundredAndFirstIsRefusedWithAMessage) {
    start("key Enter\n");
    for (int c = 0; c < MAX_FORWARD; c++) toggle(c);
    ASSERT_EQ(forward_count, 100);
    const std::vector<uint8_t> full = list();
    const std::vector<uint8_t> before(vga_memory(), vga_memory() + SCREEN_BYTES);
    toggle(150);
    EXPECT_EQ(list(), full);
    EXPECT_EQ(IsForward(150), 0);
    EXPECT_EQ(std::memcmp(before.data(), vga_memory(), SCREEN_BYTES), 0) << "the message was not taken away";
    EXPECT_FALSE(kb_hit()) << "no message took the Enter key";
    // Removing one makes room again.
    toggle(40);
    toggle(150);
    EXPECT_EQ(forward_count, 100);
    EXPECT_EQ(forward_list[99], 150);
}

TEST_F(Forward, RingsAreTwoColourDotsInsideTheGridLineAndGoAgain) {
    start("");
    draw_grid();
    const std::vector<uint8_t> grid(vga_memory(), vga_memory() + SCREEN_BYTES);
    setcolor(7);
    for (int c : {0, 31, 224, 255, 100}) toggle(c);
    crnt_color = 100;
    EXPECT_EQ(getcolor(), 100) << "the drawing colour is crnt_color after a mark";
    for (int c : {0, 31, 224, 255, 100}) {
        SCOPED_TRACE(c);
        const std::vector<uint8_t> r = ring(c);
        for (size_t k = 0; k < r.size(); k++) ASSERT_TRUE(r[k] == 252 || r[k] == 255) << k;
        // Between the corners the colours alternate along each side.
        for (size_t k = 1; k + 1 < 7; k++) EXPECT_NE(r[k], r[k + 1]) << k;
    }
    // Only the rings changed.
    ClearForward();
    EXPECT_EQ(forward_count, 0);
    EXPECT_EQ(std::memcmp(grid.data(), vga_memory(), SCREEN_BYTES), 0);
    EXPECT_EQ(getcolor(), 100) << "cleared marks leave the last entry's colour";

    // HighliteForward marks the same rings again.
    for (int c : {3, 4}) toggle(c);
    const std::vector<uint8_t> marked(vga_memory(), vga_memory() + SCREEN_BYTES);
    std::memcpy(vga_memory(), grid.data(), SCREEN_BYTES);
    HighliteForward();
    EXPECT_EQ(std::memcmp(marked.data(), vga_memory(), SCREEN_BYTES), 0);
    ClearForward();
    setcolor(7);
}

}  // namespace
