// Binding the interface colour roles to the nearest entries of the current
// palette.
#include "ui/colours.h"

#include <cstdlib>

#include "fli/fli.h"
#include "ui/panel.h"

// Keeps five interface colour roles legible by finding, for each stored target colour, the nearest
// entry in aa_colors and writing it into the toolkit's slider, panel, button and text slots.
// SetComponents has to run first, while interface_index still holds its starting values, because
// it reads the targets through them. Later calls of SetInterfaceColors measure against those
// stored targets and not against the last binding, so errors don't add up over palette changes.
int16_t interface_index[INTERFACE_ROLES] = {251, 252, 253, 254, 255};
int16_t interface_rgb[INTERFACE_ROLES][3];

namespace {

// No two valid 6-bit colours lie farther apart than this.
constexpr int16_t MAX_DISTANCE = 189;

int16_t distance(int index, const int16_t target[3]) {
    const uint8_t *c = aa_colors + 3 * index;
    return int16_t(std::abs(c[0] - target[0]) + std::abs(c[1] - target[1]) +
                   std::abs(c[2] - target[2]));
}

// The nearest palette index to `target`, leaving out interface_index[0 ..
// taken-1] except for an exact match, which returns at once.
int16_t nearest(const int16_t target[3], int16_t taken) {
    int16_t best = 0;
    // Starting at the largest valid distance lets any untaken entry qualify under the <= test;
    // index 0 is returned only if none does, as with a target outside 0..63.
    int16_t best_distance = MAX_DISTANCE;
    for (int i = 0; i < 256; i++) {
        int16_t d = distance(i, target);
        if (d == 0) return int16_t(i);
        // <= so that among equals the highest index wins.
        if (d <= best_distance && IndexUsed(taken, int16_t(i)) == 0) {
            // If entries 10 and 200 both lie at distance 4, 200 replaces 10 here.
            best = int16_t(i);
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

void SetComponents() {
    for (int role = 0; role < INTERFACE_ROLES; role++)
        for (int k = 0; k < 3; k++) interface_rgb[role][k] = aa_colors[3 * interface_index[role] + k];
}

int16_t IndexUsed(int16_t count, int16_t index) {
    for (int k = 0; k < count && k < INTERFACE_ROLES; k++)
        if (interface_index[k] == index) return int16_t(k + 1);
    return 0;
}

// The role number doubles as the count of taken entries: role 2 avoids interface_index[0] and [1],
// so those must already be bound to the new palette.
int16_t ScanPalette(int16_t role) { return nearest(interface_rgb[role], role); }

int16_t FindClosest(int16_t red, int16_t green, int16_t blue) {
    const int16_t target[3] = {red, green, blue};
    return nearest(target, 0);
}

void SetInterfaceColors() {
    int16_t light, face, dark, marker, text, highlight;

    int16_t i = ScanPalette(0);
    // Stored before the next ScanPalette, which reads it to avoid the same entry.
    interface_index[0] = i;
    // The setters take a whole set of slots, so each step reads the current set and replaces just
    // the slot its role owns.
    GetSliderColors(&light, &face, &dark, &marker);
    SetSliderColors(light, face, dark, i);

    i = ScanPalette(1);
    interface_index[1] = i;
    GetPanelColors(&light, &face, &dark);
    SetPanelColors(light, face, i);
    GetButtonColors(&light, &face, &dark);
    SetButtonColors(light, face, i);
    GetSliderColors(&light, &face, &dark, &marker);
    SetSliderColors(light, face, i, marker);
    GetTextColors(&text, &highlight);
    SetTextColors(i, highlight);

    i = ScanPalette(2);
    interface_index[2] = i;
    GetPanelColors(&light, &face, &dark);
    SetPanelColors(light, i, dark);

    i = ScanPalette(3);
    interface_index[3] = i;
    GetButtonColors(&light, &face, &dark);
    SetButtonColors(light, i, dark);
    GetSliderColors(&light, &face, &dark, &marker);
    SetSliderColors(light, i, dark, marker);

    i = ScanPalette(4);
    interface_index[4] = i;
    GetPanelColors(&light, &face, &dark);
    SetPanelColors(i, face, dark);
    GetButtonColors(&light, &face, &dark);
    SetButtonColors(i, face, dark);
    GetSliderColors(&light, &face, &dark, &marker);
    SetSliderColors(i, face, dark, marker);
    GetTextColors(&text, &highlight);
    SetTextColors(text, i);
}
