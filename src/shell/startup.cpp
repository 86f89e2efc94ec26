// Start-up: the program's arguments, then every step from the configuration
// to the title message, in order; the first step that fails ends the program.
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "browser/browser.h"
#include "browser/file_kinds.h"
#include "core/history.h"
#include "flic/files_panel.h"
#include "image/image.h"
#include "image/pcx.h"
#include "objects/background.h"
#include "objects/multi.h"
#include "objects/objects.h"
#include "paint/toolpanel.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "platform/save.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/animation.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

// The panels, in the order they are made: main, colour, palette, tool,
// image, edit, spray set-up, options, objects 1 and 2, palette editor,
// files, browse, effects, message, notice. Making one cannot fail: their
// memory comes from amalloc, which ends the program itself when it runs out.
const PanelMaker PANEL_MAKERS[] = {
    {MakeMainPanel, DestroyMainPanel},
    {MakeColorPanel, DestroyColorPanel},
    {MakePalettePanel, DestroyPalettePanel},
    {MakeToolPanel, DestroyToolPanel},
    {MakeImagePanel, DestroyImagePanel},
    {MakeEditPanel, DestroyEditPanel},
    {MakeSetupPanel, DestroySetupPanel},
    {MakeOptionsPanel, DestroyOptionsPanel},
    {MakeObjectPanel, DestroyObjectPanel},
    {MakeMultiPanel, DestroyMultiPanel},
    {MakePalEditPanel, DestroyPalEditPanel},
    {MakeFilesPanel, DestroyFilesPanel},
    {MakeBrowsePanel, DestroyBrowsePanel},
    {MakeEffectsPanel, DestroyEffectsPanel},
    {MakeMessagePanel, DestroyMessagePanel},
    {MakeNoticePanel, DestroyNoticePanel},
};

int panels_made = 0;   // how many of PANEL_MAKERS exist, for the clean-up

constexpr int USAGE_INDENT = 18;   // where the usage's explanations start
constexpr int USAGE_WIDTH = 79;    // its lines end before this column

void print_usage() {
    std::printf("usage : celorama [--script FILE] [FILE ...]\n"
                "  --script FILE   run without a window, input from FILE\n"
                "  --help          this text and the keys\n"
                "  --version       the version\n"
                "  FILE            opened after the title as its panel's LOAD opens it:\n");
    std::fputs(OpenedKindsHelp(USAGE_INDENT, USAGE_WIDTH).c_str(), stdout);
    std::printf("%*sand other programs' palettes, loaded as a .cpf is:\n", USAGE_INDENT, "");
    std::fputs(OpenedKindsHelp(USAGE_INDENT, USAGE_WIDTH, true).c_str(), stdout);
}

// What a newcomer needs to find the commands: the screen is the picture.
void print_keys() {
    std::printf("\n"
                "The whole screen is the picture; panels pop up over it.\n"
                "  left button      paint with the selected tool (the brush at first)\n"
                "  right button, F1 the main panel (FLIC: load and save, SHOOT, play, TOOLS ...)\n"
                "  F2               the palette          F3  objects\n"
                "  F4               play the animation (Up/Right faster, Down/Left slower,\n"
                "                   any other key or a button stops)\n"
                "  F5               shoot: past the last frame the picture becomes a new\n"
                "                   last frame; on a stored frame it replaces that frame\n"
                "  F6               the tools            F7  edit: undo, erase, cut, copy, paste\n"
                "  F8               pick the drawing colour from the screen\n"
                "  Left, Right      the previous and the next frame (changes to a stored\n"
                "                   frame that were not shot with F5 are dropped)\n"
                "  Esc              asks \"EXIT CELORAMA ?\" (closing the window asks too)\n"
                "  F9               leaves at once, without asking\n"
                "In a panel: the left button works the controls; the right button or Esc\n"
                "closes it. Rectangle, circle, ellipse: press where the shape starts, let\n"
                "go, move, and click where it ends; the right button cancels. The line:\n"
                "the same, and each click fixes a segment and starts the next, until the\n"
                "right button. The text tool: click where the text goes, then type.\n"
                "Alt+Enter: full screen and back. A file dropped onto the window opens\n"
                "as a FILE argument does. The window title shows the animation's name,\n"
                "* while it has changes not saved, the frame (n / count, or SCR), the\n"
                "tool and the drawing colour: \"WALK.fli * - 3 / 12 - BRUSH 60 - celorama\".\n"
                "Additions:\n"
                "  Ctrl+S           saves the animation under its name (FLIC panel's SAVE;\n"
                "                   an UNTITLED one opens the FLIC panel to name it)\n"
                "  Ctrl+E           exports the animation as NAME.gif (an animated GIF, every\n"
                "                   pixel exact) into the folder SAVE writes to; UNTITLED\n"
                "                   opens the FLIC panel to name it\n"
                "  Ctrl+O           opens an animation: the FLIC panel's BROWSE, then its LOAD\n"
                "  Ctrl+Q           asks \"EXIT CELORAMA ?\" as Esc does\n"
                "  Ctrl+Z           take back the last change to the current frame's picture\n"
                "                   (a tool press, a typed character, a panel visit that changed\n"
                "                   the picture or its colours) or the last frame command (SHOOT,\n"
                "                   INSERT, DELETE, GENERATE, REBOUND: its frames, the frame you\n"
                "                   were on and the picture as it was), again and again (16 MB)\n"
                "  Ctrl+Y, Ctrl+Shift+Z  bring back the last change taken back\n"
                "                   The history is emptied by a frame step, LOAD, RESET FLIC and\n"
                "                   RESET ALL.\n"
                "  Ctrl+L           onion skin on and off: the frame before, faint, where the\n"
                "                   picture shows its background (colour 0, or the BKGRND\n"
                "                   picture with PRELOAD); your drawing stays exact. In the\n"
                "                   view only (never shot, saved or snapped)\n"
                "  Ctrl+N           the onion skin shows the frame after too, tinted blue, or not\n"
                "  wheel, Ctrl+=, Ctrl+-  zoom the window's view 1x, 2x, 4x, 8x about the pointer\n"
                "                   (Ctrl+0 back to 1x); every tool works on the pixel under the\n"
                "                   pointer; the view follows the pointer near its edges and the\n"
                "                   middle button drags it; panels and playback show at 1x\n"
                "  Ctrl+T           the frame strip on and off: thumbnails of the frames around\n"
                "                   the current one over the bottom of the window; a click on one\n"
                "                   goes to its frame as typing its number into the main panel\n"
                "                   does, the wheel over the strip scrolls it\n"
                "Zoom and strip are in the view only (never shot, saved or snapped).\n");
}

// The memory limit of a run, from CELORAMA_MEMORY_LIMIT (bytes; empty or 0: none).
void read_memory_limit() {
    const char *text = std::getenv("CELORAMA_MEMORY_LIMIT");
    if (!text || !*text) return;
    char *end = nullptr;
    const unsigned long long bytes = std::strtoull(text, &end, 10);
    if (end && *end == 0) SetMemoryLimit(bytes);
}

// Shows "imgs2.fil" when there is one. Whatever is wrong with the file,
// start-up goes on without a picture.
void show_startup_picture() {
    const std::string path = FindResource("imgs2.fil");
    if (path.empty()) return;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    pcx_screen_header(&header);   // the picture is taken as 320 x 200 whatever its header says
    uint8_t trailer[PCX_TRAILER_SIZE];
    if (std::fseek(f, -PCX_TRAILER_SIZE, SEEK_END) == 0 && std::fread(trailer, 1, sizeof trailer, f) == sizeof trailer &&
        std::fseek(f, PCX_HEADER_SIZE, SEEK_SET) == 0) {
        std::memcpy(aa_colors, trailer + 1, FLI_COLORS_SIZE);   // the marker byte is not checked
        (void)quickunpackpcxfile(f, image_buffer);   // 320 x 200 by the header set above: always decoded
        std::memcpy(vga_memory(), image_buffer, SCREEN_BYTES);
    }
    std::fclose(f);
}

// An animation left behind by a run that was killed is offered back; once
// taken or declined its folder goes. One that cannot be read stays for the
// next start, as does one whose copy could not be put on the disk.
void offer_recovery() {
    const std::string orphan = FindOrphanWorkDir();
    if (orphan.empty()) return;
    if (!MessagePanel("RECOVER LAST", "ANIMATION ?", 0)) {
        ForgetOrphanWorkDir(true);
        return;
    }
    PointerHidden hidden;
    const bool recovered =
        RecoverAnimation((orphan + "/anim.taf").c_str(), (orphan + "/anim.map").c_str(),
                         (orphan + "/scrfile.001").c_str()) != Opened::Refused;
    hidden.Show();
    if (!recovered) MessagePanel("ERROR OPENING", "LAST ANIMATION", 0);
    // The old folder goes only once the new one is on the disk whole (the
    // work file, its journal, the scratch picture, the folder and its
    // name), so that a power cut at any moment leaves one of the two.
    ForgetOrphanWorkDir(recovered && FlushWorkFiles({"anim.taf", "anim.map", "scrfile.001"}));
}

}  // namespace

// Detection callback of the graphics library: 0 for a 256-colour display, -1 otherwise.
static int detect_MCGA_VGA_256() { return graph_vga_present() ? 0 : -1; }

void DestroyStartupPanels() {
    for (int i = 0; i < panels_made; i++) PANEL_MAKERS[i].destroy();
    panels_made = 0;
}

// Every start-up step in order (main's work before the main loop).
static void StartUp() {
    // Every way out takes down what the folders above the program-wide state own.
    SetCleanupHook(ShutDownSubsystems);
    // The last frame flashes over the scratch frame while the picture is worked on.
    SetPicturePollHooks(FlashFrame, RestartFlashTimer);
    // The FLIC panel's two reset buttons start afresh.
    SetFlicResets(ResetFlicRoutine, ResetAllRoutine);
    // An emptied animation starts the multi-frame run's fields afresh too.
    SetEmptiedHook(MultiResetRun);
    // The undo history is the current frame's: it starts afresh on another frame.
    SetHistoryFrameHooks(CurrentFrame, FrameCount);
    // A file given from outside opens by its kind's panel's LOAD.
    InstallFileOpens();
    // No Ctrl-Break here; signals instead remove the work files.
    InstallSignalCleanup();
    // The start directory, also the first source directory.
    if (!getcwd(defpath, sizeof defpath)) std::strcpy(defpath, ".");
    std::strcpy(sourcepath, defpath);
    // What a save killed outright left there goes before anything is listed.
    RemoveSaveLeftovers(defpath);
    defdrive = crnt_drive = 0;
    // The mouse-check switch from "cel.cfg".
    GetConfigOptions();
    // The video mode to restore at the end; the display and the graphics library.
    ivmode = int16_t(platform_get_vmode());
    platform_set_vmode(VMODE_VGA256);
    if (graph_init(detect_MCGA_VGA_256) != grOk) {
        char message[128];
        std::snprintf(message, sizeof message, "Graphics error : %s\n", grapherrormsg(graphresult()));
        FatalExit(message, EXIT_SETUP_FAILED);
    }
    // The off-screen picture (its pixels are image_buffer) and the built-in palette.
    work_frame = AllocScreen(FULL_IMAGE_SIZE);
    image_buffer = work_frame->p;
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    // The start-up picture "imgs2.fil", when there is one.
    show_startup_picture();
    // The disk buffer files and the empty work file, in a directory of this
    // run's own; the settings at their defaults.
    std::string tried;
    if (MakeWorkDir(&tried) != 0)
        FatalExit(("Error - cannot open output file: no work folder can be made in " + tried + "\n").c_str(),
                  EXIT_WORK_FILE);
    ResetFiles(0);
    ResetVariables();
    // The start-up palette on the display and the interface colours' targets.
    std::memcpy(aa_colors, default_map, FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);
    SetComponents();
    // The palette grid "imgs1.fil"; read-only when it is installed where it cannot be changed.
    const std::string grid = FindResource("imgs1.fil");
    if (!grid.empty()) {
        ImageFile = std::fopen(grid.c_str(), "r+b");
        if (!ImageFile) ImageFile = std::fopen(grid.c_str(), "rb");
    }
    if (!ImageFile) FatalExit("ERROR - Required file(s) missing\n", EXIT_SETUP_FAILED);
    // Every panel, once, in the order of PANEL_MAKERS.
    for (const PanelMaker &maker : PANEL_MAKERS) {
        maker.make();
        panels_made++;
    }
    // The undo picture, the objects' buffer and the last frame's screen.
    restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
    std::memset(object_buffer, 0, FULL_IMAGE_SIZE);
    MakeDecodedFrame();
    // The small font, and the mouse (no mouse ends the program).
    LoadSmallFont(0);
    if (InitMouse() < 1) FatalExit("Error - Mouse disconnected, not installed, or unsupported.\n", EXIT_NO_MOUSE);
    // Tools, objects, options and effects at their defaults.
    ResetTools();
    ObjectReset();
    ResetOptions();
    ResetEffects();
    ResetImage();
    // The cross-hair over the picture and the title over the start-up picture;
    // any answer goes on.
    SetDefaultCursor(CrosshairCursor);
    MouseOn();   // raw: the driver starts with the pointer hidden, and this is its first show
    // From here on, closing the window asks wherever the editor waits.
    platform_set_close_hook(CloseRequestRoutine);
    MessagePanel("CELORAMA V1.1", "", 0);
    // A blank picture and empty buffers to start the work on.
    PointerHidden hidden;
    ResetBuffers();
    hidden.Show();
    offer_recovery();
    // From here on the title follows the animation, the tool and the colour
    // wherever the editor waits.
    platform_set_title_hook(UpdateWindowTitle);
}

int celorama_main(int argc, char **argv) {
    PlatformOptions options;
    options.host = HostKind::Editor;
    options.window_title = "celorama";
    std::vector<const char *> files;   // opened in order after the title
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--script")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "celorama: --script needs a file name\n");
                return 1;
            }
            options.script = argv[++i];
        } else if (!std::strcmp(argv[i], "--help")) {
            print_usage();
            print_keys();
            return 0;
        } else if (!std::strcmp(argv[i], "--version")) {
            std::printf("celorama 1.1\n");
            return 0;
        } else if (argv[i][0] != '-' || access(argv[i], F_OK) == 0) {
            // A file; one whose name starts with "-" when it is there.
            if (!OutsideFileKnown(argv[i])) {
                std::fprintf(stderr, "celorama: '%s' is not a %s file\n", argv[i], OpenedKindsList().c_str());
                return 1;
            }
            files.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "celorama: unknown argument '%s'\n", argv[i]);
            print_usage();
            return 1;
        }
    }
    if (platform_init(options) != 0) {
        std::fprintf(stderr, "celorama: %s\n", platform_error().c_str());
        return 1;
    }
    platform_set_exit_hook(Cleanup);
    fli_set_nomem_hook(Cleanup);
    read_memory_limit();
    StartUp();
    for (const char *file : files) OpenOutsideFile(file);
    MainLoop();
}
