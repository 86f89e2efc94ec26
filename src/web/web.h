// celoview in a web page: the canvas backend below the player, and what the
// page's script calls (web_player.cpp, exported to the page by name).
#pragma once

#include <cstdint>

// Makes the canvas the program's window and forgets the last run's keys,
// pictures and pause.
void web_backend_install();
// A key from the page (the layer's codes), taken at the program's next poll.
void web_send_key(int code);
// The player pauses itself after `pictures` more pictures (0: no such
// pause); with resume, a paused player first plays on.
void web_pause_after(uint32_t pictures, bool resume);
// The player took the file: it opened the display (a refused file never does).
bool web_display_opened();
// Pictures of the animation shown in this run (frame 1 is the first).
uint32_t web_pictures_done();
// The player is paused, or will be at its next poll.
bool web_paused();
// The page closed the player: it ends wherever it waits, as at a window's close.
void web_close();
