/*
 * Program entry: passes the command line to celorama_main and returns its result.
 */
#include "shell/shell.h"

int main(int argc, char **argv) { return celorama_main(argc, argv); }
