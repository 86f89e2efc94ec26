// The picture each new frame starts from.
#include "store/background.h"

#include <cstring>

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/mouse.h"

FILE *backfp = nullptr;
int16_t background_flag = BACKGROUND_NONE;

void ReadBackground(uint8_t *picture) {
    if (!backfp) return;
    std::fseek(backfp, 0, SEEK_SET);
    if (std::fread(picture, 1, SCREEN_BYTES, backfp) != size_t(SCREEN_BYTES)) {
        // Only a background this run wrote is ever read.
    }
}

void SaveUndoPicture() { getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, restore_buffer); }

void UpdateBackground(int16_t save_undo) {
    const PointerHidden hidden;
    if (save_undo) SaveUndoPicture();
    switch (background_flag) {
        case BACKGROUND_PRELOAD:
            ReadBackground(vga_memory());
            break;
        case BACKGROUND_NONE:
            std::memset(vga_memory(), 0, SCREEN_BYTES);
            break;
        default:   // carry: the next frame starts as the one just shot
            break;
    }
}
