// The program-wide state of the editor, in one place.
#include "shell/shell.h"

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
int16_t crnt_frame = 1;
Fli_head fliheader = {};
Jfile outfile = -1;
char filebuff[9] = "UNTITLED";
uint8_t default_map[FLI_COLORS_SIZE] = {};

FILE *backfp = nullptr;
int16_t fill_flag = 0, spray_style = 0;
int16_t spray_count = 45, spray_rad = 40;
int16_t flashit = 0;
uint8_t flash_on = 0, flash_off = 1;
int16_t flash_interval = 12, flash_pers = 1;
int16_t background_flag = 2;
uint8_t brush_tool = 1, line_tool = 0, wipe_tool = 0, fill_tool = 0, text_tool = 0, circle_tool = 0,
        rectangle_tool = 0, ellipse_tool = 0, spray_tool = 0, spray_type = 0, fill_state = 0;
uint8_t fnt_small = 1, fnt_large = 0;
