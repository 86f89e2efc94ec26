// The editor's layer without a window, as its start-up makes it, for the
// benchmarks that run the frame and file commands in-process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flic/files_panel.h"
#include "image/image.h"
#include "objects/background.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "store/animation_state.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

inline std::string editor_layer_dir;   // the run's own folder, removed at exit

// A folder of the run's own in `parent` (its script, its files and the work
// folder, gone however the run ends), a script of `enters` Enter keys that
// answers every question, the display, the message and notice boxes, the
// picture buffers, the work folder with its buffer files and the panels the
// frame commands use. The folder, or the program ends with a message
// naming `program`.
inline const std::string &start_editor_layer(const char *program, const std::string &parent, int enters) {
    std::string pattern = parent + "/celorama-" + program + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::fprintf(stderr, "%s: no folder in %s\n", program, parent.c_str());
        std::exit(1);
    }
    editor_layer_dir = name.data();
    std::atexit([] { std::filesystem::remove_all(editor_layer_dir); });
    setenv("TMPDIR", editor_layer_dir.c_str(), 1);
    setenv("XDG_STATE_HOME", editor_layer_dir.c_str(), 1);   // the work folder in it too
    const std::string script = editor_layer_dir + "/script.txt";
    {
        std::ofstream out(script);
        for (int i = 0; i < enters; i++) out << "key Enter\n";
    }
    PlatformOptions opts;
    opts.script = script;
    if (platform_init(opts) != 0) {
        std::fprintf(stderr, "%s: %s\n", program, platform_error().c_str());
        std::exit(1);
    }
    graph_init();
    dac_load(0, 256, aa_colors);
    std::memcpy(default_map, aa_colors, FLI_COLORS_SIZE);
    InitMouse();
    LoadSmallFont(0);
    SetPanelColors(255, 253, 252);
    SetButtonColors(255, 254, 252);
    SetSliderColors(255, 254, 252, 251);
    SetTextColors(252, 255);
    MakeMessagePanel();
    MakeNoticePanel();
    work_frame = AllocScreen(FULL_IMAGE_SIZE);
    image_buffer = work_frame->p;
    last_frame = AllocScreen();
    restore_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    object_buffer = static_cast<uint8_t *>(amalloc(FULL_IMAGE_SIZE));
    std::memset(restore_buffer, 0, FULL_IMAGE_SIZE);
    if (MakeWorkDir() != 0 || CreateBufferFiles() != 0) {
        std::fprintf(stderr, "%s: no work folder or buffer files\n", program);
        std::exit(1);
    }
    backfp = std::fopen(WorkFile("bckgrd.bbb").c_str(), "w+b");
    MakeMainPanel();
    MakeOptionsPanel();
    MakeEffectsPanel();
    ResetOptions();
    ResetEffects();
    background_flag = BACKGROUND_NONE;
    draw_tool = 2;
    std::strcpy(sourcepath, editor_layer_dir.c_str());
    MouseOn();
    return editor_layer_dir;
}

// A fresh animation of frames pictures, as RESET FLIC and that many shots
// would leave it (without the scratch pictures in between): draw(i) paints
// frame i into display memory. A frame that cannot be written ends the run,
// named by program (and what, the animation's name, when given).
template <class Draw>
inline void build_animation(const char *program, int frames, Draw draw, const char *what = nullptr) {
    EmptyAnimation();
    for (int i = 0; i < frames; i++) {
        draw(i);
        if (fli_write_next(outfile, &fliheader, aa_screen, last_frame) < 0) {
            std::fprintf(stderr, "%s: frame %d%s%s could not be written\n", program, i + 1, what ? " of " : "", what ? what : "");
            std::exit(1);
        }
        aa_copy_screen(aa_screen, last_frame);
    }
    crnt_frame = int16_t(frames + 1);
    wrapped = 0;
    frame_modified = 0;
}
