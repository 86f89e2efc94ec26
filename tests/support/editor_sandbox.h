// Running the real celorama binary headless from a script in a private
// temporary folder, with its configuration, data and work folders pointed
// there; and reading its snapshots back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out;   // stdout and stderr together
};

class Sandbox {
  public:
    Sandbox();
    ~Sandbox();

    fs::path path(const std::string &name) const { return root / name; }
    // Where the runs make their work folders: $XDG_STATE_HOME/celorama, the
    // state folder pointed into the sandbox ("state"; HOME is "home",
    // TMPDIR "tmp"), so that no run touches the user's own.
    fs::path work() const { return root / "state" / "celorama"; }
    // Removes every work folder the runs left there.
    void clear_work() const;
    void write(const std::string &name, const std::vector<uint8_t> &bytes) const;
    // Runs the program on the script; with scripted false, on args alone.
    // An env value "<unset>" removes the variable.
    RunResult run(const std::string &script, std::map<std::string, std::string> env = {},
                  std::vector<std::string> args = {}, bool scripted = true) const;
    // The same, started and left running: its process id, for finish.
    int spawn(const std::string &script, std::map<std::string, std::string> env = {}) const;
    // Waits for a spawned run; a signal's end is 128 + its number.
    RunResult finish(int pid) const;
    // What the runs left in the work folders' place and in the temporary
    // folder: the run's private folder must be gone.
    std::vector<std::string> leftovers() const;

    fs::path root;

  private:
    int start(std::map<std::string, std::string> env, std::vector<std::string> args, bool scripted) const;
};

// A snapshot as 8-bit RGB, 320 x 200; empty when it cannot be read.
std::vector<uint8_t> read_png(const fs::path &file);
// Writes 320 x 200 RGB as a PNG (for expected pictures).
bool write_png(const fs::path &file, const std::vector<uint8_t> &rgb);
// Compares the snapshot NAME ("f1.png") the run left in the sandbox with the
// reviewed picture of that name in expected_dir (UPDATE_EXPECTED=1 writes it).
void expect_snapshot(const Sandbox &box, const std::string &name, const std::string &expected_dir);

}  // namespace e2e
