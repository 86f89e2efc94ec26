// The EXIT question.
#include <cstdlib>
#include <unistd.h>

#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

void ExitRoutine() {
    const int16_t agreed = fli_modified ? MessagePanel("FLIC HAS NOT", "BEEN SAVED !", 0)
                                        : MessagePanel("EXIT", "CELORAMA ?", 0);
    if (!agreed) return;
    if (chdir(defpath) != 0) {
        // The start directory is gone; the work files are elsewhere and go all the same.
    }
    Cleanup();
    platform_shutdown();
    std::exit(EXIT_NORMAL_END);
}
