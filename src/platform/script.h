// The headless script: its text form and the single steps it expands into.
#pragma once

#include <string>
#include <vector>

struct ScriptStep {
    enum Kind { Move, Press, Release, Key, Wait, Snap, View, Close, Drop, Title, Wheel } kind;
    int a = 0, b = 0;   // Move: x, y pixels; Press: button bits; Key: code; Wait: ticks;
                        // Wheel: notches
    std::string text;   // Snap, View, Title: file name; Drop: the dropped file; Move: a
                        // control's label, when not empty: the pointer goes to that
                        // control's middle, found when the step is taken
    int line = 0;       // where it stands in the script
};

// Which input read takes a step: the mouse driver's status takes the mouse
// steps, a keyboard test or read the key steps, any poll the others.
enum class StepReader { Mouse, Keyboard, Any };
StepReader step_reader(ScriptStep::Kind kind);

// Expands the script into steps ("click" and "press LABEL" are three, "type"
// one a character).
// False with a message naming the line on a malformed script.
bool parse_script(const std::string &text, std::vector<ScriptStep> &steps, std::string &error);

// The key code of a script key name, or -1: a printable character, a named
// key, F1 .. F10, Ctrl+letter (the control character, 1 .. 26), or Ctrl+=,
// Ctrl+- and Ctrl+0.
int script_key_code(const std::string &name);
