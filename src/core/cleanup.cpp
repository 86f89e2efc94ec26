// Shut-down: every way out of the program passes through Cleanup, which
// takes down only what exists, so it may run at any point of start-up.
#include <cstdio>
#include <cstdlib>

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"

namespace {

void (*cleanup_hook)() = nullptr;   // what the folders above take down

}  // namespace

void SetCleanupHook(void (*hook)()) { cleanup_hook = hook; }

void Cleanup() {
    if (!WorkDir().empty()) std::remove(WorkFile("paste.001").c_str());
    if (ImageFile) {
        std::fclose(ImageFile);
        ImageFile = nullptr;
    }
    graph_close();
    if (platform_get_vmode() != ivmode) platform_set_vmode(ivmode ? ivmode : VMODE_TEXT);
    afree(restore_buffer);
    restore_buffer = nullptr;
    afree(object_buffer);
    object_buffer = nullptr;
    FreeScreen(work_frame);
    work_frame = nullptr;
    image_buffer = nullptr;
    if (cleanup_hook) cleanup_hook();
    RemoveWorkDir();
}

void FatalExit(const char *message, int status) {
    Cleanup();
    std::fflush(stdout);
    std::fputs(message, stdout);
    std::fflush(stdout);
    platform_shutdown();
    std::exit(status);
}
