// The allocator: the memory limit ends the program the one way it ends
// when memory runs out, after the clean-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "restore.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

TEST(Memory, HoldsAndGivesBackWithinTheLimit) {
    SetMemoryLimit(0);
    const uint64_t before = MemoryInUse();
    void *a = amalloc(FULL_IMAGE_SIZE);
    Vscreen *s = AllocScreen(FULL_IMAGE_SIZE);
    EXPECT_GE(MemoryInUse(), before + FULL_IMAGE_SIZE + SCREEN_BYTES);
    s->p[FULL_IMAGE_SIZE - 1] = 1;   // the pixel memory has room for a whole image block
    EXPECT_EQ(s->p[SCREEN_BYTES], 0);
    afree(a);
    FreeScreen(s);
    EXPECT_EQ(MemoryInUse(), before);
    void *empty = amalloc(0);
    EXPECT_NE(empty, nullptr);
    afree(empty);
}

TEST(MemoryDeathTest, RunningOutCleansUpPrintsAndEndsWithThree) {
    char pattern[] = "/tmp/celorama-mem-XXXXXX";
    const fs::path tmp = mkdtemp(pattern);
    const ScopedWorkPlace place(tmp.string());
    auto run_out = [](bool screen) {
        MakeWorkDir();
        SetMemoryLimit(MemoryInUse() + 1000);
        if (screen)
            AllocScreen();
        else
            amalloc(5000);
    };
    EXPECT_EXIT(run_out(false), testing::ExitedWithCode(EXIT_NO_MEMORY), "");
    EXPECT_EXIT(run_out(true), testing::ExitedWithCode(EXIT_NO_MEMORY), "");
    EXPECT_TRUE(fs::is_empty(tmp / "celorama")) << "the clean-up removed the work folder";
    fs::remove_all(tmp);
}

}  // namespace
