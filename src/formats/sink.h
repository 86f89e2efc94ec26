// Where the writers of the other formats put their bytes: a file (through
// a buffer) or memory. A writer that learns a count only at the end (the
// frames of an animated PNG) writes a place-holder and patches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False once a write failed (errno says why); every later call fails too.
    virtual bool write(const void *bytes, size_t n) = 0;
    // Overwrites n bytes written earlier, at offset at.
    virtual bool patch(uint64_t at, const void *bytes, size_t n) = 0;
    // Bytes written so far.
    virtual uint64_t size() const = 0;
    // Everything written is handed on (to the file).
    virtual bool flush() = 0;
};

class MemorySink final : public ByteSink {
public:
    bool write(const void *bytes, size_t n) override;
    bool patch(uint64_t at, const void *bytes, size_t n) override;
    uint64_t size() const override { return bytes.size(); }
    bool flush() override { return true; }
    std::vector<uint8_t> bytes;
};

// An open file descriptor, written from its start; the descriptor stays the
// caller's.
class FileSink final : public ByteSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    bool write(const void *bytes, size_t n) override;
    bool patch(uint64_t at, const void *bytes, size_t n) override;
    uint64_t size() const override { return written_ + buffer_.size(); }
    bool flush() override;
    // The errno of the first failure, 0 while none.
    int failure() const { return failure_; }

private:
    static constexpr size_t BUFFER = size_t(1) << 18;
    int fd_;
    std::vector<uint8_t> buffer_;
    uint64_t written_ = 0;
    int failure_ = 0;
};
