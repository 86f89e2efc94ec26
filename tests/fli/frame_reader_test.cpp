// The frame reader: every source judges the same frame headers alike and
// hands out the same chunks, and a handle's buffer grows to the largest
// frame (and its read-ahead), never to the file.
#include <gtest/gtest.h>

#include <functional>

#include "fli/frame_reader.h"
#include "fli/spliced.h"
#include "fli_test_util.h"

using namespace flitest;

namespace {

// Two frames behind a header: one of an odd-sized chunk, one empty.
std::vector<uint8_t> two_frames() {
    // The chunk takes 6 + 7 = 13 bytes, so the first frame is 29 bytes long, the empty one starts
    // at 157 and the file ends at 173. Without a ring frame nothing follows the empty one.
    HandFile f;
    f.ring = false;
    f.frames.push_back(frame_of(chunk_of(FLI_COPY, std::vector<uint8_t>(7, 3)), 1));
    f.frames.push_back(frame_of({}, 0));
    return bytes_of(f);
}

// The read function has no argument for a context, so its state lives here. A test must set both
// variables before it reads through a StreamSource, and the vector must outlive that use.
const std::vector<uint8_t> *streamed = nullptr;   // what stream_read reads
size_t streamed_at = 0;

// Hands out at most what is left and returns how much that was: fewer than n bytes near the end,
// then 0. n must not be negative.
int32_t stream_read(uint8_t *to, int32_t n) {
    const size_t left = streamed->size() - streamed_at;
    const size_t moved = size_t(n) < left ? size_t(n) : left;
    std::memcpy(to, streamed->data() + streamed_at, moved);
    streamed_at += moved;
    return int32_t(moved);
}

}  // namespace

TEST(FrameReader, EverySourceJudgesAFrameAlike) {
    TempDir dir;
    const std::vector<uint8_t> good = two_frames();
    const int64_t second = 128 + 16 + 13;
    // The cut at 128 + 9 leaves 9 of a frame header's 16 bytes, and a size of 15 is one less than
    // the header alone needs.
    struct Case {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> change;
        int64_t at;
        FrameStatus status;
        bool stream;   // a stream, which knows no end, sees the same
    } cases[] = {
        {"a frame", [](std::vector<uint8_t> &) {}, 128, FrameStatus::Ok, true},
        {"an empty frame", [](std::vector<uint8_t> &) {}, second, FrameStatus::Ok, true},
        {"the end", [](std::vector<uint8_t> &) {}, second + 16, FrameStatus::End, false},
        {"a header cut short", [](std::vector<uint8_t> &b) { b.resize(128 + 9); }, 128, FrameStatus::Cut, true},
        {"another type", [](std::vector<uint8_t> &b) { b[128 + 4] ^= 1; }, 128, FrameStatus::NotFrame, true},
        {"below 16", [](std::vector<uint8_t> &b) { put_le32(&b[128], 15); }, 128, FrameStatus::Small, true},
        {"past the end", [](std::vector<uint8_t> &b) { put_le32(&b[128], 0x7FFFFFF0); }, 128, FrameStatus::PastEnd,
         false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        const std::string path = dir.file("frames.fli");
        write_file(path, bytes);
        const Jfile file = dos_open(path.c_str(), 0);
        ASSERT_GE(file, 0);
        MemorySource memory(bytes.data(), int64_t(bytes.size()));
        // Both read through the same file handle, so neither can count on the file position the
        // other left behind.
        HandleSource plain, ahead(INT32_MAX, 64);
        plain.attach(file);
        ahead.attach(file);
        std::vector<uint8_t> buffer(64);
        streamed = &bytes;
        // The stream's real position and the offset given to its constructor must agree, since a
        // stream cannot seek to c.at.
        streamed_at = size_t(c.at);
        StreamSource stream(stream_read, buffer.data(), int64_t(buffer.size()), c.at);
        std::vector<std::pair<const char *, ByteSource *>> sources = {{"memory", &memory}, {"handle", &plain},
                                                                       {"read ahead", &ahead}};
        if (c.stream) sources.push_back({"stream", &stream});
        for (auto &[kind, source] : sources) {
            FrameAt frame;
            EXPECT_EQ(read_frame(*source, c.at, &frame), c.status) << c.name << ", " << kind;
            if (c.status != FrameStatus::Ok) continue;
            // Holds for the empty frame too: its chunks take no bytes, yet the pointer is not
            // null.
            ASSERT_NE(frame.chunks, nullptr) << c.name << ", " << kind;
            EXPECT_EQ(std::vector<uint8_t>(frame.chunks, frame.chunks + frame.chunk_bytes()),
                      std::vector<uint8_t>(&bytes[size_t(c.at) + 16], &bytes[size_t(frame.end())]))
                << c.name << ", " << kind;
            // The first frame's one chunk has the odd size 13; the empty frame has no chunk to
            // count.
            EXPECT_EQ(fli_odd_chunks(frame.chunks, frame.chunk_bytes(), frame.head.chunks), c.at == 128 ? 1 : 0);
        }
        dos_close(file);
    }
}

TEST(FrameReader, ChunksBeyondTheBoundAreRefusedBeforeTheyAreRead) {
    const std::vector<uint8_t> bytes = two_frames();
    std::vector<uint8_t> buffer(12);   // the first frame's chunks take 13
    streamed = &bytes;
    streamed_at = 128;
    StreamSource stream(stream_read, buffer.data(), int64_t(buffer.size()), 128);
    FrameAt frame;
    EXPECT_EQ(read_frame(stream, 128, &frame), FrameStatus::TooLarge);
    // Exactly 16 bytes were consumed, so the size was judged from the header before any chunk byte
    // could reach the 12-byte buffer.
    EXPECT_EQ(streamed_at, 128u + 16u) << "the header read, the chunks not";
    EXPECT_EQ(frame_status_error(FrameStatus::TooLarge), AA_ERR_BADDATA);
    // FLC's prefix frame is a frame only where the caller accepts it.
    std::vector<uint8_t> prefixed = bytes;
    put_le16(&prefixed[128 + 4], FLC_PREFIX_MAGIC);
    MemorySource memory(prefixed.data(), int64_t(prefixed.size()));
    // Just the header is read here. The same bytes are judged twice, and the accepted type in the
    // last argument alone changes the answer.
    EXPECT_EQ(read_frame_head(memory, 128, &frame), FrameStatus::NotFrame);
    EXPECT_EQ(read_frame_head(memory, 128, &frame, FLC_PREFIX_MAGIC), FrameStatus::Ok);
}

TEST(FrameReader, AHandlesBufferGrowsToTheLargestFrameNotTheFile) {
    TempDir dir;
    const std::string path = dir.file("anim.fli");
    std::vector<Screen> pictures;
    // Each picture has its own noise seed, so consecutive pictures differ widely and the frames
    // stay large.
    for (int k = 0; k < 40; k++) {
        pictures.push_back(new_screen());
        fill_noise(pictures.back().get(), uint32_t(k + 1));
    }
    write_animation(path, pictures);
    const Jfile file = dos_open(path.c_str(), 0);
    ASSERT_GE(file, 0);
    HandleSource source(INT32_MAX, 4096);
    source.attach(file);
    int64_t at = FLI_HEAD_SIZE, largest = 0;
    int frames = 0;
    FrameAt frame;
    // Each frame's end is the next one's start. The loop stops at the first status other than Ok,
    // so the checks on count and position below prove that this was the end of the file.
    while (read_frame(source, at, &frame) == FrameStatus::Ok) {
        largest = std::max<int64_t>(largest, frame.chunk_bytes());
        at = frame.end();
        frames++;
    }
    dos_close(file);
    // The forty pictures and the ring frame.
    EXPECT_EQ(frames, 41);
    EXPECT_EQ(at, int64_t(read_file(path).size()));
    // The buffer may be as large as the largest frame's chunks or the read-ahead of 4096 bytes,
    // whichever is more.
    EXPECT_LE(source.allocated(), std::max<int64_t>(largest, 4096));
    // With 41 frames of similar size, a buffer for one is about a 41st of the file, so the factor
    // of 20 leaves room for about twice that.
    EXPECT_LT(source.allocated() * 20, at) << "the file is read through the buffer, not into it";
}
