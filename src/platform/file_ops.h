// The file operations that decide what a power cut leaves of the work
// folder: writes, cuts, flushes, names made, moved and removed. The work
// file's handles make them through these calls, so that one place can be
// watched: a recorder, when one is set, is told of each one that succeeded,
// in the order they were made (from any thread), before the call returns.
#pragma once

#include <sys/types.h>

#include <cstdint>

enum class FileOpKind {
    Open,       // path, fd; size: 1 when the file was made or emptied (O_CREAT | O_TRUNC); a dup: no path, at the fd duplicated
    Write,      // fd, at, bytes, size
    Truncate,   // fd, size
    Punch,      // fd, at, size: the bytes read as zeros from now on
    Flush,      // fd: its bytes on the disk (fsync, fdatasync)
    FlushDir,   // path: the folder's names on the disk
    Rename,     // path over path2
    Unlink,     // path
    Close,      // fd
    Unnamed,    // fd, path: a file without a name made in the folder path (O_TMPFILE)
    Link,       // fd, path2: the file of fd given the name path2
};

struct FileOp {
    FileOpKind kind;
    int fd = -1;
    const char *path = nullptr;
    const char *path2 = nullptr;
    int64_t at = 0;
    int64_t size = 0;
    const void *bytes = nullptr;
};

using FileOpRecorder = void (*)(const FileOp &op);
// Sets the recorder (null: none); for tests.
void file_ops_record(FileOpRecorder recorder);

int fo_open(const char *path, int flags, mode_t mode = 0);
// Writes all n bytes at the descriptor's position, retrying short writes: true when all were.
bool fo_write(int fd, const void *bytes, int64_t n);
// The kernel's copy of up to n bytes from in (at *in_at, moved on, or at its position
// without in_at) to out at its position: the count, 0 at
// the end of in, -1 (errno) as copy_file_range.
int64_t fo_copy_range(int in, int64_t *in_at, int out, int64_t n);
// Names the file of fd, made without one, `to` (which must not exist): 0, or -1.
int fo_link(int fd, const char *to);
// Writes all n bytes at `at`, retrying short writes: the count written.
int64_t fo_pwrite(int fd, const void *bytes, int64_t n, int64_t at);
int fo_ftruncate(int fd, int64_t size);
// Gives whole pages back to the file system, the size kept.
int fo_punch(int fd, int64_t at, int64_t n);
int fo_fdatasync(int fd);
int fo_fsync(int fd);
// Flushes the folder's names: 0, or -1.
int fo_flush_dir(const char *folder);
int fo_rename(const char *from, const char *to);
int fo_unlink(const char *path);
int fo_close(int fd);
// Another descriptor of the same open file, recorded as an Open of no path
// whose `at` is fd.
int fo_dup(int fd);
