// The virtual-buffer layer: its memory accounting and its clipped copies.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gx.h"

namespace {

TEST(Gx, CreateTakesFromFreeAndDestroyGivesBack) {
    GXHEADER a, b;
    int64_t before = GXVIRTUALFREE(GX_CONVENTIONAL);
    // At one byte a pixel, 320 x 10 takes 3200 bytes, the amount the free count must drop by.
    ASSERT_EQ(GXCREATEVIRTUAL(GX_CONVENTIONAL, &a, GX_VGA_320x200x256, 320, 10), GX_SUCCESS);
    EXPECT_EQ(GXVIRTUALFREE(GX_CONVENTIONAL), before - 3200);
    EXPECT_EQ(a.vptr[3199], 0);
    // More than is left fails and takes nothing.
    int32_t rows = int32_t((before - 3200) / 320 + 1);
    // rows is one more than the whole rows still free, so this request overshoots by at most 320
    // bytes.
    EXPECT_EQ(GXCREATEVIRTUAL(GX_CONVENTIONAL, &b, GX_VGA_320x200x256, 320, rows), GX_ERR_NOMEM);
    // b was never initialised, so the null can only have come from the failed call.
    EXPECT_EQ(b.vptr, nullptr);
    EXPECT_EQ(GXVIRTUALFREE(GX_CONVENTIONAL), before - 3200);
    EXPECT_EQ(GXDESTROYVIRTUAL(&a), GX_SUCCESS);
    EXPECT_EQ(GXVIRTUALFREE(GX_CONVENTIONAL), before);
    // A second release must be refused without crediting the 3200 bytes again, or the free count
    // would climb above before.
    EXPECT_NE(GXDESTROYVIRTUAL(&a), GX_SUCCESS);  // already released
    EXPECT_EQ(GXVIRTUALFREE(GX_CONVENTIONAL), before);
}

TEST(Gx, ExtendedNeedsItsManager) {
    GXHEADER h;
    // Holds only if nothing earlier in the process installed the manager; this test leaves it
    // installed.
    EXPECT_EQ(GXXMSINSTALLED(), 0);
    EXPECT_NE(GXCREATEVIRTUAL(GX_EXTENDED, &h, GX_VGA_320x200x256, 320, 1), GX_SUCCESS);
    ASSERT_EQ(GXINSTALLXMM(0), 0);
    ASSERT_EQ(GXCREATEVIRTUAL(GX_EXTENDED, &h, GX_VGA_320x200x256, 320, 1), GX_SUCCESS);
    GXDESTROYVIRTUAL(&h);
    // Memory is available by now, so these two refusals come from the memory kind 7 and the
    // display type 3.
    EXPECT_NE(GXCREATEVIRTUAL(7, &h, GX_VGA_320x200x256, 320, 1), GX_SUCCESS);
    EXPECT_NE(GXCREATEVIRTUAL(GX_CONVENTIONAL, &h, 3, 320, 1), GX_SUCCESS);
}

// A copy clipped at every edge lands where it should and nowhere else.
TEST(Gx, CopyClipsAtTheEdges) {
    GXHEADER src, dst;
    ASSERT_EQ(GXCREATEVIRTUAL(GX_CONVENTIONAL, &src, GX_VGA_320x200x256, 8, 6), GX_SUCCESS);
    ASSERT_EQ(GXCREATEVIRTUAL(GX_CONVENTIONAL, &dst, GX_VGA_320x200x256, 5, 4), GX_SUCCESS);
    // Values run from 1 to 48, which leaves 0 free to mean untouched; the pixel at column x, row y
    // has index y * 8 + x.
    for (int i = 0; i < 48; i++) src.vptr[i] = uint8_t(i + 1);
    struct Case {
        int x1, y1, x2, y2, x, y;
        const char *expect;  // dst rows, '.' untouched, else source index + 'A'
    };
    // In the third case only source pixel (3,2) lands inside dst, at (0,0): index 2 * 8 + 3 = 19,
    // letter T. The fourth runs past the source, leaving columns 6-7 of rows 4-5. The last gives
    // its corners in reverse and still copies columns and rows 1 to 3.
    const Case cases[] = {
        {0, 0, 7, 5, 0, 0, "ABCDE IJKLM QRSTU YZ[\\]"},
        {0, 0, 7, 5, 3, 2, "..... ..... ...AB ...IJ"},
        {2, 1, 3, 2, -1, -1, "T.... ..... ..... ....."},
        {6, 4, 9, 9, 0, 0, "gh... op... ..... ....."},
        {0, 0, 7, 5, 5, 0, "..... ..... ..... ....."},
        {3, 3, 1, 1, 0, 0, "JKL.. RST.. Z[\\.. ....."},
    };
    for (const Case &c : cases) {
        // Clears all 5 x 4 bytes, so pixels from the previous case can't pass for this one's.
        std::memset(dst.vptr, 0, 20);
        // Success is expected even when clipping leaves nothing to copy, as with x = 5 in a dst 5
        // wide.
        EXPECT_EQ(GXVIRTUALVIRTUAL(&src, c.x1, c.y1, c.x2, c.y2, &dst, c.x, c.y, 0), GX_SUCCESS);
        std::string got;
        for (int y = 0; y < 4; y++) {
            if (y) got += ' ';
            for (int x = 0; x < 5; x++) got += dst.vptr[y * 5 + x] ? char('A' + dst.vptr[y * 5 + x] - 1) : '.';
        }
        EXPECT_EQ(got, c.expect) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " to " << c.x << "," << c.y;
    }
    GXDESTROYVIRTUAL(&src);
    GXDESTROYVIRTUAL(&dst);
}

}  // namespace
