/*
 * Passes the command line unchanged to celoview_main, whose result becomes the exit status.
 */
#include "player/player.h"

int main(int argc, char **argv) { return celoview_main(argc, argv); }
