// Start-up: the program's arguments, then every step from the configuration
// to the title message, in order; the first step that fails ends the program.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "browser/browser.h"
#include "image/pcx.h"
#include "objects/background.h"
#include "objects/objects.h"
#include "paint/toolpanel.h"
#include "palette/palette.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "store/files_panel.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

// The panels, in the order they are made, with the message that ends the
// program when one cannot be made. The panels of the other subsystems take
// their places in this list as they arrive: main, colour, palette, tool,
// image, edit, spray set-up, options, objects 1 and 2, palette editor,
// files, browse, effects.
const PanelMaker PANEL_MAKERS[] = {
    {MakeMainPanel, DestroyMainPanel, "Error - cannot create main panel\n"},
    {MakeToolPanel, DestroyToolPanel, "Error - cannot create tool panel\n"},
    {MakeEditPanel, DestroyEditPanel, "Error - cannot create edit panel\n"},
    {MakeSetupPanel, DestroySetupPanel, "Error - cannot create setup panel\n"},
    {MakeOptionsPanel, DestroyOptionsPanel, "Error - cannot create options panel\n"},
    {MakeFilesPanel, DestroyFilesPanel, "Error - cannot create files panel\n"},
    {MakeBrowsePanel, DestroyBrowsePanel, "Error - cannot create browse panel\n"},
    {MakeEffectsPanel, DestroyEffectsPanel, "Error - cannot create effects panel\n"},
    {MakeMessagePanel, DestroyMessagePanel, "Error - cannot create message panel\n"},
    {MakeNoticePanel, DestroyNoticePanel, "Error - cannot create notice panel\n"},
};
constexpr int PANEL_MAKER_COUNT = int(sizeof PANEL_MAKERS / sizeof PANEL_MAKERS[0]);

int panels_made = 0;   // how many of PANEL_MAKERS exist, for the clean-up

void print_usage() {
    std::printf("usage : celorama [--script FILE]\n"
                "  --script FILE   run without a window, input from FILE\n"
                "  --help          this text\n"
                "  --version       the version\n");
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
        quickunpackpcxfile(f, image_buffer);
        std::memcpy(vga_memory(), image_buffer, SCREEN_BYTES);
    }
    std::fclose(f);
}

}  // namespace

int detect_MCGA_VGA_256() { return graph_vga_present() ? 0 : -1; }

void DestroyStartupPanels() {
    for (int i = 0; i < panels_made; i++) PANEL_MAKERS[i].destroy();
    panels_made = 0;
}

void StartUp() {
    // 1. No Ctrl-Break here; signals instead remove the work files.
    InstallSignalCleanup();
    // 2. The start directory, also the first source directory.
    if (!getcwd(defpath, sizeof defpath)) std::strcpy(defpath, ".");
    std::strcpy(sourcepath, defpath);
    defdrive = crnt_drive = 0;
    // 3.
    GetConfigOptions();
    // 4. and 5. The display and the graphics library.
    ivmode = int16_t(platform_get_vmode());
    platform_set_vmode(VMODE_VGA256);
    if (graph_init(detect_MCGA_VGA_256) != grOk) {
        char message[128];
        std::snprintf(message, sizeof message, "Graphics error : %s\n", grapherrormsg(graphresult()));
        FatalExit(message, EXIT_SETUP_FAILED);
    }
    // 6. and 7.
    work_frame = AllocScreen(FULL_IMAGE_SIZE);
    image_buffer = work_frame->p;
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    // 8.
    show_startup_picture();
    // 9. and 10. Work files in a directory of this run's own.
    std::string tried;
    if (MakeWorkDir(&tried) != 0)
        FatalExit(("Error - cannot open output file: no work folder can be made in " + tried + "\n").c_str(),
                  EXIT_WORK_FILE);
    ResetFiles(0);
    ResetVariables();
    // 11. The start-up palette and the interface colours' targets.
    std::memcpy(aa_colors, default_map, FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);
    SetComponents();
    // 12. The palette grid; read-only when it is installed where it cannot be changed.
    const std::string grid = FindResource("imgs1.fil");
    if (!grid.empty()) {
        ImageFile = std::fopen(grid.c_str(), "r+b");
        if (!ImageFile) ImageFile = std::fopen(grid.c_str(), "rb");
    }
    if (!ImageFile) FatalExit("ERROR - Required file(s) missing\n", EXIT_SETUP_FAILED);
    // 13.
    for (const PanelMaker &maker : PANEL_MAKERS) {
        if (!maker.make()) FatalExit(maker.failure, EXIT_SETUP_FAILED);
        panels_made++;
    }
    // 14. and 15.
    restore_buffer = static_cast<uint8_t *>(amalloc(size_t(imagesize(0, 0, SCREEN_W - 1, SCREEN_H - 1))));
    object_buffer = static_cast<uint8_t *>(amalloc(size_t(imagesize(0, 0, SCREEN_W - 1, SCREEN_H - 1))));
    std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
    std::memset(object_buffer, 0, FULL_IMAGE_SIZE);
    last_frame = AllocScreen();
    // 16. and 17.
    LoadSmallFont(0);
    if (InitMouse() < 1) FatalExit("Error - Mouse disconnected, not installed, or unsupported.\n", EXIT_NO_MOUSE);
    // 18. The objects' reset joins with its subsystem.
    ResetTools();
    ResetOptions();
    ResetEffects();
    // 19. and 20. The title over the start-up picture; any answer goes on.
    SetDefaultCursor(CrosshairCursor);
    MouseOn();
    MessagePanel("CELORAMA V1.1", "", 0);
    // 21.
    MouseOff();
    ResetBuffers();
    MouseOn();
}

int celorama_main(int argc, char **argv) {
    PlatformOptions options;
    options.host = HostKind::Editor;
    options.window_title = "celorama";
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--script")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "celorama: --script needs a file name\n");
                return 1;
            }
            options.script = argv[++i];
        } else if (!std::strcmp(argv[i], "--help")) {
            print_usage();
            return 0;
        } else if (!std::strcmp(argv[i], "--version")) {
            std::printf("celorama 1.1\n");
            return 0;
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
    MainLoop();
}
