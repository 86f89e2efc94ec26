// The text tool: placement, typing, the blinking cursor and its undo
// picture per character.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "paint/paint.h"
#include "paint_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

// Places the text position with a press at screen pixel (x, y).
void place(int x, int y) { TextToolPress(x * 2, y); }

void type(const char *text) {
    for (const char *c = text; *c; c++) TextToolKey(uint8_t(*c));
}

}  // namespace

// The pressed point is the bottom-left corner of the cell, pulled back so
// one cell fits; the cursor is the line under the cell, one pixel longer
// than the cell where the screen allows.
TEST_F(PaintTest, TextPlacementAtTheEdges) {
    struct Case {
        int16_t font;
        int x, y;
        int text_x, text_y, cursor_len;
    };
    const Case cases[] = {
        {2, 100, 100, 100, 95, 7}, {3, 100, 100, 100, 93, 9},  {2, 319, 2, 314, 0, 6},
        {3, 319, 2, 312, 0, 8},    {2, 0, 199, 0, 194, 7},     {3, 313, 199, 312, 192, 8},
    };
    start("");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.font) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        paint_pattern();
        font_size = c.font;
        const auto before = screen_copy();
        place(c.x, c.y);
        EXPECT_EQ(TextX, c.text_x);
        EXPECT_EQ(TextY, c.text_y);
        EXPECT_TRUE(CursorShown());
        const int row = c.text_y + (c.font == 2 ? 6 : 8) - 1;
        const auto changed = changed_pixels(before, screen_copy());
        ASSERT_EQ(int(changed.size()), c.cursor_len);
        EXPECT_EQ(changed.front(), row * SCREEN_W + c.text_x);
        EXPECT_EQ(vga_memory()[changed.back()], 60);
        EraseCursor();
        EXPECT_EQ(screen_copy(), before);
        EXPECT_FALSE(CursorShown());
    }
}

// Both fonts, lower case of its own only in the large one; a space only
// moves on; typing stops where the next cell would pass column 319, and
// the position stays there.
TEST_F(PaintTest, TypingInBothFontsUpToTheRightEdge) {
    start("");
    fill_screen(0);
    crnt_color = 15;
    place(4, 10);
    type("Ab c");
    EXPECT_EQ(TextX, 4 + 4 * 7);
    font_size = 3;
    place(4, 24);
    type("Ab c");
    EXPECT_EQ(TextX, 4 + 4 * 9);
    font_size = 2;
    place(300, 40);
    type("WXYZ");
    EXPECT_EQ(TextX, 314);
    font_size = 3;
    place(290, 60);
    type("WXYZ");
    EXPECT_EQ(TextX, 317);
    EraseCursor();
    EXPECT_EQ(frame_modified, 1);
    expect_picture("text_fonts", 0, 0, 50, 30);
    expect_picture("text_right_edge", 280, 30, 40, 32);
}

// A space changes no pixel; keys outside 32..126 do nothing at all.
TEST_F(PaintTest, SpaceAndOtherKeys) {
    start("");
    place(50, 50);
    EraseCursor();
    const auto before = screen_copy();
    type(" ");
    EXPECT_EQ(TextX, 57);
    EXPECT_EQ(screen_copy(), before);
    for (int key : {8, 13, 27, 127, KEY_F1}) TextToolKey(key);
    EXPECT_EQ(TextX, 57);
    EXPECT_EQ(screen_copy(), before);
}

// Each character takes its own undo picture: the screen before it, without
// the cursor.
TEST_F(PaintTest, UndoPictureForEachCharacter) {
    start("");
    place(20, 20);
    type("A");
    const auto after_a = screen_copy();
    PutCursor();
    type("B");
    EXPECT_EQ(restore_buffer[0] | restore_buffer[1] << 8, 319);
    EXPECT_EQ(restore_buffer[2] | restore_buffer[3] << 8, 199);
    EXPECT_EQ(std::memcmp(restore_buffer + 4, after_a.data(), SCREEN_BYTES), 0);
    EXPECT_NE(screen_copy(), after_a);
}

// After a placement the cursor stays for one or two blink steps (by the
// phase the last blinking left) and then goes off and on every 9 ticks;
// taking it off gives the picture back.
TEST_F(PaintTest, CursorBlinks) {
    start("");
    const auto before = screen_copy();
    place(160, 100);
    const auto with_cursor = screen_copy();
    uint32_t start_tick = bios_ticks();
    std::vector<uint32_t> changes;
    int16_t shown = CursorShown();
    while (bios_ticks() - start_tick < 50) {
        TextCursor();
        if (CursorShown() != shown) {
            shown = CursorShown();
            changes.push_back(bios_ticks() - start_tick);
            EXPECT_EQ(screen_copy(), shown ? with_cursor : before);
        }
    }
    ASSERT_GE(changes.size(), 4u);
    EXPECT_TRUE(std::abs(int(changes[0]) - 9) <= 1 || std::abs(int(changes[0]) - 18) <= 1) << changes[0];
    for (size_t i = 1; i < changes.size(); i++) EXPECT_NEAR(int(changes[i] - changes[i - 1]), 9, 1);
}

// The large font chosen after a press at the bottom puts the cursor's row
// below the screen: it is left out, and nothing outside the screen is
// touched.
TEST_F(PaintTest, CursorBelowTheScreen) {
    start("");
    place(10, 199);
    EraseCursor();
    const auto before = screen_copy();
    font_size = 3;
    PutCursor();
    EXPECT_EQ(screen_copy(), before);
    EraseCursor();
    EXPECT_EQ(screen_copy(), before);
}
