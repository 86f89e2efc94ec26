// Object files (".cob"): the object panel's FILES panel with its name field,
// BROWSE, LOAD and SAVE, and the file's reader and writer. Object files live
// in the source directory; names match whatever their case.
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/browser.h"
#include "browser/file_panel.h"
#include "core/state.h"
#include "core/user_files.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "store/store.h"
#include "ui/mouse.h"
#include "ui/panel.h"

static void ObjFilesInit();

Panel *ObjFilesPanel = nullptr;

namespace {

constexpr size_t MAX_FILE = OBJECT_RECORD_SIZE + FULL_IMAGE_SIZE;   // the longest object file
constexpr int QUESTION_SIZE = OBJ_PATH_SIZE + 2;

uint8_t file_bytes[MAX_FILE + 1];   // one object file, read whole or built for writing
char question[QUESTION_SIZE];       // obj_path + " ?"

void make_obj_path() { std::snprintf(obj_path, sizeof obj_path, "%s.cob", objfilebuff); }

}  // namespace

// ---- the file -------------------------------------------------------------------------

ObjectResult ParseObjectFile(const uint8_t *data, size_t size, ObjectHead *rec, uint8_t *block, size_t capacity) {
    if (size < size_t(OBJECT_RECORD_SIZE + BLOCK_HEAD)) return ObjectResult::Damaged;
    // LOAD sets every field of the record afresh, so its values are not
    // checked; the block must fit the screen and hold all its pixels.
    const int w = block_width(data + OBJECT_RECORD_SIZE), h = block_height(data + OBJECT_RECORD_SIZE);
    if (w > SCREEN_W || h > SCREEN_H) return ObjectResult::Damaged;
    const size_t length = block_bytes(size_t(w), size_t(h));
    const size_t used = BLOCK_HEAD + size_t(w) * size_t(h);
    const size_t present = size - OBJECT_RECORD_SIZE;
    if (present < used || length > capacity) return ObjectResult::Damaged;
    object_from_bytes(data, rec);
    // The padding behind the pixels means nothing: what the file lacks of it is 0.
    const size_t taken = present < length ? present : length;
    std::memcpy(block, data + OBJECT_RECORD_SIZE, taken);
    std::memset(block + taken, 0, length - taken);
    return ObjectResult::Done;
}

ObjectResult ReadObjectFile(const char *path, ObjectHead *rec, uint8_t *block, size_t capacity) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return ObjectResult::NotRead;
    // One byte more than the longest file, so that a longer one is seen whole
    // enough to be parsed: the reader takes only what the size words give.
    const size_t size = std::fread(file_bytes, 1, sizeof file_bytes, f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return ObjectResult::NotRead;
    return ParseObjectFile(file_bytes, size, rec, block, capacity);
}

ObjectResult WriteObjectFile(const char *path, const ObjectHead *rec, const uint8_t *block) {
    const int w = block_width(block), h = block_height(block);
    if (w > SCREEN_W || h > SCREEN_H) return ObjectResult::Damaged;
    const size_t length = block_bytes(size_t(w), size_t(h));
    const size_t used = BLOCK_HEAD + size_t(w) * size_t(h);
    object_to_bytes(rec, file_bytes);
    std::memcpy(file_bytes + OBJECT_RECORD_SIZE, block, used);
    // The bytes after the pixels carry no meaning; they are written as 0.
    std::memset(file_bytes + OBJECT_RECORD_SIZE + used, 0, length - used);
    return WriteFileSafely(path, file_bytes, OBJECT_RECORD_SIZE + length) == 0 ? ObjectResult::Done
                                                                               : ObjectResult::NotWritten;
}

// ---- the panel ------------------------------------------------------------------------

namespace {

const FilePanelKind::Button COB_BUTTONS[] = {{"BROWSE", BrowseObjRoutine}, {"LOAD", OpenObjRoutine}, {"SAVE", SaveObjRoutine}};
const FilePanelKind COB_KIND = {"FILES", 90, 50, 81, 74, 15, 63, 74, objfilebuff, ObjFilesInit, COB_BUTTONS, 3};

}  // namespace

void MakeObjFilesPanel() {
    if (!objfilebuff[0]) std::strcpy(objfilebuff, "UNTITLED");
    ObjFilesPanel = MakeFilePanel(COB_KIND);
}

static void ObjFilesInit() { DrawFilePanelFrame(ObjFilesPanel, COB_KIND); }

// The files are looked up in the source directory by name, so the panel
// runs without changing the current directory.
void ObjFilesRoutine() { PanelHandler(ObjFilesPanel); }

void BrowseObjRoutine() { BrowseIntoPanel(ObjFilesPanel, "COB"); }

// ---- LOAD and SAVE ------------------------------------------------------------------------

void OpenObjRoutine() {
    make_obj_path();
    const std::string path = FindUserFile(sourcepath, obj_path);
    if (path.empty()) {
        // There, but no file to read (a folder, a FIFO, a device).
        if (UserFileUnreadable(sourcepath, obj_path)) MessagePanel("CANNOT OPEN", obj_path, 0);
        else MessagePanel(obj_path, "NOT FOUND", 0);
        return;
    }
    ObjectHead rec;
    // Read into the rotation buffer first, so that a refused file leaves the object as it was.
    uint8_t *block = rotation_buffer();
    if (ReadObjectFile(path.c_str(), &rec, block, FULL_IMAGE_SIZE) != ObjectResult::Done) {
        MessagePanel("ERROR OPENING", "OBJECT FILE", 0);
        return;
    }
    ObjectScreen screen;
    BeginObjectChange();
    std::memcpy(object_buffer, block, block_bytes(size_t(block_width(block)), size_t(block_height(block))));
    ObjXFact = ObjYFact = 0.5f;
    object.defined = 1;
    object.angle = 0;
    object.width = object.orig_width = int16_t(block_width(object_buffer));
    object.height = object.orig_height = int16_t(block_height(object_buffer));
    hflipped = vflipped = 0;
    hook_x = saved_hook_x = int16_t(object.width / 2);
    hook_y = saved_hook_y = int16_t(object.height / 2);
    if (StoreNewObject() != ObjectResult::Done) {
        FailObjectChange(screen, false);
        return;
    }
    screen.Show();
}

void SaveObjRoutine() {
    if (!object.defined) {
        MessagePanel("OBJECT", "NOT DEFINED", 0);
        return;
    }
    make_obj_path();
    std::snprintf(question, sizeof question, "%s ?", obj_path);
    // A file of the name in any case is the one replaced, so that a later
    // LOAD does not find two.
    const std::string existing = FindUserFile(sourcepath, obj_path);
    const std::string target = existing.empty() ? JoinSourcePath(sourcepath, obj_path) : existing;
    if (!MessagePanel(existing.empty() ? "SAVE" : "OVERWRITE", question, 0)) return;
    ObjectHead rec = object;
    rec.defined = 1;
    if (WriteObjectFile(target.c_str(), &rec, object_buffer) != ObjectResult::Done)
        MessagePanel("ERROR CREATING", "OBJECT FILE", 0);
}
