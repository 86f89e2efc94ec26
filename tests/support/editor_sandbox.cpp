/*
 * Runs the editor as a child process in a temporary folder tree and collects its exit status,
 * output and snapshots. A run writes the script, builds an environment and argument list, forks
 * and executes the copied program, then waits and reads the output back; a spawned run stops after
 * the fork and leaves the waiting to the caller. Runs in one sandbox share script.txt and out.txt,
 * so a run should be finished before the next is started. The picture functions accept 320 x 200
 * only and leave the PNG work and the comparison to the shared picture helpers.
 */
#include "editor_sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "pictures.h"
#include "platform/platform.h"

extern char **environ;

namespace e2e {

Sandbox::Sandbox() {
    char pattern[] = "/tmp/celorama-e2e-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "state");
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "config");
    fs::create_directories(root / "data");
    fs::copy_file(fs::path(RESOURCE_DIR) / "imgs1.fil", root / "data" / "imgs1.fil");
    fs::copy_file(fs::path(RESOURCE_DIR) / "imgs2.fil", root / "data" / "imgs2.fil");
    // A copy of the program in a folder without resources, so only
    // CELORAMA_DATA can supply them.
    fs::create_directories(root / "bin");
    fs::copy_file(CELORAMA_PATH, root / "bin" / "celorama");
    fs::permissions(root / "bin" / "celorama", fs::perms::owner_all);
}

Sandbox::~Sandbox() { fs::remove_all(root); }

void Sandbox::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    fs::create_directories(path(name).parent_path());
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

RunResult Sandbox::run(const std::string &script, std::map<std::string, std::string> env,
                       std::vector<std::string> args, bool scripted) const {
    std::ofstream(path("script.txt")) << script;
    return finish(start(std::move(env), std::move(args), scripted));
}

// The caller must hand the process id to finish, which reaps the child and reads its output.
int Sandbox::spawn(const std::string &script, std::map<std::string, std::string> env) const {
    std::ofstream(path("script.txt")) << script;
    return start(std::move(env), {}, true);
}

// Gives bare names, without saying which of the two folders they were in. A folder that does not
// exist counts as empty.
std::vector<std::string> Sandbox::leftovers() const {
    std::vector<std::string> names;
    for (const fs::path &dir : {work(), path("tmp")})
        if (fs::is_directory(dir))
            for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
}

void Sandbox::clear_work() const {
    if (fs::is_directory(work()))
        for (const auto &e : fs::directory_iterator(work())) fs::remove_all(e.path());
}

int Sandbox::start(std::map<std::string, std::string> env, std::vector<std::string> args, bool scripted) const {
    // emplace keeps an entry that is already there, so a value from the caller wins over these
    // defaults. "<unset>" counts as such an entry: it blocks the default and the inherited value,
    // and is then itself left out.
    env.emplace("XDG_STATE_HOME", path("state"));
    env.emplace("HOME", path("home"));
    env.emplace("TMPDIR", path("tmp"));
    env.emplace("XDG_CONFIG_HOME", path("config"));
    env.emplace("CELORAMA_DATA", path("data"));
    if (scripted) args.insert(args.begin(), {"--script", path("script.txt")});
    const fs::path out = path("out.txt");
    std::vector<std::string> envs;
    for (char **e = environ; *e; e++) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        // These two variables are not inherited from the shell that runs the tests; they reach the
        // program only when the caller passes them.
        if (!env.count(key) && key != "CELORAMA_MEMORY_LIMIT" && key != "CELO_PRESENT_LOG") envs.push_back(kv);
    }
    for (const auto &[k, v] : env)
        if (v != "<unset>") envs.push_back(k + "=" + v);
    // The pointers refer into the strings of envs, args and prog, so those must not grow or change
    // from here until the child has called execve.
    std::vector<char *> envp, argv;
    for (auto &s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = path("bin/celorama");
    argv.push_back(prog.data());
    for (auto &s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        FILE *f = std::fopen(out.c_str(), "w");
        dup2(fileno(f), 1);
        dup2(fileno(f), 2);
        // The child leaves by _exit, so it does not run the test process's exit handlers or flush
        // its copied output buffers. 120 means the folder could not be entered, 127 that the
        // program could not be started.
        if (chdir(root.c_str()) != 0) _exit(120);
        const rlimit no_core{0, 0};   // a quit signal leaves no core file behind
        setrlimit(RLIMIT_CORE, &no_core);
        // A pending alarm survives execve, so a run that hangs is ended after 60 seconds unless
        // the program handles the signal; finish then reports 128 + 14 = 142.
        alarm(60);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

RunResult Sandbox::finish(int pid) const {
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(path("out.txt"));
    r.out.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

std::vector<uint8_t> read_png(const fs::path &file) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // The leading :: picks the reader from pictures.h, which the function of the same name in this
    // namespace hides.
    if (!::read_png(file.string(), &w, &h, rgb) || w != 320 || h != 200) return {};
    return rgb;
}

bool write_png(const fs::path &file, const std::vector<uint8_t> &rgb) {
    // The length is checked first because the writer gets a bare pointer and could not tell that
    // pixels are missing.
    return rgb.size() == 320 * 200 * 3 && write_png_rgb(file.string(), 320, 200, rgb.data());
}

void expect_snapshot(const Sandbox &box, const std::string &name, const std::string &expected_dir) {
    const std::vector<uint8_t> actual = read_png(box.path(name));
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_FALSE(actual.empty()) << name;
    ::expect_picture(expected_dir, fs::path(name).stem().string(), actual, 320, 200);
}

}  // namespace e2e
