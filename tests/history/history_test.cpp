// The history module on display memory and the colour map: changes kept as
// the rows they touched, taken back and brought back in order, colours with
// them, and the memory bound holding at any depth.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/history.h"
#include "fli/fli.h"
#include "platform/platform.h"

namespace {

struct Picture {
    std::vector<uint8_t> pixels, colours;
    bool operator==(const Picture &o) const { return pixels == o.pixels && colours == o.colours; }
};

Picture now() {
    return {std::vector<uint8_t>(vga_memory(), vga_memory() + SCREEN_BYTES),
            std::vector<uint8_t>(aa_colors, aa_colors + FLI_COLORS_SIZE)};
}

struct HistoryTest : ::testing::Test {
    Picture saved = now();
    void SetUp() override {
        std::memset(vga_memory(), 0, SCREEN_BYTES);
        HistoryRebase();
    }
    void TearDown() override {
        std::memcpy(vga_memory(), saved.pixels.data(), SCREEN_BYTES);
        std::memcpy(aa_colors, saved.colours.data(), FLI_COLORS_SIZE);
        dac_load(0, 256, aa_colors);
        HistorySetByteLimit(0);
        HistoryForget();
    }
};

TEST_F(HistoryTest, UndoesAndRedoesPixelAndColourChangesInOrder) {
    std::vector<Picture> after{now()};
    for (int i = 0; i < 120; i++) {
        uint8_t *screen = vga_memory();
        if (i % 10 == 3) {
            aa_colors[(i * 3) % FLI_COLORS_SIZE] = uint8_t(i % 64);   // a palette-editor change
        } else {
            // A row here, a block there, a whole-screen change now and then.
            const int row = (i * 37) % SCREEN_H;
            std::memset(screen + row * SCREEN_W + i, i + 1, size_t(i % 7 == 0 ? SCREEN_W - i : 5));
            if (i % 29 == 0) for (int p = 0; p < SCREEN_BYTES; p++) screen[p] = uint8_t(screen[p] + 1);
        }
        ASSERT_TRUE(HistoryRecord()) << i;
        after.push_back(now());
    }
    EXPECT_FALSE(HistoryRecord()) << "nothing changed since the last change";
    EXPECT_EQ(HistoryUndoDepth(), 120);
    for (int k = 119; k >= 0; k--) {
        bool colours = false;
        ASSERT_TRUE(HistoryUndo(&colours));
        ASSERT_TRUE(now() == after[size_t(k)]) << "after taking back change " << k + 1;
        EXPECT_EQ(colours, k % 10 == 3);
        if (colours) {
            EXPECT_EQ(std::memcmp(dac_table(), aa_colors, FLI_COLORS_SIZE), 0) << "the DAC follows the colour map";
        }
    }
    EXPECT_FALSE(HistoryUndo(nullptr));
    for (int k = 1; k <= 120; k++) {
        ASSERT_TRUE(HistoryRedo(nullptr));
        ASSERT_TRUE(now() == after[size_t(k)]) << "after bringing back change " << k;
    }
    EXPECT_FALSE(HistoryRedo(nullptr));
    // A new change after taking some back empties the redo side.
    ASSERT_TRUE(HistoryUndo(nullptr));
    vga_memory()[5] = 200;
    ASSERT_TRUE(HistoryRecord());
    EXPECT_EQ(HistoryRedoDepth(), 0);
    EXPECT_FALSE(HistoryRedo(nullptr));
}

TEST_F(HistoryTest, MemoryStaysBoundedWhateverTheDepth) {
    // Whole-screen changes: each keeps 64000 bytes, so the bound drops the oldest.
    for (int i = 0; i < 400; i++) {
        for (int p = 0; p < SCREEN_BYTES; p++) vga_memory()[p] = uint8_t(i + p % 3 + 1);
        ASSERT_TRUE(HistoryRecord());
        ASSERT_LE(HistoryBytes(), HISTORY_BYTE_LIMIT);
    }
    EXPECT_GE(HistoryUndoDepth(), 250);
    EXPECT_LT(HistoryUndoDepth(), 400);
    // The newest changes are the ones kept: the last taken back is intact.
    const int depth = HistoryUndoDepth();
    for (int i = 0; i < depth; i++) ASSERT_TRUE(HistoryUndo(nullptr));
    const uint8_t oldest = uint8_t(400 - depth - 1);
    EXPECT_EQ(vga_memory()[0], uint8_t(oldest + 1));
    // Small changes cost their rows only: thousands fit.
    HistoryRebase();
    for (int i = 0; i < 5000; i++) {
        vga_memory()[i * 7 % SCREEN_BYTES] ^= 0x55;
        ASSERT_TRUE(HistoryRecord());
    }
    EXPECT_EQ(HistoryUndoDepth(), 5000);
    EXPECT_LT(HistoryBytes(), size_t(1) << 20);
}

TEST_F(HistoryTest, ForgetTakesTheNextPictureAsBase) {
    vga_memory()[10] = 1;
    ASSERT_TRUE(HistoryRecord());
    HistoryForget();
    EXPECT_FALSE(HistoryHasBase());
    EXPECT_EQ(HistoryUndoDepth(), 0);
    vga_memory()[11] = 2;   // another frame's picture arrives
    EXPECT_FALSE(HistoryRecord()) << "the first picture after a forget is the base, not a change";
    EXPECT_FALSE(HistoryUndo(nullptr));
}

}  // namespace
