// "cel.cfg" of any content: written to a configuration folder of the
// fuzzer's own and read back as start-up reads it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string path;
    if (path.empty()) {
        char pattern[] = "/tmp/celorama-fuzzcfg-XXXXXX";
        const std::string dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        mkdir((dir + "/celorama").c_str(), 0700);
        path = ConfigFilePath();
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    configset = 0;
    GetConfigOptions();
    const int16_t expect = size >= 2 ? int16_t(data[0] | (data[1] << 8)) : 0;
    if (configset != expect) std::abort();
    if (ConfigValueFromBytes(data, size, 5) != (size >= 2 ? expect : 5)) std::abort();
    return 0;
}
