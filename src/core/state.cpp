// The program-wide state of the editor.
#include "core/state.h"

Vscreen *work_frame = nullptr;
uint8_t *image_buffer = nullptr;
uint8_t *restore_buffer = nullptr;
uint8_t *object_buffer = nullptr;
FILE *ImageFile = nullptr;
int16_t ivmode = 0;
char defpath[PATH_BYTES] = "";
int16_t defdrive = 0;
int16_t crnt_drive = 0;
char sourcepath[PATH_BYTES] = "";
int16_t draw_tool = DEFAULT_TOOL;
int16_t crnt_color = DEFAULT_COLOR;
int16_t TextX = 0, TextY = 0;
int16_t font_size = 2;
uint8_t frame_modified = 0;
uint8_t fli_modified = 0;
// The 8 characters of "UNTITLED" and the terminator fill all 9 bytes; a longer default would not
// compile.
char filebuff[NAME_BUFF_SIZE] = "UNTITLED";
char savefilebuff[NAME_BUFF_SIZE] = "";
uint8_t default_map[FLI_COLORS_SIZE] = {};
// Five digits and a terminator just fit the highest frame number, MAX_FRAMES (32000).
char crnt_framebuff[6] = "SCR";

// Leaves fli_modified alone, as no stored frame changes here.
void PictureChanged() { frame_modified = 1; }
