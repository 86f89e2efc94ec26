// Object files: their exact length, SAVE and LOAD through the files panel's
// routines with their questions and messages, damaged and foreign files
// refused, and the object kept whole when one of its buffer files fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "objects/objects.h"
#include "objects/objects_internal.h"
#include "objects_fixture.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "core/state.h"
#include "store/store.h"
#include "ui/panel.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes file_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const Bytes &b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// An object file made by hand: record, size words, pixels, padding.
Bytes cob(int wm1, int hm1, size_t pixel_bytes) {
    Bytes b = {1, 0, 0, 0, 5, 0, 5, 0, 5, 0, 5, 0};
    b.push_back(uint8_t(wm1));
    b.push_back(uint8_t(wm1 >> 8));
    b.push_back(uint8_t(hm1));
    b.push_back(uint8_t(hm1 >> 8));
    for (size_t i = 0; i < pixel_bytes; i++) b.push_back(uint8_t(i % 200 + 1));
    return b;
}

// The display's image size of a w x h block, as the file layout gives it.
size_t block_bytes(int w, int h) { return size_t(8 * ((w + 7) / 8) * h + 6); }

class Files : public ObjectsTest {
protected:
    void open_in_folder(const std::string &script) {
        open(script);
        folder_ = temp("folder");
        mkdir(folder_.c_str(), 0700);
        std::strcpy(sourcepath, folder_.c_str());
    }
    void TearDown() override {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
        ObjectsTest::TearDown();
    }
    std::string in_folder(const std::string &name) const { return folder_ + "/" + name; }
    std::string folder_;
};

TEST_F(Files, SaveWritesTheExactLengthForEverySize) {
    const std::pair<int, int> sizes[] = {{20, 10}, {1, 1}, {8, 3}, {9, 3}, {319, 7}, {320, 200}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(pt(s.first, s.second));
        open_in_folder("wait 1\nkey Enter\nwait 1\n");
        const Obj o = asymmetric(s.first, s.second);
        define_object(o);
        std::strcpy(objfilebuff, "SIZES");
        SaveObjRoutine();
        const Bytes b = file_of(in_folder("SIZES.cob"));
        ASSERT_EQ(b.size(), 12 + block_bytes(s.first, s.second));
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 16 + long(o.px.size())), o.px);
        for (size_t i = 16 + o.px.size(); i < b.size(); i++) ASSERT_EQ(b[i], 0) << "padding at " << i;
        TearDown();
    }
    // The example of the layout: 20 x 10 is 258 bytes.
    EXPECT_EQ(12 + block_bytes(20, 10), 258u);
}

TEST_F(Files, ATurnedObjectSavedLoadsAsItsNewCapturedForm) {
    open_in_folder("wait 1\nkey Enter\nwait 1\n");
    define_object(asymmetric(30, 16));
    rotate_step = 45;
    RotateObjRoutine();
    const Obj turned = current_form();
    std::strcpy(objfilebuff, "TURNED");
    SaveObjRoutine();
    const Bytes b = file_of(in_folder("TURNED.cob"));
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(b[2], 45) << "the record keeps the angle";

    ObjectReset();
    define_object(asymmetric(5, 5));
    OpenObjRoutine();
    EXPECT_EQ(current_form(), turned);
    EXPECT_EQ(object.angle, 0);
    EXPECT_EQ(object.width, turned.w);
    EXPECT_EQ(object.orig_height, turned.h);
    EXPECT_EQ(hook_x, turned.w / 2);
    EXPECT_EQ(hook_y, turned.h / 2);
    // Further changes start from the loaded picture.
    RestoreObjRoutine();
    EXPECT_EQ(current_form(), turned);
    UndoObjRoutine();
    EXPECT_EQ(current_form(), turned);
}

TEST_F(Files, QuestionsAndMessagesOfSaveAndLoad) {
    const std::string missing = temp("missing.png"), over = temp("over.png");
    snaps_ = {missing, over};
    open_in_folder("wait 1\nsnap " + missing + "\nkey Enter\nwait 1\nkey Esc\nwait 1\nkey Enter\nwait 1\nsnap " + over +
                   "\nkey Esc\nwait 1\n");
    // LOAD of a name that is not there: the name with its extension over NOT FOUND.
    OpenObjRoutine();
    expect_picture(EXPECTED_DIR, "load_not_found", snap_crop(missing, 95, 75, 131, 51), 131, 51);
    // SAVE to a new name asks SAVE; cancelled, no file is made. Then saved;
    // the next SAVE asks OVERWRITE, whatever the case of the name on disk.
    define_object(asymmetric(6, 6));
    SaveObjRoutine();
    EXPECT_NE(access(in_folder("UNTITLED.cob").c_str(), F_OK), 0);
    SaveObjRoutine();
    ASSERT_EQ(rename(in_folder("UNTITLED.cob").c_str(), in_folder("untitled.COB").c_str()), 0);
    SaveObjRoutine();
    expect_picture(EXPECTED_DIR, "overwrite", snap_crop(over, 95, 75, 131, 51), 131, 51);
    EXPECT_NE(access(in_folder("UNTITLED.cob").c_str(), F_OK), 0) << "the existing file is the one replaced";
}

TEST_F(Files, BrowseChoosesAnObjectFileThatLoadThenOpens) {
    open_in_folder("wait 1\nkey Enter\nwait 1\nwait 1\nkey Down\nkey Enter\nwait 1\n");
    MakeBrowsePanel();
    const Obj o = asymmetric(13, 6);
    define_object(o);
    std::strcpy(objfilebuff, "walk");
    SaveObjRoutine();
    ObjectReset();
    std::strcpy(objfilebuff, "OTHER");
    BrowseObjRoutine();
    EXPECT_STRCASEEQ(objfilebuff, "walk");
    OpenObjRoutine();
    EXPECT_EQ(object.defined, 1);
    EXPECT_EQ(current_form(), o);
    DestroyBrowsePanel();
}

TEST_F(Files, ASaveThatCannotBeMadeLeavesTheFileThatWasThere) {
    const std::string shown = temp("refused.png");
    snaps_ = {shown};
    open_in_folder("wait 1\nkey Enter\nwait 1\nsnap " + shown + "\nkey Enter\nwait 1\n");
    define_object(asymmetric(6, 6));
    const Bytes old = {1, 2, 3};
    write_file(in_folder("UNTITLED.cob"), old);
    ASSERT_EQ(chmod(in_folder("UNTITLED.cob").c_str(), 0444), 0);
    SaveObjRoutine();
    expect_picture(EXPECTED_DIR, "error_creating", snap_crop(shown, 95, 75, 131, 51), 131, 51);
    EXPECT_EQ(file_of(in_folder("UNTITLED.cob")), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1) << "no temporary file is left";
}

TEST_F(Files, ABlockThatCannotBeReadIsRefusedOddRecordsAndMissingPaddingLoad) {
    struct Case {
        const char *name;
        Bytes bytes;
        bool accepted;
    };
    // A foreign file whose words would make a block larger than the file:
    // a PCX picture (its resolution words where the size words go).
    Bytes pcx(900, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[12] = pcx[14] = 72;
    // LOAD sets the record afresh: values no object has do not matter.
    const auto odd_record = [] {
        Bytes b = cob(19, 9, block_bytes(20, 10) - 4);
        const uint8_t record[12] = {7, 0, 0x90, 1, 0xFF, 0xFF, 0x40, 1, 0, 0x80, 3, 0};   // angle 400, width -1 ...
        std::copy(record, record + 12, b.begin());
        return b;
    };
    const Case cases[] = {
        {"whole", cob(19, 9, block_bytes(20, 10) - 4), true},
        {"bytes after the block", [] { Bytes b = cob(19, 9, block_bytes(20, 10) - 4); b.resize(b.size() + 50, 7); return b; }(), true},
        {"whole screen", cob(319, 199, block_bytes(320, 200) - 4), true},
        {"padding cut short", cob(19, 9, block_bytes(20, 10) - 5), true},
        {"no padding", cob(19, 9, 200), true},
        {"a record no object has", odd_record(), true},
        {"empty", {}, false},
        {"record only", cob(0, 0, 0), false},
        {"a pixel short", cob(19, 9, 199), false},
        {"wider than the screen", cob(320, 9, block_bytes(321, 10)), false},
        {"taller than the screen", cob(9, 200, block_bytes(10, 201)), false},
        {"negative width", cob(-1, 9, 64000), false},
        {"negative height", cob(9, -2, 64000), false},
        {"a PCX picture", pcx, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectHead rec = {7, 7, 7, 7, 7, 7};
        Bytes block(FULL_IMAGE_SIZE, 0xAB);
        EXPECT_EQ(ParseObjectFile(c.bytes.data(), c.bytes.size(), &rec, block.data(), block.size()),
                  c.accepted ? ObjectResult::Done : ObjectResult::Damaged);
        if (!c.accepted) {
            EXPECT_EQ(rec.defined, 7);
            EXPECT_EQ(block, Bytes(FULL_IMAGE_SIZE, 0xAB));
            continue;
        }
        // The size words and pixels as the file has them, the padding it lacks 0.
        const int w = block_width(block.data()), h = block_height(block.data());
        const size_t used = 4 + size_t(w * h), length = block_bytes(w, h);
        ASSERT_EQ(Bytes(block.begin(), block.begin() + long(used)), Bytes(c.bytes.begin() + 12, c.bytes.begin() + 12 + long(used)));
        for (size_t i = used; i < length; i++)
            ASSERT_EQ(block[i], 12 + i < c.bytes.size() ? c.bytes[12 + i] : 0) << "padding at " << i;
    }
    // Through LOAD: the load's message, and the object as it was.
    open_in_folder("wait 1\nkey Enter\nwait 1\n");
    const Obj o = asymmetric(9, 4);
    define_object(o);
    write_file(in_folder("BROKEN.cob"), cob(19, 9, 100));
    std::strcpy(objfilebuff, "BROKEN");
    OpenObjRoutine();
    EXPECT_EQ(current_form(), o);
    EXPECT_EQ(object.width, 9);
    EXPECT_FALSE(key_still_waiting()) << "a message was answered";
}

TEST_F(Files, AFailingBufferFileLeavesTheObjectWhole) {
    open("wait 1\nkey Enter\nwait 1\n" + choose(10, 10, 30, 20) + "wait 1\nkey Enter\nwait 1\nkey Enter\nwait 1\n");
    const Obj o = asymmetric(15, 9);
    define_object(o);
    SqueezeObjRoutine();
    const Obj squeezed = current_form();

    const ObjectHead rec = object;
    const int16_t slot = OrigObjIndex;
    {
        // The other slot cannot take the change: SQUEEZE says so and changes nothing.
        ReadOnly ro(&OrigObjFiles[1 - slot], slot ? "orgobj.001" : "orgobj.002");
        SqueezeObjRoutine();
    }
    EXPECT_EQ(current_form(), squeezed);
    EXPECT_EQ(object.width, rec.width);
    EXPECT_EQ(OrigObjIndex, slot);
    {
        // GET cannot write the source form: the old object stays.
        ParkWorkFrame();
        ReadOnly ro(&ObjBufFile, "objfile.001");
        GetObjRoutine();
    }

    EXPECT_EQ(current_form(), squeezed);
    EXPECT_EQ(object.width, rec.width);
    // The source form cut short (its size words promise more than the file
    // holds): the change is refused, the object kept.
    const Bytes head = {1, 0, 0, 0, 15, 0, 9, 0, 100, 0, 100, 0, 99, 0, 99, 0};
    ASSERT_EQ(std::fseek(ObjBufFile, 0, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), ObjBufFile), head.size());
    ASSERT_EQ(std::fflush(ObjBufFile), 0);
    ExpandObjRoutine();
    EXPECT_EQ(current_form(), squeezed);
    EXPECT_EQ(object.width, rec.width);
    EXPECT_FALSE(key_still_waiting()) << "each failure was told";
    // UNDO still finds the state before the first SQUEEZE.
    UndoObjRoutine();
    EXPECT_EQ(current_form(), o);
}

TEST_F(Files, TheWorkFrameComesBackWhenItsBufferFileFails) {
    open("wait 1\nkey Esc\nwait 1\n");
    // An old picture in "imgfile.001", which then cannot be written.
    std::memset(vga_memory(), 9, SCREEN_BYTES);
    ParkWorkFrame();
    paint_background();
    const Bytes before(vga_memory(), vga_memory() + SCREEN_BYTES);
    {
        ReadOnly ro(&ImgBufFile, "imgfile.001");
        ObjectsRoutine();
    }
    EXPECT_EQ(Bytes(vga_memory(), vga_memory() + SCREEN_BYTES), before);
}

}  // namespace
