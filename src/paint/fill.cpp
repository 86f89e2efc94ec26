// The fill: every pixel of the seed's colour that is joined to the seed
// through up, down, left and right neighbours takes crnt_color.
//
// The work goes run by run: fill the seed's run on its row, then seed the
// middle of the stretch of the target colour above and below the run's
// middle column (which gets tall regions done in few, large steps), then
// every pixel of the target colour in the rows just above and below the run.
// Each of those seeds is handled completely before the next is looked at,
// exactly as a recursive fill would; the pending runs are kept on a stack of
// their own instead of the call stack, so any region of the screen fills
// without running out of stack.
#include "core/state.h"
#include "paint/paint.h"
#include "paint/paint_internal.h"
#include "platform/platform.h"
#include "ui/mouse.h"

namespace {

// What is left to do for one filled run.
struct RunWork {
    int16_t y;            // the run's row
    int16_t left, right;  // the first columns beside the run that were not filled
    int16_t mid;          // the column the vertical seeds are looked for in
    int16_t col;          // next column to look at in the row above or below
    uint8_t step;         // 0, 1: middle seed above, below; 2, 3: row above, below; 4: done
};

// Runs on one row are parted by at least one pixel that is never filled,
// so a row holds at most SCREEN_W / 2 runs, and every run is on the stack
// at most once.
constexpr int MAX_RUNS = SCREEN_H * (SCREEN_W / 2);
RunWork run_stack[MAX_RUNS];   // the runs whose work is not finished, innermost last

// Fills the run through (x, y), which has the target colour, and puts its
// work on the stack.
void start_run(uint8_t *mem, int x, int y, uint8_t target, uint8_t colour, int *depth) {
    uint8_t *row = mem + y * SCREEN_W;
    int left = x;
    while (left >= 0 && row[left] == target) row[left--] = colour;
    int right = x + 1;
    while (right < SCREEN_W && row[right] == target) row[right++] = colour;
    RunWork &w = run_stack[(*depth)++];
    w.y = int16_t(y);
    w.left = int16_t(left);
    w.right = int16_t(right);
    w.mid = int16_t((left + right) / 2);
    w.col = int16_t(left + 1);
    w.step = 0;
}

}  // namespace

void FloodFill(int x, int y) {
    if (x < 0 || x >= SCREEN_W || y < 0 || y >= SCREEN_H) return;
    uint8_t *mem = vga_memory();
    const uint8_t colour = uint8_t(crnt_color);
    const uint8_t target = mem[y * SCREEN_W + x];
    if (target == colour) return;
    auto is_target = [&](int px, int py) { return mem[py * SCREEN_W + px] == target; };

    int depth = 0;
    start_run(mem, x, y, target, colour, &depth);
    while (depth > 0) {
        RunWork &w = run_stack[depth - 1];
        if (w.step < 2) {
            // Walk from the run along the middle column while the target
            // colour lasts, and seed halfway along the walk.
            const int d = w.step == 0 ? -1 : 1;
            w.step++;
            int e = w.y + d;
            while (e >= 0 && e < SCREEN_H && is_target(w.mid, e)) e += d;
            const int m = (w.y + e) / 2;
            if (m >= 0 && m < SCREEN_H && is_target(w.mid, m)) start_run(mem, w.mid, m, target, colour, &depth);
        } else if (w.step < 4) {
            const int row = w.y + (w.step == 2 ? -1 : 1);
            int col = w.col;
            if (row >= 0 && row < SCREEN_H)
                while (col < w.right && !is_target(col, row)) col++;
            if (row >= 0 && row < SCREEN_H && col < w.right) {
                w.col = int16_t(col + 1);
                start_run(mem, col, row, target, colour, &depth);
            } else {
                w.step++;
                w.col = int16_t(w.left + 1);
            }
        } else {
            depth--;
        }
    }
}

void FillSurface1(int x, int y) {
    PointerHidden hidden;
    FloodFill(x, y);
    hidden.Show();
    WaitToolRelease();
}


void FillToolCall(int x, int y) {
    PictureChanged();
    FillSurface1(x / 2, y);
}
