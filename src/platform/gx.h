// The player's virtual-buffer and display layer: 256-colour virtual bitmaps
// in conventional, extended or expanded memory, the display check and the
// mode switch.
//
// Each memory is a heap pool with a free size and a "driver present" answer
// taken from the environment on first use:
//   CELOVIEW_CONV_FREE, CELOVIEW_XMS_FREE, CELOVIEW_EMS_FREE   free bytes
//   CELOVIEW_XMS, CELOVIEW_XMM, CELOVIEW_EMS                   1 present / 0 absent
// Creating a buffer takes its size from its memory's free size; destroying
// it gives the size back.
//
// Results: 0 for success, negative for failure.
#pragma once

#include <cstdint>

// Memory types.
constexpr int GX_CONVENTIONAL = 0;
constexpr int GX_EXPANDED = 1;
constexpr int GX_EXTENDED = 3;

// Display types: the only one there is, VGA 320 x 200 x 256.
constexpr int GX_VGA_320x200x256 = 8;

// Result codes.
constexpr int GX_SUCCESS = 0;
constexpr int GX_ERR_NOMEM = -1;       // not enough free memory, or the allocation failed
constexpr int GX_ERR_BADARG = -2;      // unknown memory or display type, bad size, no buffer
constexpr int GX_ERR_NODRIVER = -3;    // the memory's driver is absent
constexpr int GX_ERR_NODISPLAY = -4;   // no display of that type, or the mode could not be set

// A virtual bitmap: one byte a pixel, width bytes a row, row after row.
struct GXHEADER {
    int16_t vtype;      // memory type it lives in
    int16_t dtype;      // display type it was made for
    int32_t width;      // pixels a row
    int32_t height;     // rows
    int64_t size;       // bytes taken from the memory's free size
    uint8_t *vptr;      // the pixels; null when no buffer is held
};

// Creates a width x height bitmap in memory vtype and fills header; the
// pixels start as 0. Returns 0 on success.
int GXCREATEVIRTUAL(int vtype, GXHEADER *header, int dtype, int32_t width, int32_t height);
// Releases the buffer and gives its size back; a header without a buffer is
// left alone.
int GXDESTROYVIRTUAL(GXHEADER *header);
// Free bytes of memory vtype (0 for an unknown type).
int64_t GXVIRTUALFREE(int vtype);
// Bytes a width x height bitmap of display type dtype needs (0 when invalid).
int64_t GXVIRTUALSIZE(int dtype, int32_t width, int32_t height);
// 0 when an XMS driver is present.
int GXXMSINSTALLED();
// 0 when the extended memory manager is ready (needs the XMS driver).
int GXINSTALLXMM(int flags);
// 0 when an EMS driver is present.
int GXEMSINSTALLED();
// Copies the source rectangle (x1, y1)-(x2, y2), corners included, unchanged
// to (x, y) of the destination. The rectangle is clipped to the source and
// the copy to the destination's edges. Operation 0 (plain copy) only.
int GXVIRTUALVIRTUAL(const GXHEADER *src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     GXHEADER *dst, int32_t x, int32_t y, int op);
// Selects the display type; fails when no display can be shown.
int GXSETDISPLAY(int dtype);
// 1: enter the selected display's graphics mode; 0: back to text mode.
int GXSETMODE(int mode);
