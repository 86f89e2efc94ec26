// The forward colours: palette indices that a placed object does not paint
// over, and their marks in the palette grid.
#include <cstring>

#include "core/state.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "ui/mouse.h"
#include "ui/panel.h"

uint8_t forward_list[MAX_FORWARD];
int16_t forward_count = 0;

namespace {

// The 8x8 ring just inside the grid line of colour c's cell.
void forward_ring(int16_t c) {
    int x = GridCellX(c), y = GridCellY(c);
    // Colour 33 has its cell corner at (10, 130), so the ring runs from (11, 131) to (18, 138),
    // clear of the outline that marks the chosen colour.
    rectangle(x + 1, y + 1, x + 8, y + 8);
}

}  // namespace

int16_t IsForward(int16_t c) {
    const uint8_t low = uint8_t(c & 0xFF);
    for (int k = 0; k < forward_count; k++)
        if (forward_list[k] == low) return 1;
    return 0;
}

void ForwardSelect(int16_t c) {
    const PointerHidden hidden;
    linesettingstype saved;
    getlinesettings(&saved);
    setlinestyle(USERBIT_LINE, 0xAAAA, NORM_WIDTH);
    setcolor(SliderColors[2]);
    forward_ring(c);
    // 0x5555 fills the pixels 0xAAAA skipped, so two colours alternate around the ring; the
    // corners end in this second colour.
    setlinestyle(USERBIT_LINE, 0x5555, NORM_WIDTH);
    setcolor(SliderColors[0]);
    forward_ring(c);
    setlinestyle(saved.linestyle, saved.upattern, saved.thickness);
    setcolor(crnt_color);
}

void ForwardUnselect(int16_t c) {
    const PointerHidden hidden;
    linesettingstype saved;
    getlinesettings(&saved);
    // Solid, to cover both dash colours; drawn in c, the ring blends back into the cell's inside.
    setlinestyle(SOLID_LINE, 0xFFFF, NORM_WIDTH);
    setcolor(c);
    forward_ring(c);
    setlinestyle(saved.linestyle, saved.upattern, saved.thickness);
    setcolor(c);
}

void ToggleForward() {
    const uint8_t low = uint8_t(crnt_color & 0xFF);
    for (int k = 0; k < forward_count; k++) {
        if (forward_list[k] != low) continue;
        ForwardUnselect(crnt_color);
        // Closes the gap and keeps insertion order: with 5 entries and k = 1, 3 bytes move down;
        // for the last entry, none.
        std::memmove(forward_list + k, forward_list + k + 1, size_t(forward_count - k - 1));
        forward_count--;
        return;
    }
    // Tested only after the search, so a full list still lets a colour be removed.
    if (forward_count >= MAX_FORWARD) {
        MessagePanel("MAXIMUM OF 100", "FORWARD COLORS", 0);
        return;
    }
    forward_list[forward_count++] = low;
    ForwardSelect(crnt_color);
}

void ClearForward() {
    for (int k = 0; k < forward_count; k++) ForwardUnselect(forward_list[k]);
    // Zeroed last, because the loop above needs the count to find the marks.
    forward_count = 0;
}

// PaletteInit calls this after reading the strip's picture, which would overwrite marks drawn
// earlier.
void HighliteForward() {
    for (int k = 0; k < forward_count; k++) ForwardSelect(forward_list[k]);
}
