// The FLI library: 320 x 200 x 8-bit animation files, their frames and
// chunks, off-screen screens, the display's colour table, the animation
// clock and handle-based file I/O. Shared by the editor, the player and
// flitool.
//
// Results: 0 (or a handle) for success, negative for failure. Each part is
// declared beside the file that defines it; this header is all of them.
#pragma once

#include "fli/decode.h"
#include "fli/encode.h"
#include "fli/files.h"
#include "fli/format.h"
#include "fli/repair.h"
#include "fli/screens.h"
#include "platform/le.h"   // little-endian fields: get_le16, get_le32, put_le16, put_le32
