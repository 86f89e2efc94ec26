// Files from outside the editor (its command line, a drop onto the window),
// Ctrl+S, and the window's title.
//
// A file from outside is opened by the kind its extension names in
// FILE_KINDS (browser/file_kinds.h), as if the user had browsed to its
// folder, chosen it and pressed its panel's LOAD; here is what each kind's
// open runs, which the start-up installs there.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/file_kinds.h"
#include "core/state.h"
#include "flic/files_panel.h"
#include "image/image.h"
#include "objects/objects.h"
#include "paint/paint.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "ui/panel.h"

namespace {

// What `celorama FILE` and a drop run for each kind of FILE_KINDS that opens
// from outside: its panel's LOAD.
constexpr FileOpen FILE_OPENS[] = {
    {"fli", AnimOpenRoutine},
    {"flc", AnimOpenFlcRoutine},
    {"pcx", LoadPCXFile},
    {"cpf", LoadPalFile},
    // An object is loaded into the object panel, which shows it alone.
    {"cob", [] { ObjectsRoutineWith(OpenObjRoutine); }},
    // Other programs' palettes, loaded as the palette's LOAD loads a .cpf.
    {"gpl", [] { LoadOtherPaletteFile("GPL"); }},
    {"pal", [] { LoadOtherPaletteFile("PAL"); }},
    {"act", [] { LoadOtherPaletteFile("ACT"); }},
    {"hex", [] { LoadOtherPaletteFile("HEX"); }},
    // Pictures of other formats open as LOAD PCX opens a PCX.
    {"png", LoadPngPicture},
    {"gif", LoadGifPicture},
};
static_assert(FileOpensFault(FILE_KINDS, FILE_OPENS) == nullptr,
              "FILE_OPENS must hold one open for each kind opened from outside");

// What the window's title is made of, kept to tell when it changes.
struct TitleParts {
    int frame, count, modified, tool, colour;
    char name[NAME_BUFF_SIZE];
    bool operator==(const TitleParts &o) const {
        return frame == o.frame && count == o.count && modified == o.modified && tool == o.tool &&
               colour == o.colour && std::memcmp(name, o.name, sizeof name) == 0;
    }
};

TitleParts title_parts() {
    TitleParts t{CurrentFrame(), FrameCount(), fli_modified ? 1 : 0, draw_tool, crnt_color, {}};
    std::memcpy(t.name, filebuff, sizeof t.name);
    t.name[sizeof t.name - 1] = 0;
    return t;
}

// The editor's window title for the animation as it stands: its name, the
// mark of changes not saved, the frame, the tool and the drawing colour.
std::string window_title(const TitleParts &t) {
    char frame[32];
    if (t.frame > t.count || t.frame <= 0)
        std::snprintf(frame, sizeof frame, "SCR");
    else
        std::snprintf(frame, sizeof frame, "%d / %d", t.frame, t.count);
    std::string title = t.name;
    title += ".fli";
    if (t.modified) title += " *";
    title += std::string(" - ") + frame;
    if (const ToolRow *tool = CurrentTool()) title += std::string(" - ") + tool->label + " " + std::to_string(t.colour);
    return title + " - celorama";
}

}  // namespace

bool OutsideFileKnown(const char *path) {
    const FileKind *kind = FileKindOf(path);
    return kind && kind->outside == Outside::Opened;
}

void InstallFileOpens() {
    for (const FileOpen &o : FILE_OPENS) SetFileKindOpen(o.ext, o.open);
}

void OpenOutsideFile(const char *given) {
    SaveScratchIfModified();
    OpenFileFromOutside(given);
}

void OpenDroppedFile() {
    std::string path;
    if (!platform_take_drop(path)) return;
    // A command of its own: LOAD may put another animation in place, LOAD
    // PCX changes the picture.
    HistoryBeforeCommand(true);
    OpenOutsideFile(path.c_str());
    HistoryAfterCommand(true);
}

void SaveUnderName() {
    SaveScratchIfModified();
    // An animation not named yet is named in the FLIC panel first, whose
    // SAVE then saves it.
    if (!filebuff[0] || strcasecmp(filebuff, "UNTITLED") == 0) {
        AnimRoutine();
        return;
    }
    std::memcpy(savefilebuff, filebuff, NAME_BUFF_SIZE);
    AnimSaveRoutine();
}

void UpdateWindowTitle() {
    static TitleParts shown;
    static std::string title;
    const TitleParts now = title_parts();
    // Nothing to make when nothing changed and the window still has it.
    if (!title.empty() && now == shown && platform_window_title() == title) return;
    shown = now;
    title = window_title(now);
    if (title != platform_window_title()) platform_set_window_title(title);
}
