// The file panels: a name field over BROWSE, LOAD and SAVE (and what else
// a kind adds), in a bevelled frame. The FLIC panel, the PCX panel and the
// palette's and the objects' FILES panels are each one row of this kind of
// table, with their own routines.
#pragma once

#include <cstdint>

#include "ui/panel.h"

struct FilePanelKind {
    struct Button {
        const char *label;
        PanelRoutine routine;
    };
    const char *title;            // the panel's title
    int16_t x, y, width, height;  // where the panel stands
    int16_t row;                  // the name field's top; the buttons follow 13 apart below it
    int16_t control_width;        // the field's and the buttons' width
    int16_t frame_right;          // the bevelled frame's right edge, from the panel's left
    char *name;                   // the name field's buffer, NAME_BUFF_SIZE bytes
    PanelRoutine init;            // the panel's own init routine (it calls DrawFilePanelFrame)
    const Button *buttons;        // BROWSE first, then LOAD, SAVE and the rest
    int button_count;
};

// The panel of that kind with its field and buttons; never null.
Panel *MakeFilePanel(const FilePanelKind &kind);
// The frame around the field and the buttons, for the kind's init routine.
void DrawFilePanelFrame(const Panel *panel, const FilePanelKind &kind);
// BROWSE: the browser lists the extension's files, the chosen name goes
// into the name field, and the panel is drawn again with it.
void BrowseIntoPanel(Panel *panel, const char *extension);
