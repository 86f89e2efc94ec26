// For in-process tests that start a panel on a script: a "click" whose
// button is held over a tick, as a hand does. (Each step is taken by the
// read of its kind, so a press is seen whatever the panel polls between.)
#pragma once

#include <sstream>
#include <string>

inline std::string hold_clicks(const std::string &script) {
    std::istringstream in(script);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string verb;
        int x, y;
        if ((words >> verb >> x >> y) && (verb == "click" || verb == "rclick"))
            out << "move " << x << " " << y << "\npress " << (verb == "click" ? "left" : "right")
                << "\nwait 1\nrelease\n";
        else
            out << line << "\n";
    }
    return out.str();
}
