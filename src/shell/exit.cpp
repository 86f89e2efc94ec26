// The EXIT question, asked on Esc and the EXIT button, and at once from
// wherever the editor waits when the window is closed.
#include <cstdlib>
#include <unistd.h>

#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/panel.h"

namespace {

[[noreturn]] void leave() {
    if (chdir(defpath) != 0) {
        // The start directory is gone; the work files are elsewhere and go all the same.
    }
    Cleanup();
    platform_shutdown();
    std::exit(EXIT_NORMAL_END);
}

}  // namespace

void ExitRoutine() {
    const int16_t agreed = fli_modified ? MessagePanel("FLIC HAS NOT", "BEEN SAVED !", 0)
                                        : MessagePanel("EXIT", "CELORAMA ?", 0);
    if (agreed) leave();
}

void CloseRequestRoutine() {
    const int16_t agreed = fli_modified ? CloseQuestion("FLIC HAS NOT", "BEEN SAVED !")
                                        : CloseQuestion("EXIT", "CELORAMA ?");
    if (agreed) leave();
}
