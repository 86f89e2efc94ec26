/*
 * Turns the text of a headless script into a flat list of primitive steps, one line at a time.
 * parse_script splits off a line's command word, checks its arguments with parse_int, rest_of_line
 * or script_key_code, and appends one or more steps, so that compound commands need no step kinds
 * of their own. Once a line is accepted, its number is stamped on the steps it added. The first
 * malformed line ends the parse with a message. step_reader is used apart from parsing, to sort a
 * step by the input read that takes it.
 */
#include "platform/script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <strings.h>

#include "platform/platform.h"

namespace {

struct NamedKey {
    const char *name;
    int code;
};

// Names match in any case. A one-character name would never be found here, because script_key_code
// answers those before it searches the table.
const NamedKey named_keys[] = {
    {"Enter", KEY_ENTER}, {"Esc", KEY_ESC},       {"Space", KEY_SPACE}, {"Backspace", KEY_BACKSPACE},
    {"Delete", KEY_DELETE}, {"Tab", KEY_TAB},     {"Up", KEY_UP},       {"Down", KEY_DOWN},
    {"Left", KEY_LEFT},   {"Right", KEY_RIGHT},   {"Home", KEY_HOME},   {"End", KEY_END},
    {"PgUp", KEY_PGUP},   {"PgDn", KEY_PGDN},     {"Insert", KEY_INSERT},
};

// The whole word must be a decimal number within lo..hi, both included; otherwise out keeps its
// value. The empty word is refused first because strtol would read it as 0 with end at the
// terminator. "12x" fails as end stops at the x, and a number too big for long is clamped by
// strtol and then fails the range.
bool parse_int(const std::string &word, int lo, int hi, int &out) {
    if (word.empty()) return false;
    char *end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// What follows the command from `from` on, without the blanks around it.
std::string rest_of_line(const std::string &line, size_t from) {
    std::string rest = line.substr(from);
    const size_t f = rest.find_first_not_of(" \t");
    if (f == std::string::npos) return {};
    rest.erase(0, f);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    return rest;
}

}  // namespace

StepReader step_reader(ScriptStep::Kind kind) {
    switch (kind) {
    case ScriptStep::Move:
    case ScriptStep::Press:
    case ScriptStep::Release:
    case ScriptStep::Wheel: return StepReader::Mouse;
    case ScriptStep::Key: return StepReader::Keyboard;
    // A kind added to the enum lands here too, and so goes to any poll, until it gets a case of
    // its own.
    default: return StepReader::Any;
    }
}

int script_key_code(const std::string &name) {
    // Comes first so that "F" or "7" is the character itself, with its case kept: "a" is 97, "A"
    // is 65. The cast matters because isprint is undefined for a negative char.
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) return static_cast<unsigned char>(name[0]);
    for (const auto &k : named_keys)
        if (strcasecmp(k.name, name.c_str()) == 0) return k.code;
    // Ctrl+letter as the keyboard gives it (1 .. 26); Ctrl+Shift+Z is redo's
    // second key and comes as Ctrl+Y.
    if (strcasecmp(name.c_str(), "Ctrl+Shift+Z") == 0) return 25;
    if (strcasecmp(name.c_str(), "Ctrl+=") == 0 || strcasecmp(name.c_str(), "Ctrl++") == 0) return KEY_CTRL_EQUALS;
    if (strcasecmp(name.c_str(), "Ctrl+-") == 0) return KEY_CTRL_MINUS;
    if (strcasecmp(name.c_str(), "Ctrl+0") == 0) return KEY_CTRL_ZERO;
    // The letter's case does not matter: "Ctrl+C" and "ctrl+c" both give 'c' - 'a' + 1 = 3.
    if (name.size() == 6 && strncasecmp(name.c_str(), "Ctrl+", 5) == 0 && std::isalpha(static_cast<unsigned char>(name[5])))
        return std::tolower(static_cast<unsigned char>(name[5])) - 'a' + 1;
    // Relies on the codes of F1 to F10 being consecutive: "F10" gives KEY_F1 + 9. "F0" and "F11"
    // fail the range and end as -1.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        int n = 0;
        if (parse_int(name.substr(1), 1, 10, n)) return KEY_F1 + n - 1;
    }
    if (name.size() == 6 && strncasecmp(name.c_str(), "Ctrl+", 5) == 0 && std::isalpha(static_cast<unsigned char>(name[5])))
        return std::tolower(static_cast<unsigned char>(name[5])) - 'a' + 1;
    return -1;
}

// Steps are appended to what the vector already holds. On failure those added before the error
// stay in it, so a caller must go by the result and not by the vector.
bool parse_script(const std::string &text, std::vector<ScriptStep> &steps, std::string &error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count as well, so the number agrees with what an editor shows.
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        // A # opens a comment only as the first non-blank character; further along it is part of
        // the arguments.
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream words(line.substr(start));
        std::string cmd;
        words >> cmd;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        auto bad = [&](const std::string &why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        // Marks where this line's steps begin, for the stamping at the end of the loop.
        const size_t first = steps.size();
        int x = 0, y = 0;
        if (cmd == "move" || cmd == "click" || cmd == "rclick") {
            if (args.size() != 2 || !parse_int(args[0], 0, SCREEN_W - 1, x) || !parse_int(args[1], 0, SCREEN_H - 1, y))
                return bad(cmd + " needs X 0..319 and Y 0..199");
            steps.push_back({ScriptStep::Move, x, y, {}});
            if (cmd != "move") {
                steps.push_back({ScriptStep::Press, cmd == "click" ? 1 : 2, 0, {}});
                steps.push_back({ScriptStep::Release, 0, 0, {}});
            }
        } else if (cmd == "press") {
            // The buttons are named in lower case; anything else is the label
            // of a control, which the panels write in upper case, and is the
            // rest of the line (spaces inside kept): a click at its middle,
            // found when the step is taken.
            const int bits = args.size() != 1 ? 0 : args[0] == "left" ? 1 : args[0] == "right" ? 2 : args[0] == "both" ? 3 : 0;
            // With more or fewer than one word bits is 0, so args[0] is never read when absent.
            // "press left" gives 1, while "press LEFT" and "press SAVE AS" are labels.
            if (bits) {
                steps.push_back({ScriptStep::Press, bits, 0, {}});
            } else {
                const std::string label = rest_of_line(line, start + cmd.size());
                // Refusing lower case turns a misspelt button such as "rihgt" into an error here
                // instead of a search for a control of that name.
                const bool lower = std::any_of(label.begin(), label.end(),
                                               [](unsigned char c) { return std::islower(c) != 0; });
                const bool printable = std::all_of(label.begin(), label.end(),
                                                   [](unsigned char c) { return std::isprint(c) != 0; });
                if (label.empty() || lower || !printable)
                    return bad("press needs left, right, both or a control's label (upper case)");
                // The 0, 0 is only a filler: a label that is not empty decides where the pointer
                // goes.
                steps.push_back({ScriptStep::Move, 0, 0, label});
                steps.push_back({ScriptStep::Press, 1, 0, {}});
                steps.push_back({ScriptStep::Release, 0, 0, {}});
            }
        } else if (cmd == "wheel") {
            int notches = 0;
            if (args.size() != 1 || !parse_int(args[0], -64, 64, notches) || notches == 0)
                return bad("wheel needs a number of notches, -64 .. 64 and not 0 (positive: away from you)");
            steps.push_back({ScriptStep::Wheel, notches, 0, {}});
        } else if (cmd == "release") {
            if (!args.empty()) return bad("release takes nothing");
            steps.push_back({ScriptStep::Release, 0, 0, {}});
        } else if (cmd == "key") {
            int code = args.size() == 1 ? script_key_code(args[0]) : -1;
            if (code < 0) return bad("unknown key");
            steps.push_back({ScriptStep::Key, code, 0, {}});
        } else if (cmd == "type") {
            // The text is the rest of the line after one separating space.
            std::string rest = line.substr(start + 4);
            // Just one blank is dropped, so "type", two spaces and "a" gives a space and then a;
            // trailing spaces are typed too. "type" alone adds no steps and is no error.
            if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
            for (unsigned char c : rest) {
                if (!std::isprint(c)) return bad("type takes printable characters");
                steps.push_back({ScriptStep::Key, c, 0, {}});
            }
        } else if (cmd == "wait") {
            int ticks = 0;
            if (args.size() != 1 || !parse_int(args[0], 0, 100000000, ticks)) return bad("wait needs a tick count");
            steps.push_back({ScriptStep::Wait, ticks, 0, {}});
        } else if (cmd == "snap" || cmd == "view" || cmd == "drop" || cmd == "title") {
            // The file name is the rest of the line, spaces inside it kept.
            const std::string rest = rest_of_line(line, start + cmd.size());
            if (rest.empty()) return bad(cmd + " needs a file name");
            const ScriptStep::Kind kind = cmd == "snap"   ? ScriptStep::Snap
                                          : cmd == "view" ? ScriptStep::View
                                          : cmd == "drop" ? ScriptStep::Drop
                                                          : ScriptStep::Title;
            steps.push_back({kind, 0, 0, rest});
        } else if (cmd == "close") {
            if (!args.empty()) return bad("close takes nothing");
            steps.push_back({ScriptStep::Close, 0, 0, {}});
        } else {
            return bad("unknown command '" + cmd + "'");
        }
        for (size_t i = first; i < steps.size(); i++) steps[i].line = number;
    }
    return true;
}
