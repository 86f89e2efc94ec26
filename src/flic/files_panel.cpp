// The FLIC panel: the name field, BROWSE, LOAD, SAVE and the two resets.
#include "flic/files_panel.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "browser/file_panel.h"
#include "core/state.h"
#include "core/user_files.h"
#include "fli/fli.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "store/animation.h"
#include "store/navigation.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

static Panel *FilesPanel = nullptr;

// The panel's frame, and its BROWSE.
static void FilesInit();
static void AnimBrowseRoutine();

namespace {

constexpr int FILENAME_SIZE = 13;       // 8 characters, ".fli" and a terminator

char filename[FILENAME_SIZE] = "UNTITLED.fli";   // savefilebuff + ".fli", shown in the messages
char question[FILENAME_SIZE + 2];                // filename + " ?" for the save question

void make_filename() {
    std::snprintf(filename, sizeof filename, "%s.fli", savefilebuff);
}

void (*reset_flic)() = nullptr;   // the two resets, installed by the start-up
void (*reset_all)() = nullptr;

void reset_flic_pressed() {
    if (reset_flic) reset_flic();
}

void reset_all_pressed() {
    if (reset_all) reset_all();
}

const FilePanelKind::Button FLIC_BUTTONS[] = {
    {"BROWSE", AnimBrowseRoutine}, {"LOAD", AnimOpenRoutine},          {"SAVE", AnimSaveRoutine},
    {"RESET FLIC", reset_flic_pressed}, {"RESET ALL", reset_all_pressed},
};
const FilePanelKind FLIC_KIND = {"FLIC", 210, 97, 85, 101, 15, 67, 78, savefilebuff, FilesInit, FLIC_BUTTONS, 5};

}  // namespace

void SetFlicResets(void (*flic)(), void (*all)()) {
    reset_flic = flic;
    reset_all = all;
}

// ---- the panel -----------------------------------------------------------------------

void MakeFilesPanel() { FilesPanel = MakeFilePanel(FLIC_KIND); }

void DestroyFilesPanel() {
    DestroyPanel(FilesPanel);
    FilesPanel = nullptr;
}

static void FilesInit() { DrawFilePanelFrame(FilesPanel, FLIC_KIND); }

void AnimRoutine() {
    std::memcpy(savefilebuff, filebuff, NAME_BUFF_SIZE);
    savefilebuff[NAME_BUFF_SIZE - 1] = 0;
    PanelHandler(FilesPanel);
    if (chdir(defpath) != 0) { /* the start directory is gone; the work files do not depend on it */ }
}

static void AnimBrowseRoutine() { BrowseIntoPanel(FilesPanel, "FLI"); }

void AnimBrowseAndOpen() {
    std::memcpy(savefilebuff, filebuff, NAME_BUFF_SIZE);
    savefilebuff[NAME_BUFF_SIZE - 1] = 0;
    if (BrowseFiles("FLI")) AnimOpenRoutine();
    if (chdir(defpath) != 0) { /* the start directory is gone; the work files do not depend on it */ }
}

// ---- open ----------------------------------------------------------------------------

void AnimOpenRoutine() {
    const int c = CurrentFrame();
    make_filename();
    const std::string source = FindUserFile(sourcepath, filename);
    if (source.empty()) {
        // There, but no file to read (a folder, a FIFO, a device).
        if (UserFileUnreadable(sourcepath, filename)) MessagePanel("CANNOT OPEN", filename, 0);
        else MessagePanel(filename, "DOES NOT EXIST", 0);
        return;
    }
    if (FrameCount() > 0 && !MessagePanel("DISCARD", "CURRENT ANIMATION ?", 0)) return;

    PointerHidden hidden;
    ClearPanels();
    DisplayNotice("LOADING", filename);
    // The copy becomes the work file, or the user is told why it did not.
    const Loaded loaded = LoadAnimationCopy(source.c_str());
    const bool copied = loaded != Loaded::NoRoom && loaded != Loaded::NoWrite && loaded != Loaded::NotCopied;
    const char *failure = loaded == Loaded::NoRoom      ? "WORK FOLDER FULL"
                          : loaded == Loaded::NoWrite   ? "WORK FOLDER LOCKED"
                          : loaded == Loaded::NotCopied ? "ERROR ACCESSING"
                          : loaded == Loaded::Refused   ? "ERROR OPENING"
                                                        : nullptr;

    if (!failure) {
        std::memcpy(filebuff, savefilebuff, NAME_BUFF_SIZE);
        RemoveNotice();
        ShowFrameOne();
    } else {
        RemoveNotice();
        hidden.Show();
        MessagePanel(failure, filename, 0);
        hidden.Hide();
        if (!copied) {
            BackToFrame(c);   // the animation being edited is still in the work file
        } else {
            EmptyAnimation();   // as after RESET FLIC
        }
    }
    RestorePanels();
    hidden.Show();
    // Frames were dropped: the animation is no longer what the file holds.
    fli_modified = loaded == Loaded::Repaired ? 1 : 0;
    frame_modified = 0;
}

// ---- save ----------------------------------------------------------------------------

void AnimSaveRoutine() {
    std::memcpy(filebuff, savefilebuff, NAME_BUFF_SIZE);
    make_filename();
    // A file of the name in any case is the one replaced, so that a later
    // LOAD does not find two.
    const std::string existing = FindUserFile(sourcepath, filename);
    const std::string target = existing.empty() ? JoinSourcePath(sourcepath, filename) : existing;
    std::snprintf(question, sizeof question, "%s ?", filename);
    if (!MessagePanel(existing.empty() ? "SAVE" : "OVERWRITE", question, 0)) return;

    PointerHidden hidden;
    ClearPanels();
    DisplayNotice("SAVING", filename);
    const int c = CurrentFrame();
    const bool ok = SaveAnimationCopy(target.c_str()) == AnimResult::Done;
    if (!ok) {
        RemoveNotice();
        hidden.Show();
        MessagePanel("ERROR SAVING", filename, 0);
        hidden.Hide();
    }

    if (ok) RemoveNotice();
    if (FrameCount() > 0)
        SetFrame(int16_t(c), 1);
    else
        EnterScratchFrame(false);
    RestorePanels();
    // A failed save leaves the animation unsaved, so leaving still asks.
    if (ok) fli_modified = 0;
    frame_modified = 0;
    hidden.Show();
}
