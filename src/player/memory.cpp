// Playing from memory: the whole file after its header is loaded into one
// virtual buffer, 320 bytes a row, and read back as a byte stream through
// the 64000-byte staging page, one page of 200 rows at a time.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "fli/frame_reader.h"
#include "platform/platform.h"
#include "player/player.h"

static void LoadFileX();

namespace {

constexpr int32_t ROW_BYTES = 320;
constexpr int32_t PAGE_ROWS = 200;
constexpr int32_t PAGE_BYTES = ROW_BYTES * PAGE_ROWS;

int32_t page = 0;          // next page of memptr to stage
int32_t position = 0;      // read position in the staged page; 0: stage the next page first
int64_t stream_size = 0;   // bytes of the file that memptr holds
int64_t stream_start = 0;  // where frame 1 starts in the stream (the file's offset less 128)
GXHEADER frame_buffer;     // work_buffer's memory

// Bytes of the stream read so far.
int64_t stream_offset() {
    return position == 0 ? int64_t(page) * PAGE_BYTES : int64_t(page - 1) * PAGE_BYTES + position;
}

// Makes memptr in one memory and loads the file into it. Returns 1 when
// loaded, 0 after printing why not (the message only when print_errors).
int try_memory(int vtype, int32_t rows, bool print_errors) {
    const bool extended = vtype == GX_EXTENDED;
    const char *name = extended ? "Extended" : "Expanded";
    const char *lower = extended ? "extended" : "expanded";
    if ((extended ? GXXMSINSTALLED() : GXEMSINSTALLED()) != 0) {
        if (print_errors) std::printf("\nERROR - %s memory unavailable\n", name);
        return 0;
    }
    if (extended && GXINSTALLXMM(0) != 0) {
        if (print_errors) std::printf("\nERROR - Cannot access extended memory\n");
        return 0;
    }
    int64_t free_bytes = GXVIRTUALFREE(vtype);
    int64_t needed = GXVIRTUALSIZE(GX_VGA_320x200x256, ROW_BYTES, rows);
    if (free_bytes < needed) {
        if (print_errors)
            std::printf("\nERROR - Insufficient %s memory available\n"
                        "%s memory reported : %" PRId64 "\n"
                        "%s memory required : %" PRId64 "\n",
                        lower, name, free_bytes, name, needed);
        return 0;
    }
    if (GXCREATEVIRTUAL(vtype, &memptr, GX_VGA_320x200x256, ROW_BYTES, rows) != 0) {
        if (print_errors) std::printf("\nERROR - Cannot create %s memory buffer\n", lower);
        return 0;
    }
    if (notify) std::printf("Loading flic into %s memory...\n", name);
    LoadFileX();
    return 1;
}

}  // namespace

// The chunk bytes of the largest frame that memory playback reads from
// outfile (the header's frame count of frames from offset 128, as far as
// they are whole), each counted only as far as the file goes; at least 1.
static int64_t LargestFrame() {
    HandleSource source;
    source.attach(outfile, ffblk.ff_fsize);
    if (flc_file) return flc_largest_frame(source, first_frame_off, fliheader.frame_count);
    int64_t largest = 1, pos = FLI_HEAD_SIZE;
    for (int i = 0; i < fliheader.frame_count; i++) {
        FrameAt frame;
        const FrameStatus status = read_frame_head(source, pos, &frame);
        // Playback ends at a frame like this, so nothing behind it counts;
        // one cut short by the end counts as far as the file holds it.
        if (status != FrameStatus::Ok && status != FrameStatus::PastEnd) break;
        const int64_t data = std::min<int64_t>(frame.chunk_bytes(), ffblk.ff_fsize - pos - FLI_FRAME_HEAD_SIZE);
        largest = std::max(largest, data);
        pos += FLI_FRAME_HEAD_SIZE + data;
    }
    return largest;
}

int CreateFrameBuffer() {
    work_buffer_size = LargestFrame();
    const int64_t rows = (work_buffer_size + ROW_BYTES - 1) / ROW_BYTES;
    if (rows > INT32_MAX || GXCREATEVIRTUAL(GX_CONVENTIONAL, &frame_buffer, GX_VGA_320x200x256, ROW_BYTES,
                                            int32_t(rows)) != 0)
        return 0;
    work_buffer = frame_buffer.vptr;
    return 1;
}

void DestroyFrameBuffer() {
    if (frame_buffer.vptr) GXDESTROYVIRTUAL(&frame_buffer);
    work_buffer = nullptr;
    work_buffer_size = 0;
}

int CreateVirtualBuffers() {
    if (GXCREATEVIRTUAL(GX_CONVENTIONAL, &localptr, GX_VGA_320x200x256, ROW_BYTES, PAGE_ROWS) != 0) return 0;
    // A file shorter than its header cannot have got this far, but the row
    // count must not go negative even so; beyond 2^31 rows no memory fits.
    int64_t data = std::max<int64_t>(ffblk.ff_fsize - FLI_HEAD_SIZE, 0);
    int32_t rows = int32_t(std::min<int64_t>(data / ROW_BYTES + 1, INT32_MAX));

    if (mem_mode == MEM_AUTO &&
        GXVIRTUALFREE(GX_CONVENTIONAL) >= GXVIRTUALSIZE(GX_VGA_320x200x256, ROW_BYTES, rows) &&
        GXCREATEVIRTUAL(GX_CONVENTIONAL, &memptr, GX_VGA_320x200x256, ROW_BYTES, rows) == 0) {
        if (notify) std::printf("Loading flic into Conventional memory...\n");
        LoadFileX();
        mem_mode = MEM_CONVENTIONAL;
        return 1;
    }
    if (mem_mode == MEM_AUTO || mem_mode == MEM_EXTENDED) {
        bool forced = mem_mode == MEM_EXTENDED;
        if (try_memory(GX_EXTENDED, rows, forced)) {
            mem_mode = MEM_EXTENDED;
            return 1;
        }
        if (forced) return 0;
    }
    if (mem_mode == MEM_AUTO || mem_mode == MEM_EXPANDED) {
        bool forced = mem_mode == MEM_EXPANDED;
        if (try_memory(GX_EXPANDED, rows, forced)) {
            mem_mode = MEM_EXPANDED;
            return 1;
        }
        if (forced) return 0;
    }
    mem_mode = MEM_DISK;
    return 1;
}

void DestroyVirtualBuffers() {
    if (memptr.vptr) GXDESTROYVIRTUAL(&memptr);
    if (localptr.vptr) GXDESTROYVIRTUAL(&localptr);
    stream_size = 0;
}

static void LoadFileX() {
    uint8_t head[FLI_HEAD_SIZE];
    (void)dos_seek(outfile, 0, DOS_SEEK_SET);   // the read that follows fails when this does
    if (dos_rw(outfile, head, FLI_HEAD_SIZE, DOS_READ) == FLI_HEAD_SIZE) fli_head_from_bytes(head, &fliheader);
    int64_t wanted = std::max<int64_t>(ffblk.ff_fsize - FLI_HEAD_SIZE, 0);
    int64_t moved = 0;
    while (moved < wanted) {
        int32_t ask = int32_t(std::min<int64_t>(PAGE_BYTES, wanted - moved));
        int32_t got = dos_rw(outfile, localptr.vptr, ask, DOS_READ);
        if (got <= 0) break;
        // A partial page fills only the rows it reaches; clipping keeps the
        // copy inside memptr.
        GXVIRTUALVIRTUAL(&localptr, 0, 0, ROW_BYTES - 1, PAGE_ROWS - 1, &memptr, 0,
                         int32_t(std::min<int64_t>(moved / ROW_BYTES, INT32_MAX)), 0);
        moved += got;
        // The file is shorter than when it was found: what was read is all
        // there is, and a later page would land on the wrong rows.
        if (got < ask) break;
    }
    stream_size = std::min(moved, memptr.size);
    xrewind();
}

void xrewind() {
    stream_start = std::max<int64_t>(first_frame_off - FLI_HEAD_SIZE, 0);
    page = int32_t(stream_start / PAGE_BYTES);
    position = int32_t(stream_start % PAGE_BYTES);
    if (position != 0) {   // inside a page: that page is staged
        GXVIRTUALVIRTUAL(&memptr, 0, page * PAGE_ROWS, ROW_BYTES - 1, page * PAGE_ROWS + PAGE_ROWS - 1, &localptr, 0, 0, 0);
        page++;
    }
}

static int32_t xread(uint8_t *buffer, int32_t size) {
    int32_t delivered = 0;
    while (delivered < size) {
        int64_t offset = stream_offset();
        if (offset >= stream_size) break;  // the end of the file: a short read
        if (position == 0) {
            GXVIRTUALVIRTUAL(&memptr, 0, page * PAGE_ROWS, ROW_BYTES - 1, page * PAGE_ROWS + PAGE_ROWS - 1,
                             &localptr, 0, 0, 0);
            page++;
        }
        int64_t transfer = std::min<int64_t>({size - delivered, PAGE_BYTES - position, stream_size - offset});
        std::memcpy(buffer + delivered, localptr.vptr + position, size_t(transfer));
        delivered += int32_t(transfer);
        position += int32_t(transfer);
        if (position == PAGE_BYTES) position = 0;
    }
    return delivered;
}

static int xfli_read_display_frame(Vscreen *screen, int see_colors) {
    // Chunks that do not fit work_buffer (only a frame cut short by the
    // file's end) end playback like any damaged frame.
    const int64_t at = stream_offset();
    StreamSource source(xread, work_buffer, work_buffer ? work_buffer_size : 0, at);
    FrameAt frame;
    FrameStatus status = read_frame_head(source, at, &frame);
    if (status != FrameStatus::Ok) return frame_status_error(status);
    if (frame.chunk_bytes() == 0) return AA_SUCCESS;
    status = read_frame_chunks(source, &frame);
    if (status != FrameStatus::Ok) return frame_status_error(status);
    const int err = fli_uncomp(screen, &frame.head, frame.chunks);
    if (err == AA_SUCCESS && see_colors) wait_retrace();
    return err;
}

// An FLC's frame from the stream, prefix frames passed over, onto its picture.
static int xflc_read_display_frame() {
    for (;;) {
        const int64_t at = stream_offset();
        StreamSource source(xread, work_buffer, work_buffer ? work_buffer_size : 0, at);
        FrameAt frame;
        FrameStatus status = read_frame_head(source, at, &frame, FLC_PREFIX_MAGIC);
        if (status != FrameStatus::Ok) return frame_status_error(status);
        if (frame.chunk_bytes() > 0) {
            status = read_frame_chunks(source, &frame);
            if (status != FrameStatus::Ok) return frame_status_error(status);
        }
        if (frame.head.type == FLC_PREFIX_MAGIC) continue;
        if (frame.chunk_bytes() == 0) return AA_SUCCESS;
        const int err = fli_uncomp_canvas(&flc_picture, frame.chunks, frame.chunk_bytes(), uint16_t(frame.head.chunks), true);
        if (err == AA_SUCCESS) {
            picture_set_colors(flc_picture.rgb);
            wait_retrace();
        }
        return err;
    }
}

int xfli_next_frame() { return flc_file ? xflc_read_display_frame() : xfli_read_display_frame(aa_screen, 1); }
