// The two bitmap fonts: glyph shapes against the published tables, the
// character mapping of each font, clipping at every screen edge, and the
// text routines built on them (textout, ptext, TypeText, TapeText).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bgi.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/font.h"
#include "ui/panel.h"

namespace {

void clear_screen(uint8_t v = 0) { std::memset(vga_memory(), v, SCREEN_BYTES); }

std::vector<uint8_t> screen_copy() { return {vga_memory(), vga_memory() + SCREEN_BYTES}; }

// The w x h cell at (x0, y0) as the tables write glyphs: one byte a row, the
// leftmost column in bit w-1, a bit set where the pixel has `colour`; two
// upper-case hex digits a row.
std::string cell_hex(int x0, int y0, int w, int h, int colour) {
    std::string s;
    for (int y = y0; y < y0 + h; ++y) {
        unsigned bits = 0;
        for (int x = x0; x < x0 + w; ++x) bits = bits << 1 | (getpixel(x, y) == colour ? 1u : 0u);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", bits);
        s += hex;
    }
    return s;
}

// Pixels of the screen not equal to v.
int count_not(uint8_t v) {
    int n = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) n += vga_memory()[i] != v;
    return n;
}

int bits_in(const std::string &hex) {
    int n = 0;
    for (size_t i = 0; i < hex.size(); i += 2) n += __builtin_popcount(std::stoul(hex.substr(i, 2), nullptr, 16));
    return n;
}

void load(bool large) { large ? LoadLargeFont(0) : LoadSmallFont(0); }

class Font : public ::testing::Test {
protected:
    void SetUp() override {
        clear_screen();
        LoadSmallFont(0);
        SetTextColors(252, 255);
    }
    void TearDown() override { LoadSmallFont(0); }
};

TEST_F(Font, CellSizeAndStyleFollowTheLoader) {
    LoadLargeFont(1);
    EXPECT_EQ(TextWidth(), 8);
    EXPECT_EQ(TextHeight(), 8);
    EXPECT_EQ(FontStyle(), 1);
    LoadSmallFont(3);
    EXPECT_EQ(TextWidth(), 6);
    EXPECT_EQ(TextHeight(), 6);
    EXPECT_EQ(FontStyle(), 3);
}

// Each character drawn alone must light exactly its table glyph and
// nothing else on the screen.
TEST_F(Font, GlyphsAreTheTableEntries) {
    struct Case {
        bool large;
        int code;
        const char *hex;
    } cases[] = {
        {false, '!', "000808080008"},
        {false, '0', "000E1315190E"},
        {false, '?', "1C220C080008"},
        {false, 'A', "00040A111F11"},
        {false, 'W', "001111151B11"},
        {false, 'a', "00040A111F11"},   // lower case is the capital
        {false, 'z', "001F0204081F"},
        {false, '`', "001010080000"},
        {false, '{', "000C0810080C"},
        {false, '~', "001926000000"},
        {false, 127, "00040E1F0404"},   // up arrow
        {false, 128, "0004041F0E04"},   // down arrow
        {true, '!', "0018181818001818"},
        {true, '@', "003C424E4E4E403C"},
        {true, 'A', "001824427E424242"},
        {true, 'M', "0082C6AA92828282"},
        {true, 'a', "000038043C44443A"},
        {true, 'b', "0020203C2222225C"},
        {true, 'g', "00003E42423E027C"},
        {true, '~', "00324C0000000000"},
        {true, 127, "00081C3E08080800"},
        {true, 128, "000808083E1C0800"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.large ? "large " : "small ") + std::to_string(c.code));
        clear_screen();
        load(c.large);
        const char text[2] = {char(c.code), 0};
        pstr(50, 100, text, 9);
        const int w = c.large ? 8 : 6;
        EXPECT_EQ(cell_hex(100, 50, w, w, 9), c.hex);
        EXPECT_EQ(count_not(0), bits_in(c.hex));
    }
}

TEST_F(Font, CodesWithoutGlyphDrawNothingButAdvance) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        const int w = large ? 8 : 6;
        for (int code : {1, 9, 31, 32, 129, 200, 255}) {
            clear_screen();
            load(large);
            const char text[3] = {char(code), 'I', 0};
            pstr(20, 40, text, 9);
            const std::string i_alone = large ? "0038101010101038" : "000E0404040E";
            EXPECT_EQ(cell_hex(40 + w, 20, w, w, 9), i_alone) << code;
            EXPECT_EQ(count_not(0), bits_in(i_alone)) << code;
        }
    }
}

TEST_F(Font, SmallLowerCaseIsTheCapitalsLargeHasItsOwn) {
    pstr(10, 10, "ab", 9);
    const std::string lower = cell_hex(10, 10, 12, 6, 9);
    clear_screen();
    pstr(10, 10, "AB", 9);
    EXPECT_EQ(cell_hex(10, 10, 12, 6, 9), lower);
    EXPECT_EQ(cell_hex(16, 10, 6, 6, 9), "001E111E111E");   // B one cell on

    LoadLargeFont(0);
    clear_screen();
    pstr(10, 10, "b", 9);
    const std::string b = cell_hex(10, 10, 8, 8, 9);
    clear_screen();
    pstr(10, 10, "B", 9);
    EXPECT_NE(cell_hex(10, 10, 8, 8, 9), b);
}

// A glyph drawn partly off the screen must show exactly the on-screen part
// of the same glyph drawn in full, and touch nothing else: no wrap onto the
// neighbouring row, nothing outside display memory.
TEST_F(Font, GlyphsClipAtEveryScreenEdge) {
    struct Case {
        int row, column;
    } cases[] = {{197, 100}, {199, 100}, {-3, 100}, {50, 317}, {50, 319}, {50, -3},
                 {-4, -4},   {196, 316}, {200, 100}, {50, 320}, {50, -8}, {-8, 50}};
    for (bool large : {false, true}) {
        load(large);
        const int w = TextWidth();
        for (const char *text : {"M", "W@#"}) {
            clear_screen();
            pstr(100, 100, text, 9);
            const std::vector<uint8_t> full = screen_copy();
            const int len = int(std::strlen(text));
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(large ? "large " : "small ") + text + " at row " +
                             std::to_string(c.row) + " column " + std::to_string(c.column));
                clear_screen();
                pstr(int16_t(c.row), int16_t(c.column), text, 9);
                int mismatches = 0;
                for (int y = 0; y < SCREEN_H; ++y)
                    for (int x = 0; x < SCREEN_W; ++x) {
                        const int fy = y - c.row + 100, fx = x - c.column + 100;
                        const bool inside = fy >= 100 && fy < 100 + w && fx >= 100 && fx < 100 + len * w;
                        const uint8_t want = inside ? full[fy * SCREEN_W + fx] : 0;
                        mismatches += vga_memory()[y * SCREEN_W + x] != want;
                    }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}

TEST_F(Font, Row197ShowsTheTopThreeRowsOfTheSmallFont) {
    pstr(197, 10, "A", 9);
    EXPECT_EQ(cell_hex(10, 197, 6, 3, 9), "00040A");
    EXPECT_EQ(count_not(0), 3);
}

TEST_F(Font, TextoutPicksTheToolFontAndLeavesTheSmallOne) {
    struct Case {
        int16_t size;
        int16_t code;
        int16_t result;
        const char *hex;   // what the cell at (30, 40) shows, null: nothing drawn
    } cases[] = {
        {2, 9, 1, nullptr},         {3, 9, 1, nullptr},   {2, 0, 1, nullptr},
        {2, -5, 1, nullptr},        {2, 32, 0, nullptr},  {3, 32, 0, nullptr},
        {2, 'a', 0, "00040A111F11"}, {3, 'a', 0, "000038043C44443A"},
        {2, '~', 0, "001926000000"}, {3, '}', 0, "0030080806080830"},
        {2, 127, 0, nullptr},       {3, 127, 0, nullptr}, {3, 128, 0, nullptr},
        {2, 200, 0, nullptr},
    };
    const int16_t saved_size = font_size;
    for (const Case &c : cases) {
        SCOPED_TRACE("font_size " + std::to_string(c.size) + " code " + std::to_string(c.code));
        clear_screen();
        font_size = c.size;
        LoadLargeFont(1);
        setcolor(77);
        EXPECT_EQ(textout(30, 40, c.code, 9), c.result);
        if (c.hex) {
            const int w = c.size == 2 ? 6 : 8;
            EXPECT_EQ(cell_hex(30, 40, w, w, 9), c.hex);
            EXPECT_EQ(count_not(0), bits_in(c.hex));
        } else {
            EXPECT_EQ(count_not(0), 0);
        }
        EXPECT_EQ(TextWidth(), 6);
        EXPECT_EQ(FontStyle(), 0);
        EXPECT_EQ(getcolor(), 77);
    }
    font_size = saved_size;
}

TEST_F(Font, PtextDrawsCountCharactersOnABox) {
    setcolor(77);
    // Two characters of three: the box covers columns 30..42 and rows 20..26.
    ptext(20, 30, 2, "I-X", 5, 7);
    for (int y = 18; y < 29; ++y)
        for (int x = 28; x < 46; ++x) {
            const bool in_box = x >= 30 && x <= 42 && y >= 20 && y <= 26;
            const int v = getpixel(x, y);
            if (in_box) {
                EXPECT_TRUE(v == 5 || v == 7) << x << "," << y;
            } else {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
        }
    EXPECT_EQ(cell_hex(30, 20, 6, 6, 7), "000E0404040E");
    EXPECT_EQ(cell_hex(36, 20, 6, 6, 7), "0000001F0000");
    EXPECT_EQ(count_not(0), 13 * 7);
    EXPECT_EQ(getcolor(), 77);
}

TEST_F(Font, TypeTextEmbossesInStyleZeroOnly) {
    SetTextColors(3, 4);
    // "-" lights row 3, columns 1..5 of its cell.
    TypeText(10, 20, "-");
    EXPECT_EQ(cell_hex(10, 23, 6, 1, 3), "1F");   // shadow at (x, y)
    EXPECT_EQ(cell_hex(9, 22, 6, 1, 4), "1F");    // highlight one up and left
    EXPECT_EQ(count_not(0), 10);

    clear_screen();
    LoadSmallFont(1);
    TypeText(10, 20, "-");
    EXPECT_EQ(cell_hex(10, 23, 6, 1, 4), "1F");
    EXPECT_EQ(count_not(0), 5);
}

// Taping a label over a picture and taking it away gives the picture back
// pixel for pixel, also for glyphs whose highlight reaches the row above and
// the column left of the label, and at the screen's edges.
TEST_F(Font, UntapeTextGivesThePictureBack) {
    struct Case {
        int16_t x, y;
        const char *text;
        int16_t style;
    } cases[] = {
        {100, 50, "A?\"\\B", 0}, {100, 50, "A?\"\\B", 1}, {0, 0, "?\"", 0},
        {316, 197, "?M", 0},     {-20, -3, "WWWWW", 0},   {330, 210, "OFF", 0},
        {5, 100, "ONE LABEL THAT RUNS FAR PAST THE RIGHT EDGE OF THE SCREEN AND ON", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        for (int i = 0; i < SCREEN_BYTES; ++i) vga_memory()[i] = uint8_t(i * 7 % 251);
        const std::vector<uint8_t> before = screen_copy();
        LoadSmallFont(c.style);
        TapeRec *tape = TapeText(c.x, c.y, c.text);
        ASSERT_NE(tape, nullptr);
        if (c.x < 300 && c.y < 190) {
            EXPECT_NE(screen_copy(), before);
        }
        UntapeText(tape);
        EXPECT_EQ(screen_copy(), before);
    }
    UntapeText(nullptr);
}

}  // namespace
