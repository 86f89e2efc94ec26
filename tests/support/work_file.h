// The bytes of an open handle as its readers see them: the editor's work
// file in the order of its pieces, not as they happen to lie on disk.
#pragma once

#include <cstdint>
#include <vector>

#include "fli/spliced.h"

inline std::vector<uint8_t> handle_bytes(Jfile file) {
    const int32_t size = dos_size(file);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    if (size > 0 && !dos_pread(file, bytes.data(), size, 0)) bytes.clear();
    return bytes;
}
