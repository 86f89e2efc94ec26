// The resets: buffers, work files and settings back to their defaults.
#include <cstring>

#include "objects/background.h"
#include "paint/paint.h"
#include "paint/toolpanel.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/mouse.h"

// Puts the editor's shared globals back to their defaults, one group to a function. Start-up
// creates the files first, once the work folder exists, and blanks the picture buffers last, after
// the title message. A buffer not yet allocated is skipped.
void ResetBuffers() {
    ClearDecodedFrame();
    std::strcpy(filebuff, "UNTITLED");
    if (image_buffer) std::memset(image_buffer, 0, FULL_IMAGE_MOVE);
    if (restore_buffer) std::memset(restore_buffer, 0, FULL_IMAGE_MOVE);
    if (object_buffer) std::memset(object_buffer, 0, FULL_IMAGE_MOVE);
    std::memset(vga_memory(), 0, SCREEN_BYTES);
}

void ResetFiles(int flag) {
    // Start-up passes 0, as its new work folder holds nothing to close or delete yet.
    if (flag) {
        CloseWorkFile();
        if (backfp) std::fclose(backfp);
        // Leaves no closed handle behind if CreateBufferFiles fails below and the program ends
        // before the reopening.
        backfp = nullptr;
        std::remove(WorkFile("bckgrd.bbb").c_str());
        DeleteBufferFiles();
    }
    DropFrameCache();   // a new work file follows
    if (CreateBufferFiles() != 0) FatalExit("ERROR - cannot open disk buffer\n", EXIT_SETUP_FAILED);
    backfp = std::fopen(WorkFile("bckgrd.bbb").c_str(), "w+b");
    if (!backfp) FatalExit("ERROR - cannot open disk buffer\n", EXIT_SETUP_FAILED);
    CreateWorkFile();
}

void ResetVariables() {
    ResetToolSettings();
    crnt_color = DEFAULT_COLOR;
    SetAnimationSpeed(DEFAULT_SPEED);
    background_flag = BACKGROUND_NONE;
}

void ResetTools() { ResetToolButtons(); }

void ResetOptions() {
    // The two button states are kept opposite, OFF lit, to agree with flashit.
    flashit = 0;
    flash_on = 0;
    flash_off = 1;
    flash_interval = DEFAULT_FLASH_INTERVAL;
    flash_pers = DEFAULT_FLASH_PERSISTENCE;
}

void ResetPalette() {
    const PointerHidden hidden;
    PaletteReset();
}
