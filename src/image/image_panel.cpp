// The FRAME panel (whole-picture effects, flips, INSERT and DELETE, the
// pixel-block slider) and the PCX panel that loads a PCX picture into the
// frame or saves the frame as one.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/browser.h"
#include "browser/file_panel.h"
#include "core/state.h"
#include "core/user_files.h"
#include "image/image.h"
#include "image/pcx.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "platform/save.h"
#include "store/animation.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

Panel *ImagePanel = nullptr;
Panel *PCXPanel = nullptr;
Control *PixelSlider = nullptr;

namespace {

constexpr int PCX_NAME_SIZE = NAME_BUFF_SIZE + 4;   // the name, ".PCX" and a terminator
constexpr int16_t VALUE_X = 52, VALUE_Y = 167;      // where the pixel-block size is shown

char pcx_name[PCX_NAME_SIZE];              // PCXfilebuff + ".PCX": what the messages name
char pcx_question[PCX_NAME_SIZE + 2];      // pcx_name + " ?"
uint8_t held_palette[FLI_COLORS_SIZE];     // a loaded file's 8-bit palette until the picture is taken

void make_pcx_name() { std::snprintf(pcx_name, sizeof pcx_name, "%s.PCX", PCXfilebuff); }

// The message of a file LOAD PCX cannot take.
void show_read_failure(PcxResult result) {
    if (result == PcxResult::ShortHeader) MessagePanel("ERROR READING", pcx_name, 0);
    if (result == PcxResult::Unsupported) MessagePanel("UNSUPPORTED", "PCX FILE", 0);
    if (result == PcxResult::NoPalette) MessagePanel("ERROR", "READING PALETTE", 0);
}

const ButtonSpec IMAGE_BUTTONS[] = {
    {"B MAP", 9, 14, 50, PUSH_BUTTON, 0, BMapRoutine, nullptr, nullptr},
    {"L MIRR", 9, 27, 50, PUSH_BUTTON, 0, LMirrorRoutine, nullptr, nullptr},
    {"R MIRR", 9, 40, 50, PUSH_BUTTON, 0, RMirrorRoutine, nullptr, nullptr},
    {"PXLTE", 9, 53, 50, PUSH_BUTTON, 0, PixelateRoutine, nullptr, nullptr},
    {"SKEW", 9, 66, 50, PUSH_BUTTON, 0, SkewRoutine, nullptr, nullptr},
    {"H FLIP", 9, 79, 50, PUSH_BUTTON, 0, HFlipFrame, nullptr, nullptr},
    {"V FLIP", 9, 92, 50, PUSH_BUTTON, 0, VFlipFrame, nullptr, nullptr},
    {"INSERT", 9, 107, 50, PUSH_BUTTON, 0, InsertFrame, nullptr, nullptr},
    {"DELETE", 9, 120, 50, PUSH_BUTTON, 0, DeleteFrame, nullptr, nullptr},
    {"PCX", 9, 135, 50, PUSH_BUTTON, 0, PCXRoutine, nullptr, nullptr},
};

const FilePanelKind::Button PCX_BUTTONS[] = {
    {"BROWSE", BrowsePCXRoutine}, {"LOAD PCX", LoadPCXFile}, {"SAVE PCX", SavePCXFile}};
const FilePanelKind PCX_KIND = {"PCX", 155, 91, 80, 74, 14, 63, 73, PCXfilebuff, PCXInit, PCX_BUTTONS, 3};

void type_pixel_block() {
    char text[8];
    std::snprintf(text, sizeof text, "%d", PixelBlock);
    TypeText(int16_t(ImagePanel->x + VALUE_X), int16_t(ImagePanel->y + VALUE_Y), text);
}

// The bracket of every whole-picture command: cursor off and panels down
// around the change, the frame marked as changed.
void whole_picture(void (*change)()) {
    const PanelsCleared cleared;
    change();
    PictureChanged();
}

void flip_frame(void (*flip)(uint8_t *)) {
    const PanelsCleared cleared;
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, object_buffer);
    std::memcpy(restore_buffer, object_buffer, FULL_IMAGE_MOVE);
    flip(object_buffer);
    putimage(0, 0, object_buffer, COPY_PUT);
    PictureChanged();
}

}  // namespace

void MakeImagePanel() {
    ImagePanel = MakePanel(210, 15, 68, 177, 2, "FRAME", MODAL_PANEL, ImageInit, nullptr, nullptr, HandCursor);
    MakeButtons(ImagePanel, IMAGE_BUTTONS);
    PixelSlider = MakeControl(ImagePanel, PixelBlockRoutine, nullptr, 4, 154, 50, 8, 0, 49, int16_t(PixelBlock - 1),
                              nullptr, "", 0, HORIZ_SLIDER, 0, 0);
    PCXPanel = MakeFilePanel(PCX_KIND);
}

void DestroyImagePanel() {
    DestroyPanel(ImagePanel);
    DestroyPanel(PCXPanel);
    ImagePanel = PCXPanel = nullptr;
    PixelSlider = nullptr;
}

void ImageRoutine() { PanelHandler(ImagePanel); }

void ImageInit() {
    const int16_t x = ImagePanel->x, y = ImagePanel->y;
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 61), int16_t(y + 149), 1, 0);
    LoadSmallFont(0);
    TypeText(int16_t(x + 5), int16_t(y + VALUE_Y), "PX UNIT");
    type_pixel_block();
}

void PixelBlockRoutine() {
    int16_t value;
    if (ActiveSliderValue(&value)) {
        PixelBlock = int16_t(value + 1);
        int16_t light, face, dark;
        GetPanelColors(&light, &face, &dark);
        const int x = ImagePanel->x + VALUE_X, y = ImagePanel->y + VALUE_Y;
        PointerHidden hidden;
        FillBox(x, y, x + 2 * TextWidth(), y + TextHeight(), face);
        type_pixel_block();
        hidden.Show();
    }
    setcolor(crnt_color);
}

void PCXRoutine() {
    PanelHandler(PCXPanel);
    if (chdir(defpath) != 0) { /* the start directory is gone; the work files do not depend on it */ }
}

void PCXInit() { DrawFilePanelFrame(PCXPanel, PCX_KIND); }

void BrowsePCXRoutine() { BrowseIntoPanel(PCXPanel, "PCX"); }

void LoadPCXFile() {
    make_pcx_name();
    const std::string found = FindUserFile(sourcepath, pcx_name);
    FILE *file = found.empty() ? nullptr : std::fopen(found.c_str(), "rb");
    if (!file) {
        MessagePanel("CANNOT OPEN", pcx_name, 0);
        return;
    }
    const PcxResult checked = pcx_read_head(file, held_palette);
    if (checked != PcxResult::Done) {
        show_read_failure(checked);
        std::fclose(file);
        return;
    }
    const bool reduce = pcx_width(&header) > SCREEN_W || pcx_height(&header) > SCREEN_H;
    if (reduce && !MessagePanel("SELECTED IMAGE", "WILL BE REDUCED", 0)) {
        std::fclose(file);
        return;
    }
    const PanelsCleared cleared;
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, restore_buffer);
    std::memset(vga_memory(), 0, SCREEN_BYTES);
    std::memcpy(aa_colors, held_palette, FLI_COLORS_SIZE);
    // The checked header has a picture; what fits the screen decodes whole,
    // what is larger is reduced, and a file that ends early gives 0 for the rest.
    (void)(reduce ? unpackpcxfile(file, vga_memory()) : quickunpackpcxfile(file, vga_memory()));
    std::fclose(file);
    SetInterfaceColors();
    PictureChanged();
}

void SavePCXFile() {
    make_pcx_name();
    std::snprintf(pcx_question, sizeof pcx_question, "%s ?", pcx_name);
    // A file of the name in any case is the one replaced, so that a later
    // LOAD does not find two.
    const std::string existing = FindUserFile(sourcepath, pcx_name);
    const std::string target = existing.empty() ? JoinSourcePath(sourcepath, pcx_name) : existing;
    if (!MessagePanel(existing.empty() ? "SAVE" : "OVERWRITE", pcx_question, 0)) return;

    // The picture goes to a temporary file beside the target, which
    // replaces the target only once it is complete.
    SaveFile save;
    if (BeginSave(target.c_str(), &save) != 0) {
        MessagePanel("CANNOT CREATE", "PCX FILE", 0);
        return;
    }
    const int fd = dup(save.fd);
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) close(fd);
        (void)EndSave(&save, false);   // nothing was written: the target stays as it was either way
        MessagePanel("CANNOT CREATE", "PCX FILE", 0);
        return;
    }
    if (writepcxheader(file) != PcxResult::Done) {
        std::fclose(file);
        (void)EndSave(&save, false);
        MessagePanel("ERROR WRITING", "PCX HEADER", 0);
        return;
    }
    const PanelsCleared cleared;
    const bool written = packpcxfile(file) == PcxResult::Done;
    // A failed line is told before the unfinished file is dropped, as is a
    // file that could not take the place of the old one after it.
    if (!written) MessagePanel("ERROR WRITING", "PCX FILE", 0);
    if (EndSave(&save, written) != 0 && written) MessagePanel("ERROR WRITING", "PCX FILE", 0);
}

void HFlipFrame() { flip_frame(HFlip); }
void VFlipFrame() { flip_frame(VFlip); }
void BMapRoutine() { whole_picture(BMap); }
void LMirrorRoutine() { whole_picture(MirrorLeft); }
void RMirrorRoutine() { whole_picture(MirrorRight); }
void PixelateRoutine() { whole_picture(Pixelate); }
void SkewRoutine() { whole_picture(Skew); }

void ResetImage() {
    std::strcpy(sourcepath, defpath);
    crnt_drive = defdrive;
    std::strcpy(PCXfilebuff, "UNTITLED");
}

// ---- INSERT and DELETE -------------------------------------------------------------

namespace {

// "ERROR" and what failed, or that frames were lost; nothing when it was done.
void report_failure(AnimResult result, const char *what) {
    if (result != AnimResult::Done) MessagePanel("ERROR", result == AnimResult::Lost ? "FRAMES LOST" : what, 0);
}

}  // namespace

void DeleteFrame() {
    const int n = FrameCount();
    const int c = CurrentFrame();
    if (c > n) {
        MessagePanel("CANNOT DELETE", "SCRATCH FRAME", 0);
        return;
    }
    char question[16];
    std::snprintf(question, sizeof question, "%d ?", c);
    if (!MessagePanel("DELETE FRAME", question, 0)) return;
    PointerHidden hidden;
    ClearPanels();
    const AnimResult result = DeleteCurrentFrame();
    RestorePanels();
    hidden.Show();
    report_failure(result, "DELETING FRAME");
}

void InsertFrame() {
    const int n = FrameCount();
    // On the scratch frame too: it is shot as frame n + 1.
    if (n >= MAX_FRAMES) {
        MessagePanel("REACHED MAXIMUM", "FLIC FRAME COUNT", 0);
        return;
    }
    PointerHidden hidden;
    ClearPanels();
    const AnimResult result = InsertBeforeCurrent();
    RestorePanels();
    hidden.Show();
    report_failure(result, "INSERTING FRAME");
}
