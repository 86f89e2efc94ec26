// The animation's state (store/animation_state.h) and what the folders above
// read of it (store/animation.h).
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "store/animation.h"
#include "store/animation_state.h"

// Holds the animation's shared variables and the small functions that read or reset them. The
// decoded picture is null until MakeDecodedFrame allocates it, and ShutDownAnimation frees it and
// closes the work file.
Jfile outfile = -1;
Fli_head fliheader = {};
uint8_t wrapped = 0;
int16_t crnt_frame = 1;
Vscreen *last_frame = nullptr;

int FrameCount() { return fliheader.frame_count; }

int CurrentFrame() { return crnt_frame; }

bool AnimationWrapped() { return wrapped != 0; }

int AnimationSpeed() { return fliheader.speed; }

void SetAnimationSpeed(int speed) { fliheader.speed = uint16_t(speed); }

const Vscreen *DecodedFrame() { return last_frame; }

void SetFrameBuff() {
    // With 5 frames, 1 to 5 show as numbers and 6 shows as SCR; an empty animation shows SCR even
    // at frame 1.
    if (crnt_frame > fliheader.frame_count || crnt_frame <= 0)
        std::strcpy(crnt_framebuff, "SCR");
    else {
        char text[8];   // at most 32001 here
        std::snprintf(text, sizeof text, "%d", crnt_frame);
        // A number too long for crnt_framebuff keeps only its leading digits, ended by the zero
        // below.
        std::memcpy(crnt_framebuff, text, sizeof crnt_framebuff - 1);
        crnt_framebuff[sizeof crnt_framebuff - 1] = 0;
    }
}

void MakeDecodedFrame() { last_frame = AllocScreen(); }

void ClearDecodedFrame() {
    if (last_frame) aa_clear_screen(last_frame);
}

void ShutDownAnimation() {
    if (outfile >= 0) {
        dos_close(outfile);
        // Marks the file closed, so a second call skips the close and the removals.
        outfile = -1;
        std::remove(WorkFile("anim.taf").c_str());
        std::remove(WorkFile("anim.map").c_str());
    }
    FreeScreen(last_frame);
    last_frame = nullptr;
}
