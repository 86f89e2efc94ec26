// The disk buffer files: small fixed-name files in the work directory that
// hold full-screen pictures and working data instead of memory. Each holds
// one record at offset 0; every transfer seeks there first and returns 0, or
// 2 when the read or write was incomplete. No transfer closes or truncates
// its file, so a shorter record leaves the tail of a longer one behind; the
// readers only take the length their record gives. These keep their
// published numeric results (0, 2, or the number of a file), not an enum of
// the store's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/state.h"
#include "fli/fli.h"

constexpr int BUFFER_FILE_COUNT = 9;
constexpr int OBJECT_RECORD_SIZE = 12;

// The object record at the head of every object buffer and object file: six
// 16-bit little-endian words in this order.
struct ObjectHead {
    int16_t defined;
    int16_t angle;
    int16_t width;
    int16_t height;
    int16_t orig_width;
    int16_t orig_height;
};
extern ObjectHead object;    // the object being worked on

void object_to_bytes(const ObjectHead *rec, uint8_t out[OBJECT_RECORD_SIZE]);
void object_from_bytes(const uint8_t in[OBJECT_RECORD_SIZE], ObjectHead *rec);

// The open buffer files (null, or -1 for ChopFile, while not created).
extern FILE *ImgBufFile;       // "imgfile.001": the work picture while an object floats over it
extern FILE *ObjBufFile;       // "objfile.001": object record and picture
extern FILE *HoldFile;         // "hldfile.001": a parked picture buffer
extern FILE *ScratchFile;      // "scrfile.001": palette and pixels of the scratch frame
extern Jfile ChopFile;         // "chopfile.001": made and removed with the others; the tail now stays in the work file
extern FILE *PathFile;         // "pathfile.001": path records
extern FILE *ListFile;         // "listfile.001": the file browser's entries
extern FILE *OrigObjFiles[2];  // "orgobj.001", "orgobj.002": the two object slots
extern FILE *OrigObjFile;      // the current object slot
extern int16_t OrigObjIndex;   // which slot is current, 0 or 1

// Full names of the buffer files in creation order (1..9 as numbered here).
const char *BufferFileName(int number);

// Creates files 1 to 9 in order, each new and open for reading and writing;
// "imgfile.001" gets the current image_buffer at once. Returns 0, or the
// number of the first file that could not be created (those before stay open).
[[nodiscard]] int CreateBufferFiles();
// Closes and deletes all of them; files not open are skipped.
void DeleteBufferFiles();

[[nodiscard]] int WriteImageBuffer();
// On failure also prints "Read ERROR".
[[nodiscard]] int ReadImageBuffer();
// "hldfile.001": FULL_IMAGE_MOVE bytes when flag is set, 64,000 otherwise.
[[nodiscard]] int WriteBuffer(const uint8_t *buffer, int flag);
[[nodiscard]] int ReadBuffer(uint8_t *buffer, int flag);
// "scrfile.001": aa_colors, then display memory.
[[nodiscard]] int WriteScratchBuffer();
// Loads the palette and the pixels; an empty file clears the screen to 0
// and returns 0; a cut picture keeps the screen and returns 2.
[[nodiscard]] int ReadScratchBuffer();

// Object record and picture: the picture's length is imagesize of (0, 0) to
// its two size words. The readers refuse (2) a picture that would not fit
// capacity bytes, so a damaged file never writes past the buffer.
[[nodiscard]] int WriteObjectBuffer(const uint8_t *picture);
[[nodiscard]] int ReadObjectBuffer(uint8_t *buffer, size_t capacity = FULL_IMAGE_SIZE);
[[nodiscard]] int WriteObject(const ObjectHead *rec, const uint8_t *picture, FILE *stream);
[[nodiscard]] int ReadObject(ObjectHead *rec, uint8_t *buffer, FILE *stream, size_t capacity = FULL_IMAGE_SIZE);
// Makes the other object slot current.
void SwapObjFileBuffers();
