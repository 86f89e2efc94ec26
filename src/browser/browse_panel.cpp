// The browse panel: its list box, selection and scrolling, the keys and
// presses that walk the tree, and handing the chosen name over.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/font.h"
#include "ui/mouse.h"

Panel *BrowsePanel = nullptr;
Panel *AckPanel = nullptr;
Panel *NavPanel = nullptr;

namespace {

constexpr int LAST_ROW = BROWSE_ROWS - 1;
constexpr int ROW_PITCH = 10;      // pixels from one row to the next
constexpr int ROW_FILL_HEIGHT = 8;

int selected_entry = 0;   // index of the selected entry in the list
int selected_row = 0;     // its row in the list box, 0..10
bool browse_done = false; // ends the browse loop
bool choice_made = false; // the last browse handed a name over

int ulx() { return PanelULX(BrowsePanel); }
int uly() { return PanelULY(BrowsePanel); }
int row_y(int row) { return uly() + 15 + ROW_PITCH * row; }

constexpr char PLACEHOLDER = '?';   // stands for a byte of a name the font cannot draw

// How crnt_file shows in the list; bytes of a folder's name that the font
// cannot draw (control bytes, bytes of other alphabets) show as PLACEHOLDER.
std::string entry_text() {
    std::string name = crnt_file.name;
    for (char &c : name)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = PLACEHOLDER;
    switch (crnt_file.kind) {
    case ENTRY_DIRECTORY: return "[" + name + "]";
    case ENTRY_FILE: return name;
    case ENTRY_DRIVE: return name + ":";
    default: return "";
    }
}

// Draws crnt_file in a row, inverted when highlighted.
void draw_row(int row, bool highlighted) {
    const std::string text = entry_text();
    if (text.empty()) return;
    const int16_t face = TextColors[1], ink = TextColors[0];
    const PointerHidden hidden;
    ptext(int16_t(row_y(row)), int16_t(ulx() + 5), int16_t(text.size()), text.c_str(),
          highlighted ? ink : face, highlighted ? face : ink);
}

void fill_row(int row) {
    const int saved = getcolor();
    FillBox(ulx() + 5, row_y(row), ulx() + 92, row_y(row) + ROW_FILL_HEIGHT - 1, TextColors[1]);
    setcolor(saved);
}

// Moves the picture of the rows first..last by one row up (by -1) or
// down (by +1). The whole row width moves, so a long name leaves nothing
// behind.
void shift_rows(int first, int last, int by) {
    const int x0 = ulx() + 5, x1 = ulx() + 92;
    const int y0 = row_y(first), y1 = row_y(last) + ROW_FILL_HEIGHT - 1;
    std::vector<uint8_t> block(size_t(imagesize(x0, y0, x1, y1)));
    const PointerHidden hidden;
    getimage(x0, y0, x1, y1, block.data());
    putimage(x0, y0 + by * ROW_PITCH, block.data(), COPY_PUT);
}

// Hands the name of crnt_file, up to its extension, to the buffer of fileext.
void take_file() {
    char *buffer = NameBufferFor(fileext);
    browse_done = true;
    if (!buffer || crnt_file.kind != ENTRY_FILE) return;
    const char *dot = std::strrchr(crnt_file.name, '.');
    size_t length = dot ? size_t(dot - crnt_file.name) : std::strlen(crnt_file.name);
    if (length > NAME_BUFF_SIZE - 1) length = NAME_BUFF_SIZE - 1;
    std::memcpy(buffer, crnt_file.name, length);
    buffer[length] = 0;
    choice_made = true;
}

// Acts on the selected entry: enter a directory, or choose a file.
void act_on_selected() {
    if (SeekEntry(selected_entry) != Browsed::Done) return;
    switch (crnt_file.kind) {
    case ENTRY_DIRECTORY:
        (void)SetDir();   // a directory that cannot be entered leaves the list as it is
        RebuildBrowse();
        break;
    case ENTRY_FILE: take_file(); break;
    default: break;   // no drives on this system
    }
}

// Draws the selected entry normally, selects entry, row and draws it highlighted.
void move_selection(int entry, int row) {
    (void)SeekEntry(selected_entry);
    draw_row(selected_row, false);
    selected_entry = entry;
    selected_row = row;
    (void)SeekEntry(selected_entry);
    draw_row(selected_row, true);
}

}  // namespace

int BrowseSelected() { return selected_entry; }
int BrowseRow() { return selected_row; }

void MakeBrowsePanel() {
    BrowsePanel = MakePanel(90, 20, 117, 150, 2, "BROWSE", MODAL_PANEL, BrowseInit, BrowseProcess,
                            nullptr, HandCursor);
    AckPanel = MakePanel(96, 147, 105, 18, 1, "", STATIC_PANEL, nullptr, nullptr, nullptr, nullptr);
    NavPanel = MakePanel(188, 33, 15, 111, 1, "", STATIC_PANEL, nullptr, nullptr, nullptr, nullptr);
    MakeControl(AckPanel, BrowseOk, nullptr, 5, 3, 45, 12, 0, 0, 0, nullptr, "OK", 0, PUSH_BUTTON, 0, 0);
    MakeControl(AckPanel, BrowseCancel, nullptr, 54, 3, 45, 12, 0, 0, 0, nullptr, "CANCEL", 0, PUSH_BUTTON, 0, 0);
    MakeControl(NavPanel, DecrList, nullptr, 2, 2, 11, 11, 0, 0, 0, nullptr, "\x7f", 0, REPEAT_BUTTON, 0, 0);
    MakeControl(NavPanel, IncrList, nullptr, 2, 98, 11, 11, 0, 0, 0, nullptr, "\x80", 0, REPEAT_BUTTON, 0, 0);
}

void DestroyBrowsePanel() {
    DestroyPanel(BrowsePanel);
    DestroyPanel(AckPanel);
    DestroyPanel(NavPanel);
    BrowsePanel = AckPanel = NavPanel = nullptr;
}

int16_t BrowseFiles(const char *ext) {
    std::strncpy(fileext, ext, sizeof fileext - 1);
    fileext[sizeof fileext - 1] = 0;
    for (char *c = fileext; *c; c++) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    choice_made = false;
    // The list shows the current directory, so it must be the source
    // directory; when that is gone, the source directory becomes where we are.
    if (chdir(sourcepath) != 0) {
        char cwd[PATH_BYTES];
        if (getcwd(cwd, sizeof cwd)) std::strcpy(sourcepath, cwd);
    }
    PanelHandler(BrowsePanel);
    if (chdir(defpath) != 0) { /* the start directory is gone; work files do not depend on it */ }
    return choice_made ? 1 : 0;
}

void BrowseInit() {
    const int x = ulx(), y = uly();
    const int saved = getcolor();
    FillBox(x + 3, y + 13, x + 94, y + 123, TextColors[1]);
    MakeRect(int16_t(x + 2), int16_t(y + 12), int16_t(x + 95), int16_t(y + 124), 1, 0);
    setcolor(saved);
}

void DrawBrowseList() {
    const int count = BrowseEntryCount();
    selected_entry = 0;
    for (int i = 0; i < count && i < BROWSE_ROWS; i++) {
        (void)SeekEntry(i);
        draw_row(i, i == selected_entry);
    }
    selected_row = 0;
    (void)SeekEntry(0);
}

void RebuildBrowse() {
    const PointerHidden hidden;
    RedrawPanel(BrowsePanel);
    RedrawPanel(AckPanel);
    RedrawPanel(NavPanel);
    BuildBrowseList();
    DrawBrowseList();
    (void)SeekEntry(0);
}

void IncrList() {
    const int count = BrowseEntryCount();
    if (count == 0) return;
    if (selected_row == LAST_ROW || selected_row == count - 1) {
        if (selected_entry >= count - 1) return;
        (void)SeekEntry(selected_entry);
        draw_row(selected_row, false);
        shift_rows(1, LAST_ROW, -1);
        fill_row(selected_row);
        selected_entry++;
        (void)SeekEntry(selected_entry);
        draw_row(selected_row, true);
    } else {
        move_selection(std::min(selected_entry + 1, count - 1), std::min(selected_row + 1, LAST_ROW));
    }
}

void DecrList() {
    if (BrowseEntryCount() == 0) return;
    if (selected_row == 0) {
        if (selected_entry == 0) return;
        (void)SeekEntry(selected_entry);
        draw_row(0, false);
        shift_rows(0, LAST_ROW - 1, +1);
        fill_row(0);
        selected_entry--;
        (void)SeekEntry(selected_entry);
        draw_row(0, true);
    } else {
        move_selection(selected_entry - 1, selected_row - 1);
    }
}

void BrowseListClick(int y) {
    const int count = BrowseEntryCount();
    if (count == 0) return;
    int row = (y - uly() - 15) / ROW_PITCH;
    const int last = std::min(LAST_ROW, count - 1);
    if (row < 0) row = 0;
    if (row > last) row = last;
    if (row != selected_row) {
        int entry = selected_entry + row - selected_row;
        if (entry < 0) entry = 0;
        if (entry > count - 1) entry = count - 1;
        move_selection(entry, row);
    } else {
        act_on_selected();
    }
}

void BrowseOk() { BrowseListClick(row_y(selected_row)); }

void BrowseCancel() { browse_done = true; }

void BrowseProcess() {
    browse_done = false;
    PointerHidden hidden;
    ShowStaticPanel(AckPanel);
    ShowStaticPanel(NavPanel);
    BuildBrowseList();
    DrawBrowseList();
    (void)SeekEntry(0);
    hidden.Show();
    while (!browse_done) {
        int x, y;
        const int buttons = MouseHandler(&x, &y);
        if (browse_done) break;   // OK or CANCEL ended it
        if (buttons == 1) {
            BrowseListClick(y);
            FlushMouse();
        } else if (buttons == 2) {
            if (SeekEntry(selected_entry) == Browsed::Done && crnt_file.kind == ENTRY_FILE) take_file();
            browse_done = true;
            FlushMouse();
        } else if (kb_hit()) {
            switch (GetKey()) {
            case KEY_ENTER: act_on_selected(); break;
            case KEY_ESC: browse_done = true; break;
            case KEY_UP: DecrList(); break;
            case KEY_DOWN: IncrList(); break;
            default: break;
            }
        }
    }
    RemovePanel(AckPanel);
    RemovePanel(NavPanel);
}
