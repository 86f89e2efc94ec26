// Any bytes as a paste buffer file: the reader either refuses them or gives
// a block that fits the screen, and never touches memory past its buffer.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "objects/objects.h"

namespace {

constexpr size_t CAPACITY = 64006;   // a whole-screen image block

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // fmemopen wants a writable buffer and refuses a size of 0.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    FILE *f = fmemopen(bytes.data(), size ? size : 1, "rb");
    if (!f) return 0;
    if (size == 0) std::fgetc(f);
    // Exactly the buffer's size on the heap, so the sanitizer sees any
    // write past it.
    std::vector<uint8_t> buffer(CAPACITY);
    const int16_t result = ReadPasteStream(f, buffer.data(), buffer.size());
    std::fclose(f);
    if (result < 0 || result > 4) std::abort();
    if (result == 0) {
        const size_t w = size_t(buffer[0] | (buffer[1] << 8)) + 1;
        const size_t h = size_t(buffer[2] | (buffer[3] << 8)) + 1;
        if (w > 320 || h > 200) std::abort();
        // A block is accepted only when the file held all of it.
        if (size < 8 * ((w + 7) / 8) * h + 6) std::abort();
    }
    return 0;
}
