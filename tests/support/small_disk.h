// A small tmpfs for tests of a disk that fills up, mounted in a private
// mount namespace of the test process; its free space is set page by page.
#pragma once

#include <filesystem>

// A private mount namespace in which this process may mount a tmpfs; false
// when the system does not allow it (the test is then skipped).
bool private_mounts();

class SmallDisk {
public:
    bool mount_it(const std::filesystem::path &base);
    ~SmallDisk();
    // Leaves exactly `free_bytes` (whole pages) free; false when tmpfs refuses.
    bool leave_free(long free_bytes);
    bool roomy();
    const std::filesystem::path &dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};
