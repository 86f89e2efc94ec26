// Frame flashing: while the user paints the scratch frame, the last frame
// of the animation shows for a moment at a regular interval.
#include <cstring>

#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "ui/mouse.h"
#include "ui/panel.h"

int16_t flashit = 0;
uint8_t flash_on = 0, flash_off = 1;
int16_t flash_interval = DEFAULT_FLASH_INTERVAL, flash_pers = DEFAULT_FLASH_PERSISTENCE;

namespace {

uint32_t flash_start = 0;   // tick at which the flash timer was started
int32_t flash_ticks = 0;    // ticks the flash timer runs

}  // namespace

void SetTimer(int32_t ticks) {
    flash_start = bios_ticks();
    flash_ticks = ticks;
}

void RestartFlashTimer() { SetTimer(flash_interval); }

int16_t TimeElapsed() { return int16_t(int32_t(bios_ticks() - flash_start) >= flash_ticks); }

void FlashFrame() {
    if (!flashit || FrameCount() == 0 || CurrentFrame() <= FrameCount() || !TimeElapsed()) return;
    ZapFrame();
    SetTimer(flash_interval);
}

void ZapFrame() {
    const Vscreen *last = DecodedFrame();   // on the scratch frame: the last frame
    if (!last || !image_buffer) return;
    const PointerHidden hidden;
    uint8_t *screen = vga_memory();
    std::memcpy(image_buffer, screen, SCREEN_BYTES);
    // Only the pixels: the colours on the display stay the scratch frame's.
    std::memcpy(screen, last->p, SCREEN_BYTES);
    pause(flash_pers);
    std::memcpy(screen, image_buffer, SCREEN_BYTES);
}
