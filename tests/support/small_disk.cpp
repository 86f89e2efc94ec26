/*
 * Gives a test a tmpfs whose free space it can set. private_mounts must succeed first, then
 * mount_it; leave_free and roomy resize the mounted disk in place, so its files stay.
 */
#include "small_disk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;

bool private_mounts() {
    static int done = -1;
    if (done >= 0) return done == 1;
    done = 0;
    // Read before unshare, since in a new user namespace without a mapping the old ids no longer
    // show.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (uid != 0) {
        // The kernel refuses an unprivileged gid_map until setgroups is denied.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    done = 1;
    return true;
}

bool SmallDisk::mount_it(const fs::path &base) {
    dir_ = base / ("celorama-disk-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    return mount("celorama", dir_.c_str(), "tmpfs", 0, "size=64m") == 0;
}

SmallDisk::~SmallDisk() {
    umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool SmallDisk::leave_free(long free_bytes) {
    struct statvfs st;
    if (statvfs(dir_.c_str(), &st) != 0) return false;
    // The limit counts used space too: with 8,192 bytes used, leaving 4,096 free means a size of
    // 12,288.
    const long used = long(st.f_blocks - st.f_bfree) * long(st.f_frsize);
    const std::string opts = "size=" + std::to_string(used + free_bytes);
    return mount("celorama", dir_.c_str(), "tmpfs", MS_REMOUNT, opts.c_str()) == 0;
}

bool SmallDisk::roomy() { return mount("celorama", dir_.c_str(), "tmpfs", MS_REMOUNT, "size=64m") == 0; }
