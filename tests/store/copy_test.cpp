// LOAD's copy (CopyFileSafely) both ways it moves the bytes: by the kernel,
// and through memory, where the kernel cannot (forced here, and met for
// real across file systems and on files whose size the kernel does not
// know). Either way the target gets exactly the bytes asked for, or stays
// as it was with the errno that says why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/user_files.h"
#include "small_disk.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_all(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v) b = uint8_t(rng());
    return v;
}

class Copy : public ::testing::TestWithParam<bool> {
  protected:
    fs::path dir;
    void SetUp() override {
        UseKernelCopy(GetParam());
        char pattern[] = "/tmp/celorama-copy-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override {
        UseKernelCopy(true);
        fs::remove_all(dir);
    }
};

TEST_P(Copy, GivesTheBytesAskedForOrLeavesTheTargetAsItWas) {
    // Past one piece of the copy through memory, and not a whole number of them.
    const std::vector<uint8_t> source = noise(3 * 64000 + 4321, 7), old = noise(1000, 8);
    write_all(dir / "from", source);
    struct Case {
        int64_t length;
        bool done;
    } cases[] = {{-1, true}, {0, true}, {1, true}, {64000, true}, {int64_t(source.size()), true},
                 {int64_t(source.size()) + 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        write_all(dir / "to", old);
        ASSERT_EQ(CopyFileSafely((dir / "from").c_str(), (dir / "to").c_str(), c.length), c.done ? 0 : 1);
        const size_t n = c.length < 0 ? source.size() : size_t(c.length);
        if (c.done) EXPECT_EQ(read_all(dir / "to"), std::vector<uint8_t>(source.begin(), source.begin() + long(n)));
        else EXPECT_EQ(read_all(dir / "to"), old);
    }
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_P(Copy, CrossesFileSystemsAndReadsFilesOfUnknownSize) {
    // A file on another file system, which the kernel may refuse to copy from.
    if (fs::is_directory("/dev/shm")) {
        const fs::path other = fs::path("/dev/shm") / ("celorama-copy-" + std::to_string(getpid()));
        const std::vector<uint8_t> source = noise(200000, 9);
        write_all(other, source);
        const int r = CopyFileSafely(other.c_str(), (dir / "to").c_str());
        fs::remove(other);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(read_all(dir / "to"), source);
    }
    // A file that says it is empty and is not, which the kernel copies as empty.
    const std::vector<uint8_t> version = read_all("/proc/version");
    ASSERT_FALSE(version.empty());
    ASSERT_EQ(CopyFileSafely("/proc/version", (dir / "proc").c_str()), 0);
    EXPECT_EQ(read_all(dir / "proc"), version);
}

TEST_P(Copy, AFullDiskFailsWithNoRoomAndKeepsTheTarget) {
    if (!private_mounts()) GTEST_SKIP() << "no private mounts here";
    SmallDisk disk;
    ASSERT_TRUE(disk.mount_it(dir));
    const std::vector<uint8_t> source = noise(1 << 20, 10), old = noise(5000, 11);
    write_all(dir / "from", source);
    write_all(disk.dir() / "to", old);
    ASSERT_TRUE(disk.leave_free(256 * 1024));
    errno = 0;
    EXPECT_EQ(CopyFileSafely((dir / "from").c_str(), (disk.dir() / "to").c_str()), 1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(read_all(disk.dir() / "to"), old);
    ASSERT_TRUE(disk.roomy());
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.dir()), fs::directory_iterator()), 1) << "a temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Ways, Copy, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "ByTheKernel" : "ThroughMemory"; });

}  // namespace
