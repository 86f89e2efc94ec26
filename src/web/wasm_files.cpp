// What the wasm builds' C library leaves out of the file calls the FLI
// library makes. Its file systems (the page's memory, node's files seen
// through it) cannot punch holes: the call fails as it does on a Linux file
// system without them, and the caller, which only gives space back with
// it, goes on.
#include <cerrno>
#include <fcntl.h>

extern "C" int fallocate(int, int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
}
