// The text field's editing on its own, without the screen: one table of
// fields, the key or drag applied, and the text, selection and result after.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/panel_internal.h"

namespace {

// Each value picks one call in the test's switch, so a new operation needs a case there as well.
enum Op { BACKSPACE, DELETE, INSERT, LEFT, RIGHT };

// One row of the table. Equal start and end mean a bare cursor. Otherwise the selection runs from
// start up to but not including end: 1 and 4 in "SCENE" select "CEN", so backspace leaves "SE".
struct Case {
    const char *name;
    const char *text;
    // The number of characters the field holds, without the closing zero. The buffer therefore
    // needs at least max + 1 bytes.
    int max, start, end;
    Op op;
    char c;               // for INSERT
    const char *after;
    int start_after, end_after;
    bool changed;         // what the operation returns (LEFT and RIGHT: always true here)
};

// The full-field rows show the limits. With eight characters and max 8 an insert is refused, but a
// selection from 2 to 4 first frees two places, so the text ends at seven characters. Delete
// behind the text of "AB" still returns true, because the cursor moves from 2 back to 1. It
// returns false at place 8, the field's end.
const Case CASES[] = {
    {"backspace before a character", "SCENE", 8, 3, 3, BACKSPACE, 0, "SCNE", 2, 2, true},
    {"backspace at the start does nothing", "SCENE", 8, 0, 0, BACKSPACE, 0, "SCENE", 0, 0, false},
    {"backspace takes the selection", "SCENE", 8, 1, 4, BACKSPACE, 0, "SE", 1, 1, true},
    {"backspace at the end", "AB", 8, 2, 2, BACKSPACE, 0, "A", 1, 1, true},
    {"delete under the cursor", "SCENE", 8, 1, 1, DELETE, 0, "SENE", 1, 1, true},
    {"delete of the last character keeps the cursor on the text", "AB", 8, 1, 1, DELETE, 0, "A", 0, 0, true},
    {"delete past the text changes nothing", "AB", 8, 2, 2, DELETE, 0, "AB", 1, 1, true},
    {"delete at the last place does nothing", "ABCDEFGH", 8, 8, 8, DELETE, 0, "ABCDEFGH", 8, 8, false},
    {"delete takes the selection", "SCENE", 8, 0, 5, DELETE, 0, "", 0, 0, true},
    {"insert at the cursor", "SENE", 8, 1, 1, INSERT, 'C', "SCENE", 2, 2, true},
    {"insert at the end", "AB", 8, 2, 2, INSERT, 'C', "ABC", 3, 3, true},
    {"insert replaces the selection", "SCENE", 8, 1, 4, INSERT, 'X', "SXE", 2, 2, true},
    {"a full field takes nothing", "ABCDEFGH", 8, 3, 3, INSERT, 'X', "ABCDEFGH", 3, 3, false},
    {"the cursor stops before the last place", "ABCDEFG", 8, 7, 7, INSERT, 'H', "ABCDEFGH", 7, 7, true},
    {"a selection in a full field makes room", "ABCDEFGH", 8, 2, 4, INSERT, 'X', "ABXEFGH", 3, 3, true},
    {"left", "SCENE", 8, 3, 3, LEFT, 0, "SCENE", 2, 2, true},
    {"left stops at the start", "SCENE", 8, 0, 0, LEFT, 0, "SCENE", 0, 0, true},
    {"left drops the selection", "SCENE", 8, 2, 4, LEFT, 0, "SCENE", 1, 1, true},
    {"right", "SCENE", 8, 3, 3, RIGHT, 0, "SCENE", 4, 4, true},
    {"right stops behind the text", "SCENE", 8, 5, 5, RIGHT, 0, "SCENE", 5, 5, true},
};

TEST(TextEditing, KeysChangeTextAndSelectionAsTheTableSays) {
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        char buffer[16] = {};
        // The longest text has eight characters and a closing zero, which fits the 16 bytes. The
        // buffer is new and zeroed for every row, so a byte left behind by an edit shows up in the
        // last check.
        std::strcpy(buffer, c.text);
        TextEdit e{buffer, c.max, c.start, c.end};
        bool changed = true;
        switch (c.op) {
        case BACKSPACE: changed = TextBackspace(e); break;
        case DELETE: changed = TextDelete(e); break;
        case INSERT: changed = TextInsert(e, c.c); break;
        case LEFT: TextLeft(e); break;
        case RIGHT: TextRight(e); break;
        }
        EXPECT_EQ(std::string(buffer), c.after);
        EXPECT_EQ(e.start, c.start_after);
        EXPECT_EQ(e.end, c.end_after);
        EXPECT_EQ(changed, c.changed);
        // The text never runs past its field, and the rest stays zero-filled.
        for (int i = int(std::strlen(buffer)); i <= c.max; i++) EXPECT_EQ(buffer[i], 0) << "byte " << i;
    }
}

// The group decides which characters a field takes. Group 1 takes letters, digits and the
// underscore, group 0 takes digits but no minus sign, and group 2 refuses both a digit and a
// letter.
TEST(TextEditing, FieldsTakeTheirOwnCharacters) {
    struct Key {
        uint16_t group;
        int key;
        bool taken;
    };
    const Key keys[] = {
        {1, 'A', true}, {1, 'z', true}, {1, '7', true}, {1, '_', true}, {1, '.', false}, {1, ' ', false},
        {1, '/', false}, {0, '7', true}, {0, 'A', false}, {0, '-', false}, {2, '7', false}, {2, 'A', false},
    };
    for (const Key &k : keys) EXPECT_EQ(TextAccepts(k.group, k.key), k.taken) << k.group << " " << char(k.key);
}

TEST(TextEditing, DraggingGrowsTheSelectionFromThePress) {
    char buffer[16] = "SCENE";
    TextEdit e{buffer, 8, 2, 2};
    // The anchor is where the press happened. The selection spans from it to the dragged position,
    // whichever of the two is smaller: 4 gives 2 to 4, and 0 gives 0 to 2.
    int anchor = 2;
    EXPECT_FALSE(TextDrag(e, anchor, 2)) << "no movement, no change";
    EXPECT_TRUE(TextDrag(e, anchor, 4));
    EXPECT_EQ(e.start, 2);
    EXPECT_EQ(e.end, 4);
    EXPECT_TRUE(TextDrag(e, anchor, 0)) << "back past the press: the start follows";
    EXPECT_EQ(e.start, 0);
    EXPECT_EQ(e.end, 2);
    // Position 20 is cut to the field's size of 8, not to the five characters of the text.
    EXPECT_TRUE(TextDrag(e, anchor, 20));
    EXPECT_EQ(e.end, 8) << "never past the field";
}

}  // namespace
