// The BACKGROUND panel: one picture kept in "bckgrd.bbb" (64,000 pixel
// bytes, no palette) that can be put back, laid over or under the picture,
// and the choice of what the picture of the next frame starts from once a
// frame has been shot.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ui/panel.h"

extern Panel *EffectsPanel;          // "BACKGROUND", opened by the main panel's BKGRND button
extern uint8_t background_stored;    // 1 once CAPTURE has written "bckgrd.bbb"
// The radio buttons' states; carry_state is also read by the options panel.
extern uint8_t preload_state, carry_state, none_state;

extern FILE *backfp;                 // the background picture stream "bckgrd.bbb", open while running
extern int16_t background_flag;      // what the next frame starts from, one of these:
constexpr int16_t BACKGROUND_PRELOAD = 0;   // the stored background
constexpr int16_t BACKGROUND_CARRY = 1;     // the frame just shot
constexpr int16_t BACKGROUND_NONE = 2;      // colour 0 everywhere

// Builds the panel at start-up: 1 made, 0 failed. DestroyEffectsPanel at
// shut-down; nothing when not made.
int16_t MakeEffectsPanel();
void DestroyEffectsPanel();
void EffectsInit();

// 1 when a background is stored; otherwise "BACKGROUND" / "NOT DEFINED" and 0.
int16_t LoadVerifyRoutine();
// CAPTURE, PUT, OVERL, UNDERL and the three radio buttons.
void StoreRoutine();
void PutRoutine();
void OverlayRoutine();
void UnderlayRoutine();
void PreloadRoutine();
void CarryRoutine();
void NoneRoutine();

// After a shot: with save_undo set the picture becomes the undo picture
// first; then the screen is loaded from the background, cleared to 0 or left
// as it is, by background_flag.
void UpdateBackground(int16_t save_undo);
// NONE, no background stored.
void ResetEffects();
