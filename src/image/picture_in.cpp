// PNG and GIF pictures opened into the frame from outside, the way LOAD PCX
// opens a PCX picture.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser/file_kinds.h"
#include "core/state.h"
#include "core/user_files.h"
#include "fli/fli.h"
#include "formats/image_in.h"
#include "formats/reduce.h"
#include "image/image.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "ui/colours.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace {

// The picture as indices with its palette of 6-bit levels: an indexed
// picture as it is, any other through one palette of its colours.
void to_indices(const Image &img, std::vector<uint8_t> &indices, uint8_t *levels) {
    const size_t n = size_t(img.w) * size_t(img.h);
    std::memset(levels, 0, FLI_COLORS_SIZE);
    // Indexed pixels keep their numbers, so only the palette is converted, byte by byte. Other
    // pictures have their colours counted first, then cut to at most 256 entries, then each pixel
    // matched to one of them.
    if (img.indexed) {
        indices.assign(img.data(), img.data() + n);
        for (int k = 0; k < FLI_COLORS_SIZE; k++) levels[k] = fli_level6(img.palette[k]);
        return;
    }
    ColourCounts counts;
    counts.add_rgba(img.data(), n);
    const int entries = cut_palette(counts, 256, false, levels);
    PaletteMapper mapper(levels, entries);
    indices.resize(n);
    mapper.map(img.data(), img.w, img.h, false, indices.data());
}

// Each step that can fail or be declined comes before the screen is touched, so an early return
// leaves picture, undo buffer and colours as they were. ext only builds the file name and the
// message; open_image is not told it.
void load_picture(const char *ext) {
    char name[NAME_BUFF_SIZE + 8];
    std::snprintf(name, sizeof name, "%s.%s", PCXfilebuff, ext);
    const std::string found = FindUserFile(sourcepath, name);
    std::unique_ptr<ImageSource> source;
    std::string why;
    const ImageOpen opened = found.empty() ? ImageOpen::CANNOT_OPEN : open_image(found, source, why);
    if (opened == ImageOpen::CANNOT_OPEN || opened == ImageOpen::NOT_REGULAR) {
        MessagePanel("CANNOT OPEN", name, 0);
        return;
    }
    if (opened == ImageOpen::UNKNOWN) {
        char kind[16];
        std::snprintf(kind, sizeof kind, "%s FILE", ext);
        MessagePanel("UNSUPPORTED", kind, 0);
        return;
    }
    Image img;
    // source is used only after OPENED, since the test stops at the first true part. next is
    // called once, so a file with several frames gives its first.
    if (opened != ImageOpen::OPENED || source->next(img, why) != ImageRead::FRAME) {
        MessagePanel("ERROR READING", name, 0);
        return;
    }
    // Larger pictures are reduced as LOAD PCX reduces them: every
    // row_step-th row and column_step-th column, from the top left.
    const bool reduce = img.w > SCREEN_W || img.h > SCREEN_H;
    if (reduce && !MessagePanel("SELECTED IMAGE", "WILL BE REDUCED", 0)) return;
    // The steps round down and each side has its own. For 1000 x 500 they are 3 across and 2 down,
    // leaving 334 x 250 candidates, which are cut to 320 x 200. A width of 400 has step 1, so its
    // right 80 columns are dropped.
    const int row_step = img.h / SCREEN_H < 1 ? 1 : img.h / SCREEN_H;
    const int column_step = img.w / SCREEN_W < 1 ? 1 : img.w / SCREEN_W;
    std::vector<uint8_t> indices;
    uint8_t levels[FLI_COLORS_SIZE];
    if (reduce) {
        // Only the pixels kept count for the colours.
        Image kept;
        kept.indexed = img.indexed;
        std::memcpy(kept.palette, img.palette, sizeof kept.palette);
        // Rounding up counts column 0 and a last partial step; the last column read, (kept.w - 1)
        // * column_step, still lies inside the row.
        kept.w = std::min(SCREEN_W, (img.w + column_step - 1) / column_step);
        kept.h = std::min(SCREEN_H, (img.h + row_step - 1) / row_step);
        const size_t bpp = img.indexed ? 1 : 4;
        kept.pixels.resize(size_t(kept.w) * size_t(kept.h) * bpp);
        for (int y = 0; y < kept.h; y++)
            for (int x = 0; x < kept.w; x++)
                std::memcpy(&kept.pixels[(size_t(y) * size_t(kept.w) + size_t(x)) * bpp],
                            img.data() + (size_t(y) * size_t(row_step) * size_t(img.w) + size_t(x) * size_t(column_step)) * bpp, bpp);
        img = std::move(kept);
    }
    to_indices(img, indices, levels);
    const PanelsCleared cleared;
    // UndoRoutine swaps restore_buffer with the screen, so the old picture must be taken before
    // the memset below.
    getimage(0, 0, SCREEN_W - 1, SCREEN_H - 1, restore_buffer);
    uint8_t *screen = vga_memory();
    // A picture smaller than the screen is left surrounded by colour 0 instead of remains of the
    // old one.
    std::memset(screen, 0, SCREEN_BYTES);
    for (int y = 0; y < img.h && y < SCREEN_H; y++)
        std::memcpy(screen + size_t(y) * SCREEN_W, &indices[size_t(y) * size_t(img.w)], size_t(std::min(img.w, SCREEN_W)));
    // aa_colors is filled first because the display is loaded from it.
    std::memcpy(aa_colors, levels, FLI_COLORS_SIZE);
    aa_set_colors(0, 256, aa_colors);
    SetInterfaceColors();
    PictureChanged();
}

}  // namespace

void LoadPngPicture() { load_picture("PNG"); }
void LoadGifPicture() { load_picture("GIF"); }
