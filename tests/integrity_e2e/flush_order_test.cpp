// The order in which the editor's file operations reach the disk, read from
// a trace of its system calls (strace): what a power cut may keep of them
// is a file's bytes only up to its last flush (fsync, fdatasync), and a
// name made, moved or removed only once its folder was flushed. So:
//   - a file takes a name that matters (a user's file saved, the work file)
//     only with its bytes flushed;
//   - a saved file's folder is flushed after the rename and before the
//     program does anything else to a file (the save is reported done);
//   - start-up recovery removes nothing of the old work folder before the
//     new work file, its journal and scratch picture, the new folder and the
//     folder above are flushed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor_sandbox.h"
#include "fli/fli.h"

using namespace e2e;

namespace {

// ---- the trace -------------------------------------------------------------------------

// One system call that succeeded: its name, its arguments as strace wrote
// them (top-level commas split) and its result with the path -y gave it.
struct Call {
    std::string name;
    std::vector<std::string> args;
    long result = -1;
    std::string result_path;
};

std::vector<std::string> split_args(const std::string &s) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        if (quoted) {
            cur += c;
            if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        if (c == '(' || c == '[' || c == '{' || c == '<') depth++;
        if (c == ')' || c == ']' || c == '}' || c == '>') depth--;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            while (i + 1 < s.size() && s[i + 1] == ' ') i++;
            continue;
        }
        cur += c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// strace -f -y: "PID name(args) = result<path>...", a call cut by another
// thread's joined again with its "<... name resumed>".
std::vector<Call> read_trace(const fs::path &log) {
    std::vector<Call> calls;
    std::map<std::string, std::string> unfinished;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        if (sp == std::string::npos) continue;
        const std::string pid = line.substr(0, sp);
        std::string rest = line.substr(line.find_first_not_of(' ', sp));
        if (const size_t u = rest.find(" <unfinished ...>"); u != std::string::npos) {
            unfinished[pid] = rest.substr(0, u);
            continue;
        }
        if (rest.rfind("<... ", 0) == 0) {
            const size_t r = rest.find(" resumed>");
            if (r == std::string::npos || !unfinished.count(pid)) continue;
            // strace pads the rest of a resumed call to a column: ")    = 0".
            std::string tail = rest.substr(r + 9);
            if (const size_t close = tail.find(')'); close != std::string::npos) {
                const size_t eq = tail.find_first_not_of(' ', close + 1);
                if (eq != std::string::npos && tail[eq] == '=') tail = tail.substr(0, close + 1) + " " + tail.substr(eq);
            }
            rest = unfinished[pid] + tail;
            unfinished.erase(pid);
        }
        const size_t open = rest.find('('), eq = rest.rfind(") = ");
        if (open == std::string::npos || eq == std::string::npos || eq < open) continue;
        Call c;
        c.name = rest.substr(0, open);
        c.args = split_args(rest.substr(open + 1, eq - open - 1));
        const std::string res = rest.substr(eq + 4);
        c.result = std::strtol(res.c_str(), nullptr, 10);
        if (c.result < 0) continue;
        if (const size_t lt = res.find('<'); lt != std::string::npos) c.result_path = res.substr(lt + 1, res.find('>', lt) - lt - 1);
        calls.push_back(c);
    }
    return calls;
}

std::string unquote(const std::string &a) { return a.size() >= 2 && a[0] == '"' ? a.substr(1, a.size() - 2) : a; }
// The path in "5</a/b>" or "AT_FDCWD</a>".
std::string fd_path(const std::string &a) {
    const size_t lt = a.find('<');
    return lt == std::string::npos ? "" : a.substr(lt + 1, a.rfind('>') - lt - 1);
}
int fd_of(const std::string &a) { return std::atoi(a.c_str()); }
std::string folder_of(const std::string &p) { return p.substr(0, p.rfind('/')); }
std::string joined(const std::string &dir, const std::string &name) {
    return name.empty() || name[0] == '/' ? name : dir + "/" + name;
}

// ---- the model --------------------------------------------------------------------------

// Files and folders as the calls leave them: which files hold bytes not yet
// flushed and which folders hold names not yet flushed; every breach of the
// order above, in words.
class Order {
public:
    Order(std::string cwd, std::set<std::string> targets, std::string old_folder)
        : cwd_(std::move(cwd)), targets_(std::move(targets)), old_(std::move(old_folder)) {}

    void run(const std::vector<Call> &calls) {
        for (const Call &c : calls) step(c);
    }
    std::vector<std::string> faults;
    std::set<std::string> named;        // targets that took their name, and how ("rename", "link")
    std::map<std::string, std::string> how;
    std::string new_folder;             // the work folder the run made
    bool old_removed = false;

private:
    struct File {
        bool dirty = false;
        bool folder = false;
        std::string path;
    };

    int object_for(const std::string &path) {
        if (auto it = names_.find(path); it != names_.end()) return it->second;
        files_.push_back({});
        files_.back().path = path;
        return names_[path] = int(files_.size() - 1);
    }
    void dirty(int fd) {
        if (auto it = fds_.find(fd); it != fds_.end()) files_[size_t(it->second)].dirty = true;
        mutated();
    }
    void name_changed(const std::string &path) {
        pending_.insert(folder_of(path));
        mutated();
    }
    // Anything done to a file after a save that is not yet lasting.
    void mutated() {
        if (!unflushed_save_.empty()) {
            faults.push_back(unflushed_save_ + " saved but its folder not flushed before the program went on");
            unflushed_save_.clear();
        }
    }
    // A file takes the name to: its bytes must be on the disk when it matters.
    void takes_name(int object, const std::string &to, const char *kind) {
        const std::string base = to.substr(to.rfind('/') + 1);
        const bool work_file = !new_folder.empty() && folder_of(to) == new_folder && base == "anim.taf";
        if ((targets_.count(to) || work_file) && files_[size_t(object)].dirty)
            faults.push_back(to + " took its name (" + kind + ") before its bytes were flushed");
        if (targets_.count(to)) {
            how[to] = kind;
            unflushed_save_ = to;
            saved_folder_ = folder_of(to);
        }
        names_[to] = object;
    }
    void removes(const std::string &path) {
        if (old_.empty() || (path != old_ && folder_of(path) != old_) || old_removed) return;
        old_removed = true;
        if (new_folder.empty()) {
            faults.push_back("the old work folder removed before a new one was made");
            return;
        }
        for (const char *n : {"anim.taf", "anim.map", "scrfile.001"})
            if (auto it = names_.find(new_folder + "/" + n); it != names_.end() && files_[size_t(it->second)].dirty)
                faults.push_back(std::string("the old work folder removed before the new ") + n + " was flushed");
        if (pending_.count(new_folder)) faults.push_back("the old work folder removed before the new one was flushed");
        if (pending_.count(folder_of(new_folder)))
            faults.push_back("the old work folder removed before the new one's name was flushed");
    }

    void step(const Call &c) {
        const auto &a = c.args;
        const std::string &n = c.name;
        if ((n == "openat" || n == "open") && a.size() >= 2) {
            const bool at = n == "openat";
            const std::string flags = a[at ? 2 : 1];
            const std::string path =
                !c.result_path.empty() && c.result_path.find("(deleted)") == std::string::npos && flags.find("O_TMPFILE") == std::string::npos
                    ? c.result_path
                    : joined(at ? fd_path(a[0]) : cwd_, unquote(a[at ? 1 : 0]));
            int object;
            if (flags.find("O_TMPFILE") != std::string::npos) {
                files_.push_back({});
                object = int(files_.size() - 1);
            } else {
                const bool made = flags.find("O_CREAT") != std::string::npos && !names_.count(path);
                object = object_for(path);
                files_[size_t(object)].folder = flags.find("O_DIRECTORY") != std::string::npos;
                files_[size_t(object)].path = path;
                if (made) name_changed(path);
                if (flags.find("O_TRUNC") != std::string::npos) files_[size_t(object)].dirty = true;
            }
            fds_[int(c.result)] = object;
        } else if (n == "close" && !a.empty()) {
            fds_.erase(fd_of(a[0]));
        } else if ((n == "dup" || n == "dup2" || n == "dup3" || n == "fcntl") && !a.empty()) {
            if (n == "fcntl" && (a.size() < 2 || a[1].find("F_DUPFD") == std::string::npos)) return;
            if (auto it = fds_.find(fd_of(a[0])); it != fds_.end()) fds_[int(c.result)] = it->second;
        } else if (n == "write" || n == "pwrite64" || n == "writev" || n == "pwritev" || n == "pwritev2" ||
                   n == "ftruncate" || n == "fallocate" || n == "sendfile") {
            if (!a.empty()) dirty(fd_of(a[0]));
        } else if ((n == "copy_file_range" || n == "splice") && a.size() >= 3) {
            dirty(fd_of(a[2]));
        } else if ((n == "fsync" || n == "fdatasync") && !a.empty()) {
            const auto it = fds_.find(fd_of(a[0]));
            if (it == fds_.end()) return;
            File &f = files_[size_t(it->second)];
            f.dirty = false;
            if (f.folder) {
                pending_.erase(f.path);
                if (f.path == saved_folder_) unflushed_save_.clear();
            }
        } else if (n == "rename" || n == "renameat" || n == "renameat2") {
            const bool at = n != "rename";
            if (a.size() < (at ? 4u : 2u)) return;
            const std::string from = joined(at ? fd_path(a[0]) : cwd_, unquote(a[at ? 1 : 0]));
            const std::string to = joined(at ? fd_path(a[2]) : cwd_, unquote(a[at ? 3 : 1]));
            const int object = object_for(from);
            names_.erase(from);
            name_changed(from);
            name_changed(to);
            if (new_folder.empty() && to.find("/celorama-") != std::string::npos && folder_of(to) == folder_of(from) &&
                from.substr(from.rfind('/') + 1, 1) == ".")
                new_folder = to;
            takes_name(object, to, "rename");
        } else if ((n == "link" || n == "linkat") && !a.empty()) {
            const bool at = n == "linkat";
            if (a.size() < (at ? 4u : 2u)) return;
            const std::string from = unquote(a[at ? 1 : 0]);
            const std::string to = joined(at ? fd_path(a[2]) : cwd_, unquote(a[at ? 3 : 1]));
            int object;
            if (from.rfind("/proc/self/fd/", 0) == 0) {
                const auto it = fds_.find(std::atoi(from.c_str() + 14));
                if (it == fds_.end()) return;
                object = it->second;
            } else {
                object = object_for(joined(at ? fd_path(a[0]) : cwd_, from));
            }
            name_changed(to);
            takes_name(object, to, "link");
        } else if (n == "unlink" || n == "unlinkat" || n == "rmdir") {
            const bool at = n == "unlinkat";
            if (a.size() < (at ? 2u : 1u)) return;
            const std::string path = joined(at ? fd_path(a[0]) : cwd_, unquote(a[at ? 1 : 0]));
            removes(path);
            names_.erase(path);
            name_changed(path);
        } else if ((n == "mkdir" || n == "mkdirat") && !a.empty()) {
            const bool at = n == "mkdirat";
            name_changed(joined(at ? fd_path(a[0]) : cwd_, unquote(a[at ? 1 : 0])));
        }
    }

    std::string cwd_;
    std::set<std::string> targets_;
    std::string old_;
    std::vector<File> files_;
    std::map<std::string, int> names_;
    std::map<int, int> fds_;
    std::set<std::string> pending_;     // folders with names not yet flushed
    std::string unflushed_save_;        // a target renamed whose folder is not flushed yet
    std::string saved_folder_;
};

// ---- the runs ---------------------------------------------------------------------------

const char *const TRACED =
    "openat,open,creat,close,dup,dup2,dup3,fcntl,write,pwrite64,writev,pwritev,pwritev2,ftruncate,fallocate,"
    "sendfile,copy_file_range,splice,fsync,fdatasync,rename,renameat,renameat2,link,linkat,unlink,unlinkat,rmdir,"
    "mkdir,mkdirat";

bool strace_works() { return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// The sandbox's program run under strace, its trace in trace.log.
void trace_runs(const Sandbox &box) {
    fs::rename(box.path("bin/celorama"), box.path("bin/celorama.real"));
    std::ofstream(box.path("bin/celorama"))
        << "#!/bin/sh\n"
        << "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; export ASAN_OPTIONS\n"   // no leak check under ptrace
        << "exec strace -f -qq -y -s 0 -o '" << box.path("trace.log").string() << "' -e trace=" << TRACED
        << " '" << box.path("bin/celorama.real").string() << "' \"$@\"\n";
    fs::permissions(box.path("bin/celorama"), fs::perms::owner_all);
}

std::string flic_panel(const std::string &name) {
    std::string s = "rclick 100 100\nwait 1\npress FLIC\nwait 1\nclick 284 117\nwait 1\n";
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\nwait 1\n";
}
std::string click(int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\npress left\nwait 1\nrelease\nwait 1\n";
}
std::string typed(const std::string &name) {
    std::string s;
    for (int i = 0; i < 8; i++) s += "key Backspace\n";
    return s + "type " + name + "\nkey Enter\nwait 1\n";
}
const std::string ESC2 = "key Esc\nwait 1\nkey Esc\nwait 1\n";

std::string describe(const std::vector<std::string> &faults) {
    std::string s;
    for (const auto &f : faults) s += "\n  " + f;
    return s;
}

// Every kind of save, onto new files and over one that is there.
TEST(FlushOrder, ASaveIsOnTheDiskWhenItIsDone) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    Sandbox box;
    std::vector<uint8_t> old(FLI_HEAD_SIZE, 0);
    box.write("OLD.fli", old);
    trace_runs(box);
    std::string s = "key Enter\nwait 1\n" + click(100, 100) + "key F5\nwait 1\n";
    s += flic_panel("NEW") + "press SAVE\nwait 1\nkey Enter\nwait 2\n" + ESC2;
    s += flic_panel("OLD") + "press SAVE\nwait 1\nkey Enter\nwait 2\n" + ESC2;
    s += "rclick 100 100\nwait 1\npress FRAME\nwait 1\npress PCX\nwait 1\nclick 225 110\nwait 1\n" + typed("PIC") +
         "press SAVE PCX\nwait 1\nkey Enter\nwait 2\n" + ESC2 + "key Esc\nwait 1\n";
    s += "rclick 100 100\nwait 1\npress COLORS\nwait 1\npress FILES\nwait 1\npress SAVE\nwait 1\nkey Enter\nwait 1\n" + ESC2 + "key Esc\nwait 1\n";
    s += "key F3\nwait 1\npress GET\nwait 1\n" + click(95, 95) + "move 135 115\nwait 1\n" + click(135, 115) +
         "wait 1\npress FILES\nwait 1\n" + click(160, 70) + typed("stroke") + "press SAVE\nwait 1\nkey Enter\nwait 1\n" + ESC2;
    s += "key F9\n";
    const RunResult r = box.run(s);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string root = fs::canonical(box.root).string();
    const std::set<std::string> targets = {root + "/NEW.fli", root + "/OLD.fli", root + "/PIC.PCX",
                                           root + "/DEFAULT.CPF", root + "/stroke.cob"};
    for (const auto &t : targets) ASSERT_TRUE(fs::exists(t)) << t << " saved";
    Order order(root, targets, "");
    order.run(read_trace(box.path("trace.log")));
    EXPECT_TRUE(order.faults.empty()) << describe(order.faults);
    for (const auto &t : targets) EXPECT_TRUE(order.how.count(t)) << t << " is in the trace";
    EXPECT_EQ(order.how[root + "/NEW.fli"], "link") << "a new file is named in one step";
    EXPECT_EQ(order.how[root + "/OLD.fli"], "rename");
}

// A killed run's animation recovered at the next start.
TEST(FlushOrder, RecoveryPutsTheNewFolderOnTheDiskBeforeTheOldGoes) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    Sandbox box;
    // Three frames shot (no ring frame behind them, so recovery rebuilds
    // the file), then the run lingers until it is killed.
    std::string s = "key Enter\nwait 1\n";
    for (int i = 1; i <= 3; i++) s += click(40 * i, 30 * i) + "key F5\nwait 1\n";
    s += "snap shot.png\n";
    for (int i = 0; i < 20000; i++) s += "snap linger.png\n";
    const int pid = box.spawn(s + "key F9\n");
    for (int i = 0; i < 5000 && !fs::exists(box.path("linger.png")); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGKILL);
    box.finish(pid);
    ASSERT_EQ(box.leftovers().size(), 1u);
    const std::string old = fs::canonical(box.work() / box.leftovers()[0]).string();

    trace_runs(box);
    const RunResult r = box.run("key Enter\nwait 1\nkey Enter\nwait 2\nsnap back.png\nkey F9\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(old)) << "recovered, the old folder goes";
    Order order(fs::canonical(box.root).string(), {}, old);
    order.run(read_trace(box.path("trace.log")));
    EXPECT_FALSE(order.new_folder.empty()) << "the run's own work folder is in the trace";
    EXPECT_TRUE(order.old_removed);
    EXPECT_TRUE(order.faults.empty()) << describe(order.faults);
}

}  // namespace
