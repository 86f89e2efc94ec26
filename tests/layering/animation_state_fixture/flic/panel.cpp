// A raw string literal, then the state header included.
const char *raw = R"x(fliheader "crnt_frame" )" wrapped)x";
const char *more = u8"outfile";


#include "store/animation_state.h"

void close_it() {
    dos_close(outfile);
}
