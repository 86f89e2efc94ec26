// The command line: "/r=", "/s=", "/n", "/x", "/e", "/d", "/?" and one file
// name, in any order. "-x" works like "/x"; an argument that names an
// existing path (a file, a folder, a device) is the file name even when it
// starts with "/", so "/dev/zero" is a file and not "/d".
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "player/player.h"

namespace {

// Something of that name is there, or may be, behind a folder that may
// not be searched.
bool path_exists(const char *name) {
    struct stat st;
    return lstat(name, &st) == 0 || errno == EACCES || errno == ELOOP;
}

// The decimal number at the head of the first max_chars characters of text:
// leading blanks, a sign, then digits; no digits give 0.
int leading_number(const char *text, int max_chars) {
    int i = 0;
    while (i < max_chars && text[i] && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    bool negative = false;
    if (i < max_chars && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int value = 0;
    while (i < max_chars && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    return negative ? -value : value;
}

// The value of "/r" or "/s": the digits after "/r=" or straight after "/r".
// False when the argument is too short or nothing follows the "=".
bool option_value(const char *arg, int max_chars, int &value) {
    if (std::strlen(arg) < 3) return false;
    const char *text = arg + 2;
    if (*text == '=') {
        text++;
        if (!*text) return false;
    }
    value = leading_number(text, max_chars);
    return true;
}

}  // namespace

bool TakeScriptOption(int &argc, char **argv, std::string &script) {
    script.clear();
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--script") != 0) continue;
        if (i + 1 >= argc) return false;
        script = argv[i + 1];
        for (int j = i; j + 2 <= argc; j++) argv[j] = argv[j + 2];
        argc -= 2;
        return true;
    }
    return true;
}

int ParseArgs(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool option = (arg[0] == '/' || arg[0] == '-') && !path_exists(arg);
        if (!option) {
            if (!filename.empty()) return 0;  // a second file name
            filename = arg;
            continue;
        }
        int value = 0;
        switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
        case 'r':
            if (!option_value(arg, 5, value) || value < 1) return 0;
            loop_count = value;
            break;
        case 's':
            if (!option_value(arg, 3, value) || value < 0) return 0;
            playback_speed = int16_t(value);
            break;
        case 'n': notify = 1; break;
        case 'x': mem_mode = MEM_EXTENDED; break;
        case 'e': mem_mode = MEM_EXPANDED; break;
        case 'd': mem_mode = MEM_DISK; break;
        case '?': show_help = 1; break;
        default: return 0;
        }
    }
    if (filename.empty() && !show_help) return 0;
    return 1;
}
