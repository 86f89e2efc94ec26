// The headless toolkit as the in-process tests start it: the layer on a
// script, the display in 256 colours with the current colour table, the
// mouse (no mouse check), the small font, the interface colours at their
// start values and the default cursor.
#pragma once

#include <string>
#include <vector>

#include "held_clicks.h"

// Writes the script to path, each "click X Y" and "rclick X Y" held over a
// tick (held_clicks.h); text is added after it as it stands.
void write_script(const std::string &path, const std::string &script, const std::string &text = "");
// Starts the layer on the script file and the toolkit on it; fails fatally
// (check HasFatalFailure) when a step does not work.
void start_toolkit(const std::string &script_path);
// Ends what start_toolkit began.
void stop_toolkit();
// The text of the message box with these lines as the toolkit shows it
// (message_text of its snapshot, pictures.h), in a toolkit of its own:
// call it outside start_toolkit and stop_toolkit.
std::vector<bool> message_box_text(const char *line1, const char *line2);
// True when a key is still waiting, so that nothing asked for it; reads it.
bool key_still_waiting();
