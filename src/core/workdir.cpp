// Where the editor's files are: the private work directory of the run and
// the resource files.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/state.h"

#include "platform/file_ops.h"
#include "fli/fli.h"
#include "fli/frame_reader.h"
#include "fli/spliced.h"
#include "platform/save.h"

namespace {

std::string work_dir;   // this run's work directory, empty until made
int work_dir_lock = -1; // the directory held open and locked while this run owns it

char signal_dir[PATH_MAX];                  // work_dir for the signal handler, which may not allocate
volatile sig_atomic_t signal_dir_ready = 0; // 1 while signal_dir names a live work directory

// A directory entry as the kernel hands it out (getdents64).
struct KernelDirent {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Removes dir and the files in it with calls that are safe in a signal
// handler. The work directory holds only flat files.
void remove_tree_now(const char *dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buf[4096];
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                const auto *e = reinterpret_cast<const KernelDirent *>(buf + off);
                const char *name = e->d_name;
                if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) unlinkat(fd, name, 0);
                off += e->d_reclen;
            }
        }
        ::close(fd);
    }
    rmdir(dir);
}

extern "C" void remove_work_files_and_end(int sig) {
    RemoveSaveInProgress();
    if (signal_dir_ready) {
        signal_dir_ready = 0;
        remove_tree_now(signal_dir);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Every other way out (exit from inside a library when the display goes
// away, among them) ends here too.
void remove_work_files_at_exit() {
    RemoveSaveInProgress();
    RemoveWorkDir();
}

// Where the work folders go: $XDG_STATE_HOME/celorama, else
// ~/.local/state/celorama, so that the work outlives a reboot (/tmp is
// emptied at boot). Empty when neither is known (a relative path counts as
// unset).
std::string state_folder() {
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/celorama";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/celorama";
    return "";
}

// The temporary folder: $TMPDIR, else /tmp. Work folders fell back here,
// and older versions of the editor kept them here.
std::string temp_folder() {
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// The places a work folder may be made in, in the order they are tried:
// the state folder, then $TMPDIR, then /tmp.
std::vector<std::string> work_places() {
    std::vector<std::string> places;
    for (const std::string &place : {state_folder(), temp_folder(), std::string("/tmp")})
        if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    return places;
}

// Makes folder and whatever is missing above it, each new one private to
// the user: true when folder is a directory afterwards.
bool make_private_folders(const std::string &folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr const char *WORK_DIR_PREFIX = "celorama-";   // the work folders of the runs, "celorama-XXXXXX"

// A new private directory under folder, locked in *lock, or empty. It is
// made under a hidden name and locked before it gets its real one, so that
// another editor looking for folders left by killed runs never sees it
// unlocked.
std::string make_dir_in(const std::string &folder, int *lock) {
    if (folder.empty()) return "";
    for (int attempt = 0; attempt < 20; attempt++) {
        std::string hidden = folder + "/." + WORK_DIR_PREFIX + "XXXXXX";
        if (!mkdtemp(hidden.data())) return "";
        *lock = ::open(hidden.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (*lock >= 0) flock(*lock, LOCK_EX | LOCK_NB);
        const std::string name = folder + "/" + (hidden.c_str() + folder.size() + 2);
        if (syscall(SYS_renameat2, AT_FDCWD, hidden.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        const int why = errno;
        // A file system without renameat2: an ordinary rename onto a name that is free now.
        if ((why == EINVAL || why == ENOSYS) && access(name.c_str(), F_OK) != 0 &&
            std::rename(hidden.c_str(), name.c_str()) == 0)
            return name;
        if (*lock >= 0) ::close(*lock);
        *lock = -1;
        rmdir(hidden.c_str());
        if (why != EEXIST && why != EINVAL && why != ENOSYS) return "";
    }
    return "";
}

// A name mkdtemp gave a work folder: the prefix and six letters or digits.
bool is_work_dir_name(const char *name) {
    const size_t prefix = std::strlen(WORK_DIR_PREFIX);
    if (std::strncmp(name, WORK_DIR_PREFIX, prefix) != 0 || std::strlen(name) != prefix + 6) return false;
    for (const char *p = name + prefix; *p; p++)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    return true;
}

// Only flat files in it, as in every work folder: nothing else is removed.
bool only_files_in(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return false;
    bool flat = true;
    while (dirent *e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (lstat((dir + "/" + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) flat = false;
    }
    closedir(d);
    return flat;
}

std::string orphan_dir;   // a folder left by a run that was killed, locked while this run looks at it
int orphan_lock = -1;

// The work file of dir holds an animation with at least one frame: an FLI
// header and a whole frame header behind it.
bool holds_frames(const std::string &dir) {
    // In the order its journal gives, as the run that left it saw it.
    const Jfile fd = dos_open_journaled((dir + "/anim.taf").c_str(), (dir + "/anim.map").c_str());
    if (fd < 0) return false;
    bool frames = false;
    {
        HandleSource source;
        source.attach(fd, dos_size(fd));
        Fli_head head;
        FrameAt frame;
        if (const uint8_t *bytes = source.view(0, FLI_HEAD_SIZE)) {
            fli_head_from_bytes(bytes, &head);
            frames = head.type == FLIH_MAGIC && head.width == 320 && head.height == 200 &&
                     read_frame_head(source, FLI_HEAD_SIZE, &frame) == FrameStatus::Ok;
        }
    }
    dos_close(fd);
    return frames;
}

// Puts what name names on the disk (fsync). A name that is not there has
// nothing to put; a file system that cannot flush (EINVAL) has nothing to
// wait for either. False when the flush failed.
bool flush_name(const std::string &name, bool folder) {
    if (folder) {
        if (fo_flush_dir(name.c_str()) == 0) return true;
        return errno == ENOENT || errno == EINVAL;
    }
    const int fd = fo_open(name.c_str(), O_RDONLY);
    if (fd < 0) return errno == ENOENT;
    const bool ok = fo_fsync(fd) == 0 || errno == EINVAL;
    fo_close(fd);
    return ok;
}

// Installed data folders, searched after $CELORAMA_DATA, the program's own
// folder and ../share/celorama from there.
const char *const DATA_FOLDERS[] = {"/usr/local/share/celorama", "/usr/share/celorama"};

bool is_readable_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::string program_folder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    char *slash = std::strrchr(buf, '/');
    if (!slash) return "";
    *slash = 0;
    return buf;
}

}  // namespace

int MakeWorkDir(std::string *tried) {
    if (!work_dir.empty()) return 0;
    const std::vector<std::string> places = work_places();
    if (tried) {
        tried->clear();
        for (const std::string &place : places) *tried += (tried->empty() ? "" : " or ") + place;
    }
    CleanupSignalsHeld held;   // the folder is never there without the signal clean-up knowing of it
    const std::string state = state_folder();
    std::string dir;
    // A place that cannot be made or written is no reason not to start: the next one takes the folder.
    for (const std::string &place : places) {
        if (place == state && !make_private_folders(place)) continue;
        dir = make_dir_in(place, &work_dir_lock);
        if (!dir.empty()) break;
    }
    if (dir.empty()) return 1;
    work_dir = dir;
    if (work_dir.size() < sizeof signal_dir) {
        std::memcpy(signal_dir, work_dir.c_str(), work_dir.size() + 1);
        signal_dir_ready = 1;
    }
    static bool at_exit = false;
    if (!at_exit) at_exit = std::atexit(remove_work_files_at_exit) == 0;
    return 0;
}

void InstallSignalCleanup() {
    for (int sig : CLEANUP_SIGNALS) std::signal(sig, remove_work_files_and_end);
    // A write past a file size limit fails (EFBIG) as one on a full disk
    // does, and the command that made it says so, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
}

void RemoveWorkDir() {
    if (work_dir.empty()) return;
    CleanupSignalsHeld held;
    signal_dir_ready = 0;
    remove_tree_now(work_dir.c_str());
    if (work_dir_lock >= 0) ::close(work_dir_lock);
    work_dir_lock = -1;
    work_dir.clear();
}

const std::string &WorkDir() { return work_dir; }

// Looks in parent for a folder left by a killed run that is newer than
// newest, and takes it as orphan_dir.
static void find_orphan_in(const std::string &parent, time_t &newest) {
    DIR *d = opendir(parent.empty() ? "/" : parent.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        if (!is_work_dir_name(e->d_name)) continue;
        const std::string path = parent + "/" + e->d_name;
        struct stat st;
        if (path == work_dir || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        // Locked: a running editor's own.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (!only_files_in(path)) {
            ::close(fd);   // not what a run of ours leaves
            continue;
        }
        if (!holds_frames(path)) {
            remove_tree_now(path.c_str());   // nothing in it to recover
            ::close(fd);
            continue;
        }
        struct stat anim;
        const time_t when = stat((path + "/anim.taf").c_str(), &anim) == 0 ? anim.st_mtime : 0;
        if (orphan_lock >= 0 && when <= newest) {
            ::close(fd);   // an older one waits for another start
            continue;
        }
        if (orphan_lock >= 0) ::close(orphan_lock);
        orphan_lock = fd;
        orphan_dir = path;
        newest = when;
    }
    closedir(d);
}

std::string FindOrphanWorkDir() {
    ForgetOrphanWorkDir(false);
    if (work_dir.empty()) return "";
    // Beside this run's own folder, and wherever else work folders are
    // made: a run that fell back to the temporary folder, or an older
    // version of the editor, left them there.
    std::vector<std::string> parents = {work_dir.substr(0, work_dir.rfind('/'))};
    for (const std::string &place : {state_folder(), temp_folder()})
        if (!place.empty() && std::find(parents.begin(), parents.end(), place) == parents.end()) parents.push_back(place);
    time_t newest = 0;
    for (const std::string &parent : parents) find_orphan_in(parent, newest);
    return orphan_dir;
}

void ForgetOrphanWorkDir(bool remove) {
    if (orphan_dir.empty()) return;
    if (remove) {
        // The work file goes first, and for good, so that a power cut in the
        // middle never leaves it without its journal (read back so, its
        // frames would come in the wrong order): what is left then holds
        // nothing to recover.
        if (fo_unlink((orphan_dir + "/anim.taf").c_str()) == 0) (void)flush_name(orphan_dir, true);
        remove_tree_now(orphan_dir.c_str());
    }
    ::close(orphan_lock);
    orphan_lock = -1;
    orphan_dir.clear();
}

std::string WorkFile(const char *name) { return work_dir + "/" + name; }

bool FlushWorkFiles(std::initializer_list<const char *> names) {
    if (work_dir.empty()) return false;
    bool ok = true;
    for (const char *name : names) ok = flush_name(WorkFile(name), false) && ok;
    // The names in the folder, then the folder's own in the one above.
    ok = flush_name(work_dir, true) && ok;
    const std::string parent = work_dir.substr(0, work_dir.rfind('/'));
    return flush_name(parent.empty() ? "/" : parent, true) && ok;
}

std::string FindResource(const char *name) {
    if (const char *data = std::getenv("CELORAMA_DATA"); data && *data) {
        std::string p = std::string(data) + "/" + name;
        if (is_readable_file(p)) return p;
    }
    if (std::string dir = program_folder(); !dir.empty()) {
        // Beside the program (the build), or where an install put it.
        for (const char *sub : {"/", "/../share/celorama/"}) {
            std::string p = dir + sub + name;
            if (is_readable_file(p)) return p;
        }
    }
    for (const char *dir : DATA_FOLDERS) {
        std::string p = std::string(dir) + "/" + name;
        if (is_readable_file(p)) return p;
    }
    return "";
}
