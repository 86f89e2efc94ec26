// The resource files the build makes: the palette grid exactly, and a
// start-up picture that decodes whole in the start-up palette.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fli/fli.h"
#include "image/pcx.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, which the size checks in the tests catch
// before the bytes are indexed.
std::vector<uint8_t> slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Resources, PaletteGridHasEveryCellInItsPlace) {
    const auto bytes = slurp(fs::path(RESOURCE_DIR) / "imgs1.fil");
    ASSERT_EQ(bytes.size(), 4u + 320 * 80);
    const uint8_t *grid = bytes.data() + 4;
    int wrong = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 320; x++) {
            // Cells are 10 x 10 pixels, 32 to a row. At x = 47, y = 23 the cell is 4 + 32 * 2 = 68
            // and the pixel lies inside the outline, so 68 is expected; x = 40 would be outline,
            // 253.
            const int c = x / 10 + 32 * (y / 10), cx = x % 10, cy = y % 10;
            const bool outline = cx == 0 || cy == 0 || cx == 9 || cy == 9;
            wrong += grid[y * 320 + x] != (outline ? 253 : c);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Resources, StartupPictureIsAWholePcxInTheStartupPalette) {
    const auto bytes = slurp(fs::path(RESOURCE_DIR) / "imgs2.fil");
    ASSERT_GT(bytes.size(), size_t(PCX_HEADER_SIZE + PCX_TRAILER_SIZE));
    PcxHeader h;
    pcx_header_from_bytes(bytes.data(), &h);
    EXPECT_EQ(h.manufacturer, 10);
    EXPECT_EQ(h.version, 5);
    EXPECT_EQ(h.Xmax, 319);
    EXPECT_EQ(h.Ymax, 199);
    const uint8_t *trailer = bytes.data() + bytes.size() - PCX_TRAILER_SIZE;
    EXPECT_EQ(trailer[0], 12);
    // The colours start one byte in, after the 12. The table's levels are shifted up two bits to
    // compare with the file's: 63 is expected as 252.
    for (int i = 0; i < FLI_COLORS_SIZE; i++) ASSERT_EQ(trailer[1 + i], uint8_t(aa_colors[i] << 2)) << i;
    // The pixel data ends exactly where the trailer starts.
    FILE *f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fseek(f, PCX_HEADER_SIZE, SEEK_SET);
    // quickreadpcxline is handed only a row and a file, so the global header is set before the
    // first row is read.
    header = h;
    std::vector<uint8_t> row(320);
    for (int y = 0; y < 200; y++) ASSERT_EQ(quickreadpcxline(row.data(), f), PcxResult::Done) << y;
    EXPECT_EQ(std::ftell(f), long(bytes.size() - PCX_TRAILER_SIZE));
    std::fclose(f);
}

}  // namespace
