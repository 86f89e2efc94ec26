// Palette files: the FILES panel of the COLORS panel, with the name of a
// ".CPF" file, BROWSE, LOAD and SAVE.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/browser.h"
#include "browser/file_panel.h"
#include "core/state.h"
#include "core/user_files.h"
#include "fli/fli.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

Panel *PalFilesPanel = nullptr;

namespace {

constexpr int FILENAME_SIZE = NAME_BUFF_SIZE + 4;   // the name, ".CPF" and a terminator

char filename[FILENAME_SIZE];          // palfilebuff + ".CPF", shown in the messages
char question[FILENAME_SIZE + 2];      // filename + " ?" for the save question

void make_filename() { std::snprintf(filename, sizeof filename, "%s.CPF", palfilebuff); }

const FilePanelKind::Button CPF_BUTTONS[] = {{"BROWSE", BrowsePalRoutine}, {"LOAD", LoadPalFile}, {"SAVE", SavePalFile}};
const FilePanelKind CPF_KIND = {"FILES", 165, 90, 81, 74, 14, 63, 74, palfilebuff, PalFilesInit, CPF_BUTTONS, 3};

}  // namespace

void MakePalFilesPanel() { PalFilesPanel = MakeFilePanel(CPF_KIND); }

void DestroyPalFilesPanel() {
    DestroyPanel(PalFilesPanel);
    PalFilesPanel = nullptr;
}

void PalFilesRoutine() {
    PanelHandler(PalFilesPanel);
    if (chdir(defpath) != 0) { /* the start directory is gone; the work files do not depend on it */ }
}

void PalFilesInit() { DrawFilePanelFrame(PalFilesPanel, CPF_KIND); }

void BrowsePalRoutine() { BrowseIntoPanel(PalFilesPanel, "CPF"); }

void LoadPalFile() {
    make_filename();
    const std::string path = FindUserFile(sourcepath, filename);
    if (path.empty()) {
        MessagePanel(filename, "DOES NOT EXIST", 0);
        return;
    }
    // A file that cannot be opened gives nothing to read, and says so.
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(aa_colors, 1, FLI_COLORS_SIZE, f) == 0) {
        MessagePanel("ERROR CREATING", "PALETTE FILE", 0);
    } else {
        const PanelsCleared cleared;
        // The display keeps the low 6 bits of each level, and so does the table.
        aa_set_colors(0, 256, aa_colors);
        std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
        SetInterfaceColors();
    }
    if (f) std::fclose(f);
}

void SavePalFile() {
    make_filename();
    // A file of the name in any case is the one replaced, so that a later
    // LOAD does not find two.
    const std::string existing = FindUserFile(sourcepath, filename);
    const std::string target = existing.empty() ? JoinSourcePath(sourcepath, filename) : existing;
    std::snprintf(question, sizeof question, "%s ?", filename);
    if (!MessagePanel(existing.empty() ? "SAVE" : "OVERWRITE", question, 0)) return;
    // The file is replaced only once the new one is complete; a failed save leaves it as it was.
    if (WriteFileSafely(target.c_str(), aa_colors, FLI_COLORS_SIZE) != 0)
        MessagePanel("ERROR CREATING", "PALETTE FILE", 0);
}
