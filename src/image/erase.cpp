// ERASE: the whole picture to colour 0, undoable.
#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

// Copies the screen to restore_buffer, then zeroes screen memory directly.
void EraseRoutine() {
    // Comes before getimage, or open panels would end up in the undo picture.
    const PanelsCleared cleared;
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, restore_buffer);
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    PictureChanged();
}
