// Files from outside the editor (its command line, a drop onto the window),
// Ctrl+S, and the window's title.
//
// A file from outside is opened by the LOAD of the panel its extension
// belongs to, as if the user had browsed to its folder, chosen it and
// pressed LOAD: its folder becomes the source directory, its name (or the
// short alias the browser lists a long one under) goes into that panel's
// name field, and LOAD asks, refuses and tells as it always does.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/browser.h"
#include "core/state.h"
#include "core/user_files.h"
#include "flic/files_panel.h"
#include "image/image.h"
#include "objects/objects.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "ui/panel.h"

namespace {

struct OutsideKind {
    const char *ext;     // as the browser lists it
    void (*load)();      // the panel's LOAD
};

const OutsideKind OUTSIDE_KINDS[] = {
    {"FLI", AnimOpenRoutine},
    {"PCX", LoadPCXFile},
    {"CPF", LoadPalFile},
    // An object is loaded into the object panel, which shows it alone.
    {"COB", [] { ObjectsRoutineWith(OpenObjRoutine); }},
};

const OutsideKind *kind_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    for (const OutsideKind &k : OUTSIDE_KINDS)
        if (strcasecmp(path.c_str() + dot + 1, k.ext) == 0) return &k;
    return nullptr;
}

// The name the panel's field takes for file name in folder: the name
// without its extension, or the browser's alias of a name that does not
// fit the field. Empty when it has none (too many long names alike).
std::string field_name(const char *folder, const std::string &name, const char *ext) {
    std::string taken = name;
    if (NeedsFileAlias(name.c_str())) {
        taken.clear();
        for (const FileAlias &a : FileAliasesIn(folder, ext))
            if (a.name == name) taken = a.alias;
    }
    const size_t dot = taken.rfind('.');
    return dot == std::string::npos ? taken : taken.substr(0, dot);
}

// The editor's window title for the animation as it stands.
std::string window_title() {
    char frame[32];
    const int c = CurrentFrame(), n = FrameCount();
    if (c > n || c <= 0)
        std::snprintf(frame, sizeof frame, "SCR");
    else
        std::snprintf(frame, sizeof frame, "%d / %d", c, n);
    std::string title = filebuff;
    title += ".fli";
    if (fli_modified) title += " *";
    return title + " - " + frame + " - celorama";
}

}  // namespace

bool OutsideFileKnown(const char *path) { return kind_of(path) != nullptr; }

void OpenOutsideFile(const char *given) {
    SaveScratchIfModified();
    const OutsideKind *kind = kind_of(given);
    if (!kind) {
        MessagePanel("UNKNOWN", "FILE TYPE", 0);
        return;
    }
    // A name given without a folder is taken from the start directory.
    std::string path = given;
    if (path.empty() || path[0] != '/') path = JoinSourcePath(defpath, given);
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    char *canonical = realpath(folder.c_str(), nullptr);
    const bool folder_exists = canonical != nullptr;
    if (canonical) folder = canonical;
    std::free(canonical);
    const std::string field = field_name(folder.c_str(), name, kind->ext);
    if (field.empty() || field.size() >= size_t(NAME_BUFF_SIZE) || folder.size() >= sizeof sourcepath) {
        MessagePanel("UNSUITABLE", "FILE NAME", 0);
        return;
    }
    // A folder that is not there is only looked in, for LOAD to say that
    // the file does not exist; the source directory stays where it was.
    char kept[sizeof sourcepath];
    std::memcpy(kept, sourcepath, sizeof kept);
    std::snprintf(sourcepath, sizeof sourcepath, "%s", folder.c_str());
    std::snprintf(NameBufferFor(kind->ext), NAME_BUFF_SIZE, "%s", field.c_str());
    kind->load();
    if (!folder_exists) std::memcpy(sourcepath, kept, sizeof kept);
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
    const std::string title = window_title();
    if (title != platform_window_title()) platform_set_window_title(title);
}
