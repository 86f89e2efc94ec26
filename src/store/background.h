// What the picture of the next frame starts from once a frame has been shot
// or inserted: the background picture kept in "bckgrd.bbb" (64,000 pixel
// bytes, no palette), the frame just shot, or colour 0. The BACKGROUND
// panel (objects/background.h) sets it.
#pragma once

#include <cstdint>
#include <cstdio>

extern FILE *backfp;                 // the background picture stream "bckgrd.bbb", open while running
// What the next frame starts from.
enum BackgroundSetting : int16_t {
    BACKGROUND_PRELOAD = 0,   // the stored background
    BACKGROUND_CARRY = 1,     // the frame just shot
    BACKGROUND_NONE = 2,      // colour 0 everywhere
};
extern int16_t background_flag;      // a BackgroundSetting

// The stored background's pixels into picture; the file is not checked, so
// a short file leaves the rest of picture as it was.
void ReadBackground(uint8_t *picture);
// The screen becomes the undo picture.
void SaveUndoPicture();
// After a shot: with save_undo set the picture becomes the undo picture
// first; then the screen is loaded from the background, cleared to 0 or left
// as it is, by background_flag.
void UpdateBackground(int16_t save_undo);
