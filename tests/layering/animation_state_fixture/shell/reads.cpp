// The fixture: reads of the animation's state outside the store.
#include "store/animation.h"

/* outfile and fliheader in a block comment
   do not count, nor wrapped */
const char *text = "last_frame crnt_frame \"outfile\"";
int reads() {
    int n = fliheader.frame_count;
    n += crnt_frame;
    Holder h; n += h.last_frame + h.p->wrapped + 'w';   // members of that name: not the state
    const Vscreen *v = last_frame;
    (void)v;
    if (wrapped) n++;
    return n + ::fliheader.speed;
}
