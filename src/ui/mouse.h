// The mouse layer: a thin wrapper over the mouse driver, plus the editor's
// four cursor shapes. Positions pass through in driver units (x 0..639, two
// units a screen pixel; y 0..199): callers halve x after reading and double it
// before setting.
#pragma once

#include <cstdint>

// Divisor (1 or 2) of the horizontal hot spot of every cursor shape, for
// drivers that count the hot spot in pixels rather than driver units. Set by
// InitMouse.
extern int16_t mickeys;

// The mouse-check switch (0 or 1): when on, InitMouse inverts its choice of
// mickeys. It is kept here until the options code that reads and writes the
// configuration file takes it over.
extern int16_t configset;

// Chooses mickeys and resets the driver; the number of buttons, 0 when no
// driver answers. Called again after the mouse-check switch changes.
int InitMouse();

// Show and hide the cursor; the driver counts hides, so pair them.
void MouseOn();
void MouseOff();

// The pointer hidden for as long as the guard lives: one hide at its start,
// its show at its end. Show() gives the pointer back early (a wait for a
// click inside the bracket) and Hide() takes it away again; each does
// nothing when the guard is already so, and the end shows only a hide the
// guard still holds. Use it rather than a raw pair.
class PointerHidden {
public:
    PointerHidden() { MouseOff(); }
    ~PointerHidden() { Show(); }
    PointerHidden(const PointerHidden &) = delete;
    PointerHidden &operator=(const PointerHidden &) = delete;
    void Show() {
        if (hidden_) MouseOn();
        hidden_ = false;
    }
    void Hide() {
        if (!hidden_) MouseOff();
        hidden_ = true;
    }
    // The hide the guard holds goes to a routine that shows the pointer
    // itself (DisplayObject(1)); the guard then shows nothing more.
    void HandOver() { hidden_ = false; }

private:
    bool hidden_ = true;
};

// The other way round, for a routine called with the pointer hidden by its
// caller that must show it for a while (a question asked in the middle of a
// run): one show at its start, the hide back at its end.
class PointerShown {
public:
    PointerShown() { MouseOn(); }
    ~PointerShown() { MouseOff(); }
    PointerShown(const PointerShown &) = delete;
    PointerShown &operator=(const PointerShown &) = delete;
};

// Confines the pointer to x0..x1 (driver units) and y0..y1.
void SetMouseWindow(int x0, int y0, int x1, int y1);

// Stores the pointer position and returns the buttons: 1 left, 2 right,
// 3 both, 0 none.
int MouseStat(int *x, int *y);
// The pointer read while the picture is being worked on: the poll hook
// first (the flashing of the last frame over the scratch frame, installed
// at start-up), then MouseStat. RestartPicturePoll starts the hook's
// interval again, as after a frame is shot or an object put down.
void SetPicturePollHooks(void (*poll)(), void (*restart)());
int PicturePoll(int *x, int *y);
void RestartPicturePoll();
void GetMouseLoc(int *x, int *y);
void SetMouseLoc(int x, int y);

// Keep one position and move the pointer back to it.
void SaveMouseLoc();
void RestoreMouseLoc();

// Polls until no button is down.
void FlushMouse();

// The end of a gesture that follows the pointer until a click: the press
// that started it has to be let go before a left press ends it; the right
// button ends it at any time (also with the left one held, where
// right_with_left is set).
struct ClickGesture {
    bool right_with_left = false;
    bool released = false;   // no button has been down since the gesture began

    // 1 ended by a left press, 2 by the right button, 0 going on.
    int status(int buttons) {
        if (buttons == 0) released = true;
        if (buttons == 2 || (right_with_left && (buttons & 2))) return 2;
        if (buttons == 1 && released) return 1;
        return 0;
    }
};

// Install a cursor shape: the hand over panels, the crosshair over the
// picture, the four-way arrow while something is being placed, the dropper
// while a colour is being picked.
void HandCursor();
void CrosshairCursor();
void FourWayCursor();
void DropperCursor();
