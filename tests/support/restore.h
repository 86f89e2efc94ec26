// What a test changes of the process it gives back at its end, so that every
// test binary passes run whole as well as test by test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fli/fli.h"
#include "platform/platform.h"

// An environment variable set for the life of the object, then as it was.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    const char *name_;
    std::optional<std::string> old_;
};

// The run's work folder made under dir for the object's life: the state
// folder ($XDG_STATE_HOME, where the folder goes first) and the temporary
// folder ($TMPDIR, its fallback) both pointed there, then as they were; so
// no test writes into the user's own ~/.local/state, or beside another's.
class ScopedWorkPlace {
  public:
    explicit ScopedWorkPlace(const std::string &dir) : state_("XDG_STATE_HOME", dir), tmp_("TMPDIR", dir) {}

  private:
    ScopedEnv state_, tmp_;
};

// The colour table and the display's palette, put back as they were.
class SavedColours {
  public:
    SavedColours() {
        std::memcpy(table_, aa_colors, FLI_COLORS_SIZE);
        std::memcpy(dac_, dac_table(), FLI_COLORS_SIZE);
    }
    ~SavedColours() {
        std::memcpy(aa_colors, table_, FLI_COLORS_SIZE);
        dac_load(0, 256, dac_);
    }
    SavedColours(const SavedColours &) = delete;
    SavedColours &operator=(const SavedColours &) = delete;

  private:
    uint8_t table_[FLI_COLORS_SIZE];
    uint8_t dac_[FLI_COLORS_SIZE];
};
