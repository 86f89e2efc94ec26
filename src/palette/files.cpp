// Palette files: the file's reader and writer, and the FILES panel of the
// COLORS panel, with the name of a ".CPF" file, BROWSE, LOAD and SAVE.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/browser.h"
#include "browser/file_panel.h"
#include "core/state.h"
#include "core/user_files.h"
#include "fli/fli.h"
#include "formats/palette_files.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/panel.h"

static void PalFilesInit();
static void BrowsePalRoutine();

Panel *PalFilesPanel = nullptr;

namespace {

constexpr int FILENAME_SIZE = NAME_BUFF_SIZE + 4;   // the name, ".CPF" and a terminator

char filename[FILENAME_SIZE];          // palfilebuff + ".CPF", shown in the messages
char question[FILENAME_SIZE + 2];      // filename + " ?" for the save question

void make_filename() { std::snprintf(filename, sizeof filename, "%s.CPF", palfilebuff); }

const FilePanelKind::Button CPF_BUTTONS[] = {{"BROWSE", BrowsePalRoutine}, {"LOAD", LoadPalFile}, {"SAVE", SavePalFile}};
const FilePanelKind CPF_KIND = {"FILES", 165, 90, 81, 74, 14, 63, 74, palfilebuff, PalFilesInit, CPF_BUTTONS, 3};

}  // namespace

// ---- the file -------------------------------------------------------------------------

PaletteResult ReadPaletteFile(const char *path, uint8_t levels[PALETTE_FILE_SIZE]) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return PaletteResult::CannotOpen;
    uint8_t bytes[PALETTE_FILE_SIZE];
    const size_t got = std::fread(bytes, 1, PALETTE_FILE_SIZE, f);
    std::fclose(f);
    return decode_cpf(bytes, got, levels) == 0 ? PaletteResult::NothingRead : PaletteResult::Done;
}

PaletteResult WritePaletteFile(const char *path, const uint8_t levels[PALETTE_FILE_SIZE]) {
    uint8_t bytes[PALETTE_FILE_SIZE];
    encode_cpf(levels, bytes);
    return WriteFileSafely(path, bytes, PALETTE_FILE_SIZE) == 0 ? PaletteResult::Done : PaletteResult::NotWritten;
}

// ---- the panel ------------------------------------------------------------------------

void MakePalFilesPanel() { PalFilesPanel = MakeFilePanel(CPF_KIND); }

void DestroyPalFilesPanel() {
    DestroyPanel(PalFilesPanel);
    PalFilesPanel = nullptr;
}

void PalFilesRoutine() {
    PanelHandler(PalFilesPanel);
    if (chdir(defpath) != 0) { /* the start directory is gone; the work files do not depend on it */ }
}

static void PalFilesInit() { DrawFilePanelFrame(PalFilesPanel, CPF_KIND); }

static void BrowsePalRoutine() { BrowseIntoPanel(PalFilesPanel, "CPF"); }

void LoadPalFile() {
    make_filename();
    const std::string path = FindUserFile(sourcepath, filename);
    if (path.empty()) {
        // There, but no file to read (a folder, a FIFO, a device).
        if (UserFileUnreadable(sourcepath, filename)) MessagePanel("CANNOT OPEN", filename, 0);
        else MessagePanel(filename, "DOES NOT EXIST", 0);
        return;
    }
    // A file that cannot be opened gives nothing to read, and says so.
    if (ReadPaletteFile(path.c_str(), aa_colors) != PaletteResult::Done) {
        MessagePanel("ERROR CREATING", "PALETTE FILE", 0);
        return;
    }
    const PanelsCleared cleared;
    // The display keeps the low 6 bits of each level, and so does the table.
    aa_set_colors(0, 256, aa_colors);
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    SetInterfaceColors();
}

void LoadOtherPaletteFile(const char *ext) {
    char name[FILENAME_SIZE];
    std::snprintf(name, sizeof name, "%s.%s", palfilebuff, ext);
    PaletteFormat format;
    if (!palette_format_of(name, format)) return;
    const std::string path = FindUserFile(sourcepath, name);
    if (path.empty()) {
        if (UserFileUnreadable(sourcepath, name)) MessagePanel("CANNOT OPEN", name, 0);
        else MessagePanel(name, "DOES NOT EXIST", 0);
        return;
    }
    // Read over the table as it is: a palette of fewer colours leaves the rest.
    uint8_t levels[FLI_COLORS_SIZE];
    std::memcpy(levels, aa_colors, sizeof levels);
    const PaletteRead read = read_palette_file(path.c_str(), format, levels);
    switch (read.status) {
    case PaletteStatus::Read: break;
    case PaletteStatus::CannotOpen: MessagePanel("CANNOT OPEN", name, 0); return;
    case PaletteStatus::TooManyColours: MessagePanel(name, "OVER 256 COLORS", 0); return;
    case PaletteStatus::NotAPalette: MessagePanel(name, "NOT A PALETTE", 0); return;
    }
    const PanelsCleared cleared;
    aa_set_colors(0, 256, levels);
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    SetInterfaceColors();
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
    if (WritePaletteFile(target.c_str(), aa_colors) != PaletteResult::Done)
        MessagePanel("ERROR CREATING", "PALETTE FILE", 0);
}
