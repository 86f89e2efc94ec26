// Frame navigation: decoding the chain of the work file up to a frame, and
// the frame-header walks that keep the header's size field right.
#include "store/navigation.h"

#include <cstring>

#include "palette/palette.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "store/store.h"

namespace {

// last_frame as it is before frame 1: no pixels, no colours.
void clear_last_frame() {
    aa_clear_screen(last_frame);
    std::memset(last_frame->cmap, 0, FLI_COLORS_SIZE);
}

int32_t file_length(Jfile file) {
    int32_t here = dos_tell(file);
    int32_t end = dos_seek(file, 0, DOS_SEEK_END);
    if (here >= 0) dos_seek(file, here, DOS_SEEK_SET);
    return end;
}

// Length of the frame at offset, checked against the file's end; 0 if none.
int32_t frame_length_at(int32_t offset, int32_t end) {
    if (offset < 0 || end < 0 || end - offset < FLI_FRAME_HEAD_SIZE) return 0;
    uint8_t bytes[FLI_FRAME_HEAD_SIZE];
    if (dos_seek(outfile, offset, DOS_SEEK_SET) != offset) return 0;
    if (dos_rw(outfile, bytes, FLI_FRAME_HEAD_SIZE, DOS_READ) != FLI_FRAME_HEAD_SIZE) return 0;
    Fli_frame frame;
    fli_frame_from_bytes(bytes, &frame);
    if (frame.type != FLIF_MAGIC || frame.size < FLI_FRAME_HEAD_SIZE || frame.size > end - offset) return 0;
    return frame.size;
}

}  // namespace

int16_t SetFrame(int16_t t, int16_t show) {
    const int n = fliheader.frame_count;
    int b = crnt_frame;
    // Nothing lies beyond the scratch frame, and nothing before frame 0.
    int target = t < 0 ? 0 : t > n + 1 ? n + 1 : t;
    const bool scratch = target > n;
    const int d = scratch ? target - 1 : target;

    if (d < b || d == 0 || b < 0) {
        clear_last_frame();
        dos_seek(outfile, fliheader.frame1_off, DOS_SEEK_SET);
        b = 0;
    }
    // A damaged frame leaves the picture as far as it was decoded.
    while (b < d) {
        fli_read_display_frame(outfile, last_frame, 0);
        b++;
    }
    if (show) {
        if (scratch) {
            aa_clear_screen(aa_screen);
            ReadScratchBuffer();
            SetInterfaceColors();
            b++;
        } else {
            aa_copy_screen(last_frame, aa_screen);
        }
        aa_set_colors(0, 256, aa_colors);
    }
    crnt_frame = int16_t(b);
    return int16_t(b);
}

int16_t NextFrame() {
    const int n = fliheader.frame_count;
    const int t = crnt_frame > n ? 1 : crnt_frame + 1;
    crnt_frame = SetFrame(int16_t(t), 1);
    return 0;
}

int16_t PreviousFrame() {
    const int n = fliheader.frame_count;
    const int t = crnt_frame <= 1 ? n + 1 : crnt_frame - 1;
    crnt_frame = SetFrame(int16_t(t), 1);
    return 0;
}

int32_t FrameLengthAt(int32_t offset) {
    const int32_t here = dos_tell(outfile);
    const int32_t len = frame_length_at(offset, file_length(outfile));
    dos_seek(outfile, here, DOS_SEEK_SET);
    return len;
}

int32_t ChainEnd() {
    const int32_t here = dos_tell(outfile);
    const int32_t end = file_length(outfile);
    int32_t pos = fliheader.frame1_off;
    for (int i = 0; i < fliheader.frame_count && pos >= 0; i++) {
        const int32_t len = frame_length_at(pos, end);
        pos = len > 0 ? pos + len : -1;
    }
    dos_seek(outfile, here, DOS_SEEK_SET);
    return pos;
}

void DropRingFrame() {
    if (wrapped) {
        // A file that says it is finished but has no ring frame behind its
        // chain loses nothing here.
        const int32_t ring = FrameLengthAt(ChainEnd());
        if (ring > 0 && fliheader.size - ring >= FLI_HEAD_SIZE) fliheader.size -= ring;
    }
    wrapped = 0;
}
