// Every program under bench/ takes --smoke: one short run of each of its
// measurements at tiny sizes, whose figures mean nothing, so that the test
// suite sees at once a benchmark that no longer builds or fails at a step.
#pragma once

#include <cstring>

// Whether --smoke is among the arguments; it is taken out of them.
inline bool take_smoke_flag(int &argc, char **argv) {
    bool smoke = false;
    int kept = 0;
    for (int i = 0; i < argc; i++) {
        if (i > 0 && std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return smoke;
}
