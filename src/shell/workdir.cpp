// Where the editor's files are: the private work directory of the run and
// the resource files.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/save.h"
#include "shell/shell.h"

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

// A new private directory under folder, or empty.
std::string make_dir_in(const std::string &folder) {
    if (folder.empty()) return "";
    std::string buf = folder + "/celorama-XXXXXX";
    return mkdtemp(buf.data()) ? buf : "";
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
    const char *tmp = std::getenv("TMPDIR");
    const std::string wanted = tmp && *tmp ? tmp : "";
    if (tried) *tried = wanted.empty() || wanted == "/tmp" ? "/tmp" : wanted + " or /tmp";
    CleanupSignalsHeld held;   // the folder is never there without the signal clean-up knowing of it
    std::string dir = make_dir_in(wanted);
    // A missing, unwritable or wrong TMPDIR is no reason not to start.
    if (dir.empty() && wanted != "/tmp") dir = make_dir_in("/tmp");
    if (dir.empty()) return 1;
    work_dir = dir;
    work_dir_lock = ::open(work_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (work_dir_lock >= 0) flock(work_dir_lock, LOCK_EX | LOCK_NB);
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

std::string WorkFile(const char *name) { return work_dir + "/" + name; }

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
