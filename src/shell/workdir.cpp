// Where the editor's files are: the private work directory of the run and
// the resource files.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/shell.h"

namespace {

std::string work_dir;   // this run's work directory, empty until made

// Every file the editor keeps in the work directory.
const char *const WORK_FILE_NAMES[] = {
    "imgfile.001", "objfile.001", "hldfile.001", "scrfile.001", "chopfile.001", "pathfile.001",
    "listfile.001", "orgobj.001", "orgobj.002", "anim.taf", "temp.taf", "bckgrd.bbb", "paste.001"};
constexpr int WORK_FILE_COUNT = int(sizeof WORK_FILE_NAMES / sizeof WORK_FILE_NAMES[0]);

// Full names made in advance for the signal handler, which may not allocate.
char signal_paths[WORK_FILE_COUNT + 1][PATH_MAX];
volatile sig_atomic_t signal_paths_ready = 0;   // 1 while signal_paths name a live work directory

void prepare_signal_paths() {
    signal_paths_ready = 0;
    if (work_dir.size() + 16 >= PATH_MAX) return;
    for (int i = 0; i < WORK_FILE_COUNT; i++)
        std::snprintf(signal_paths[i], PATH_MAX, "%s/%s", work_dir.c_str(), WORK_FILE_NAMES[i]);
    std::snprintf(signal_paths[WORK_FILE_COUNT], PATH_MAX, "%s", work_dir.c_str());
    signal_paths_ready = 1;
}

extern "C" void remove_work_files_and_end(int sig) {
    if (signal_paths_ready) {
        for (int i = 0; i < WORK_FILE_COUNT; i++) unlink(signal_paths[i]);
        rmdir(signal_paths[WORK_FILE_COUNT]);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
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

int MakeWorkDir() {
    if (!work_dir.empty()) return 0;
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/celorama-XXXXXX";
    std::string buf = pattern;
    if (!mkdtemp(buf.data())) return 1;
    work_dir = buf;
    prepare_signal_paths();
    return 0;
}

void InstallSignalCleanup() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_work_files_and_end);
}

void RemoveWorkDir() {
    if (work_dir.empty()) return;
    signal_paths_ready = 0;
    // Only the editor's own flat files live here; remove whatever is left.
    if (DIR *d = opendir(work_dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            unlink((work_dir + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(work_dir.c_str());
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
