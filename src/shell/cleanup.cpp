// Shut-down of what the editor's folders above the program-wide state own:
// the animation's work file, the background picture, the panels and the
// disk buffer files. Cleanup runs it (installed at start-up), so every way
// out takes it down too.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "store/background.h"
#include "store/store.h"

void ShutDownSubsystems() {
    ShutDownAnimation();
    if (backfp) {
        std::fclose(backfp);
        backfp = nullptr;
        std::remove(WorkFile("bckgrd.bbb").c_str());
    }
    DestroyStartupPanels();
    if (!WorkDir().empty()) DeleteBufferFiles();
}

void LeaveAtOnce() {
    Cleanup();
    platform_shutdown();
    std::exit(EXIT_NORMAL_END);
}
