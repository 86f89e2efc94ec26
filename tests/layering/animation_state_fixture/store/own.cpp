// The store's own files use the state freely.
#include "store/animation_state.h"

Jfile outfile = -1;
int count() { return wrapped + crnt_frame + fliheader.frame_count + (last_frame != nullptr); }
