// FLI files and the handles they are read and written through: the
// headers' byte layouts, creating, opening, writing and reading frames
// (files.cpp).
#pragma once

#include <cstdint>

#include "fli/format.h"
#include "fli/screens.h"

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
// with show set then waits for vertical retrace (the frame decoded onto the
// display's own screen has its colours on the display already).
int fli_read_display_frame(Jfile file, Vscreen *screen, int show);
int fli_next_frame(Jfile file);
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
