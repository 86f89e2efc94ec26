// Any bytes as an object file: the reader either refuses them and writes
// nothing, or gives the file's record and a block that fits the screen, its
// pixels all from the file (padding the file lacks as 0), and never touches
// memory past its buffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "objects/objects.h"

namespace {

constexpr size_t CAPACITY = 64006;   // a whole-screen image block

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Exactly the sizes on the heap, so the sanitizer sees any read or
    // write past them.
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint8_t> block(CAPACITY, 0xAB);
    ObjectHead rec = {-7, -7, -7, -7, -7, -7};
    const ObjectResult result = ParseObjectFile(bytes.data(), bytes.size(), &rec, block.data(), block.size());
    if (result != ObjectResult::Done && result != ObjectResult::Damaged) std::abort();
    if (result == ObjectResult::Damaged) {
        if (rec.defined != -7) std::abort();
        for (uint8_t b : block)
            if (b != 0xAB) std::abort();
        return 0;
    }
    const size_t w = size_t(block[0] | (block[1] << 8)) + 1;
    const size_t h = size_t(block[2] | (block[3] << 8)) + 1;
    if (w > 320 || h > 200) std::abort();
    // Every pixel from the file; the padding as far as the file has it, then 0.
    if (size < 12 + 4 + w * h) std::abort();
    const size_t length = 8 * ((w + 7) / 8) * h + 6;
    for (size_t i = 0; i < length; i++)
        if (block[i] != (12 + i < size ? bytes[12 + i] : 0)) std::abort();
    for (size_t i = length; i < CAPACITY; i++)
        if (block[i] != 0xAB) std::abort();
    // The record as the file has it (LOAD sets it afresh).
    if (rec.defined != int16_t(bytes[0] | bytes[1] << 8) || rec.angle != int16_t(bytes[2] | bytes[3] << 8))
        std::abort();
    return 0;
}
