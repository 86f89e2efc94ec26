// What the shell's own files share and no other subsystem needs.
#pragma once

#include <cstdint>

struct PanelMaker {
    int16_t (*make)();      // 1 made, 0 failed
    void (*destroy)();
    const char *failure;    // the message that ends the program
};

// Every start-up step in order (main's work before the main loop).
void StartUp();
// Destroys the panels start-up made; none made does nothing.
void DestroyStartupPanels();
// What Cleanup takes down of the folders above the program-wide state (its hook).
void ShutDownSubsystems();
// F9: Cleanup and status 0, no question.
[[noreturn]] void LeaveAtOnce();
