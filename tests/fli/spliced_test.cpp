// Spliceable handles against a model: a byte vector and a position. Every
// step compares the handle's bytes, size and position with the model, and
// now and then the bytes another program reads back through the journal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fli/crc32c.h"
#include "fli/spliced.h"
#include "fli_test_util.h"
#include "platform/le.h"
#include "small_disk.h"
#include "work_file.h"

namespace fs = std::filesystem;

namespace {

class SplicedFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("spliced_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (file_ >= 0) dos_close(file_);
        fs::remove_all(dir_);
    }
    std::string name() const { return (dir_ / "work.taf").string(); }
    std::string journal() const { return (dir_ / "work.map").string(); }
    void open_new(const std::vector<uint8_t> &start = {}) {
        file_ = dos_create(name().c_str());
        ASSERT_GE(file_, 0);
        std::vector<uint8_t> bytes = start;
        ASSERT_EQ(dos_rw(file_, bytes.data(), int32_t(bytes.size()), DOS_WRITE), int32_t(bytes.size()));
        ASSERT_EQ(dos_make_spliceable(file_, journal().c_str()), 0);
        model_ = start;
        pos_ = int64_t(start.size());
    }
    // What another program reads back from the file and its journal.
    std::vector<uint8_t> read_back(const std::string &journal_name) const {
        const Jfile back = dos_open_journaled(name().c_str(), journal_name.c_str());
        if (back < 0) return {};
        std::vector<uint8_t> bytes = handle_bytes(back);
        dos_close(back);
        return bytes;
    }
    void expect_model(const char *step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(dos_size(file_), int32_t(model_.size()));
        ASSERT_EQ(dos_tell(file_), int32_t(pos_));
        ASSERT_TRUE(handle_bytes(file_) == model_);
    }

    fs::path dir_;
    Jfile file_ = -1;
    std::vector<uint8_t> model_;
    int64_t pos_ = 0;
};

std::vector<uint8_t> random_bytes(std::mt19937 &rng, size_t n) {
    std::vector<uint8_t> b(n);
    for (auto &x : b) x = uint8_t(rng());
    return b;
}

// CRC-32C against its published check value and a bit-at-a-time reference,
// whole and carried on in parts (the table walk takes eight bytes a step).
TEST(Crc32c, MatchesItsDefinition) {
    EXPECT_EQ(crc32c(0, "123456789", 9), 0xE3069283u);
    std::mt19937 rng(9);
    const std::vector<uint8_t> b = random_bytes(rng, 1001);
    uint32_t bitwise = ~0u;
    for (uint8_t x : b) {
        bitwise ^= x;
        for (int k = 0; k < 8; k++) bitwise = (bitwise & 1) ? (bitwise >> 1) ^ 0x82F63B78u : bitwise >> 1;
    }
    EXPECT_EQ(crc32c(0, b.data(), b.size()), ~bitwise);
    for (size_t cut : {size_t(0), size_t(3), size_t(8), size_t(500)})
        EXPECT_EQ(crc32c(crc32c(0, b.data(), cut), b.data() + cut, b.size() - cut), ~bitwise) << cut;
}

TEST_F(SplicedFile, BehavesAsAPlainFileUnderRandomChanges) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        open_new(random_bytes(rng, 5000));
        std::vector<uint8_t> aside;   // what is set aside
        for (int step = 0; step < 1500; step++) {
            const int64_t n = int64_t(model_.size());
            auto any = [&](int64_t upto) { return upto <= 0 ? 0 : int64_t(rng() % uint32_t(upto + 1)); };
            const char *what = "";
            switch (rng() % 10) {
            case 0: {   // a write at the position, now and then past the end
                what = "write";
                const int64_t at = rng() % 10 == 0 ? n + any(300) : any(n);
                std::vector<uint8_t> b = random_bytes(rng, size_t(any(2000)));
                ASSERT_EQ(dos_seek(file_, int32_t(at), DOS_SEEK_SET), int32_t(at));
                ASSERT_EQ(dos_rw(file_, b.data(), int32_t(b.size()), DOS_WRITE), int32_t(b.size()));
                if (at + int64_t(b.size()) > n) model_.resize(size_t(at) + b.size(), 0);
                std::copy(b.begin(), b.end(), model_.begin() + at);
                pos_ = at + int64_t(b.size());
                break;
            }
            case 1: {   // a read from the position, running off the end at times
                what = "read";
                const int64_t at = any(n);
                std::vector<uint8_t> b(size_t(any(3000)));
                ASSERT_EQ(dos_seek(file_, int32_t(at), DOS_SEEK_SET), int32_t(at));
                const int32_t got = dos_rw(file_, b.data(), int32_t(b.size()), DOS_READ);
                ASSERT_EQ(got, int32_t(std::min<int64_t>(int64_t(b.size()), n - at)));
                ASSERT_TRUE(std::equal(b.begin(), b.begin() + got, model_.begin() + at));
                pos_ = at + got;
                break;
            }
            case 2: {   // cut short, or lengthened with zeros
                what = "truncate";
                const int64_t to = rng() % 4 == 0 ? n + any(500) : any(n);
                ASSERT_EQ(dos_truncate(file_, int32_t(to)), 0);
                model_.resize(size_t(to), 0);
                break;
            }
            case 3:
            case 4:
            case 5: {
                what = "splice";
                const int64_t at = any(n), removed = any(std::min<int64_t>(n - at, 3000));
                std::vector<uint8_t> b = random_bytes(rng, size_t(any(3000)));
                ASSERT_EQ(dos_splice(file_, int32_t(at), int32_t(removed), b.data(), int32_t(b.size())), 0);
                model_.erase(model_.begin() + at, model_.begin() + at + removed);
                model_.insert(model_.begin() + at, b.begin(), b.end());
                break;
            }
            case 6: {   // writes and reads that leave the position alone
                what = "pwrite, pread";
                const int64_t at = any(n);
                std::vector<uint8_t> b = random_bytes(rng, size_t(any(1500)));
                ASSERT_TRUE(dos_pwrite(file_, b.data(), int32_t(b.size()), int32_t(at)));
                if (at + int64_t(b.size()) > n) model_.resize(size_t(at) + b.size(), 0);
                std::copy(b.begin(), b.end(), model_.begin() + at);
                const int64_t from = any(int64_t(model_.size())), len = any(int64_t(model_.size()) - from);
                std::vector<uint8_t> r(static_cast<size_t>(len) + 1);
                ASSERT_TRUE(dos_pread(file_, r.data(), int32_t(len), int32_t(from)));
                ASSERT_TRUE(std::equal(r.begin(), r.begin() + len, model_.begin() + from));
                EXPECT_FALSE(dos_pread(file_, r.data(), 1, int32_t(model_.size()))) << "past the end";
                break;
            }
            case 7: {   // a stretch copied out to another file
                what = "copy out";
                const int64_t from = any(n), len = any(n - from);
                const std::string out = (dir_ / "out").string();
                const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
                ASSERT_GE(fd, 0);
                ASSERT_TRUE(dos_copy_out(file_, int32_t(from), int32_t(len), fd));
                EXPECT_FALSE(dos_copy_out(file_, int32_t(from), int32_t(n - from + 1), fd)) << "more than there is";
                ::close(fd);
                std::ifstream in(out, std::ios::binary);
                const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
                ASSERT_TRUE(std::equal(got.begin(), got.begin() + len, model_.begin() + from));
                break;
            }
            case 8: {   // the tail set aside (any earlier one given up)
                what = "set aside";
                const int64_t at = any(n);
                ASSERT_EQ(dos_set_aside(file_, int32_t(at)), 0);
                aside.assign(model_.begin() + at, model_.end());
                model_.resize(size_t(at));   // the position stays where it was, as after a cut
                break;
            }
            case 9: {   // and brought back at the position, now and then past the end
                what = "bring back";
                const int64_t at = rng() % 10 == 0 ? n + any(300) : any(n);
                ASSERT_EQ(dos_seek(file_, int32_t(at), DOS_SEEK_SET), int32_t(at));
                ASSERT_EQ(dos_aside_size(file_), int32_t(aside.size()));
                ASSERT_EQ(dos_bring_back(file_), 0);
                if (!aside.empty()) {
                    if (at + int64_t(aside.size()) > n) model_.resize(size_t(at) + aside.size(), 0);
                    std::copy(aside.begin(), aside.end(), model_.begin() + at);
                    pos_ = at + int64_t(aside.size());
                } else {
                    pos_ = at;
                }
                aside.clear();
                EXPECT_EQ(dos_aside_size(file_), 0);
                break;
            }
            }
            expect_model(what);
            if (HasFatalFailure()) return;
            if (step % 100 == 99) {
                ASSERT_TRUE(read_back(journal()) == model_) << "read back after step " << step;
            }
        }
        ASSERT_TRUE(read_back(journal()) == model_);
        // What lies unused underneath is given back to the file system,
        // once the journal that no longer lists it is on the disk.
        dos_wait_lasting(file_);
        struct stat st;
        ASSERT_EQ(fstat(file_, &st), 0);
        EXPECT_LE(int64_t(st.st_blocks) * 512, int64_t(model_.size()) + 2 * 4096 * (dos_piece_count(file_) + 1));
        dos_close(file_);
        file_ = -1;
    }
}

// Replacing the same stretch over and over keeps the pieces few, and reads
// stay within the list: a splice of nothing with nothing changes nothing.
TEST_F(SplicedFile, EdgesOfTheList) {
    std::mt19937 rng(4);
    open_new();
    EXPECT_EQ(dos_size(file_), 0);
    std::vector<uint8_t> b = random_bytes(rng, 100);
    ASSERT_EQ(dos_splice(file_, 0, 0, b.data(), 100), 0);   // into an empty file
    model_ = b;
    ASSERT_EQ(dos_splice(file_, 100, 0, b.data(), 0), 0);
    ASSERT_EQ(dos_splice(file_, 50, 0, nullptr, 0), 0);
    for (int i = 0; i < 200; i++) {
        std::vector<uint8_t> c = random_bytes(rng, 10);
        ASSERT_EQ(dos_splice(file_, 40, 10, c.data(), 10), 0);
        std::copy(c.begin(), c.end(), model_.begin() + 40);
    }
    EXPECT_LE(dos_piece_count(file_), 3);
    expect_model("replaced in place 200 times");
    // Out of range: refused, nothing changed.
    EXPECT_EQ(dos_splice(file_, 101, 0, b.data(), 1), -1);
    EXPECT_EQ(dos_splice(file_, 90, 11, b.data(), 1), -1);
    EXPECT_EQ(dos_splice(file_, -1, 0, b.data(), 1), -1);
    expect_model("refused splices");
    ASSERT_EQ(dos_truncate(file_, 0), 0);
    model_.clear();
    expect_model("cut to nothing");
    ASSERT_TRUE(read_back(journal()).empty());
    // A plain handle has no pieces to splice.
    const Jfile plain = dos_create((dir_ / "plain").c_str());
    ASSERT_GE(plain, 0);
    EXPECT_EQ(dos_splice(plain, 0, 0, b.data(), 1), -1);
    EXPECT_EQ(dos_piece_count(plain), 1);
    dos_close(plain);
}

constexpr int RECORD = 64;   // the journal's records

// Record i of a journal, and bytes put at `at` of it.
std::vector<char> record(const std::string &journal, int i) {
    std::ifstream in(journal, std::ios::binary);
    std::vector<char> r(RECORD);
    in.seekg(RECORD * i);
    in.read(r.data(), RECORD);
    return r;
}
void put(const std::string &journal, std::streamoff at, const std::vector<char> &r) {
    std::fstream f(journal, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(r.data(), std::streamsize(r.size()));
}
// The byte at `at` changed, whatever it was (writing a fixed byte would now
// and then write the one already there).
void flip(const std::string &journal, std::streamoff at) {
    std::fstream f(journal, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(at);
    const int byte = f.get();
    f.seekp(at);
    f.put(char(byte ^ 0xFF));
}

// A journal that is torn, damaged, missing or another file's: reading back
// stops at the last record that is whole and fits, or takes the file as it
// lies.
TEST_F(SplicedFile, JournalsThatDoNotFit) {
    std::mt19937 rng(5);
    const std::vector<uint8_t> start = random_bytes(rng, 3000);
    open_new(start);
    std::vector<uint8_t> first = random_bytes(rng, 500), second = random_bytes(rng, 700);
    ASSERT_EQ(dos_splice(file_, 1000, 200, first.data(), 500), 0);
    std::vector<uint8_t> after_one(start.begin(), start.begin() + 1000);
    after_one.insert(after_one.end(), first.begin(), first.end());
    after_one.insert(after_one.end(), start.begin() + 1200, start.end());
    ASSERT_EQ(dos_splice(file_, 10, 0, second.data(), 700), 0);
    std::vector<uint8_t> after_two = after_one;
    after_two.insert(after_two.begin() + 10, second.begin(), second.end());
    ASSERT_TRUE(read_back(journal()) == after_two);
    // The bytes as they lie underneath: the first 3000, then the new ones.
    std::ifstream in(name(), std::ios::binary);
    const std::vector<uint8_t> as_they_lie((std::istreambuf_iterator<char>(in)), {});
    const auto size = fs::file_size(journal());
    struct Damage {
        const char *name;
        void (*apply)(const std::string &journal, uintmax_t size);
        int expect;   // 0: as they lie, 1: after the first splice, 2: after both, 3: as it began
    };
    const Damage damages[] = {
        {"the last record torn", [](const std::string &j, uintmax_t s) { fs::resize_file(j, s - 10); }, 1},
        {"a byte of the last record changed",
         [](const std::string &j, uintmax_t s) { flip(j, std::streamoff(s - 30)); },
         1},
        {"a byte of the start changed",
         [](const std::string &j, uintmax_t) { flip(j, 9); },
         0},
        {"empty", [](const std::string &j, uintmax_t) { fs::resize_file(j, 0); }, 0},
        // Records whole but out of their place (0 and 1 list the file as it
        // began, 2 and 3 are the splices): reading stops there.
        {"the last record repeated", [](const std::string &j, uintmax_t s) { put(j, std::streamoff(s), record(j, 3)); }, 2},
        {"the first splice again behind the last",
         [](const std::string &j, uintmax_t s) { put(j, std::streamoff(s), record(j, 2)); }, 2},
        {"the splices swapped",
         [](const std::string &j, uintmax_t) {
             const auto second = record(j, 3);
             put(j, RECORD * 3, record(j, 2));
             put(j, RECORD * 2, second);
         },
         3},
        {"the journal twice over", [](const std::string &j, uintmax_t s) {
             for (int i = 0; i < 4; i++) put(j, std::streamoff(s) + RECORD * i, record(j, i));
         }, 2},
        {"missing", [](const std::string &j, uintmax_t) { fs::remove(j); }, 0},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        const std::string copy = (dir_ / "damaged.map").string();
        fs::copy_file(journal(), copy, fs::copy_options::overwrite_existing);
        d.apply(copy, size);
        const std::vector<uint8_t> back = read_back(copy);
        EXPECT_TRUE(back == (d.expect == 0   ? as_they_lie
                             : d.expect == 1 ? after_one
                             : d.expect == 2 ? after_two
                                             : start));
    }
    // A copy of the file is still the journal's (a folder restored from a
    // backup, another disk); another file, though it holds the same bytes
    // but the journal's tag (behind the first 3000), is not.
    const std::string copy = (dir_ / "copy.taf").string(), other = (dir_ / "other.taf").string();
    fs::copy_file(name(), copy);
    std::vector<uint8_t> untagged = as_they_lie;
    std::fill(untagged.begin() + 3000, untagged.begin() + 3016, uint8_t(0));
    std::ofstream(other, std::ios::binary).write(reinterpret_cast<const char *>(untagged.data()),
                                                 std::streamsize(untagged.size()));
    for (const std::string &f : {copy, other}) {
        const Jfile back = dos_open_journaled(f.c_str(), journal().c_str());
        ASSERT_GE(back, 0);
        EXPECT_TRUE(handle_bytes(back) == (f == copy ? after_two : untagged)) << f;
        dos_close(back);
    }
    EXPECT_LT(dos_open_journaled((dir_ / "none").c_str(), journal().c_str()), 0);
}

// A journal's records as their fields (the layout of spliced.cpp).
struct Fields {
    uint32_t kind;
    int64_t a, b, c, d;
};
constexpr uint32_t SPLICE = 3, WRITE = 8;

std::vector<Fields> records_of(const std::string &journal) {
    std::ifstream in(journal, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto le64 = [&](size_t at) { return int64_t(uint64_t(get_le32(&bytes[at])) | uint64_t(get_le32(&bytes[at + 4])) << 32); };
    std::vector<Fields> list;
    for (size_t at = 0; at + RECORD <= bytes.size(); at += RECORD)
        list.push_back({get_le32(&bytes[at + 4]), le64(at + 16), le64(at + 24), le64(at + 32), le64(at + 40)});
    return list;
}

// The same journal in the earlier format: 48-byte records, an FNV-1a
// checksum, no bytes' checksums and no record of writes in place.
void write_old_format(const std::string &journal, const std::string &to) {
    std::ifstream in(journal, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> out;
    uint64_t id = 0;
    for (size_t at = 0; at + RECORD <= bytes.size(); at += RECORD) {
        const uint8_t *r = &bytes[at];
        if (get_le32(r + 4) == WRITE) continue;
        if (at == 0) id = uint64_t(get_le32(r + 16)) | uint64_t(get_le32(r + 20)) << 32;
        uint8_t o[48] = {};
        put_le32(o, 0x324C5053);
        put_le32(o + 4, get_le32(r + 4));
        std::memcpy(o + 8, r + 16, 32);
        put_le32(o + 40, uint32_t(out.size() / 48));
        uint32_t h = 2166136261u;
        for (int i = 0; i < 8; i++) h = (h ^ uint8_t(id >> (8 * i))) * 16777619u;
        for (int i = 0; i < 44; i++) h = (h ^ o[i]) * 16777619u;
        put_le32(o + 44, h);
        out.insert(out.end(), o, o + 48);
    }
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
}

// An animation in a work file, changed as the editor changes it: each
// command one change of many steps with the header that counts its frames
// (a new speed alone is written over the header in place). Every frame is
// a full frame of one colour, its number, so that the frames read back
// show which of them came back in which order.
class WorkAnimation {
public:
    WorkAnimation(const std::string &name, const std::string &journal) {
        fd_ = fli_create(name.c_str(), &head_, 5);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(dos_make_spliceable(fd_, journal.c_str()), 0);
    }
    ~WorkAnimation() { dos_close(fd_); }
    void append(int id) { change(int(lengths_.size()), 0, id); }
    void replace(int k, int id) { change(k, 1, id); }
    void remove(int k) { change(k, 1, 0); }
    void insert(int k, int id) { change(k, 0, id); }
    void speed(int speed) {
        head_.speed = int16_t(speed);
        ASSERT_TRUE(write_head());
    }

private:
    static std::vector<uint8_t> frame(int id) {
        flitest::Screen picture = flitest::new_screen();
        std::memset(picture->p, id, 64000);
        flitest::fill_ramp_palette(picture.get());
        return flitest::encode(picture.get(), nullptr, true);
    }
    bool write_head() {
        uint8_t bytes[FLI_HEAD_SIZE];
        fli_head_to_bytes(&head_, bytes);
        return dos_pwrite(fd_, bytes, FLI_HEAD_SIZE, 0);
    }
    // Frame k (from 0) and `removed` behind it give way to the frame of id (none for 0).
    void change(int k, int removed, int id) {
        int32_t at = FLI_HEAD_SIZE, gone = 0;
        for (int i = 0; i < k; i++) at += lengths_[size_t(i)];
        for (int i = k; i < k + removed; i++) gone += lengths_[size_t(i)];
        const std::vector<uint8_t> bytes = id ? frame(id) : std::vector<uint8_t>{};
        ASSERT_EQ(dos_begin(fd_), 0);
        ASSERT_EQ(dos_splice(fd_, at, gone, bytes.data(), int32_t(bytes.size())), 0);
        lengths_.erase(lengths_.begin() + k, lengths_.begin() + k + removed);
        if (id) lengths_.insert(lengths_.begin() + k, int32_t(bytes.size()));
        head_.frame_count = uint16_t(lengths_.size());
        head_.size += int32_t(bytes.size()) - gone;
        ASSERT_TRUE(write_head());
        ASSERT_EQ(dos_commit(fd_), 0);
    }

    Jfile fd_ = -1;
    Fli_head head_{};
    std::vector<int32_t> lengths_;   // of each frame, in order
};

// What a reader of the work folder gets: the header's frame count and
// speed, and the frames that decode, by their colour.
struct ReadBack {
    int count = -1;
    int speed = -1;
    std::vector<int> frames;
    bool operator==(const ReadBack &o) const { return count == o.count && speed == o.speed && frames == o.frames; }
};

std::ostream &operator<<(std::ostream &out, const ReadBack &r) {
    out << r.count << " frames, speed " << r.speed << ", decoded:";
    for (int f : r.frames) out << " " << f;
    return out;
}

ReadBack read_animation(const std::string &name, const std::string &journal) {
    ReadBack back;
    const Jfile fd = dos_open_journaled(name.c_str(), journal.c_str());
    if (fd < 0) return back;
    uint8_t bytes[FLI_HEAD_SIZE];
    Fli_head head;
    if (dos_pread(fd, bytes, FLI_HEAD_SIZE, 0) && (fli_head_from_bytes(bytes, &head), head.type == FLIH_MAGIC)) {
        back.count = head.frame_count;
        back.speed = head.speed;
        flitest::Screen screen = flitest::new_screen();
        if (dos_seek(fd, FLI_HEAD_SIZE, DOS_SEEK_SET) == FLI_HEAD_SIZE)
            for (int i = 0; i < head.frame_count && fli_read_display_frame(fd, screen.get(), 0) >= 0; i++)
                back.frames.push_back(screen->p[0]);
    }
    dos_close(fd);
    return back;
}

// A work folder left by a cut (records on disk without the bytes they
// list, bytes stale or zeroed, a record torn or damaged): read back, it is
// the animation after the last command whose records and bytes are all
// there, never one that reads bytes that are not what its records list.
// The reader before gave up on the whole journal at bytes past the end of
// the file (taking the bytes as they lie), and, with no checksums, decoded
// stale or zeroed frames as frames.
TEST_F(SplicedFile, DamagedWorkFoldersReadBackTheLastWholeCommand) {
    // The damage is made by hand where the bytes lie when dropped room is
    // reused at once and headers are written over in place, as the handle
    // does without ordering for a power cut.
    struct Unordered {
        DosFlushing was = dos_flushing();
        Unordered() { dos_set_flushing(DosFlushing::Unordered); }
        ~Unordered() { dos_set_flushing(was); }
    } unordered;
    // The commands, and the records each ends at.
    std::vector<size_t> ends;
    std::vector<uint8_t> before_insert, before_speed;   // the file under it before those commands
    auto bytes_now = [&] {
        std::ifstream in(name(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    {
        WorkAnimation work(name(), journal());
        auto done = [&] { ends.push_back(size_t(fs::file_size(journal()) / RECORD)); };
        for (int id = 1; id <= 5; id++) {
            work.append(id);   // commands 0 to 4: frames 1 to 5
            done();
        }
        work.replace(2, 6);   // 5: 1 2 6 4 5
        done();
        work.remove(3);       // 6: 1 2 6 5, the room of frames 3 and 4 free
        done();
        before_insert = bytes_now();
        work.insert(3, 7);    // 7: 1 2 6 7 5, frame 7 in the room of frame 3
        done();
        before_speed = bytes_now();
        work.speed(9);        // 8: written over the header in place
        done();
    }
    const std::vector<Fields> records = records_of(journal());
    // The frame a command wrote, and the header it wrote over in place.
    auto written = [&](size_t command, uint32_t kind) {
        for (size_t i = command ? ends[command - 1] : 0; i < ends[command]; i++)
            if (records[i].kind == kind && (kind == WRITE || records[i].d > FLI_HEAD_SIZE)) return records[i];
        ADD_FAILURE() << "command " << command << " wrote no such record";
        return Fields{};
    };
    const Fields inserted = written(7, SPLICE), replaced = written(5, SPLICE), speed = written(8, WRITE);
    // The frame went into room that frame 3 left; the old bytes were still there.
    ASSERT_LT(inserted.c + inserted.d, int64_t(before_insert.size()));
    const std::vector<uint8_t> stale(before_insert.begin() + inserted.c, before_insert.begin() + inserted.c + inserted.d);
    auto overwrite = [](const std::string &file, int64_t at, const std::vector<uint8_t> &bytes) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(at));
        f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string file = name(), map = journal();
    const ReadBack all = {5, 9, {1, 2, 6, 7, 5}}, before_speed_change = {5, 5, {1, 2, 6, 7, 5}},
                   before_insertion = {4, 5, {1, 2, 6, 5}};
    struct Case {
        const char *name;
        std::function<void(const std::string &taf, const std::string &map)> damage;
        ReadBack expect;
        const char *before;   // what the reader before read back
    };
    const Case cases[] = {
        {"whole", [](const std::string &, const std::string &) {}, all, "the same"},
        // A write in place is recorded first: cut off before its bytes, the
        // file holds the state before it; cut off after, the header the
        // insertion listed is gone too, and nothing after the delete is whole.
        {"the last record torn, before the header it lists was written",
         [&](const std::string &t, const std::string &j) {
             fs::resize_file(j, fs::file_size(j) - 10);
             overwrite(t, speed.a, std::vector<uint8_t>(before_speed.begin() + speed.a, before_speed.begin() + speed.a + speed.b));
         },
         before_speed_change, "the same"},
        {"the last record torn, after the header it lists was written",
         [](const std::string &, const std::string &j) { fs::resize_file(j, fs::file_size(j) - 10); }, before_insertion,
         "the new speed, from a header no record lists"},
        {"the header written over in place never came",
         [&](const std::string &t, const std::string &) {
             overwrite(t, speed.a, std::vector<uint8_t>(before_speed.begin() + speed.a, before_speed.begin() + speed.a + speed.b));
         },
         before_speed_change, "the new speed: the write was not recorded"},
        {"the inserted frame's room still holds the frame it replaced",
         [&](const std::string &t, const std::string &) { overwrite(t, inserted.c, stale); }, before_insertion,
         "1 2 6 3 5: the deleted frame back"},
        {"the inserted frame zeroed",
         [&](const std::string &t, const std::string &) { overwrite(t, inserted.c, std::vector<uint8_t>(size_t(inserted.d))); },
         before_insertion, "1 2 6 of 5: decoding stops"},
        // Every state from the second command to the replacement lists room
        // that the delete and the insertion took back (frame 3's, and the
        // headers of those commands): the first command's is the last whole.
        {"the replacing frame zeroed",
         [&](const std::string &t, const std::string &) { overwrite(t, replaced.c, std::vector<uint8_t>(size_t(replaced.d))); },
         {1, 5, {1}}, "1 2 of 5: decoding stops"},
        // The header the insertion wrote lies last, and the speed change wrote over it.
        {"the file under it short of its last bytes",
         [](const std::string &t, const std::string &) { fs::resize_file(t, fs::file_size(t) - 64); }, before_insertion,
         "the journal refused: the bytes as they lie"},
        {"the delete's commit damaged",
         [&](const std::string &, const std::string &j) { put(j, std::streamoff(RECORD * (ends[6] - 1) + 20), {'x'}); },
         {5, 5, {1, 2, 6, 4, 5}}, "the same"},
        {"the earlier format", [](const std::string &, const std::string &j) { write_old_format(j, j); }, all, "the same"},
        {"the earlier format, the file short of its last bytes",
         [](const std::string &t, const std::string &j) {
             write_old_format(j, j);
             fs::resize_file(t, fs::file_size(t) - 64);
         },
         before_insertion, "the journal refused: the bytes as they lie"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (before: " + c.before + ")");
        const std::string taf = (dir_ / "damaged.taf").string(), damaged = (dir_ / "damaged.map").string();
        fs::copy_file(file, taf, fs::copy_options::overwrite_existing);
        fs::copy_file(map, damaged, fs::copy_options::overwrite_existing);
        c.damage(taf, damaged);
        EXPECT_EQ(read_animation(taf, damaged), c.expect);
    }
}

// A change of many steps, as GENERATE makes one (the tail set aside, the
// range written over and past, the header rewritten, the tail put back):
// read back, it is the file as it began until it is committed; rolled
// back, the file is that again in memory too, and what the change wrote is
// given back.
TEST_F(SplicedFile, AChangeOfManyStepsReadsBackAsItBeganUntilCommitted) {
    std::mt19937 rng(8);
    open_new(random_bytes(rng, 60000));
    std::vector<uint8_t> b = random_bytes(rng, 300);
    ASSERT_EQ(dos_splice(file_, 100, 10, b.data(), 300), 0);
    model_.erase(model_.begin() + 100, model_.begin() + 110);
    model_.insert(model_.begin() + 100, b.begin(), b.end());
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        const std::vector<uint8_t> before = model_;
        ASSERT_EQ(dos_begin(file_), 0);
        EXPECT_EQ(dos_begin(file_), -1) << "one at a time";
        ASSERT_EQ(dos_seek(file_, 30000, DOS_SEEK_SET), 30000);
        ASSERT_EQ(dos_set_aside(file_, 30000), 0);
        const std::vector<uint8_t> tail(model_.begin() + 30000, model_.end());
        model_.resize(30000);
        EXPECT_TRUE(read_back(journal()) == before) << "the tail set aside";
        ASSERT_EQ(dos_seek(file_, 20000, DOS_SEEK_SET), 20000);
        for (int i = 0; i < 5; i++) {
            const std::vector<uint8_t> w = random_bytes(rng, 3000);
            ASSERT_EQ(dos_rw(file_, const_cast<uint8_t *>(w.data()), 3000, DOS_WRITE), 3000);
            const size_t at = 20000 + 3000 * size_t(i);
            model_.resize(std::max(model_.size(), at + 3000));
            std::copy(w.begin(), w.end(), model_.begin() + long(at));
            EXPECT_TRUE(read_back(journal()) == before) << "frame " << i << " written";
        }
        const std::vector<uint8_t> head = random_bytes(rng, 128);
        ASSERT_TRUE(dos_pwrite(file_, head.data(), 128, 0));
        ASSERT_TRUE(dos_pwrite(file_, head.data(), 128, 0));
        std::copy(head.begin(), head.end(), model_.begin());
        ASSERT_EQ(dos_bring_back(file_), 0);
        model_.resize(35000);
        model_.insert(model_.end(), tail.begin(), tail.end());
        pos_ = int64_t(model_.size());
        expect_model("the tail put back");
        EXPECT_TRUE(read_back(journal()) == before) << "the tail put back";
        if (commit) {
            ASSERT_EQ(dos_commit(file_), 0);
            expect_model("committed");
            EXPECT_TRUE(read_back(journal()) == model_);
        } else {
            ASSERT_EQ(dos_rollback(file_), 0);
            model_ = before;
            pos_ = std::min<int64_t>(pos_, int64_t(model_.size()));
            expect_model("rolled back");
            EXPECT_TRUE(read_back(journal()) == model_);
        }
        EXPECT_EQ(dos_commit(file_), -1);
        EXPECT_EQ(dos_rollback(file_), -1);
        // What lies unused underneath is given back to the file system,
        // once the journal that no longer lists it is on the disk.
        dos_wait_lasting(file_);
        struct stat st;
        ASSERT_EQ(fstat(file_, &st), 0);
        EXPECT_LE(int64_t(st.st_blocks) * 512, int64_t(model_.size()) + 2 * 4096 * (dos_piece_count(file_) + 1));
    }
}

// On a full disk a splice or a cut changes nothing, in memory or read back;
// a write that runs out of room keeps what it wrote, as on a plain file.
TEST_F(SplicedFile, AFullDiskChangesNothing) {
    if (!private_mounts()) GTEST_SKIP() << "no private mount namespace here: the tmpfs cannot be made";
    SmallDisk disk;
    ASSERT_TRUE(disk.mount_it(fs::temp_directory_path()));
    fs::remove_all(dir_);
    dir_ = disk.dir() / "files";
    fs::create_directories(dir_);
    std::mt19937 rng(6);
    open_new(random_bytes(rng, 20000));
    ASSERT_TRUE(disk.leave_free(0));
    std::vector<uint8_t> b = random_bytes(rng, 9000);
    EXPECT_EQ(dos_splice(file_, 100, 50, b.data(), int32_t(b.size())), -1);
    expect_model("a splice without room");
    EXPECT_TRUE(read_back(journal()) == model_);
    ASSERT_EQ(dos_seek(file_, 0, DOS_SEEK_END), int32_t(model_.size()));
    const int32_t wrote = dos_rw(file_, b.data(), int32_t(b.size()), DOS_WRITE);
    EXPECT_LT(wrote, int32_t(b.size()));
    model_.insert(model_.end(), b.begin(), b.begin() + wrote);
    pos_ = int64_t(model_.size());
    expect_model("a write without room");
    EXPECT_TRUE(read_back(journal()) == model_);
    // A change of many steps whose writes find no room is rolled back all the same.
    ASSERT_EQ(dos_begin(file_), 0);
    ASSERT_EQ(dos_seek(file_, 0, DOS_SEEK_SET), 0);
    EXPECT_LT(dos_rw(file_, b.data(), int32_t(b.size()), DOS_WRITE), int32_t(b.size()));
    ASSERT_EQ(dos_rollback(file_), 0);
    ASSERT_EQ(dos_seek(file_, 0, DOS_SEEK_END), int32_t(model_.size()));
    expect_model("a change rolled back without room");
    EXPECT_TRUE(read_back(journal()) == model_);
    ASSERT_TRUE(disk.roomy());
    ASSERT_EQ(dos_splice(file_, 100, 50, b.data(), int32_t(b.size())), 0);
    model_.erase(model_.begin() + 100, model_.begin() + 150);
    model_.insert(model_.begin() + 100, b.begin(), b.end());
    expect_model("once there is room");
    EXPECT_TRUE(read_back(journal()) == model_);
    dos_close(file_);
    file_ = -1;
    fs::remove_all(dir_);
}

}  // namespace
