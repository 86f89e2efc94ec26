// The fill: the same pixels as a plain four-connected flood from the seed,
// on regions that would nest deeply in a recursive fill.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "paint/paint.h"
#include "paint_fixture.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/mouse.h"

namespace {

// The reference: a breadth-first flood over a copy of the screen.
std::vector<uint8_t> reference_fill(std::vector<uint8_t> s, int x, int y, uint8_t colour) {
    const uint8_t target = s[y * SCREEN_W + x];
    if (target == colour) return s;
    std::vector<int> queue = {y * SCREEN_W + x};
    s[queue[0]] = colour;
    for (size_t i = 0; i < queue.size(); i++) {
        const int p = queue[i], px = p % SCREEN_W, py = p / SCREEN_W;
        const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
        for (auto &n : next) {
            if (n[0] < 0 || n[0] >= SCREEN_W || n[1] < 0 || n[1] >= SCREEN_H) continue;
            const int q = n[1] * SCREEN_W + n[0];
            if (s[q] != target) continue;
            s[q] = colour;
            queue.push_back(q);
        }
    }
    return s;
}

void draw(const std::function<uint8_t(int, int)> &colour_at) {
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) vga_memory()[y * SCREEN_W + x] = colour_at(x, y);
}

// One-pixel corridors running up and down, joined alternately at the top
// and the bottom: every run is a single pixel.
uint8_t column_maze(int x, int y) {
    if (x % 2 == 0) return 1;
    const int corridor = x / 2;
    if (x + 1 < SCREEN_W && ((corridor % 2 == 0 && y == SCREEN_H - 1) || (corridor % 2 == 1 && y == 0)))
        return 1;
    return 2;
}

// The same with the walls across, joined alternately at the left and right.
uint8_t row_maze(int x, int y) {
    if (y % 2 == 1) {
        const int wall = y / 2;
        return (wall % 2 == 0 ? x == SCREEN_W - 1 : x == 0) ? 1 : 2;
    }
    return 1;
}

// A square spiral corridor from the edge into the middle: each wall ring
// opens one pixel right of its top-left corner, and each corridor ring is
// closed just right of where it is entered, so the way runs all round it.
uint8_t spiral(int x, int y) {
    const int ring = std::min(std::min(x, y), std::min(SCREEN_W - 1 - x, SCREEN_H - 1 - y));
    const bool gap = y == ring && x == ring + 1;
    if (ring % 2 == 1) return gap ? 1 : 2;
    return gap && ring > 0 ? 2 : 1;
}

uint8_t noise(int x, int y) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h % 100) < 42 ? 2 : 1;
}

}  // namespace

TEST_F(PaintTest, FillMatchesFourConnectedFlood) {
    struct Case {
        const char *name;
        uint8_t (*picture)(int, int);
        int x, y;
    };
    const Case cases[] = {
        {"one colour", [](int, int) -> uint8_t { return 7; }, 160, 100},
        {"one colour, corner seed", [](int, int) -> uint8_t { return 7; }, 319, 199},
        {"column maze", column_maze, 0, 0},
        {"row maze", row_maze, 200, 0},
        {"spiral", spiral, 0, 0},
        {"noise", noise, 10, 10},
        {"noise, other colour", noise, 11, 13},
        {"checkers", [](int x, int y) -> uint8_t { return uint8_t((x + y) % 2); }, 5, 5},
    };
    start("");
    crnt_color = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        draw(c.picture);
        const auto expected = reference_fill(screen_copy(), c.x, c.y, 60);
        FloodFill(c.x, c.y);
        EXPECT_EQ(screen_copy(), expected);
    }
}

// The mazes and the spiral really are one long corridor, so the test
// above fills deep.
TEST_F(PaintTest, MazesAreOneRegion) {
    start("");
    for (auto picture : {column_maze, row_maze, spiral}) {
        draw(picture);
        const auto filled = reference_fill(screen_copy(), 0, 0, 60);
        size_t corridor = 0;
        for (int i = 0; i < SCREEN_BYTES; i++) corridor += vga_memory()[i] != 1 || filled[i] == 60;
        EXPECT_EQ(corridor, size_t(SCREEN_BYTES));
    }
}

// A seed already in the drawing colour changes nothing; the fill tool
// marks the frame modified and waits for the button to be let go.
TEST_F(PaintTest, FillToolOnTheCurrentColour) {
    start("move 30 40\npress left\nmove 31 40\nmove 32 40\nrelease\nmove 100 100\n");
    for (int x = 0; x < 60; x++) vga_memory()[40 * SCREEN_W + x] = 60;
    const auto before = screen_copy();
    int x, y;
    wait_for_press(&x, &y);
    FillToolCall(x, y);
    EXPECT_EQ(screen_copy(), before);
    EXPECT_EQ(frame_modified, 1);
    int mx, my;
    EXPECT_EQ(MouseStat(&mx, &my), 0);
}

// A region touching all four edges stops at columns 0 and 319 and rows 0
// and 199 without running on into the next row, and goes round an island.
// The wall keeps the right part out, so a run that wrapped from column 0 to
// column 319 of the row above would show there.
TEST_F(PaintTest, FillAtTheScreenEdges) {
    start("click 0 0\n");
    fill_screen(20);
    for (int y = 0; y < SCREEN_H; y++) vga_memory()[y * SCREEN_W + 200] = 30;
    for (int y = 60; y < 140; y++)
        for (int x = 40; x < 160; x++)
            if ((x - 100) * (x - 100) / 4 + (y - 100) * (y - 100) < 1200) vga_memory()[y * SCREEN_W + x] = 30;
    press_and_run(FillToolCall);
    expect_picture("fill_edges");
    EXPECT_EQ(vga_memory()[SCREEN_BYTES - 1], 20);
}
