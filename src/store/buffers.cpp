// The disk buffer files: creation, deletion and the transfers of their records.
#include <cstring>
#include <string>

#include "core/state.h"
#include "platform/bgi.h"
#include "platform/platform.h"
#include "store/store.h"

// Passes image, object and scratch data through work files that stay open between
// CreateBufferFiles and DeleteBufferFiles. The stream transfers start at byte 0, so a write
// replaces what the previous one put there, and they report 0 for success or 2 for failure. Object
// transfers put a small header in front of the picture, and the buffer versions share the global
// object as that header. OrigObjFile is only an alias for one stream of a pair, chosen by
// OrigObjIndex.
ObjectHead object = {};
FILE *ImgBufFile = nullptr;
FILE *ObjBufFile = nullptr;
FILE *HoldFile = nullptr;
FILE *ScratchFile = nullptr;
Jfile ChopFile = -1;
FILE *PathFile = nullptr;
FILE *ListFile = nullptr;
FILE *OrigObjFiles[2] = {nullptr, nullptr};
FILE *OrigObjFile = nullptr;
int16_t OrigObjIndex = 0;

namespace {

constexpr int OK = 0;
constexpr int FAILED = 2;

// File names, numbered as CreateBufferFiles makes them.
const char *const NAMES[BUFFER_FILE_COUNT + 1] = {
    "", "imgfile.001", "objfile.001", "hldfile.001", "scrfile.001", "chopfile.001",
    "pathfile.001", "listfile.001", "orgobj.001", "orgobj.002"};

// The stream variable of each stream file (ChopFile, number 5, is a handle).
FILE **stream_of(int number) {
    // Number 5 falls to the default and gives null, so callers handle ChopFile before they
    // dereference the result.
    switch (number) {
    case 1: return &ImgBufFile;
    case 2: return &ObjBufFile;
    case 3: return &HoldFile;
    case 4: return &ScratchFile;
    case 6: return &PathFile;
    case 7: return &ListFile;
    case 8: return &OrigObjFiles[0];
    case 9: return &OrigObjFiles[1];
    default: return nullptr;
    }
}

// Leaves the position right behind the data, which lets WriteObject and WriteScratchBuffer append
// their second part with a plain fwrite. The flush brings out a full disk here, since fwrite alone
// may only fill the stream's buffer.
int put_at_start(FILE *f, const void *data, size_t n) {
    if (!f || std::fseek(f, 0, SEEK_SET) != 0) return FAILED;
    if (std::fwrite(data, 1, n, f) != n || std::fflush(f) != 0) return FAILED;
    return OK;
}

// A short read fails but may already have changed part of data.
int get_at_start(FILE *f, void *data, size_t n) {
    if (!f || std::fseek(f, 0, SEEK_SET) != 0) return FAILED;
    return std::fread(data, 1, n, f) == n ? OK : FAILED;
}

// Bytes of a picture by its size words (block_bytes), -1 when that
// reaches 64 KB.
int picture_length(const uint8_t *picture) {
    // A length of 65535 is accepted, 65536 gives -1.
    const size_t len = block_bytes(size_t(block_width(picture)), size_t(block_height(picture)));
    return len < 65536 ? int(len) : -1;
}

void close_and_delete(int number) {
    const std::string path = WorkFile(NAMES[number]);
    if (number == 5) {
        // A file that was never opened is skipped and not removed, so this also works after a
        // creation that stopped halfway.
        if (ChopFile < 0) return;
        dos_close(ChopFile);
        ChopFile = -1;
    } else {
        FILE **s = stream_of(number);
        if (!*s) return;
        std::fclose(*s);
        *s = nullptr;
    }
    std::remove(path.c_str());
}

}  // namespace

void object_to_bytes(const ObjectHead *rec, uint8_t out[OBJECT_RECORD_SIZE]) {
    // The order of this array is the file layout: width has index 2 and lands at byte 4. An angle
    // of -1 goes out as 65535 and comes back as -1 through the int16_t cast in object_from_bytes.
    const int16_t words[6] = {rec->defined, rec->angle, rec->width, rec->height, rec->orig_width, rec->orig_height};
    for (int i = 0; i < 6; i++) put_le16(out + 2 * i, uint16_t(words[i]));
}

void object_from_bytes(const uint8_t in[OBJECT_RECORD_SIZE], ObjectHead *rec) {
    rec->defined = int16_t(get_le16(in));
    rec->angle = int16_t(get_le16(in + 2));
    rec->width = int16_t(get_le16(in + 4));
    rec->height = int16_t(get_le16(in + 6));
    rec->orig_width = int16_t(get_le16(in + 8));
    rec->orig_height = int16_t(get_le16(in + 10));
}

const char *BufferFileName(int number) {
    return number >= 1 && number <= BUFFER_FILE_COUNT ? NAMES[number] : "";
}

// Returns 0, or the number of the file that could not be made. On a result of 5, files 1 to 4 are
// still open until DeleteBufferFiles closes them.
int CreateBufferFiles() {
    for (int number = 1; number <= BUFFER_FILE_COUNT; number++) {
        const std::string path = WorkFile(NAMES[number]);
        if (number == 5) {
            ChopFile = dos_create(path.c_str());
            if (ChopFile < 0) {
                ChopFile = -1;
                return number;
            }
            continue;
        }
        FILE **s = stream_of(number);
        *s = std::fopen(path.c_str(), "w+b");
        if (!*s) return number;
        // Ignored: the file exists; what it holds is written again before any read.
        if (number == 1) (void)WriteImageBuffer();
    }
    OrigObjIndex = 0;
    OrigObjFile = OrigObjFiles[0];
    return 0;
}

void DeleteBufferFiles() {
    static const int order[BUFFER_FILE_COUNT] = {1, 2, 4, 3, 5, 6, 7, 8, 9};
    for (int number : order) close_and_delete(number);
    // The alias would otherwise point to a stream that has just been closed.
    OrigObjFile = nullptr;
}

int WriteImageBuffer() {
    if (!image_buffer) return FAILED;
    return put_at_start(ImgBufFile, image_buffer, FULL_IMAGE_MOVE);
}

int ReadImageBuffer() {
    if (image_buffer && get_at_start(ImgBufFile, image_buffer, FULL_IMAGE_MOVE) == OK) return OK;
    std::printf("Read ERROR\n");
    return FAILED;
}

// The reader has to pass the same flag. Writing does not shorten the file, so bytes behind a
// shorter write remain from an earlier one.
int WriteBuffer(const uint8_t *buffer, int flag) {
    return put_at_start(HoldFile, buffer, flag ? FULL_IMAGE_MOVE : SCREEN_BYTES);
}

int ReadBuffer(uint8_t *buffer, int flag) {
    return get_at_start(HoldFile, buffer, flag ? FULL_IMAGE_MOVE : SCREEN_BYTES);
}

int WriteScratchBuffer() {
    if (put_at_start(ScratchFile, aa_colors, FLI_COLORS_SIZE) != OK) return FAILED;
    if (std::fwrite(vga_memory(), 1, SCREEN_BYTES, ScratchFile) != size_t(SCREEN_BYTES)) return FAILED;
    return std::fflush(ScratchFile) == 0 ? OK : FAILED;
}

int ReadScratchBuffer() {
    // The palette goes through a copy, so a file cut inside it cannot leave
    // aa_colors differing from the display.
    uint8_t colors[FLI_COLORS_SIZE];
    // A file without a full palette, such as one just created, counts as an empty scratch picture:
    // the screen is cleared, aa_colors stays, and the result is success.
    if (!ScratchFile || get_at_start(ScratchFile, colors, sizeof colors) != OK) {
        std::memset(vga_memory(), 0, SCREEN_BYTES);
        return OK;
    }
    std::memcpy(aa_colors, colors, sizeof colors);
    aa_set_colors(0, 256, aa_colors);
    // Pixels pass through image_buffer, whose contents are lost, so a short read leaves the
    // displayed pixels alone. The palette has already changed by then.
    if (!image_buffer || std::fread(image_buffer, 1, SCREEN_BYTES, ScratchFile) != size_t(SCREEN_BYTES)) return FAILED;
    std::memcpy(vga_memory(), image_buffer, SCREEN_BYTES);
    return OK;
}

int WriteObject(const ObjectHead *rec, const uint8_t *picture, FILE *stream) {
    if (!rec || !picture) return FAILED;
    // Measured before anything is written, so a picture that is too large leaves the stream as it
    // was.
    const int len = picture_length(picture);
    if (len < 0) return FAILED;
    uint8_t bytes[OBJECT_RECORD_SIZE];
    object_to_bytes(rec, bytes);
    if (put_at_start(stream, bytes, sizeof bytes) != OK) return FAILED;
    if (std::fwrite(picture, 1, size_t(len), stream) != size_t(len)) return FAILED;
    return std::fflush(stream) == 0 ? OK : FAILED;
}

int ReadObject(ObjectHead *rec, uint8_t *buffer, FILE *stream, size_t capacity) {
    if (!rec || !buffer || capacity < 4) return FAILED;
    uint8_t bytes[OBJECT_RECORD_SIZE];
    if (get_at_start(stream, bytes, sizeof bytes) != OK) return FAILED;
    // rec is replaced before the picture is checked, so it may be new even when the call fails.
    object_from_bytes(bytes, rec);
    if (std::fread(buffer, 1, 4, stream) != 4) return FAILED;
    // The size words come from a file: a picture that cannot fit is refused.
    const int len = picture_length(buffer);
    // Refusing lengths below 4 catches the -1 and keeps the subtraction below from wrapping. With
    // a capacity of 1000, a length of 1004 is refused, while 900 leaves 896 bytes to read.
    if (len < 4 || size_t(len) > capacity) return FAILED;
    const size_t rest = size_t(len) - 4;
    return std::fread(buffer + 4, 1, rest, stream) == rest ? OK : FAILED;
}

int WriteObjectBuffer(const uint8_t *picture) { return WriteObject(&object, picture, ObjBufFile); }

// Overwrites the shared object along with the buffer.
int ReadObjectBuffer(uint8_t *buffer, size_t capacity) { return ReadObject(&object, buffer, ObjBufFile, capacity); }

void SwapObjFileBuffers() {
    // Only the choice of stream changes, from 0 to 1 or back; no file data moves.
    OrigObjIndex = int16_t(OrigObjIndex ? 0 : 1);
    OrigObjFile = OrigObjFiles[OrigObjIndex];
}
