/*
 * Makes each system call first and then, if something came of it, describes the result in a FileOp
 * for the shared recorder. Writes, cuts, flushes and name changes go through note(), which holds
 * the mutex just for the telling. fo_open, fo_dup and fo_close hold it across the system call too
 * and call the recorder directly. The mutex is not recursive, so a recorder that calls back into a
 * wrapper that reports would lock it twice.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::atomic<FileOpRecorder> recorder{nullptr};
std::mutex &record_mutex() {
    static auto *m = new std::mutex;   // never destroyed: a thread may still record at exit
    return *m;
}

void note(const FileOp &op) {
    // One load serves both the test and the call, so a recorder cleared meanwhile by another
    // thread cannot turn this into a call through null.
    if (const FileOpRecorder r = recorder.load()) {
        std::lock_guard<std::mutex> lock(record_mutex());
        // The pointers in op belong to the caller and may die after this call, so a recorder that
        // wants paths or bytes later has to copy them.
        r(op);
    }
}

}  // namespace

void file_ops_record(FileOpRecorder r) { recorder.store(r); }

int fo_open(const char *path, int flags, mode_t mode) {
    // Recorded under the lock with the call, so that no other thread's
    // operation on a descriptor of the same number comes between.
    const bool watched = recorder.load() != nullptr;
    std::unique_lock<std::mutex> lock(record_mutex(), std::defer_lock);
    if (watched) lock.lock();
    const int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0 && watched) {
        // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; testing for any
        // common bit would take a plain folder open for an unnamed file.
        FileOp op{(flags & O_TMPFILE) == O_TMPFILE ? FileOpKind::Unnamed : FileOpKind::Open};
        op.fd = fd;
        op.path = path;
        op.size = (flags & (O_CREAT | O_TRUNC)) ? 1 : 0;
        // Not through note(), which would lock the mutex this thread already holds.
        if (const FileOpRecorder r = recorder.load()) r(op);
    }
    return fd;
}

int64_t fo_pwrite(int fd, const void *bytes, int64_t n, int64_t at) {
    int64_t moved = 0;
    const auto *p = static_cast<const uint8_t *>(bytes);
    while (moved < n) {
        const ssize_t w = ::pwrite(fd, p + moved, size_t(n - moved), off_t(at + moved));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        moved += w;
    }
    // However many pieces the loop needed, one Write is told. With n = 10 and a first pwrite of 4,
    // the second asks for 6 at at + 4, and the record says size 10; if that second one fails, it
    // says 4 and 4 is returned.
    if (moved > 0) {
        FileOp op{FileOpKind::Write};
        op.fd = fd;
        op.at = at;
        op.size = moved;
        op.bytes = bytes;
        note(op);
    }
    return moved;
}

int fo_ftruncate(int fd, int64_t size) {
    const int r = ::ftruncate(fd, off_t(size));
    if (r == 0) {
        FileOp op{FileOpKind::Truncate};
        op.fd = fd;
        op.size = size;
        note(op);
    }
    return r;
}

int fo_punch(int fd, int64_t at, int64_t n) {
    const int r = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(at), off_t(n));
    if (r == 0) {
        FileOp op{FileOpKind::Punch};
        op.fd = fd;
        op.at = at;
        op.size = n;
        note(op);
    }
    return r;
}

// A flush of fd that returned r, told before the call returns and after the
// flush: what the recorder sees flushed was flushed.
static int flushed(int fd, int r) {
    if (r == 0) {
        FileOp op{FileOpKind::Flush};
        op.fd = fd;
        note(op);
    }
    return r;
}

int fo_fdatasync(int fd) { return flushed(fd, ::fdatasync(fd)); }

int fo_fsync(int fd) { return flushed(fd, ::fsync(fd)); }

int fo_flush_dir(const char *folder) {
    // Opened and closed with the plain calls, so this passing descriptor does not appear in the
    // record.
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int r = ::fsync(fd);
    ::close(fd);
    if (r == 0) {
        FileOp op{FileOpKind::FlushDir};
        op.path = folder;
        note(op);
    }
    return r;
}

int fo_rename(const char *from, const char *to) {
    const int r = std::rename(from, to);
    if (r == 0) {
        FileOp op{FileOpKind::Rename};
        op.path = from;
        op.path2 = to;
        note(op);
    }
    return r;
}

int fo_unlink(const char *path) {
    const int r = ::unlink(path);
    if (r == 0) {
        FileOp op{FileOpKind::Unlink};
        op.path = path;
        note(op);
    }
    return r;
}

int fo_close(int fd) {
    // Under the lock, as fo_open: the number is free for another open only after it is told.
    const bool watched = recorder.load() != nullptr;
    std::unique_lock<std::mutex> lock(record_mutex(), std::defer_lock);
    if (watched) lock.lock();
    const int r = ::close(fd);
    if (watched) {
        FileOp op{FileOpKind::Close};
        op.fd = fd;
        // Told whatever close returned, since Linux releases the number even when it reports an
        // error such as EIO.
        if (const FileOpRecorder rec = recorder.load()) rec(op);
    }
    return r;
}

int fo_dup(int fd) {
    const bool watched = recorder.load() != nullptr;
    std::unique_lock<std::mutex> lock(record_mutex(), std::defer_lock);
    if (watched) lock.lock();
    // Unlike plain dup, this keeps close-on-exec set on the copy, matching what fo_open does.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 && watched) {
        FileOp op{FileOpKind::Open};
        op.fd = copy;
        op.at = fd;
        if (const FileOpRecorder r = recorder.load()) r(op);
    }
    return copy;
}

bool fo_write(int fd, const void *bytes, int64_t n) {
    const bool watched = recorder.load() != nullptr;
    // The position has to be read before the loop, because write moves it. Without a recorder the
    // extra call is saved.
    const off_t at = watched ? ::lseek(fd, 0, SEEK_CUR) : 0;
    const auto *p = static_cast<const uint8_t *>(bytes);
    int64_t moved = 0;
    while (moved < n) {
        const ssize_t w = ::write(fd, p + moved, size_t(n - moved));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        moved += w;
    }
    // A recorder set after the first test is not told, as at would then be a placeholder 0. A
    // negative at means the descriptor has no position, such as a pipe.
    if (moved > 0 && watched && at >= 0) {
        FileOp op{FileOpKind::Write};
        op.fd = fd;
        op.at = at;
        op.size = moved;
        op.bytes = bytes;
        note(op);
    }
    return moved == n;
}

int64_t fo_copy_range(int in, int64_t *in_at, int out, int64_t n) {
    const bool watched = recorder.load() != nullptr;
    const off_t at = watched ? ::lseek(out, 0, SEEK_CUR) : 0;
    loff_t from = in_at ? loff_t(*in_at) : 0;
    // A single attempt that may copy less than n, so the caller repeats it. With *in_at = 100 and
    // 50 bytes copied, *in_at becomes 150.
    const ssize_t got = ::copy_file_range(in, in_at ? &from : nullptr, out, nullptr, size_t(n), 0);
    if (got > 0 && in_at) *in_at = int64_t(from);
    if (got > 0 && watched && at >= 0) {
        // What the kernel copied, read back for the recorder.
        std::vector<uint8_t> bytes(static_cast<size_t>(got));
        // pread leaves out's position where the copy put it, so the next write still follows on.
        if (::pread(out, bytes.data(), bytes.size(), at) == got) {
            FileOp op{FileOpKind::Write};
            op.fd = out;
            op.at = at;
            op.size = got;
            op.bytes = bytes.data();
            note(op);
        }
    }
    return got;
}

int fo_link(int fd, const char *to) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link to the open file; without AT_SYMLINK_FOLLOW linkat would
    // try to link that entry itself.
    const int r = ::linkat(AT_FDCWD, proc, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
    if (r == 0) {
        FileOp op{FileOpKind::Link};
        op.fd = fd;
        op.path2 = to;
        note(op);
    }
    return r;
}
