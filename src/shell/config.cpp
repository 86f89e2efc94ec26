// "cel.cfg": two bytes, the mouse-check switch as a little-endian word.
#include <cstdlib>

#include "shell/shell.h"

int16_t ConfigValueFromBytes(const uint8_t *bytes, size_t count, int16_t current) {
    if (count < 2) return current;
    return int16_t(get_le16(bytes));
}

std::string ConfigFilePath() {
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/celorama/cel.cfg";
    const char *home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/celorama/cel.cfg";
    return "";   // no configuration folder: as if the file were missing
}

void GetConfigOptions() {
    const std::string path = ConfigFilePath();
    if (path.empty()) return;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    // A short file would be "ERROR ACCESSING" / "CONFIG FILE", but no panel
    // exists this early, so it passes silently and the switch stays.
    uint8_t bytes[2];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    configset = ConfigValueFromBytes(bytes, got, configset);
}
