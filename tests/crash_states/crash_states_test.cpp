// What a power cut may leave of the work folder, at every moment of every
// command that changes the animation. The file operations of the work
// folder are recorded as they are made (platform/file_ops.h), and replayed
// on a model of a disk: a file's writes after its last flush may be lost,
// all of them or those after some point, the write at that point kept only
// up to a 4 KB page boundary, each file on its own; a name made, moved or
// removed lasts only once its folder is flushed, and those after the flush
// are kept in order up to some point. Each such state is put in a folder and
// read back as the next start would read it: it must be the animation as it
// was before the command or as the command made it (and only the latter
// once the command has returned), byte for byte; never another. Ctrl+Z and
// Ctrl+Y over INSERT and DELETE are such commands too.
//
// The same run with the flushes and the ordering turned off (the handles'
// Unordered mode, how the work file was kept before) must find such states,
// so that the test is seen to catch what it is for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../fli/flc_fixtures.h"
#include "core/history.h"
#include "core/state.h"
#include "fli/fli.h"
#include "fli/spliced.h"
#include "frames_fixture.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "restore.h"
#include "store/animation.h"
#include "store/animation_state.h"
#include "store/flc_load.h"
#include "store/navigation.h"
#include "work_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t PAGE = 4096;

// ---- the record ----------------------------------------------------------------------

struct Op {
    FileOpKind kind = FileOpKind::Close;
    int fd = -1, dup_of = -1;
    std::string path, path2;
    int64_t at = 0, size = 0;
    std::vector<uint8_t> bytes;
};

std::vector<Op> *record_into = nullptr;

void record(const FileOp &op) {
    if (!record_into) return;
    Op o;
    o.kind = op.kind;
    o.fd = op.fd;
    if (op.path) o.path = op.path;
    if (op.path2) o.path2 = op.path2;
    o.at = op.at;
    o.size = op.size;
    if (op.kind == FileOpKind::Open && !op.path) o.dup_of = int(op.at);
    if (op.kind == FileOpKind::Write) {
        const auto *p = static_cast<const uint8_t *>(op.bytes);
        o.bytes.assign(p, p + op.size);
    }
    record_into->push_back(std::move(o));
}

std::vector<uint8_t> read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ---- the disk ------------------------------------------------------------------------

// A change to a file's bytes.
struct Change {
    FileOpKind kind;   // Write, Truncate or Punch
    int64_t at = 0, size = 0;
    std::vector<uint8_t> bytes;
};

void apply(std::vector<uint8_t> &f, const Change &c, int64_t keep = -1) {
    if (c.kind == FileOpKind::Truncate) {
        f.resize(size_t(c.size));
        return;
    }
    int64_t n = keep >= 0 ? std::min(keep, c.size) : c.size;
    if (c.kind == FileOpKind::Write) {
        if (int64_t(f.size()) < c.at + n) f.resize(size_t(c.at + n));
        std::memcpy(f.data() + c.at, c.bytes.data(), size_t(n));
    } else {   // a hole: zeros, the size kept
        const int64_t end = std::min<int64_t>(c.at + n, int64_t(f.size()));
        if (end > c.at) std::memset(f.data() + c.at, 0, size_t(end - c.at));
    }
}

struct NameChange {
    std::string from, to;   // a rename; an unlink has no `to`; a file made has no `from`
    int inode = -1;
};

// The work folder as the operations leave it: what is on the disk and
// what has come since.
class Disk {
public:
    explicit Disk(std::string folder) : folder_(std::move(folder)) {}

    // A file of the folder as it stands, on the disk already.
    void take(const std::string &name, const std::vector<int> &fds) {
        const int inode = int(files_.size());
        files_.push_back({read_file(fs::path(folder_) / name), {}});
        names_[name] = lasting_names_[name] = inode;
        for (int fd : fds) fds_[fd] = inode;
    }

    void step(const Op &op) {
        switch (op.kind) {
        case FileOpKind::Open: {
            if (op.dup_of >= 0) {
                if (auto it = fds_.find(op.dup_of); it != fds_.end()) fds_[op.fd] = it->second;
                return;
            }
            const std::string name = name_of(op.path);
            if (name.empty()) return;
            auto it = names_.find(name);
            if (it == names_.end()) {
                if (!op.size) return;
                const int inode = int(files_.size());
                files_.push_back({});
                names_[name] = inode;
                name_changes_.push_back({"", name, inode});
                fds_[op.fd] = inode;
                return;
            }
            fds_[op.fd] = it->second;
            if (op.size) change(op.fd, {FileOpKind::Truncate, 0, 0, {}});   // O_TRUNC: emptied
            return;
        }
        case FileOpKind::Write: change(op.fd, {FileOpKind::Write, op.at, op.size, op.bytes}); return;
        case FileOpKind::Truncate: change(op.fd, {FileOpKind::Truncate, 0, op.size, {}}); return;
        case FileOpKind::Punch: change(op.fd, {FileOpKind::Punch, op.at, op.size, {}}); return;
        case FileOpKind::Flush:
            if (auto it = fds_.find(op.fd); it != fds_.end()) {
                File &f = files_[size_t(it->second)];
                for (const Change &c : f.since) apply(f.lasting, c);
                f.since.clear();
            }
            return;
        case FileOpKind::FlushDir:
            if (fs::path(op.path) == fs::path(folder_)) {
                lasting_names_ = names_;
                name_changes_.clear();
            }
            return;
        case FileOpKind::Rename: {
            const std::string from = name_of(op.path), to = name_of(op.path2);
            if (from.empty() || to.empty() || !names_.count(from)) return;
            const int inode = names_[from];
            names_.erase(from);
            names_[to] = inode;
            name_changes_.push_back({from, to, inode});
            return;
        }
        case FileOpKind::Unlink: {
            const std::string name = name_of(op.path);
            if (names_.erase(name)) name_changes_.push_back({name, "", -1});
            return;
        }
        case FileOpKind::Close: fds_.erase(op.fd); return;
        case FileOpKind::Unnamed:
            if (fs::path(op.path) == fs::path(folder_)) {
                fds_[op.fd] = int(files_.size());
                files_.push_back({});
            }
            return;
        case FileOpKind::Link: {
            const std::string name = name_of(op.path2);
            auto it = fds_.find(op.fd);
            if (name.empty() || it == fds_.end()) return;
            names_[name] = it->second;
            name_changes_.push_back({"", name, it->second});
            return;
        }
        }
    }

    // A state a cut now may leave: for each file, its bytes on the disk and
    // the changes since up to `keep` of them (the next one cut at a page);
    // the names on the disk and those changes up to `names`.
    struct Cut {
        std::vector<int64_t> keep;     // per file: changes kept (SIZE_MAX for all)
        std::vector<int64_t> partial;  // per file: bytes of the next change kept, at a page boundary (-1: none)
        size_t names = 0;
    };

    // A random cut, or every change lost (all = false) or kept (all = true).
    Cut pick(std::mt19937 &rng, int mode) const {
        Cut c;
        for (const File &f : files_) {
            const int64_t n = int64_t(f.since.size());
            int64_t k = mode == 0 ? 0 : mode == 1 ? n : int64_t(rng() % uint32_t(n + 1));
            int64_t part = -1;
            if (k < n && mode == 2 && f.since[size_t(k)].kind == FileOpKind::Write) {
                const Change &w = f.since[size_t(k)];
                const int64_t pages = (w.at + w.size) / PAGE - w.at / PAGE;
                if (pages > 0) part = (w.at / PAGE + 1 + int64_t(rng() % uint32_t(pages))) * PAGE - w.at;
            }
            c.keep.push_back(k);
            c.partial.push_back(part);
        }
        c.names = mode == 0 ? 0 : mode == 1 ? name_changes_.size() : rng() % (name_changes_.size() + 1);
        return c;
    }

    // The work file and its journal of the state written into dir.
    void write_state(const Cut &c, const fs::path &dir) const {
        fs::create_directories(dir);
        const std::map<std::string, std::vector<uint8_t>> files = state(c);
        for (const char *name : {"anim.taf", "anim.map"}) {
            fs::remove(dir / name);
            if (auto it = files.find(name); it != files.end())
                std::ofstream(dir / name, std::ios::binary)
                    .write(reinterpret_cast<const char *>(it->second.data()), std::streamsize(it->second.size()));
        }
    }

    // The named files of the state, by name.
    std::map<std::string, std::vector<uint8_t>> state(const Cut &c) const {
        std::map<std::string, int> names = lasting_names_;
        for (size_t i = 0; i < c.names; i++) {
            const NameChange &n = name_changes_[i];
            int inode = n.inode;
            if (!n.from.empty()) {
                auto it = names.find(n.from);
                if (it == names.end()) continue;
                inode = it->second;
                names.erase(it);
            }
            if (!n.to.empty()) names[n.to] = inode;
        }
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto &[name, inode] : names) {
            const File &f = files_[size_t(inode)];
            std::vector<uint8_t> bytes = f.lasting;
            const size_t i = size_t(inode);
            const int64_t k = i < c.keep.size() ? std::min<int64_t>(c.keep[i], int64_t(f.since.size())) : 0;
            for (int64_t j = 0; j < k; j++) apply(bytes, f.since[size_t(j)]);
            if (i < c.partial.size() && k < int64_t(f.since.size()) && c.partial[i] > 0) apply(bytes, f.since[size_t(k)], c.partial[i]);
            files[name] = std::move(bytes);
        }
        return files;
    }

private:
    struct File {
        std::vector<uint8_t> lasting;   // on the disk
        std::vector<Change> since;      // made since its last flush
    };

    std::string name_of(const std::string &path) const {
        const fs::path p(path);
        return p.parent_path() == fs::path(folder_) ? p.filename().string() : "";
    }
    void change(int fd, const Change &c) {
        if (auto it = fds_.find(fd); it != fds_.end()) files_[size_t(it->second)].since.push_back(c);
    }

    std::string folder_;
    std::vector<File> files_;
    std::map<std::string, int> names_, lasting_names_;
    std::vector<NameChange> name_changes_;
    std::map<int, int> fds_;
};

// An animation as the editor reads it: up to the end its header gives
// (what lies behind is never read: a tag a journal left, say).
std::vector<uint8_t> as_read(std::vector<uint8_t> bytes) {
    if (bytes.size() >= size_t(FLI_HEAD_SIZE)) {
        Fli_head head;
        fli_head_from_bytes(bytes.data(), &head);
        if (head.type == FLIH_MAGIC && head.size >= FLI_HEAD_SIZE && size_t(head.size) <= bytes.size())
            bytes.resize(size_t(head.size));
    }
    return bytes;
}

// The animation the next start would take from a work folder.
std::vector<uint8_t> read_back(const fs::path &dir) {
    const Jfile fd = dos_open_journaled((dir / "anim.taf").c_str(), (dir / "anim.map").c_str());
    if (fd < 0) return {};
    std::vector<uint8_t> bytes = as_read(handle_bytes(fd));
    dos_close(fd);
    return bytes;
}

// ---- the commands --------------------------------------------------------------------

int run_frames = 0;
bool never() { return false; }
bool draw_frame(int i) {
    uint8_t *s = vga_memory();
    for (int y = 20 + 9 * i; y < 60 + 9 * i; y++)
        for (int x = 30 + 11 * i; x < 120 + 11 * i; x++) s[y * SCREEN_W + x] = uint8_t(200 + i + run_frames);
    return true;
}
bool always(int) { return true; }
void blank() { std::memset(vga_memory(), 0, SCREEN_BYTES); }

constexpr size_t CUTS = 60;   // cut points of one command, at most (all flushes and names among them)

struct Tally {
    int ops = 0, states = 0, before = 0, after = 0, older = 0, damaged = 0;
    bool changed = true;   // the work file's animation is another after the command (SAVE may leave it)
};

class CrashStates : public FramesTest {
protected:
    std::string place_dir_;
    std::optional<ScopedWorkPlace> place_;

    void SetUp() override {
        was_ = dos_flushing();
        file_ops_record(record);
        // The work folders in a place of this process's own: recovery looks
        // for orphaned folders beside this run's, where other tests running
        // at the same time leave theirs (this one among them: the suite runs
        // it alone and in the whole binary at once), and the killed run's
        // folder it makes must be the only one the scan can find.
        place_dir_ = temp("place");
        fs::create_directories(place_dir_);
        place_.emplace(place_dir_);
    }
    void TearDown() override {
        HistoryForget();
        file_ops_record(nullptr);
        record_into = nullptr;
        dos_set_flushing(was_);
        FramesTest::TearDown();
        place_.reset();
        std::error_code ignored;
        fs::remove_all(place_dir_, ignored);
    }

    // Four frames, then each command recorded and every cut of it read back.
    std::map<std::string, Tally> run_all(DosFlushing how) {
        dos_set_flushing(how);
        begin("");
        std::map<std::string, Tally> tallies;
        if (HasFatalFailure()) return tallies;
        HistoryForget();   // the frame commands' steps, for Ctrl+Z and Ctrl+Y
        // Frames of noise over half the screen: dropped ones free whole pages.
        for (unsigned k = 1; k <= 3; k++) noisy_shot(k);
        // The file LOAD reads: these three frames, saved.
        fs::remove(loaded_name());
        fs::remove(saved_name());
        if (SaveAnimationCopy(loaded_name().c_str()) != AnimResult::Done) {
            ADD_FAILURE() << "the file LOAD reads could not be saved";
            return tallies;
        }
        noisy_shot(4);
        // The FLC a LOAD converts: frames of every kind FLC writers use.
        fs::remove(loaded_flc_name());
        {
            const std::vector<uint8_t> flc = flitest::bytes_of(flitest::flc_anim(320, 200).file);
            std::ofstream(loaded_flc_name(), std::ios::binary).write(reinterpret_cast<const char *>(flc.data()),
                                                                     std::streamsize(flc.size()));
        }
        const fs::path dir = fs::path(WorkFile("anim.taf")).parent_path();
        // The folder as it stands is where the cuts start from: on the disk
        // when the changes are flushed as made, and in the other mode taken so.
        if (how == DosFlushing::Unordered) sync();
        std::vector<Op> ops;
        record_into = &ops;
        Disk disk(dir.string());
        disk.take("anim.taf", open_fds(dir / "anim.taf"));
        disk.take("anim.map", open_fds(dir / "anim.map"));
        // The folder SAVE writes into, for its target.
        const fs::path saved = saved_name();
        Disk users(saved.parent_path().string());

        struct Command {
            const char *name;
            void (*run)(FramesTest *);
        };
        static const Command commands[] = {
            {"SHOOT the scratch frame", [](FramesTest *) { go(FrameCount() + 1), paint_it(11), (void)ShootIt(); }},
            {"SHOOT the last frame", [](FramesTest *) { go(FrameCount()), paint_it(12), (void)ShootIt(); }},
            {"SHOOT an inner frame", [](FramesTest *) { go(2), paint_it(13), (void)ShootIt(); }},
            {"INSERT", [](FramesTest *) { go(2), (void)InsertBeforeCurrent(); }},
            {"INSERT taken back", [](FramesTest *) { (void)HistoryUndo(nullptr); }},
            {"INSERT brought back", [](FramesTest *) { (void)HistoryRedo(nullptr); }},
            {"DELETE", [](FramesTest *) { go(3), (void)DeleteCurrentFrame(); }},
            {"DELETE taken back", [](FramesTest *) { (void)HistoryUndo(nullptr); }},
            {"DELETE brought back", [](FramesTest *) { (void)HistoryRedo(nullptr); }},
            {"GENERATE inside", [](FramesTest *) {
                 run_frames = 1;
                 (void)GenerateFrames(2, 2, RunSteps{never, draw_frame, always, blank});
             }},
            {"GENERATE past the end", [](FramesTest *) {
                 run_frames = 2;
                 (void)GenerateFrames(FrameCount() + 1, 2, RunSteps{never, draw_frame, always, blank});
             }},
            {"REBOUND", [](FramesTest *) {
                 Shot why;
                 (void)AppendReversed(never, &why);
             }},
            {"SAVE a new file", [](FramesTest *) { (void)SaveAnimationCopy(saved_name().c_str()); }},
            {"LOAD", [](FramesTest *) {
                 (void)LoadAnimationCopy(loaded_name().c_str());
                 ShowFrameOne();
             }},
            {"LOAD of an FLC", [](FramesTest *) {
                 (void)LoadFlcConverted(loaded_flc_name().c_str());
                 ShowFrameOne();
             }},
            {"SAVE over a file", [](FramesTest *) { (void)SaveAnimationCopy(saved_name().c_str()); }},
        };
        std::mt19937 rng(29);
        std::vector<uint8_t> before = as_read(handle_bytes(outfile));
        std::vector<std::vector<uint8_t>> older;   // the animation before each command
        std::vector<uint8_t> before_before;        // the animation before the command before
        size_t done = 0;   // operations stepped into the disk
        // In memory where it can be: thousands of states are written.
        const fs::path cut_dir = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") / fs::path(temp("cut")).filename()
                                                              : fs::path(temp("cut"));
        std::vector<uint8_t> target_before;   // empty: SAVE's target not there
        for (const Command &c : commands) {
            const bool save = std::strncmp(c.name, "SAVE", 4) == 0;
            c.run(this);
            // Behind the user, the command is on the disk once the writer is done.
            if (how == DosFlushing::Behind) dos_wait_lasting(outfile);
            const std::vector<uint8_t> after = as_read(handle_bytes(outfile));
            const std::vector<uint8_t> target_after = save ? read_file(saved) : target_before;
            Tally &t = tallies[c.name];
            t.changed = after != before;
            // Taken back, the animation is the one before the command, byte for byte; brought back, the one after.
            if (std::strstr(c.name, "taken back")) {
                EXPECT_EQ(after, older.back()) << c.name;
            }
            if (std::strstr(c.name, "brought back")) {
                EXPECT_EQ(after, before_before) << c.name;
            }
            auto check = [&](const Disk::Cut &cut, const Disk::Cut &user_cut, bool returned) {
                disk.write_state(cut, cut_dir);
                record_into = nullptr;   // the reading is not the command's
                const std::vector<uint8_t> got = read_back(cut_dir);
                record_into = &ops;
                // A saved file is the old one or the whole new one, and the new one once SAVE returned.
                const auto files = users.state(user_cut);
                const auto it = files.find(saved.filename().string());
                const std::vector<uint8_t> target = it == files.end() ? std::vector<uint8_t>{} : it->second;
                const bool target_ok = target == target_after || (target == target_before && !returned);
                t.states++;
                if (!target_ok) t.damaged++;
                else if (got == after) t.after++;
                else if (got == before && !returned) t.before++;
                else if (std::find(older.begin(), older.end(), got) != older.end()) t.older++;
                else t.damaged++;
            };
            // Cuts after the command's operations, several ways each: after
            // every flush and every name changed, and after others at random
            // up to CUTS in all.
            const size_t first = done, count = ops.size() - first;
            std::vector<bool> cut_after(count, count <= CUTS);
            size_t chosen = 0;
            for (size_t i = 0; i < count && count > CUTS; i++) {
                const FileOpKind k = ops[first + i].kind;
                if (k == FileOpKind::Flush || k == FileOpKind::FlushDir || k == FileOpKind::Rename) {
                    if (i > 0 && !cut_after[i - 1]) cut_after[i - 1] = true, chosen++;
                    if (!cut_after[i]) cut_after[i] = true, chosen++;
                }
            }
            for (size_t tries = 0; count > CUTS && chosen < CUTS && tries < 10 * CUTS; tries++) {
                const size_t i = rng() % count;
                if (!cut_after[i]) cut_after[i] = true, chosen++;
            }
            t.ops = int(count);
            // Ways of each cut: all lost, all kept and random ones, more for a command of few operations.
            const size_t cuts = size_t(std::count(cut_after.begin(), cut_after.end(), true));
            const int ways = std::max(8, int(8 * CUTS / std::max<size_t>(cuts, 1)));
            for (size_t i = 0; i < count; i++, done++) {
                disk.step(ops[done]);
                users.step(ops[done]);
                if (!cut_after[i]) continue;
                for (int mode = 0; mode < ways; mode++) {
                    const int m = std::min(mode, 2);
                    check(disk.pick(rng, m), users.pick(rng, m), false);
                }
            }
            check(disk.pick(rng, 0), users.pick(rng, 0), true);   // it returned: what it made is on the disk
            older.push_back(before);
            before_before = before;
            before = after;
            target_before = target_after;
        }
        fs::remove_all(cut_dir);
        record_into = nullptr;
        fs::remove(loaded_name());
        fs::remove(saved_name());
        return tallies;
    }

    static void paint_it(unsigned seed) { (void)paint(seed); }
    static void noisy_shot(unsigned seed) {
        std::mt19937 rng(seed);
        for (int i = (seed & 1) * SCREEN_BYTES / 2; i < (seed & 1 ? SCREEN_BYTES : SCREEN_BYTES / 2); i++)
            vga_memory()[i] = uint8_t(rng());
        frame_modified = 1;
        (void)ShootIt();
    }
    static std::string loaded_name() { return temp("load.fli"); }
    static std::string saved_name() { return temp("saved.fli"); }
    static std::string loaded_flc_name() { return temp("load.flc"); }
    static void go(int k) { crnt_frame = SetFrame(int16_t(k), 1); }

    // The descriptors this process has open on a file (the background writer has its own).
    static std::vector<int> open_fds(const fs::path &file) {
        std::vector<int> fds;
        for (const auto &e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(e.path(), ec) == file) fds.push_back(std::stoi(e.path().filename().string()));
        }
        return fds;
    }

    DosFlushing was_ = DosFlushing::Behind;
};

// Flushed before each command returns, and by the background writer (which
// the test waits for after each command).
class EveryCut : public CrashStates, public ::testing::WithParamInterface<DosFlushing> {};

TEST_P(EveryCut, OfEveryCommandReadsBackBeforeOrAfterIt) {
    const auto tallies = run_all(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(tallies.size(), 16u);
    for (const auto &[name, t] : tallies) {
        SCOPED_TRACE(name);
        std::printf("%-24s %4d operations, %4d states: %4d as before, %4d as after\n", name.c_str(), t.ops, t.states,
                    t.before, t.after);
        EXPECT_GE(t.states, 200);
        EXPECT_EQ(t.damaged, 0) << "states that are neither the animation before nor after";
        EXPECT_EQ(t.older, 0) << "states older than the command that returned";
        if (t.changed) {
            EXPECT_GT(t.before, 0);
        }
        EXPECT_GT(t.after, 0);
    }
}

// Start-up recovery: the animation a killed run left in its folder is copied
// into this run's, which is put on the disk before the old folder goes. At
// every cut, the next start finds the animation whole in one of the two (this
// run's folder is the newer: it is offered when it holds frames).
TEST_F(CrashStates, RecoveryLeavesTheAnimationInOneOfTheTwoFolders) {
    dos_set_flushing(DosFlushing::AtOnce);
    begin("");
    ASSERT_FALSE(HasFatalFailure());
    const fs::path dir = fs::path(WorkFile("anim.taf")).parent_path();
    // No other folder of the temporary folder is taken for a killed run's.
    const fs::path temps = fs::path(temp("tmp"));
    fs::create_directories(temps);
    ScopedEnv tmpdir("TMPDIR", temps.string());
    for (unsigned k = 1; k <= 4; k++) noisy_shot(k);
    ASSERT_EQ(WrapAnimation(), AnimResult::Done);
    ASSERT_EQ(SyncWorkHeader(), AnimResult::Done);
    // A killed run's folder beside this one's, as it left it.
    const fs::path orphan = dir.parent_path() / "celorama-CRASH1";
    fs::remove_all(orphan);
    fs::create_directory(orphan);
    for (const char *name : {"anim.taf", "anim.map"}) fs::copy_file(dir / name, orphan / name);
    const std::vector<uint8_t> left = read_back(orphan);
    ASSERT_GT(left.size(), size_t(FLI_HEAD_SIZE));
    EmptyAnimation();   // this run's own animation: none
    const std::vector<uint8_t> empty = as_read(handle_bytes(outfile));

    std::vector<Op> ops;
    record_into = &ops;
    Disk mine(dir.string()), old(orphan.string());
    mine.take("anim.taf", open_fds(dir / "anim.taf"));
    mine.take("anim.map", open_fds(dir / "anim.map"));
    old.take("anim.taf", {});
    old.take("anim.map", {});
    ASSERT_EQ(FindOrphanWorkDir(), orphan.string());
    const bool recovered = RecoverAnimation((orphan / "anim.taf").c_str(), (orphan / "anim.map").c_str(),
                                            (orphan / "scrfile.001").c_str()) != Opened::Refused;
    ForgetOrphanWorkDir(recovered && FlushWorkFiles({"anim.taf", "anim.map", "scrfile.001"}));
    record_into = nullptr;
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(fs::exists(orphan / "anim.taf"));
    EXPECT_EQ(as_read(handle_bytes(outfile)), left);

    const fs::path cut_mine = fs::path("/dev/shm").concat(fs::path(temp("mine")).filename().string()),
                   cut_old = fs::path("/dev/shm").concat(fs::path(temp("old")).filename().string());
    std::mt19937 rng(31);
    int states = 0, from_mine = 0, from_old = 0, lost = 0;
    auto check = [&](const Disk::Cut &a, const Disk::Cut &b) {
        mine.write_state(a, cut_mine);
        old.write_state(b, cut_old);
        const std::vector<uint8_t> here = fs::exists(cut_mine / "anim.taf") ? read_back(cut_mine) : std::vector<uint8_t>{};
        const std::vector<uint8_t> there = fs::exists(cut_old / "anim.taf") ? read_back(cut_old) : std::vector<uint8_t>{};
        states++;
        // This run's folder, when it holds frames; else the old one.
        if (here.size() > size_t(FLI_HEAD_SIZE) && here != empty) {
            if (here == left) from_mine++;
            else lost++;
        } else if (there == left) {
            from_old++;
        } else {
            lost++;
        }
    };
    for (size_t i = 0; i < ops.size(); i++) {
        mine.step(ops[i]);
        old.step(ops[i]);
        for (int mode = 0; mode < 12; mode++) check(mine.pick(rng, std::min(mode, 2)), old.pick(rng, std::min(mode, 2)));
    }
    fs::remove_all(cut_mine);
    fs::remove_all(cut_old);
    fs::remove_all(orphan);
    std::printf("recovery: %zu operations, %d states: %d from this run's folder, %d from the old one\n", ops.size(),
                states, from_mine, from_old);
    EXPECT_GE(states, 200);
    EXPECT_EQ(lost, 0) << "states with the animation in neither folder, or a damaged one offered";
    EXPECT_GT(from_mine, 0);
    EXPECT_GT(from_old, 0);
}

INSTANTIATE_TEST_SUITE_P(Flushing, EveryCut, ::testing::Values(DosFlushing::AtOnce, DosFlushing::Behind),
                         [](const auto &info) { return info.param == DosFlushing::AtOnce ? "AtOnce" : "Behind"; });

// Without the flushes and the order, cuts lose commands that had returned
// (and, with room reused at once, damage what was on the disk).
TEST_F(CrashStates, TheUnorderedWorkFileFailsThem) {
    const auto tallies = run_all(DosFlushing::Unordered);
    ASSERT_FALSE(HasFatalFailure());
    int bad = 0;
    for (const auto &[name, t] : tallies) {
        std::printf("%-24s %4d states: %4d older, %4d damaged\n", name.c_str(), t.states, t.older, t.damaged);
        bad += t.older + t.damaged;
    }
    EXPECT_GT(bad, 0);
}

}  // namespace
