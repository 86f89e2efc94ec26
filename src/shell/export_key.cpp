// Ctrl+E: the animation out as an animated GIF beside where SAVE writes it.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/state.h"
#include "core/user_files.h"
#include "flic/files_panel.h"
#include "formats/export.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "ui/message.h"
#include "ui/panel.h"

void ExportUnderName() {
    SaveScratchIfModified();
    // An animation not named yet is named in the FLIC panel first.
    if (!filebuff[0] || strcasecmp(filebuff, "UNTITLED") == 0) {
        AnimRoutine();
        return;
    }
    char file[NAME_BUFF_SIZE + 8], label[NAME_BUFF_SIZE + 8], question[NAME_BUFF_SIZE + 12];
    std::snprintf(file, sizeof file, "%s.gif", filebuff);
    std::snprintf(label, sizeof label, "%s.GIF", filebuff);
    for (char *c = label; *c; c++) *c = char(std::toupper(uint8_t(*c)));
    std::snprintf(question, sizeof question, "%s ?", label);
    if (FrameCount() == 0) {
        MessagePanel("NO FRAMES", "TO EXPORT", 0);
        return;
    }
    // A file of the name in any case is the one replaced.
    const std::string existing = FindUserFile(sourcepath, file);
    const std::string target = existing.empty() ? JoinSourcePath(sourcepath, file) : existing;
    if (!MessagePanel(existing.empty() ? "EXPORT" : "OVERWRITE", question, 0)) return;

    PointerHidden hidden;
    ClearPanels();
    DisplayNotice("EXPORTING", label);
    AnimationFrames frames;
    ExportOptions options;
    options.kind = ExportKind::Gif;
    ExportReport report;
    const bool ok = ExportToFile(frames, options, target, &report);
    RemoveNotice();
    if (!ok) {
        hidden.Show();
        MessagePanel("ERROR EXPORTING", label, 0);
        hidden.Hide();
    }
    RestorePanels();
    hidden.Show();
}
