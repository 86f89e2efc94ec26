// "cel.cfg" of any content: written to a configuration folder of the
// fuzzer's own (under $TMPDIR, else /tmp; gone when the fuzzer ends) and
// read back as start-up reads it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/shell.h"

namespace {

std::string config_dir;   // the fuzzer's configuration folder

void remove_config_dir() {
    std::error_code ignored;
    if (!config_dir.empty()) std::filesystem::remove_all(config_dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string path;
    if (path.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/celorama-fuzzcfg-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        config_dir = pattern;
        std::atexit(remove_config_dir);
        setenv("XDG_CONFIG_HOME", config_dir.c_str(), 1);
        mkdir((config_dir + "/celorama").c_str(), 0700);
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
