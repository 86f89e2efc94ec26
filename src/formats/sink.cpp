// The byte sinks of the writers.
#include "formats/sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool MemorySink::write(const void *b, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(b);
    bytes.insert(bytes.end(), p, p + n);
    return true;
}

bool MemorySink::patch(uint64_t at, const void *b, size_t n) {
    // A patch only overwrites; it does not extend the buffer.
    if (at + n > bytes.size()) return false;
    std::memcpy(bytes.data() + at, b, n);
    return true;
}

bool FileSink::write(const void *b, size_t n) {
    // The first failure is kept and its errno given again, so no later bytes land after a gap.
    if (failure_) {
        errno = failure_;
        return false;
    }
    const uint8_t *p = static_cast<const uint8_t *>(b);
    // Buffered bytes go first, to keep the order. A piece of BUFFER bytes or more therefore finds
    // the buffer empty and is written directly, without a copy.
    if (buffer_.size() + n > BUFFER && !flush()) return false;
    if (n >= BUFFER) {
        while (n > 0) {
            const ssize_t done = ::write(fd_, p, n);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                // A write that takes nothing sets no errno, so ENOSPC stands in for it.
                failure_ = done < 0 ? errno : ENOSPC;
                errno = failure_;
                return false;
            }
            p += done;
            n -= size_t(done);
            written_ += uint64_t(done);
        }
        return true;
    }
    buffer_.insert(buffer_.end(), p, p + n);
    return true;
}

bool FileSink::flush() {
    if (failure_) {
        errno = failure_;
        return false;
    }
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure_ = n < 0 ? errno : ENOSPC;
            errno = failure_;
            return false;
        }
        done += size_t(n);
    }
    // Counted only when the whole buffer is out; size() adds the two, so its result is the same
    // before and after a flush.
    written_ += done;
    buffer_.clear();
    return true;
}

bool FileSink::patch(uint64_t at, const void *b, size_t n) {
    // The bytes to patch may still be in the buffer, so they must reach the file first.
    if (!flush()) return false;
    if (at + n > written_) return false;
    const uint8_t *p = static_cast<const uint8_t *>(b);
    while (n > 0) {
        // pwrite leaves the file position alone, so later writes carry on at the end.
        const ssize_t done = ::pwrite(fd_, p, n, off_t(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            failure_ = done < 0 ? errno : EIO;
            errno = failure_;
            return false;
        }
        p += done;
        at += uint64_t(done);
        n -= size_t(done);
    }
    return true;
}
