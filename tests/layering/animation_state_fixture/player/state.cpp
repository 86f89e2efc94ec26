// The player's globals of the same names are its own.
Jfile outfile = -1;
Fli_head fliheader;
