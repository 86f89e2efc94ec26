// Fuzz target for the FLI reader: the input is taken as a whole file
// (header, then frames read one by one onto a memory screen; an FLC's onto
// a picture of its size), a second time as the chunks of one frame held in
// memory, and a third time as the chunks of an FLC frame on a picture of
// one of a few sizes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fli/flc.h"
#include "fli/fli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int fd = memfd_create("fli-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static Vscreen *screen = aa_alloc_mem_screen();
    if (fd < 0) return 0;

    if (ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size)) {
        Fli_head head;
        Jfile file = fli_open(path.c_str(), &head);
        if (file >= 0) {
            // Every counted frame and the ring frame, as a player would.
            for (int i = 0; i <= head.frame_count && i < 2000; i++)
                if (fli_read_display_frame(file, screen, 0) < 0) break;
            dos_close(file);
        }
        // An FLC up to a picture of a megabyte: where frame 1 starts, then
        // every frame as the player reads them from disk.
        Flc_head flc;
        if (size >= FLI_HEAD_SIZE && flc_head_from_bytes(data, &flc) == AA_SUCCESS &&
            int64_t(flc.width) * flc.height <= (1 << 20)) {
            static std::vector<uint8_t> pixels;
            pixels.assign(size_t(flc.width) * size_t(flc.height), 0);
            Fli_canvas canvas{flc.width, flc.height, pixels.data(), {}};
            HandleSource source;
            Jfile in = dos_open(path.c_str(), 0);
            if (in >= 0) {
                source.attach(in, int64_t(size));
                const int64_t first = flc_first_frame(source, flc);
                if (dos_seek(in, int32_t(first), DOS_SEEK_SET) == first)
                    for (int i = 0; i <= flc.frames && i < 2000; i++)
                        if (flc_read_frame(in, &canvas) < 0) break;
                dos_close(in);
            }
        }
    }

    if (size >= 2) {
        Fli_frame frame = {};
        frame.type = FLIF_MAGIC;
        frame.chunks = int16_t(get_le16(data));
        frame.size = int32_t(16 + (size - 2));
        fli_uncomp(screen, &frame, data + 2);

        static const int sizes[][2] = {{320, 200}, {75, 41}, {640, 2}, {1, 1}};
        static Fli_canvas canvases[4];
        Fli_canvas &c = canvases[size % 4];
        if (!c.p) {
            c.w = sizes[size % 4][0];
            c.h = sizes[size % 4][1];
            c.p = new uint8_t[size_t(c.w) * size_t(c.h)]();
        }
        fli_uncomp_canvas(&c, data + 2, int64_t(size - 2), get_le16(data), true);
    }
    return 0;
}
