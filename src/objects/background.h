// The BACKGROUND panel: one picture kept in "bckgrd.bbb" (64,000 pixel
// bytes, no palette) that can be put back, laid over or under the picture,
// and the choice of what the picture of the next frame starts from once a
// frame has been shot (the setting itself is the animation's:
// store/background.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "store/background.h"
#include "ui/panel.h"

extern Panel *EffectsPanel;          // "BACKGROUND", opened by the main panel's BKGRND button
extern uint8_t background_stored;    // 1 once CAPTURE has written "bckgrd.bbb"
// The radio buttons' states; carry_state is also read by the options panel.
extern uint8_t preload_state, carry_state, none_state;

// Builds the panel at start-up. DestroyEffectsPanel at shut-down; nothing
// when not made.
void MakeEffectsPanel();
void DestroyEffectsPanel();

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

// NONE, no background stored.
void ResetEffects();
