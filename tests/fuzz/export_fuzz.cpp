// The export's reading of FLI and FLC files and its writers, on any bytes:
// the input as a file, read by the frame source, written as GIF and as an
// animated PNG into memory. Nothing may crash, leak or read out of bounds;
// a file the source refuses is simply refused.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/export.h"
#include "formats/fli_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = memfd_create("export_fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (ExportKind kind : {ExportKind::Gif, ExportKind::Apng}) {
        FlicFileSource source;
        if (!source.open(path.c_str())) break;
        // Pictures that large take long to code and teach nothing more.
        if (int64_t(source.width()) * source.height() > 320 * 200) break;
        ExportOptions options;
        options.kind = kind;
        MemorySink sink;
        ExportReport report;
        (void)ExportFrames(source, options, sink, nullptr, &report);
    }
    close(fd);
    return 0;
}
