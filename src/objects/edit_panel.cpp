// The edit panel: UNDO, ERASE, and a clipboard for the picture. CUT and COPY
// write a rectangle of the picture to the paste buffer file, which outlives
// the panel; PASTE drags that block over the picture by its handle and drops
// it with a left click.
#include <cstring>

#include "core/state.h"
#include "image/image.h"
#include "objects/objects.h"
#include "platform/bgi.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/font.h"
#include "ui/mouse.h"
#include "ui/panel.h"

Panel *EditPanel = nullptr;
uint8_t bufferloaded = 0;
int16_t XHandle = 0;
int16_t YHandle = 0;

namespace {



const ButtonSpec EDIT_BUTTONS[] = {
    {"UNDO", 9, 14, 50, PUSH_BUTTON, 0, UndoRoutine, nullptr, nullptr},
    {"ERASE", 9, 27, 50, PUSH_BUTTON, 0, EraseRoutine, nullptr, nullptr},
    {"CUT", 9, 40, 50, PUSH_BUTTON, 0, CutRoutine, nullptr, nullptr},
    {"COPY", 9, 53, 50, PUSH_BUTTON, 0, CopyRoutine, nullptr, nullptr},
    {"PASTE", 9, 66, 50, PUSH_BUTTON, 0, PasteRoutine, PastePresent, nullptr},
};

}  // namespace

// ---- the panel -----------------------------------------------------------------------

void MakeEditPanel() {
    EditPanel = MakePanel(210, 20, 68, 87, 2, "EDIT", MODAL_PANEL, EditInit, nullptr, nullptr,
                          HandCursor);
    MakeButtons(EditPanel, EDIT_BUTTONS);
}

void DestroyEditPanel() {
    DestroyPanel(EditPanel);
    EditPanel = nullptr;
}

void EditInit() {
    const int16_t x = EditPanel->x, y = EditPanel->y;
    MakeRect(int16_t(x + 6), int16_t(y + 11), int16_t(x + 61), int16_t(y + 80), 1, 0);
}

void EditRoutine() { PanelHandler(EditPanel); }

void UndoRoutine() {
    const PanelsCleared cleared;
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, image_buffer);
    putimage(0, 0, restore_buffer, COPY_PUT);
    std::memcpy(restore_buffer, image_buffer, FULL_IMAGE_MOVE);
    if (draw_tool == TOOL_TEXT) {
        const int step = TextFontWidth() + 1;
        TextX = int16_t(TextX < step ? 0 : TextX - step);
    }
    PictureChanged();
}

// ---- cut and copy ---------------------------------------------------------------------

void CutRoutine() {
    if (ClipIt(1)) MessagePanel("ERROR CREATING", "PASTE BUFFER", 0);
}

void CopyRoutine() {
    if (ClipIt(0)) MessagePanel("ERROR CREATING", "PASTE BUFFER", 0);
}

int16_t ClipIt(int16_t cut) {
    int16_t first, second;
    GetTextColors(&first, &second);
    const PanelsCleared cleared(Pointer::Shown);
    int phase = 0;
    FlushMouse();

    int ax, ay;
    if (WaitMouseButton(&ax, &ay) & 2) return 0;

    linesettingstype lines;
    getlinesettings(&lines);
    if (cut) getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, image_buffer);
    (void)WriteBuffer(restore_buffer, 1);   // the parked undo picture is only a convenience of the cut
    getimage(ax, ay, ax, ay, object_buffer);

    BandRect rect;
    const int16_t chosen = MarchingBand(int16_t(ax), int16_t(ay), object_buffer, first, second,
                                        &phase, &rect);
    PointerHidden hidden;
    putimage(rect.left, rect.top, object_buffer, COPY_PUT);

    int16_t result = 0;
    if (chosen) {
        if (cut) {
            // UNDO brings the cut part back.
            std::memcpy(restore_buffer, image_buffer, FULL_IMAGE_MOVE);
            // A block put over itself by XOR is colour 0.
            putimage(rect.left, rect.top, object_buffer, XOR_PUT);
            PictureChanged();
        }
        // A paste buffer that could not be written is not offered to PASTE.
        if (WritePasteBuffer() == 0)
            bufferloaded = 1;
        else
            result = 1;
    }

    hidden.Show();
    FlushMouse();
    setlinestyle(lines.linestyle, lines.upattern, lines.thickness);
    return result;
}

// ---- paste -------------------------------------------------------------------------------

int16_t PastePresent() {
    if (!bufferloaded) MessagePanel("PASTE BUFFER", "NOT DEFINED", 0);
    return bufferloaded;
}

void PutIt(int16_t x, int16_t y, const uint8_t *block) {
    const int w = block_width(block), h = block_height(block);
    const int r0 = y < YHandle ? YHandle - y : 0;
    const int c0 = x < XHandle ? XHandle - x : 0;
    const int sx = x - XHandle > 0 ? x - XHandle : 0;
    const int sy = y - YHandle > 0 ? y - YHandle : 0;
    uint8_t *screen = vga_memory();
    const uint8_t *pixels = block + BLOCK_HEAD;
    for (int r = r0, row = sy; r < h && row < SCREEN_H; r++, row++) {
        for (int c = c0, col = sx; c < w && col < SCREEN_W; c++, col++) {
            const uint8_t v = pixels[r * w + c];
            if (v) screen[row * SCREEN_W + col] = v;
        }
    }
}

void PasteRoutine() {
    if (ReadPasteBuffer() != 0) {
        MessagePanel("ERROR READING", "PASTE BUFFER", 0);
        return;
    }
    const int w = block_width(object_buffer), h = block_height(object_buffer);
    XHandle = int16_t((w - 1) / 2);
    YHandle = int16_t((h - 1) / 2);

    PointerHidden hidden;
    ClearPanels();
    (void)WriteBuffer(restore_buffer, 1);   // the parked undo picture is only a convenience of the paste
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, image_buffer);
    (void)WriteImageBuffer();   // unread when it failed: UNDO then restores the older picture

    FourWayCursor();
    hidden.Show();
    SetMouseLoc(0, 0);
    int px = 0, py = 0;   // the point the handle is on
    BandRect area = HookedArea(px, py, w, h, XHandle, YHandle);
    hidden.Hide();
    getimage(area.left, area.top, area.right, area.bottom, restore_buffer);
    PutIt(0, 0, object_buffer);
    hidden.Show();

    ClickGesture gesture{true};
    int last_key = 0;
    int buttons = 0;
    for (;;) {
        if (kb_hit()) last_key = kb_read();
        int mx, my;
        buttons = PicturePoll(&mx, &my);
        const int x = mx / 2, y = my;
        if (x != px || y != py) {
            hidden.Hide();
            putimage(area.left, area.top, restore_buffer, COPY_PUT);
            area = HookedArea(x, y, w, h, XHandle, YHandle);
            getimage(area.left, area.top, area.right, area.bottom, restore_buffer);
            PutIt(int16_t(x), int16_t(y), object_buffer);
            hidden.Show();
            px = x;
            py = y;
        }
        if (gesture.status(buttons) != 0 || last_key == KEY_ESC) break;
    }
    const bool dropped = buttons == 1 && last_key != KEY_ESC;

    hidden.Hide();
    putimage(area.left, area.top, restore_buffer, COPY_PUT);
    (void)ReadBuffer(restore_buffer, 1);   // a failed read leaves the undo picture the paste area took
    hidden.Show();

    if (dropped) {
        hidden.Hide();
        PutIt(int16_t(px), int16_t(py), object_buffer);
        // UNDO takes the paste away again.
        (void)ReadImageBuffer();   // a failed read leaves image_buffer as the paste saw it
        std::memcpy(restore_buffer, image_buffer, FULL_IMAGE_MOVE);
        hidden.Show();
        PictureChanged();
    }

    FlushMouse();
    hidden.Hide();
    RestorePanels();
}

// ---- the paste buffer file ----------------------------------------------------------------

std::string PasteFileName() { return WorkFile("paste.001"); }

int16_t ReadPasteStream(FILE *stream, uint8_t *buffer, size_t capacity) {
    uint8_t word[2];
    if (std::fread(word, 1, 2, stream) != 2) return 2;
    const size_t w = size_t(get_le16(word)) + 1;
    if (w > size_t(SCREEN_W)) return 2;
    if (std::fread(word, 1, 2, stream) != 2) return 3;
    const size_t h = size_t(get_le16(word)) + 1;
    if (h > size_t(SCREEN_H)) return 3;
    const size_t length = block_bytes(w, h);
    if (length > capacity) return 4;
    // The pixels and the padding after them; the header goes in last, so a
    // refused file leaves the buffer's header as it was.
    if (std::fread(buffer + BLOCK_HEAD, 1, length - BLOCK_HEAD, stream) != length - BLOCK_HEAD)
        return 4;
    set_block_size(buffer, int(w), int(h));
    return 0;
}

int16_t ReadPasteBuffer() {
    FILE *f = std::fopen(PasteFileName().c_str(), "rb");
    if (!f) return 1;
    const int16_t result = ReadPasteStream(f, object_buffer, FULL_IMAGE_SIZE);
    std::fclose(f);
    return result;
}

int16_t WritePasteBuffer() {
    const size_t w = size_t(block_width(object_buffer)), h = size_t(block_height(object_buffer));
    const size_t used = BLOCK_HEAD + w * h;
    const size_t length = block_bytes(w, h);
    FILE *f = std::fopen(PasteFileName().c_str(), "wb");
    if (!f) return 1;
    // The bytes after the pixels carry no meaning; they are written as 0.
    static const uint8_t zeros[64] = {};
    bool ok = std::fwrite(object_buffer, 1, used, f) == used;
    for (size_t left = length - used; ok && left > 0;) {
        const size_t n = left < sizeof zeros ? left : sizeof zeros;
        ok = std::fwrite(zeros, 1, n, f) == n;
        left -= n;
    }
    if (std::fclose(f) != 0) ok = false;
    return ok ? 0 : 2;
}
