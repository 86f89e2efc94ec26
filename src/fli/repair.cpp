// Finding how much of a file is sound, and writing that part again with our
// own encoder: what opening a damaged animation and `flitool recode` keep.
#include <cstring>

#include "fli/fli.h"
#include "platform/platform.h"

namespace {

void clear_screen_and_map(Vscreen *screen) {
    aa_clear_screen(screen);
    std::memset(screen->cmap, 0, FLI_COLORS_SIZE);
}

bool same_picture(const Vscreen *a, const Vscreen *b) {
    for (int y = 0; y < a->h; y++)
        if (std::memcmp(a->p + y * a->bpr, b->p + y * b->bpr, size_t(a->w)) != 0) return false;
    return std::memcmp(a->cmap, b->cmap, FLI_COLORS_SIZE) == 0;
}

}  // namespace

int fli_scan(Jfile file, const Fli_head *head, Vscreen *screen, Vscreen *first, Fli_scan *scan) {
    scan->sound = 0;
    scan->ring = 0;
    scan->end = FLI_HEAD_SIZE;
    if (dos_seek(file, FLI_HEAD_SIZE, DOS_SEEK_SET) != FLI_HEAD_SIZE) return AA_ERR_SEEK;
    clear_screen_and_map(screen);
    while (scan->sound < head->frame_count) {
        if (fli_read_display_frame(file, screen, 0) < 0) break;
        if (scan->sound == 0) aa_copy_screen(screen, first);
        scan->sound++;
        scan->end = dos_tell(file);
    }
    if (scan->sound > 0 && scan->sound == head->frame_count &&
        fli_read_display_frame(file, screen, 0) == AA_SUCCESS && same_picture(screen, first)) {
        scan->ring = 1;
        scan->end = dos_tell(file);
    }
    return scan->end < 0 ? AA_ERR_SEEK : AA_SUCCESS;
}

int fli_recode(Jfile in, int count, int speed, Jfile out, Fli_head *head, Vscreen *screen, Vscreen *last) {
    std::memset(head, 0, sizeof *head);
    head->size = FLI_HEAD_SIZE;
    head->type = FLIH_MAGIC;
    head->width = 320;
    head->height = 200;
    head->bits_a_pixel = 8;
    head->speed = int16_t(speed);
    head->frame1_off = FLI_HEAD_SIZE;
    uint8_t bytes[FLI_HEAD_SIZE];
    fli_head_to_bytes(head, bytes);
    if (dos_seek(out, 0, DOS_SEEK_SET) != 0 || dos_rw(out, bytes, FLI_HEAD_SIZE, DOS_WRITE) != FLI_HEAD_SIZE)
        return AA_ERR_SHORTWRITE;
    if (dos_seek(in, FLI_HEAD_SIZE, DOS_SEEK_SET) != FLI_HEAD_SIZE) return AA_ERR_SEEK;
    clear_screen_and_map(screen);
    clear_screen_and_map(last);
    for (int i = 0; i < count; i++) {
        int err = fli_read_display_frame(in, screen, 0);
        if (err < 0) return err;
        err = fli_write_next(out, head, screen, last);
        if (err < 0) return err;
        aa_copy_screen(screen, last);
    }
    return fli_end(out, head, last, screen);
}
