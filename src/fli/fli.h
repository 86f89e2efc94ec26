// The FLI library: 320 x 200 x 8-bit animation files, their frames and
// chunks, off-screen screens, the display's colour table, the animation
// clock and handle-based file I/O. Shared by the editor, the player and
// flitool.
//
// Results: 0 (or a handle) for success, negative for failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/le.h"

// ---- result codes -----------------------------------------------------------
constexpr int AA_SUCCESS = 0;
constexpr int AA_ERR_MISC = -1;
constexpr int AA_ERR_NOMEM = -2;
constexpr int AA_ERR_CANTFIND = -3;     // file could not be opened
constexpr int AA_ERR_CANTMAKE = -4;     // file could not be created
constexpr int AA_ERR_BADTYPE = -5;      // header is not an FLI header of 320 x 200 x 8
constexpr int AA_ERR_BADDATA = -6;      // frame type is not 0xF1FA, or a chunk is damaged
constexpr int AA_ERR_WRONGREZ = -7;
constexpr int AA_ERR_SHORTREAD = -8;
constexpr int AA_ERR_SHORTWRITE = -9;
constexpr int AA_ERR_SEEK = -10;

constexpr uint16_t FLIH_MAGIC = 0xAF11;
constexpr uint16_t FLIF_MAGIC = 0xF1FA;
constexpr int FLI_HEAD_SIZE = 128;
constexpr int FLI_FRAME_HEAD_SIZE = 16;
constexpr int FLI_COLORS_SIZE = 768;     // 256 entries of r, g, b, 6-bit levels
constexpr int FLI_FINISHED = 3;          // flags once the ring frame and header are written

// Chunk kinds.
constexpr int FLI_COLOR = 11;
constexpr int FLI_LC = 12;
constexpr int FLI_BLACK = 13;
constexpr int FLI_BRUN = 15;
constexpr int FLI_COPY = 16;

// FLC, the later variant of the format, read only: any width and height,
// colours of 8-bit levels, a word-oriented line change, prefix frames.
constexpr uint16_t FLCH_MAGIC = 0xAF12;
constexpr uint16_t FLC_PREFIX_MAGIC = 0xF100;   // a frame of settings before frame 1
constexpr int FLC_COLOR256 = 4;                 // colours, levels 0..255
constexpr int FLC_SS2 = 7;                      // word-oriented line change
constexpr int FLC_PSTAMP = 18;                  // a postage-stamp picture, passed over

// The file header as the library keeps it; read and written field by field
// (little-endian) at the offsets of the format.
struct Fli_head {
    int32_t size;            // 0: file length
    uint16_t type;           // 4: FLIH_MAGIC
    uint16_t frame_count;    // 6: frames, the ring frame not counted
    uint16_t width;          // 8
    uint16_t height;         // 10
    uint16_t bits_a_pixel;   // 12
    int16_t flags;           // 14
    int16_t speed;           // 16: delay between frames, 1/70 s units
    int32_t next_head;       // 18: reserved, kept
    int32_t frames_in_table; // 22: reserved, kept
    int16_t file;            // 26: reserved, kept
    int32_t frame1_off;      // 28: offset of frame 1
    uint8_t reserved[FLI_HEAD_SIZE - 32];
};

struct Fli_frame {
    int32_t size;            // bytes of the frame, these 16 included
    uint16_t type;           // FLIF_MAGIC
    uint16_t chunks;
    uint8_t pad[8];
};

// An off-screen (or the display's) picture with its colour map.
struct Vscreen {
    int16_t x, y, w, h, bpr;
    uint8_t *p;              // w x h pixels, bpr bytes a row
    uint8_t *cmap;           // FLI_COLORS_SIZE bytes
    int32_t psize;           // bytes of pixels
    int16_t allocedp;        // the library owns p and cmap
};

// The display: its pixels are display memory, its map is aa_colors.
extern Vscreen *aa_screen;
// The colour table on the display; always equal to the DAC.
extern uint8_t aa_colors[FLI_COLORS_SIZE];

// Byte layouts of the header and frame header (little-endian).
void fli_head_to_bytes(const Fli_head *head, uint8_t out[FLI_HEAD_SIZE]);
void fli_head_from_bytes(const uint8_t in[FLI_HEAD_SIZE], Fli_head *head);
void fli_frame_to_bytes(const Fli_frame *frame, uint8_t out[FLI_FRAME_HEAD_SIZE]);
void fli_frame_from_bytes(const uint8_t in[FLI_FRAME_HEAD_SIZE], Fli_frame *frame);

// ---- files ------------------------------------------------------------------

using Jfile = int;

// Creates the file; head is zeroed, then size 128, type, 320, 200, 8 and
// speed are set and the header is written. Returns the handle.
Jfile fli_create(const char *name, Fli_head *head, int speed);
// The same on a file already open for writing (and reading, for fli_end),
// empty: AA_SUCCESS or a negative result.
int fli_start(Jfile file, Fli_head *head, int speed);
// Opens for reading and writing (reading only when the file is read-only),
// reads and checks the header. Returns the handle or a negative result.
Jfile fli_open(const char *name, Fli_head *head);
// Writes one frame at the current position: the change from last to this
// (colours and pixels), the smallest encoding; a full frame when
// frame_count is 0. Adds its length to size and 1 to frame_count.
[[nodiscard]] int fli_write_next(Jfile file, Fli_head *head, Vscreen *this_screen, Vscreen *last);
// At the end of the last frame: decodes frame 1 into first, writes the ring
// frame (last to first) without counting it, sets flags to FLI_FINISHED,
// rewrites the header. The position is then 128.
[[nodiscard]] int fli_end(Jfile file, Fli_head *head, Vscreen *last, Vscreen *first);
// Reads the next frame from the file's position and applies it to screen;
// with show set also loads its colours into the display and waits for
// vertical retrace.
int fli_read_display_frame(Jfile file, Vscreen *screen, int show);
int fli_next_frame(Jfile file);
// Applies a frame held in memory: frame->size - 16 bytes of chunks at data.
// Every count is checked against the chunk, the frame and the screen.
int fli_uncomp(Vscreen *screen, const Fli_frame *frame, const uint8_t *data, int show);

// What fli_scan found: the frames that decode soundly, whether a ring frame
// behind them leads back to frame 1, the offset behind what is sound, and
// whether any of it departs from the format in ways players accept but our
// writer never makes (packets running into the next line, odd sizes).
struct Fli_scan {
    uint16_t sound;
    int16_t ring;
    int32_t end;
    int16_t lax;
};
// Decodes the frames of file one after another from offset 128 into screen
// (frame 1 kept in first) until one is damaged or missing, the end of the
// file, or, past the header's count, the end its size field gives. The last
// of them is the ring frame when the count makes it one, or when it leads
// back to frame 1 and the count is wrong; a file whose count is wrong
// keeps the frames it holds. The position is left anywhere.
int fli_scan(Jfile file, const Fli_head *head, Vscreen *screen, Vscreen *first, Fli_scan *scan);
// Writes the first count frames of in to out, a new file, decoded and
// encoded again with our encoder, and finishes it with its ring frame; head
// becomes out's header (speed as given). AA_SUCCESS or a negative result.
int fli_recode(Jfile in, int count, int speed, Jfile out, Fli_head *head, Vscreen *screen, Vscreen *last);
// A picture of any size, w x h pixels row after row, with a colour map of
// 8-bit levels (6-bit levels of FLI colour chunks are expanded as the
// display shows them), for reading other writers' files whole.
struct Fli_canvas {
    int w, h;
    uint8_t *p;
    uint8_t rgb[FLI_COLORS_SIZE];
};
// Applies count chunks held in size bytes at data to canvas; flc adds the
// chunk kinds of FLC files. Checked as fli_uncomp checks.
int fli_uncomp_canvas(Fli_canvas *canvas, const uint8_t *data, int64_t size, int count, bool flc);
// Packets decoded since the last call that ran past the end of their line
// into the next one, as other writers' files have them (ours never do).
uint32_t fli_take_spills();

// Encodes the change from last to this as a frame (header and chunks) into
// out, at most fli_frame_bound() bytes; full selects a first frame.
// Returns the frame's length.
int32_t fli_encode_frame(const Vscreen *this_screen, const Vscreen *last, bool full, uint8_t *out);
int32_t fli_frame_bound();

// ---- screens and colours ----------------------------------------------------

Vscreen *aa_alloc_mem_screen();
void aa_free_mem_screen(Vscreen *screen);
void aa_copy_screen(const Vscreen *from, Vscreen *to);   // pixels and colour map
void aa_clear_screen(Vscreen *screen);                   // zero pixels only
void aa_set_colors(int first, int count, const uint8_t *rgb);
// The 6-bit level that the display shows nearest to the 8-bit level v
// (the lower one of two as near).
uint8_t fli_level6(uint8_t v);

// ---- clock ------------------------------------------------------------------

void aa_goclock();
uint32_t aa_getclock();      // 256 counts a BIOS tick

// ---- handle I/O ---------------------------------------------------------------

constexpr int DOS_READ = 0;
constexpr int DOS_WRITE = 1;
constexpr int DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2;

Jfile dos_open(const char *name, int read_write);   // read_write: 0 read only, 2 read and write
Jfile dos_create(const char *name);
void dos_close(Jfile file);
// Reads or writes size bytes in pieces of at most 49152; returns the count moved.
int32_t dos_rw(Jfile file, void *buf, int32_t size, int direction);
[[nodiscard]] int32_t dos_seek(Jfile file, int32_t offset, int mode);  // new position or -1
int32_t dos_tell(Jfile file);
// A program that keeps what it decoded from a file learns of every write
// through dos_rw before it happens: the file, the offset written at and the
// byte count. None is set at first.
void dos_set_write_hook(void (*hook)(Jfile file, int32_t offset, int32_t size));


// ---- memory -----------------------------------------------------------------

// The library's allocations: never empty. When memory runs out the hook (the
// program's clean-up, if one is set) runs, "ERROR - Insufficient memory" is
// printed and the program ends with status 3.
void *fli_alloc(size_t size);
void fli_set_nomem_hook(void (*hook)());

// Little-endian fields: get_le16, get_le32, put_le16, put_le32 (platform/le.h).
