// Saves through a temporary file beside the target, renamed over it when complete.
#include "platform/save.h"

#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

const int CLEANUP_SIGNALS[4] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

namespace {

constexpr int MAX_LINKS = 40;   // links followed before a name counts as a loop

char pending_temp[PATH_MAX];                 // the temporary file of the save under way
volatile sig_atomic_t pending_set = 0;       // 1 while pending_temp names one

// The name with every link along it followed to what it names, which need
// not exist; empty (errno ELOOP) for a loop.
std::string follow_links(const std::string &name) {
    std::string path = name;
    for (int i = 0; i < MAX_LINKS; i++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0) return path;
        buf[n] = 0;
        const size_t slash = path.rfind('/');
        path = buf[0] == '/' || slash == std::string::npos ? std::string(buf) : path.substr(0, slash + 1) + buf;
    }
    errno = ELOOP;
    return "";
}

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The user may write it: the system says so, and it has a write bit at all,
// so that a file made read-only is not replaced even by the superuser.
bool may_write(const std::string &path, const struct stat &st) {
    if ((st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return access(path.c_str(), W_OK) == 0;
}

void sync_folder(const std::string &folder) { (void)fo_flush_dir(folder.c_str()); }

// The temporary name of a save of target: hidden, beside it, the target's
// own name and six letters or digits ("dir/.BIG.fli.3FA2C1"), which is how
// RemoveSaveLeftovers knows one.
std::string temp_prefix(const std::string &target) {
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." + target + "." : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".";
}

// A name of that form: a dot, a name, a dot and six letters or digits.
bool is_temp_name(const char *name) {
    const size_t n = std::strlen(name);
    if (n < 9 || name[0] != '.' || name[n - 7] != '.') return false;
    for (size_t i = n - 6; i < n; i++)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Puts the unnamed file of the save in the target's place. A new target
// gets its name in one step (linked under it directly). A file cannot be
// linked over one that exists, so a replaced target takes two: linked to
// a free temporary name beside it (marked for the signal clean-up) and
// renamed over it at once. A run killed outright between the two leaves
// that name behind, so nothing else happens between them: the names are
// made first and the descriptor is closed after; the lock the file holds
// tells the next save into the folder that the name is a leftover. The
// signals are held by the caller.
bool rename_unnamed_file(SaveFile *save) {
    const char *target = save->target.c_str();
    if (!save->replaces) {
        if (fo_link(save->fd, target) == 0) return true;
        if (errno != EEXIST) return false;   // made meanwhile by another: replaced as any other
    }
    const std::string prefix = temp_prefix(save->target);
    char name[PATH_MAX];
    for (int attempt = 0; attempt < 100; attempt++) {
        std::snprintf(name, sizeof name, "%s%06lX", prefix.c_str(),
                      (unsigned long)((uint64_t(getpid()) * 2654435761u + uint64_t(attempt) * 40503u + uint64_t(time(nullptr))) & 0xFFFFFF));
        std::memcpy(pending_temp, name, std::strlen(name) + 1);
        if (fo_link(save->fd, name) == 0) {
            pending_set = 1;
            if (fo_rename(name, target) == 0) {
                pending_set = 0;
                return true;
            }
            const int why = errno;
            (void)fo_unlink(name);
            pending_set = 0;
            errno = why;
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// The folders whose leftovers this run has removed already: once each is enough.
std::mutex swept_mutex;
std::set<std::string> swept;

extern "C" void remove_save_and_end(int sig) {
    RemoveSaveInProgress();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

int BeginSave(const char *name, SaveFile *save) {
    *save = SaveFile{};
    save->target = follow_links(name);
    if (save->target.empty()) return 1;
    struct stat st;
    if (stat(save->target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return 1;
        }
        if (!may_write(save->target, st)) return 1;
        save->replaces = true;
        save->mode = st.st_mode & 07777;
        save->uid = st.st_uid;
        save->gid = st.st_gid;
    } else if (errno != ENOENT) {
        return 1;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        save->mode = 0666 & ~mask;
    }
    const std::string folder = folder_of(save->target);
    struct stat dir;
    if (stat(folder.c_str(), &dir) != 0 || !may_write(folder, dir)) return 1;

    // Beside the target, so that the rename stays on one file system. An
    // unnamed file where the file system has them: a run killed outright
    // then leaves nothing behind; it gets its name only when complete.
    if (save->target.size() + 9 >= sizeof pending_temp) {
        errno = ENAMETOOLONG;
        return 1;
    }
    RemoveSaveLeftovers(folder.c_str());
    // Locked while it lives, named or not, so that no other run's clean-up
    // takes its name for a leftover.
    save->fd = fo_open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (save->fd >= 0) {
        (void)flock(save->fd, LOCK_EX | LOCK_NB);
        return 0;
    }
    const std::string pattern = temp_prefix(save->target) + "XXXXXX";
    for (int attempt = 0; attempt < 10; attempt++) {
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        {
            CleanupSignalsHeld held;
            save->fd = mkstemp(buf.data());
            if (save->fd < 0) return 1;
            std::memcpy(pending_temp, buf.data(), buf.size());
            pending_set = 1;
        }
        fcntl(save->fd, F_SETFD, FD_CLOEXEC);
        (void)flock(save->fd, LOCK_EX | LOCK_NB);
        // Taken for a leftover by another run's clean-up before it was
        // locked: another name.
        struct stat mine, named;
        if (fstat(save->fd, &mine) == 0 && lstat(buf.data(), &named) == 0 && mine.st_ino == named.st_ino &&
            mine.st_dev == named.st_dev) {
            save->temp = buf.data();
            return 0;
        }
        CleanupSignalsHeld held;
        ::close(save->fd);
        save->fd = -1;
        pending_set = 0;
    }
    errno = EEXIST;
    return 1;
}

int EndSave(SaveFile *save, bool ok) {
    if (save->fd < 0) return 1;
    if (ok) {
        // The owner first: a change of owner clears set-id bits that the mode then restores.
        if (save->replaces && fchown(save->fd, save->uid, save->gid) != 0) { /* not ours to give: ours it stays */ }
        ok = fchmod(save->fd, save->mode) == 0;
        if (save->durable) ok = fo_fsync(save->fd) == 0 && ok;
    }
    {
        CleanupSignalsHeld held;
        if (save->temp.empty()) {
            // An unnamed file: named and renamed in one step, closed after
            // (its content is on the disk already, through the fsync, when durable).
            ok = ok && rename_unnamed_file(save);
            const int saved_errno = errno;
            fo_close(save->fd);
            save->fd = -1;
            errno = saved_errno;
        } else {
            ok = fo_close(save->fd) == 0 && ok;
            save->fd = -1;
            ok = ok && fo_rename(save->temp.c_str(), save->target.c_str()) == 0;
            const int saved_errno = errno;
            if (!ok) (void)fo_unlink(save->temp.c_str());
            pending_set = 0;
            errno = saved_errno;
        }
    }
    if (ok && save->durable) sync_folder(folder_of(save->target));
    return ok ? 0 : 1;
}

CleanupSignalsHeld::CleanupSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }

void RemoveSaveInProgress() {
    if (pending_set) {
        unlink(pending_temp);
        pending_set = 0;
    }
}

void RemoveSaveLeftovers(const char *folder) {
    const std::string dir = folder && *folder ? folder : ".";
    {
        std::lock_guard<std::mutex> lock(swept_mutex);
        if (!swept.insert(dir).second) return;
    }
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR *d = fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    const uid_t me = geteuid();
    while (const dirent *e = readdir(d)) {
        if (!is_temp_name(e->d_name)) continue;
        // A plain file of this user's with no other name...
        struct stat named;
        if (fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != me || named.st_nlink != 1)
            continue;
        int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = openat(dfd, e->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // ...that no live save holds: a run killed between naming it and
        // renaming it over its target. Its save never finished, so the
        // target still holds what it did before.
        struct stat held;
        if (fstat(fd, &held) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    closedir(d);
}

void InstallSaveSignalCleanup() {
    for (int sig : CLEANUP_SIGNALS) std::signal(sig, remove_save_and_end);
}
