// The program-wide state of the editor (shell/state.h) and the flash settings.
#include "shell/shell.h"
#include "shell/state.h"

// Start values describe an empty, unsaved animation; the screens and buffers start null and must
// be allocated before EmptyAnimation clears through them.
Vscreen *work_frame = nullptr;
Vscreen *last_frame = nullptr;
uint8_t *image_buffer = nullptr;
uint8_t *restore_buffer = nullptr;
uint8_t *object_buffer = nullptr;
FILE *ImageFile = nullptr;
int16_t ivmode = 0;
char defpath[PATH_BYTES] = "";
int16_t defdrive = 0;
int16_t crnt_drive = 0;
char sourcepath[PATH_BYTES] = "";
int16_t draw_tool = 2;
int16_t crnt_color = DEFAULT_COLOR;
int16_t TextX = 0, TextY = 0;
int16_t font_size = 2;
uint8_t frame_modified = 0;
uint8_t fli_modified = 0;
uint8_t wrapped = 0;
// Counts from 1; frame_count + 1 is the scratch frame, so with 0 frames that is 1.
int16_t crnt_frame = 1;
Fli_head fliheader = {};
// Negative means no open work file; CloseWorkFile treats 0 as a real handle.
Jfile outfile = -1;
// "UNTITLED" fills it exactly: 8 characters plus the terminator.
char filebuff[9] = "UNTITLED";
uint8_t default_map[FLI_COLORS_SIZE] = {};

int16_t flashit = 0;
uint8_t flash_on = 0, flash_off = 1;
int16_t flash_interval = 12, flash_pers = 1;
