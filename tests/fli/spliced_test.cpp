// Spliceable handles against a model: a byte vector and a position. Every
// step compares the handle's bytes, size and position with the model, and
// now and then the bytes another program reads back through the journal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fli/spliced.h"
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
        // What lies unused underneath is given back to the file system.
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

// Record i of a journal, and bytes put at `at` of it.
std::vector<char> record(const std::string &journal, int i) {
    std::ifstream in(journal, std::ios::binary);
    std::vector<char> r(48);
    in.seekg(48 * i);
    in.read(r.data(), 48);
    return r;
}
void put(const std::string &journal, std::streamoff at, const std::vector<char> &r) {
    std::fstream f(journal, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(r.data(), std::streamsize(r.size()));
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
         [](const std::string &j, uintmax_t s) {
             std::fstream f(j, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(std::streamoff(s - 30));
             f.put('x');
         },
         1},
        {"a byte of the start changed",
         [](const std::string &j, uintmax_t) {
             std::fstream f(j, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(9);
             f.put('x');
         },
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
             put(j, 48 * 3, record(j, 2));
             put(j, 48 * 2, second);
         },
         3},
        {"the journal twice over", [](const std::string &j, uintmax_t s) {
             for (int i = 0; i < 4; i++) put(j, std::streamoff(s) + 48 * i, record(j, i));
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
        // What lies unused underneath is given back to the file system.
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
