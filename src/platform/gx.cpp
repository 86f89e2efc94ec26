// Virtual bitmaps in three heap pools that stand for conventional, extended
// and expanded memory, so that the player's choice of memory, its messages
// and its exit statuses behave as on a machine with those drivers.
#include "platform/gx.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int64_t MIB = 1024 * 1024;
constexpr int POOLS = 3;                   // conventional, extended, expanded

bool settings_read = false;                // the environment has been read
int64_t pool_free[POOLS];                  // free bytes of each memory
bool xms_present = true;                   // an XMS driver answers
bool xmm_ready = true;                     // the extended memory manager can start
bool ems_present = true;                   // an EMS driver answers
bool xmm_installed = false;                // GXINSTALLXMM has succeeded
int display_selected = -1;                 // display type from GXSETDISPLAY, -1 none

// A setting of plain decimal digits; anything else leaves the default.
int64_t env_number(const char *name, int64_t fallback) {
    const char *text = std::getenv(name);
    if (!text || !*text) return fallback;
    for (const char *c = text; *c; c++)
        if (*c < '0' || *c > '9') return fallback;
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE) return fallback;
    return value;
}

bool env_flag(const char *name, bool fallback) { return env_number(name, fallback ? 1 : 0) != 0; }

void read_settings() {
    if (settings_read) return;
    settings_read = true;
    pool_free[0] = env_number("CELOVIEW_CONV_FREE", 64 * MIB);
    pool_free[1] = env_number("CELOVIEW_XMS_FREE", 256 * MIB);
    pool_free[2] = env_number("CELOVIEW_EMS_FREE", 32 * MIB);
    xms_present = env_flag("CELOVIEW_XMS", true);
    xmm_ready = env_flag("CELOVIEW_XMM", true);
    ems_present = env_flag("CELOVIEW_EMS", true);
}

// Index of a memory type's pool, or -1.
int pool_of(int vtype) {
    switch (vtype) {
    case GX_CONVENTIONAL: return 0;
    case GX_EXTENDED: return 1;
    case GX_EXPANDED: return 2;
    default: return -1;
    }
}

// Whether buffers can be made in that memory at all.
bool pool_usable(int vtype) {
    if (vtype == GX_EXTENDED) return xms_present && xmm_installed;
    if (vtype == GX_EXPANDED) return ems_present;
    return vtype == GX_CONVENTIONAL;
}

}  // namespace

int64_t GXVIRTUALSIZE(int dtype, int32_t width, int32_t height) {
    if (dtype != GX_VGA_320x200x256 || width <= 0 || height <= 0) return 0;
    return int64_t(width) * height;
}

int64_t GXVIRTUALFREE(int vtype) {
    read_settings();
    int pool = pool_of(vtype);
    return pool < 0 ? 0 : pool_free[pool];
}

int GXCREATEVIRTUAL(int vtype, GXHEADER *header, int dtype, int32_t width, int32_t height) {
    read_settings();
    if (!header) return GX_ERR_BADARG;
    std::memset(header, 0, sizeof *header);
    int pool = pool_of(vtype);
    int64_t size = GXVIRTUALSIZE(dtype, width, height);
    if (pool < 0 || size == 0) return GX_ERR_BADARG;
    if (!pool_usable(vtype)) return GX_ERR_NODRIVER;
    if (size > pool_free[pool]) return GX_ERR_NOMEM;
    if (uint64_t(size) > SIZE_MAX) return GX_ERR_NOMEM;
    auto *pixels = static_cast<uint8_t *>(std::calloc(size_t(size), 1));
    if (!pixels) return GX_ERR_NOMEM;
    pool_free[pool] -= size;
    header->vtype = int16_t(vtype);
    header->dtype = int16_t(dtype);
    header->width = width;
    header->height = height;
    header->size = size;
    header->vptr = pixels;
    return GX_SUCCESS;
}

int GXDESTROYVIRTUAL(GXHEADER *header) {
    if (!header || !header->vptr) return GX_ERR_BADARG;
    int pool = pool_of(header->vtype);
    if (pool >= 0) pool_free[pool] += header->size;
    std::free(header->vptr);
    std::memset(header, 0, sizeof *header);
    return GX_SUCCESS;
}

int GXXMSINSTALLED() {
    read_settings();
    return xms_present ? GX_SUCCESS : GX_ERR_NODRIVER;
}

int GXINSTALLXMM(int flags) {
    read_settings();
    if (!xms_present || !xmm_ready) return GX_ERR_NODRIVER;
    xmm_installed = true;
    return GX_SUCCESS;
}

int GXEMSINSTALLED() {
    read_settings();
    return ems_present ? GX_SUCCESS : GX_ERR_NODRIVER;
}

int GXVIRTUALVIRTUAL(const GXHEADER *src, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     GXHEADER *dst, int32_t x, int32_t y, int op) {
    if (!src || !dst || !src->vptr || !dst->vptr || op != 0) return GX_ERR_BADARG;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Work in 64 bits so that no corner can overflow while clipping.
    int64_t sx1 = x1, sy1 = y1, sx2 = x2, sy2 = y2, dx = x, dy = y;
    // Clip the rectangle to the source, moving the target with it.
    if (sx1 < 0) { dx -= sx1; sx1 = 0; }
    if (sy1 < 0) { dy -= sy1; sy1 = 0; }
    sx2 = std::min<int64_t>(sx2, src->width - 1);
    sy2 = std::min<int64_t>(sy2, src->height - 1);
    // Clip the target to the destination.
    if (dx < 0) { sx1 -= dx; dx = 0; }
    if (dy < 0) { sy1 -= dy; dy = 0; }
    sx2 = std::min<int64_t>(sx2, sx1 + (dst->width - 1 - dx));
    sy2 = std::min<int64_t>(sy2, sy1 + (dst->height - 1 - dy));
    if (sx1 > sx2 || sy1 > sy2) return GX_SUCCESS;  // nothing left to copy
    size_t run = size_t(sx2 - sx1 + 1);
    for (int64_t row = sy1; row <= sy2; row++) {
        const uint8_t *from = src->vptr + size_t(row) * size_t(src->width) + size_t(sx1);
        uint8_t *to = dst->vptr + size_t(dy + (row - sy1)) * size_t(dst->width) + size_t(dx);
        std::memmove(to, from, run);
    }
    return GX_SUCCESS;
}

int GXSETDISPLAY(int dtype) {
    if (dtype != GX_VGA_320x200x256 || !platform_display_available()) return GX_ERR_NODISPLAY;
    display_selected = dtype;
    return GX_SUCCESS;
}

int GXSETMODE(int mode) {
    if (mode == 0) return platform_set_vmode(VMODE_TEXT) == 0 ? GX_SUCCESS : GX_ERR_NODISPLAY;
    if (display_selected != GX_VGA_320x200x256) return GX_ERR_NODISPLAY;
    return platform_set_vmode(VMODE_VGA256) == 0 ? GX_SUCCESS : GX_ERR_NODISPLAY;
}
