// Spliceable handles: the list of pieces, the journal and the plain-file
// behaviour on top of them.
//
// The journal is a run of 64-byte records (64 to a 4096-byte page, so that
// a page written in part tears no record but the one at its end):
//   0  u32  magic "SPL3"          4  u32  kind
//   8  u32  its place in the run (0 for the first)
//  12  u32  flags: 1, the record gives the checksum of the bytes it lists
//  16  i64  a    24  i64  b    32  i64  c    40  i64  d     (by kind, below)
//  48  u32  the checksum of the bytes it lists (with flag 1, else 0)
//  52  8 bytes of zeros
//  60  u32  the record's own checksum: CRC-32C over the journal's
//           identifier (8 bytes, little-endian) and bytes 0 to 59.
// The kinds (offsets are of the file under it, positions of the file's bytes):
//   START    a the identifier, b where the file's tag lies, c the piece
//            count, d the size; followed by that many PIECE records (a the
//            offset, b the length; the bytes' checksum when it is known),
//            the list as it stood;
//   SPLICE   the bytes at position a, b long, replaced by d bytes at offset
//            c; new bytes come with their checksum (bytes set aside and
//            brought back are listed again without one);
//   WRITE    the bytes at offset a, b long, written over in place, with
//            the checksum of what they become;
//   CUT      the size cut down to a;
//   BEGIN    a change of many steps begins (dos_begin, a the size): until
//            its COMMIT, nothing the list drops is given back and nothing
//            listed is written over, so that the list as it stood can be had
//            again;
//   COMMIT   the change is done; ROLLBACK: the list is again what it was
//            at BEGIN.
// New bytes are written into room no list reads and then recorded, so that
// a record on disk without its bytes lists bytes that are missing or stale.
// A write over bytes in place is recorded first, so that a record whose
// bytes never came is found out, and the bytes under it are still those
// the state before it lists. The list in memory changes after the record.
//
// Reading back replays the records in order up to the first that is torn,
// out of its place (a record repeated, or one of another run of the
// journal) or does not fit the list; a change begun and not committed is
// undone. Every change that ends there is then held to the file under it:
// when the list after it holds bytes past the end of that file, or bytes
// that a record gave the checksum of (and no later record wrote over)
// that no longer match it, the reading ends before the first record that
// listed such bytes, with the last change that was whole before it. So a
// record that reached the disk before its bytes, or bytes torn or stale
// in reused room, cost the changes from there on and no others.
//
// A journal of the earlier format (magic "SPL2", 48-byte records: the
// kind, a to d, the place and an FNV-1a checksum over the identifier and
// the first 44 bytes; no bytes' checksums, no WRITE) reads the same way,
// its bytes checked only against the end of the file.
//
// The tag ties the journal to the file: 16 bytes (a magic word and the
// identifier) that the handle writes into the file under it when the
// journal starts and never lists, so that they go wherever the file goes
// (a copy, a backup restored, another disk) and a new file put in the
// work file's place does not have them.
#include "fli/spliced.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>

#include "fli/crc32c.h"
#include "platform/file_ops.h"
#include "platform/le.h"
#include "platform/save.h"

namespace {

// Cuts a file to length. A cut that fails leaves the file longer, and the
// bytes behind the end it keeps are only unused.
void cut_to(int fd, off_t length) {
    if (fo_ftruncate(fd, int64_t(length)) != 0) { /* the file stays longer */ }
}

struct Piece {
    int64_t at;       // offset in the file under it
    int64_t length;
};

// What the background writer flushes for one handle: its file and journal
// (descriptors of its own), how far the journal has been asked to be on the
// disk and how far it is.
struct Sink {
    int file = -1, journal = -1;
    int64_t wanted = 0;
    std::atomic<int64_t> lasting{0};
    bool busy = false, retired = false;
};

struct Spliced {
    Jfile fd = -1;
    int journal = -1;               // -1: changes go unrecorded
    int64_t journal_end = 0;
    std::vector<Piece> pieces;
    std::vector<int64_t> starts;    // where each piece begins in the file's bytes
    int64_t size = 0;
    int64_t pos = 0;
    int64_t end = 0;                // the end of what the file under it holds for us
    std::map<int64_t, int64_t> unused;   // stretches before end that no piece lists, by offset
    std::vector<Piece> aside;       // bytes set aside, their room kept underneath
    int64_t aside_size = 0;
    std::string journal_name;       // where the journal starts afresh when a record cannot be added
    uint64_t id = 0;                // the journal's identifier, in its checksums and the tag
    uint32_t seq = 0;               // the place of the next record
    // A change of many steps (dos_begin): the list as it stood, and the
    // bytes dropped since, given back only once it is done.
    bool txn = false;
    std::vector<Piece> txn_pieces;
    int64_t txn_size = 0;
    int64_t frozen = 0;             // the end underneath when it began: bytes below are not written over
    std::vector<Piece> deferred;
    // Ordering through a power cut. Bytes below `mark` were there when the
    // last change ended: a state that may be the one the disk keeps reads
    // them, so they are not written over in place. Bytes the list dropped
    // wait in `pending` until the journal that no longer lists them is on
    // the disk up to `after`; only then is their room given back or reused.
    int64_t mark = 0;
    struct Dropped {
        int64_t after;
        Piece piece;
    };
    std::vector<Dropped> pending;
    std::shared_ptr<Sink> sink;     // null: the journal is flushed by the handle itself
    int64_t lasting = 0;            // without a sink: how far the journal is on the disk
};

DosFlushing flushing = DosFlushing::Behind;
bool ordered() { return flushing != DosFlushing::Unordered; }

// ---- the background writer ---------------------------------------------------------

// One thread flushes every handle's file, then its journal, in that order,
// as far as the handle has asked; several changes made meanwhile go to the
// disk together. Its state is never destroyed: the thread may still be in
// a flush when the program ends.
struct Writer {
    std::mutex mutex;
    std::condition_variable work, done;
    std::vector<std::shared_ptr<Sink>> sinks;
    bool started = false;
    int idle = 0;            // looks found nothing to flush, in a row
    bool sleeping = false;   // waits to be woken
};
Writer *writer = new Writer;
bool forked = false;   // a child of a fork has no writer thread: it flushes at once

void writer_loop(Writer *w) {
    // The signals whose clean-up removes the work folder go to the thread
    // that makes and names the files: run here, the clean-up would race with
    // it, and a file made after the removal would leave the folder behind.
    sigset_t held;
    sigemptyset(&held);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;) {
        std::shared_ptr<Sink> next;
        for (size_t i = 0; i < w->sinks.size();) {
            Sink &k = *w->sinks[i];
            if (k.retired && !k.busy) {
                ::close(k.file);
                ::close(k.journal);
                w->sinks.erase(w->sinks.begin() + long(i));
                continue;
            }
            if (!next && !k.busy && k.wanted > k.lasting.load()) next = w->sinks[i];
            i++;
        }
        if (!next) {
            // While changes keep coming the writer looks for them every few
            // milliseconds, so that a command never has to wake it; after
            // two idle seconds it sleeps until the next change wakes it.
            if (w->idle < 400) {
                w->idle++;
                w->work.wait_for(lock, std::chrono::milliseconds(5));
            } else {
                w->sleeping = true;
                w->work.wait(lock);
                w->sleeping = false;
            }
            continue;
        }
        w->idle = 0;
        next->busy = true;
        const int64_t to = next->wanted;
        lock.unlock();
        // The bytes the records list, then the records.
        const bool ok = fo_fdatasync(next->file) == 0 && fo_fdatasync(next->journal) == 0;
        lock.lock();
        next->busy = false;
        if (ok) next->lasting.store(to);
        else next->wanted = next->lasting.load();   // tried again at the next change
        w->done.notify_all();
    }
}

void forget_writer_in_child() {
    writer = new Writer;   // the parent's may be locked by a thread the child does not have
    forked = true;
}

std::shared_ptr<Sink> new_sink(int file, int journal) {
    auto k = std::make_shared<Sink>();
    k->file = fo_dup(file);
    k->journal = fo_dup(journal);
    if (k->file < 0 || k->journal < 0) {
        if (k->file >= 0) ::close(k->file);
        if (k->journal >= 0) ::close(k->journal);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(writer->mutex);
    if (!writer->started) {
        static bool hooked = false;
        if (!hooked) pthread_atfork(nullptr, nullptr, forget_writer_in_child);
        hooked = true;
        std::thread(writer_loop, writer).detach();
        writer->started = true;
    }
    writer->sinks.push_back(k);
    return k;
}

void retire(Spliced *s) {
    if (!s->sink) return;
    std::lock_guard<std::mutex> lock(writer->mutex);
    s->sink->retired = true;
    s->sink.reset();
    writer->work.notify_all();
}

std::vector<std::unique_ptr<Spliced>> handles;

Spliced *find(Jfile file) {
    for (auto &h : handles)
        if (h->fd == file) return h.get();
    return nullptr;
}

constexpr int RECORD = 64;
constexpr uint32_t MAGIC = 0x334C5053;       // "SPL3"
constexpr int OLD_RECORD = 48;               // the earlier format's records
constexpr uint32_t OLD_MAGIC = 0x324C5053;   // "SPL2"
constexpr uint32_t SUMMED = 1;               // flags: the bytes' checksum is given
constexpr uint64_t TAG_MAGIC = 0x4741544A4F4C4543ull;
constexpr int TAG = 16;
enum Kind : uint32_t { START = 1, PIECE = 2, SPLICE = 3, CUT = 4, BEGIN = 5, COMMIT = 6, ROLLBACK = 7, WRITE = 8 };

// A record as its fields: what it lists and, when given, the checksum of
// the bytes it lists.
struct Record {
    uint32_t kind = 0;
    int64_t f[4] = {};
    bool summed = false;
    uint32_t sum = 0;
};

void put_le64(uint8_t *p, int64_t v) {
    put_le32(p, uint32_t(uint64_t(v)));
    put_le32(p + 4, uint32_t(uint64_t(v) >> 32));
}
int64_t get_le64(const uint8_t *p) { return int64_t(uint64_t(get_le32(p)) | (uint64_t(get_le32(p + 4)) << 32)); }

// The record's first 60 bytes after the journal's identifier.
uint32_t record_checksum(const uint8_t *r, uint64_t id) {
    uint8_t ident[8];
    put_le64(ident, int64_t(id));
    return crc32c(crc32c(0, ident, sizeof ident), r, RECORD - 4);
}

// The earlier format's: FNV-1a over the identifier and the record's first 44 bytes.
uint32_t old_checksum(const uint8_t *p, uint64_t id) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 8; i++) h = (h ^ uint8_t(id >> (8 * i))) * 16777619u;
    for (int i = 0; i < 44; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

void make_record(uint8_t *r, uint64_t id, uint32_t seq, const Record &rec) {
    std::memset(r, 0, RECORD);
    put_le32(r, MAGIC);
    put_le32(r + 4, rec.kind);
    put_le32(r + 8, seq);
    put_le32(r + 12, rec.summed ? SUMMED : 0);
    for (int i = 0; i < 4; i++) put_le64(r + 16 + 8 * i, rec.f[i]);
    put_le32(r + 48, rec.summed ? rec.sum : 0);
    put_le32(r + RECORD - 4, record_checksum(r, id));
}

// The checksum of n bytes at `at` of fd: false when they cannot all be read.
bool sum_underneath(int fd, int64_t at, int64_t n, uint32_t *sum) {
    static uint8_t buffer[1 << 16];
    uint32_t crc = 0;
    for (int64_t done = 0; done < n;) {
        const int64_t piece = std::min<int64_t>(n - done, sizeof buffer);
        int64_t got = 0;
        while (got < piece) {
            const ssize_t r = pread(fd, buffer + got, size_t(piece - got), off_t(at + done + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            got += r;
        }
        crc = crc32c(crc, buffer, size_t(piece));
        done += piece;
    }
    *sum = crc;
    return true;
}

// The checksum of n zero bytes.
uint32_t zeros_sum(int64_t n) {
    static const uint8_t zeros[4096] = {};
    uint32_t crc = 0;
    for (; n > 0; n -= int64_t(sizeof zeros)) crc = crc32c(crc, zeros, size_t(std::min<int64_t>(n, sizeof zeros)));
    return crc;
}

void make_tag(uint8_t *t, uint64_t id) {
    put_le64(t, int64_t(TAG_MAGIC));
    put_le64(t + 8, int64_t(id));
}

uint64_t new_id() {
    uint64_t id = 0;
    if (FILE *f = std::fopen("/dev/urandom", "rb")) {
        if (std::fread(&id, sizeof id, 1, f) != 1) id = 0;
        std::fclose(f);
    }
    static uint64_t counter = 0;
    // Without /dev/urandom: the time, the process and a counter.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return id ^ (uint64_t(now.tv_sec) << 32) ^ uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 16) ^ ++counter;
}

bool pwrite_full(int fd, const uint8_t *p, int64_t n, int64_t at, int64_t *done = nullptr) {
    const int64_t moved = n > 0 ? fo_pwrite(fd, p, n, at) : 0;
    if (done) *done = moved;
    return moved == n;
}

bool pread_full(int fd, uint8_t *p, int64_t n, int64_t at) {
    int64_t moved = 0;
    while (moved < n) {
        const ssize_t r = pread(fd, p + moved, size_t(n - moved), off_t(at + moved));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        moved += r;
    }
    return true;
}

void give_back(Spliced *s, const std::vector<Piece> &dropped);

std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Every dropped piece given back, whatever the journal on the disk lists:
// for a journal started afresh or gone.
void give_back_pending(Spliced *s) {
    std::vector<Piece> all;
    for (const auto &d : s->pending) all.push_back(d.piece);
    s->pending.clear();
    give_back(s, all);
}

// One change recorded, or none: false when the journal could not take it
// (a torn record is cut away again, so that later ones still count). With
// `sum`, the record gives it as the checksum of the bytes it lists.
bool journal_add(Spliced *s, Kind kind, int64_t a, int64_t b = 0, int64_t c = 0, int64_t d = 0,
                 const uint32_t *sum = nullptr) {
    if (s->journal < 0) return true;
    Record rec;
    rec.kind = kind;
    rec.f[0] = a;
    rec.f[1] = b;
    rec.f[2] = c;
    rec.f[3] = d;
    if (sum) {
        rec.summed = true;
        rec.sum = *sum;
    }
    uint8_t r[RECORD];
    make_record(r, s->id, s->seq, rec);
    if (pwrite_full(s->journal, r, RECORD, s->journal_end)) {
        s->journal_end += RECORD;
        s->seq++;
        return true;
    }
    cut_to(s->journal, off_t(s->journal_end));
    return false;
}

// The checksum a record of s gives of n bytes (none is given without a journal).
uint32_t sum_of(const Spliced *s, const void *bytes, int64_t n) {
    return s->journal >= 0 && n > 0 ? crc32c(0, bytes, size_t(n)) : 0;
}

// The journal begun again with the list as it stands, through a new file
// put in place of the old one at once. Without it the handle goes on
// unrecorded.
// A change begun and not done is over as far as a new journal knows: the
// list starts from what it is now.
void journal_restart(Spliced *s, const std::string &journal) {
    retire(s);
    if (s->journal >= 0) fo_close(s->journal);
    s->journal = -1;
    s->journal_end = 0;
    s->journal_name = journal;
    if (journal.empty()) {
        give_back_pending(s);
        return;
    }
    const std::string fresh = journal + ".new";
    const int fd = fo_open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        (void)fo_unlink(journal.c_str());   // an old journal would give other bytes
        give_back_pending(s);
        return;
    }
    // The tag behind everything the file under it holds, never listed.
    const uint64_t id = new_id();
    uint8_t tag[TAG];
    make_tag(tag, id);
    // The pieces go without their bytes' checksums: what they hold is the
    // journal's starting point, whatever it is.
    std::vector<uint8_t> bytes(size_t(RECORD) * (s->pieces.size() + 1));
    Record start;
    start.kind = START;
    start.f[0] = int64_t(id);
    start.f[1] = s->end;
    start.f[2] = int64_t(s->pieces.size());
    start.f[3] = s->size;
    make_record(bytes.data(), id, 0, start);
    for (size_t i = 0; i < s->pieces.size(); i++) {
        Record piece;
        piece.kind = PIECE;
        piece.f[0] = s->pieces[i].at;
        piece.f[1] = s->pieces[i].length;
        make_record(bytes.data() + RECORD * (i + 1), id, uint32_t(i + 1), piece);
    }
    // The file's bytes (those the pieces list and the tag) and the new
    // journal on the disk before the journal takes its name, and the name
    // on the disk before anything the old journal lists is given up.
    if (!pwrite_full(s->fd, tag, TAG, s->end) || !pwrite_full(fd, bytes.data(), int64_t(bytes.size()), 0) ||
        (ordered() && (fo_fdatasync(s->fd) != 0 || fo_fdatasync(fd) != 0)) ||
        fo_rename(fresh.c_str(), journal.c_str()) != 0 || (ordered() && fo_flush_dir(folder_of(journal).c_str()) != 0)) {
        cut_to(s->fd, off_t(s->end));
        fo_close(fd);
        (void)fo_unlink(fresh.c_str());
        (void)fo_unlink(journal.c_str());
        if (ordered()) (void)fo_flush_dir(folder_of(journal).c_str());
        give_back_pending(s);
        return;
    }
    s->end += TAG;
    s->mark = s->end;
    s->id = id;
    s->seq = uint32_t(s->pieces.size() + 1);
    s->journal = fd;
    s->journal_end = int64_t(bytes.size());
    s->lasting = s->journal_end;
    // The journal on the disk lists what the list holds now: nothing dropped before is read by it.
    give_back_pending(s);
    if (ordered() && flushing == DosFlushing::Behind && !forked) s->sink = new_sink(s->fd, fd);
}

// A change that must be recorded: when the journal cannot take it, the
// journal starts afresh from the list as it stands (or, failing that, is
// gone), so that it never gives a list other than this one.
void journal_or_restart(Spliced *s, Kind kind, int64_t a = 0) {
    if (!journal_add(s, kind, a)) journal_restart(s, s->journal_name);
}

void restart_from(Spliced *s, size_t i) {
    s->starts.resize(s->pieces.size());
    int64_t at = i == 0 ? 0 : s->starts[i - 1] + s->pieces[i - 1].length;
    for (; i < s->pieces.size(); i++) {
        s->starts[i] = at;
        at += s->pieces[i].length;
    }
}

// The piece holding byte `at` (< size).
size_t piece_of(const Spliced *s, int64_t at) {
    return size_t(std::upper_bound(s->starts.begin(), s->starts.end(), at) - s->starts.begin()) - 1;
}

// A piece boundary made at `at` (0 ..size): the index of the piece that
// begins there (pieces.size() at the end).
size_t split_at(Spliced *s, int64_t at) {
    if (at >= s->size) return s->pieces.size();
    const size_t i = piece_of(s, at);
    const int64_t into = at - s->starts[i];
    if (into == 0) return i;
    const Piece tail = {s->pieces[i].at + into, s->pieces[i].length - into};
    s->pieces[i].length = into;
    s->pieces.insert(s->pieces.begin() + long(i) + 1, tail);
    s->starts.insert(s->starts.begin() + long(i) + 1, at);
    return i + 1;
}

// The list with bytes [at, at + removed) replaced by `length` bytes at
// `offset` underneath; the pieces no longer listed go into `dropped`.
void replace(Spliced *s, int64_t at, int64_t removed, int64_t offset, int64_t length, std::vector<Piece> *dropped) {
    const size_t first = split_at(s, at);
    const size_t last = split_at(s, at + removed);
    if (dropped) dropped->insert(dropped->end(), s->pieces.begin() + long(first), s->pieces.begin() + long(last));
    s->pieces.erase(s->pieces.begin() + long(first), s->pieces.begin() + long(last));
    size_t i = first;
    if (length > 0) {
        if (i > 0 && s->pieces[i - 1].at + s->pieces[i - 1].length == offset) {
            s->pieces[i - 1].length += length;   // behind the piece before, underneath too
        } else {
            s->pieces.insert(s->pieces.begin() + long(i), Piece{offset, length});
            i++;
        }
    }
    // Pieces that lie one behind the other underneath become one again.
    if (i > 0 && i < s->pieces.size() && s->pieces[i - 1].at + s->pieces[i - 1].length == s->pieces[i].at) {
        s->pieces[i - 1].length += s->pieces[i].length;
        s->pieces.erase(s->pieces.begin() + long(i));
    }
    s->size += length - removed;
    restart_from(s, first > 0 ? first - 1 : 0);
}

// How far the journal is on the disk.
int64_t lasting_of(const Spliced *s) { return s->sink ? s->sink->lasting.load() : s->lasting; }

// The dropped pieces that no journal on the disk lists any more, given back.
void reclaim(Spliced *s) {
    if (s->pending.empty()) return;
    const int64_t lasting = lasting_of(s);
    std::vector<Piece> free;
    size_t kept = 0;
    for (const auto &d : s->pending) {
        if (d.after <= lasting) free.push_back(d.piece);
        else s->pending[kept++] = d;
    }
    s->pending.resize(kept);
    give_back(s, free);
}

// A change has ended (outside a change of many steps, every call that
// changes the list is one): what it wrote is protected from now on, and the
// journal is flushed behind its bytes, at once or by the background writer.
void settle(Spliced *s) {
    if (s->txn || !ordered() || s->journal < 0) return;
    s->mark = s->end;
    if (s->sink && !forked) {
        std::lock_guard<std::mutex> lock(writer->mutex);
        if (s->sink->wanted < s->journal_end) {
            s->sink->wanted = s->journal_end;
            if (writer->sleeping) writer->work.notify_one();
        }
    } else if (s->lasting < s->journal_end) {
        if (fo_fdatasync(s->fd) == 0 && fo_fdatasync(s->journal) == 0) s->lasting = s->journal_end;
    }
    reclaim(s);
}

// Bytes no longer listed given back: joined to the unused stretches beside
// them; a stretch that reaches the end shortens the file under it, the
// whole pages of the others are punched out of it.
void give_back(Spliced *s, const std::vector<Piece> &dropped) {
    constexpr int64_t page = 4096;
    bool cut = false;
    for (const Piece &d : dropped) {
        int64_t from = d.at, to = d.at + d.length;
        auto next = s->unused.lower_bound(from);
        if (next != s->unused.begin()) {
            const auto before = std::prev(next);
            if (before->first + before->second == from) {
                from = before->first;
                s->unused.erase(before);
            }
        }
        if (next != s->unused.end() && next->first == to) {
            to = next->first + next->second;
            s->unused.erase(next);
        }
        if (to == s->end) {
            s->end = from;
            cut = true;
            continue;
        }
        s->unused[from] = to - from;
        const int64_t first = (from + page - 1) / page * page, last = to / page * page;
        if (last > first) (void)fo_punch(s->fd, first, last - first);
    }
    if (cut) {
        cut_to(s->fd, off_t(s->end));   // left longer, the bytes behind are only unused
        s->mark = std::min(s->mark, s->end);
    }
}

// Bytes the list dropped: given back, or, while a change of many steps
// goes on, kept until it is done.
void release(Spliced *s, const std::vector<Piece> &dropped) {
    if (s->txn) {
        s->deferred.insert(s->deferred.end(), dropped.begin(), dropped.end());
    } else if (!ordered() || s->journal < 0) {
        give_back(s, dropped);
    } else {
        // Kept until the journal that no longer lists them is on the disk.
        for (const Piece &p : dropped) s->pending.push_back({s->journal_end, p});
    }
}

// Where n new bytes go underneath: the first unused stretch they fit, else the end.
std::map<int64_t, int64_t>::iterator place(Spliced *s, int64_t n) {
    for (auto it = s->unused.begin(); it != s->unused.end(); ++it)
        if (it->second >= n) return it;
    return s->unused.end();
}

// The bytes set aside given back to the file system.
void drop_aside(Spliced *s) {
    std::vector<Piece> aside;
    aside.swap(s->aside);
    s->aside_size = 0;
    release(s, aside);
}

int64_t write_in_place(Spliced *s, const uint8_t *from, int64_t n, int64_t at);

int64_t read_pieces(const Spliced *s, uint8_t *to, int64_t n, int64_t at) {
    if (at >= s->size || n <= 0) return 0;
    if (n > s->size - at) n = s->size - at;
    int64_t done = 0;
    for (size_t i = piece_of(s, at); done < n; i++) {
        const int64_t into = at + done - s->starts[i];
        const int64_t take = std::min(n - done, s->pieces[i].length - into);
        if (!pread_full(s->fd, to + done, take, s->pieces[i].at + into)) break;
        done += take;
    }
    return done;
}

// Bytes [at, at + n) lie, at least in part, below the end underneath that a
// change of many steps began with.
bool frozen_under(const Spliced *s, int64_t at, int64_t n, int64_t limit) {
    if (limit <= 0 || n <= 0) return false;
    for (size_t i = piece_of(s, at); i < s->pieces.size() && s->starts[i] < at + n; i++)
        if (s->pieces[i].at < limit) return true;
    return false;
}

int64_t write_over(Spliced *s, const uint8_t *from, int64_t n, int64_t at) {
    // Bytes listed when a change of many steps began, or, in order, when
    // the last change ended.
    const bool begun = frozen_under(s, at, n, s->txn ? s->frozen : 0);
    if (begun || frozen_under(s, at, n, ordered() && s->journal >= 0 ? s->mark : 0)) {
        // They stay as they are: the new ones go behind everything and take
        // their place in the list. Where there is no room for that (a full
        // disk, a file size limit), bytes outside a change of many steps are
        // written over in place after all, as below: a kill still leaves the
        // state before or after, a power cut in that moment may not.
        const int64_t under = s->end;
        const uint32_t sum = sum_of(s, from, n);
        const bool placed = pwrite_full(s->fd, from, n, under);
        if (!placed || !journal_add(s, SPLICE, at, n, under, n, &sum)) {
            cut_to(s->fd, off_t(s->end));
            if (begun || placed) return 0;
            return write_in_place(s, from, n, at);
        }
        s->end += n;
        std::vector<Piece> dropped;
        replace(s, at, n, under, n, &dropped);
        release(s, dropped);
        return n;
    }
    return write_in_place(s, from, n, at);
}

// Written over in place, each stretch underneath recorded first: a record
// whose bytes never came is found out by their checksum, and the bytes
// under it are still those of the list before it.
int64_t write_in_place(Spliced *s, const uint8_t *from, int64_t n, int64_t at) {
    int64_t done = 0;
    for (size_t i = piece_of(s, at); done < n; i++) {
        const int64_t into = at + done - s->starts[i];
        const int64_t take = std::min(n - done, s->pieces[i].length - into);
        const int64_t under = s->pieces[i].at + into;
        const uint32_t sum = sum_of(s, from + done, take);
        if (!journal_add(s, WRITE, under, take, 0, 0, &sum)) break;
        int64_t wrote = 0;
        pwrite_full(s->fd, from + done, take, under, &wrote);
        done += wrote;
        if (wrote < take) {
            // Some of the bytes came: recorded again as they now are, or
            // the journal starts afresh from the list as it stands.
            uint32_t now = 0;
            if (s->journal >= 0 && (!sum_underneath(s->fd, under, take, &now) ||
                                    !journal_add(s, WRITE, under, take, 0, 0, &now)))
                journal_restart(s, s->journal_name);
            break;
        }
    }
    return done;
}

// n bytes added at the end (zeros when from is null): the count added.
int64_t append(Spliced *s, const uint8_t *from, int64_t n) {
    if (n <= 0) return 0;
    int64_t wrote = 0;
    if (from) {
        pwrite_full(s->fd, from, n, s->end, &wrote);
    } else {
        static const uint8_t zeros[65536] = {};
        while (wrote < n) {
            int64_t piece = std::min<int64_t>(n - wrote, sizeof zeros), got = 0;
            pwrite_full(s->fd, zeros, piece, s->end + wrote, &got);
            wrote += got;
            if (got < piece) break;
        }
    }
    if (wrote == 0) return 0;
    const uint32_t sum = from ? sum_of(s, from, wrote) : s->journal >= 0 ? zeros_sum(wrote) : 0;
    if (!journal_add(s, SPLICE, s->size, 0, s->end, wrote, &sum)) {
        cut_to(s->fd, off_t(s->end));
        return 0;
    }
    replace(s, s->size, 0, s->end, wrote, nullptr);
    s->end += wrote;
    return wrote;
}

// The file lengthened with zeros up to `at`, as a write there leaves it:
// false when it could not be.
bool reach(Spliced *s, int64_t at) {
    const int64_t gap = at - s->size;
    return gap <= 0 || append(s, nullptr, gap) == gap;
}

// n bytes written at `at`, as pwrite writes them: the count written.
int64_t write_at(Spliced *s, const uint8_t *from, int64_t n, int64_t at) {
    if (n <= 0 || at + n > INT32_MAX || !reach(s, at)) return 0;
    const int64_t over = std::min(n, s->size - at);
    int64_t done = write_over(s, from, over, at);
    if (done == over) done += append(s, from + over, n - over);
    return done;
}

}  // namespace

int dos_make_spliceable(Jfile file, const char *journal) {
    struct stat st;
    if (file < 0 || fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) return -1;
    const off_t pos = lseek(file, 0, SEEK_CUR);
    if (pos < 0) return -1;
    Spliced *s = find(file);
    if (!s) {
        handles.push_back(std::make_unique<Spliced>());
        s = handles.back().get();
        s->fd = file;
    }
    s->pieces.clear();
    s->unused.clear();
    s->aside.clear();
    s->aside_size = 0;
    s->txn = false;
    s->deferred.clear();
    s->pending.clear();   // the whole file is the list again
    s->mark = 0;
    if (st.st_size > 0) s->pieces.push_back({0, int64_t(st.st_size)});
    restart_from(s, 0);
    s->size = s->end = int64_t(st.st_size);
    s->pos = int64_t(pos);
    journal_restart(s, journal ? journal : "");
    return 0;
}

namespace {

// The records of a journal in order, up to the first that is torn, damaged
// or out of its place (a record repeated, or one of another run of the
// journal), and the journal's identifier. One of the earlier format reads
// as records that give no bytes' checksums.
std::vector<Record> read_records(const std::vector<uint8_t> &bytes, uint64_t *id) {
    std::vector<Record> records;
    if (bytes.size() < 4) return records;
    const bool old = get_le32(bytes.data()) == OLD_MAGIC;
    const size_t size = old ? OLD_RECORD : RECORD;
    if (bytes.size() < size) return records;
    *id = uint64_t(get_le64(bytes.data() + (old ? 8 : 16)));
    for (size_t at = 0; at + size <= bytes.size() && records.size() < UINT32_MAX; at += size) {
        const uint8_t *r = bytes.data() + at;
        const auto seq = uint32_t(records.size());
        Record rec;
        if (old) {
            if (get_le32(r) != OLD_MAGIC || get_le32(r + 40) != seq || get_le32(r + 44) != old_checksum(r, *id)) break;
            rec.kind = get_le32(r + 4);
            for (int i = 0; i < 4; i++) rec.f[i] = get_le64(r + 8 + 8 * i);
        } else {
            if (get_le32(r) != MAGIC || get_le32(r + 8) != seq || get_le32(r + RECORD - 4) != record_checksum(r, *id))
                break;
            rec.kind = get_le32(r + 4);
            for (int i = 0; i < 4; i++) rec.f[i] = get_le64(r + 16 + 8 * i);
            rec.summed = (get_le32(r + 12) & SUMMED) != 0;
            rec.sum = get_le32(r + 48);
        }
        records.push_back(rec);
    }
    return records;
}

// Bytes underneath that a record gave the checksum of, by offset: no two
// overlap, since a record that writes over bytes takes the place of every
// earlier one that gave theirs.
struct Claim {
    int64_t length;
    uint32_t sum;
    size_t record;
};
// Bytes underneath that a record listed.
struct Listing {
    int64_t at, length;
    size_t record;
};

// Where a replay stands: the list (in the handle), the bytes' checksums that
// still hold, what each record listed, and after how many records each
// change ended.
struct Replay {
    std::map<int64_t, Claim> claims;
    std::vector<Listing> listings;
    std::vector<size_t> ends;
};

void claim(Replay &r, int64_t at, int64_t length, uint32_t sum, size_t record) {
    auto it = r.claims.lower_bound(at);
    if (it != r.claims.begin() && std::prev(it)->first + std::prev(it)->second.length > at) --it;
    while (it != r.claims.end() && it->first < at + length) it = r.claims.erase(it);
    r.claims[at] = {length, sum, record};
}

bool fits(int64_t at, int64_t length) {
    return at >= 0 && length >= 0 && at <= (int64_t(1) << 40) && length <= INT32_MAX;
}

// The list the records [0, limit) end with, replayed over s from the list
// they start with (`first` records: START and its PIECEs), a change begun
// and not done undone; the replay stops early at a record that does not fit
// the list. The count of records taken.
size_t run(Spliced *s, const std::vector<Record> &records, size_t first, size_t limit, Replay &r) {
    r = Replay{};
    s->pieces.clear();
    s->size = 0;
    for (size_t i = 1; i < first; i++) {
        const Record &p = records[i];
        s->pieces.push_back({p.f[0], p.f[1]});
        s->size += p.f[1];
        r.listings.push_back({p.f[0], p.f[1], i});
        if (p.summed) claim(r, p.f[0], p.f[1], p.sum, i);
    }
    restart_from(s, 0);
    r.ends.push_back(first);
    bool begun = false;   // a change of many steps goes on: the list as it stood
    std::vector<Piece> before;
    int64_t before_size = 0;
    auto undo = [&] {
        s->pieces = before;
        s->size = before_size;
        restart_from(s, 0);
        begun = false;
    };
    size_t i = first;
    for (; i < limit; i++) {
        const Record &rec = records[i];
        const int64_t *p = rec.f;
        if (rec.kind == SPLICE) {
            if (p[0] < 0 || p[0] > s->size || p[1] < 0 || p[1] > s->size - p[0] || !fits(p[2], p[3]) ||
                s->size - p[1] + p[3] > INT32_MAX)
                break;
            replace(s, p[0], p[1], p[2], p[3], nullptr);
            if (p[3] > 0) {
                r.listings.push_back({p[2], p[3], i});
                if (rec.summed) claim(r, p[2], p[3], rec.sum, i);
            }
        } else if (rec.kind == WRITE) {
            if (!fits(p[0], p[1]) || p[1] == 0 || !rec.summed) break;
            claim(r, p[0], p[1], rec.sum, i);
        } else if (rec.kind == CUT) {
            if (p[0] < 0 || p[0] > s->size) break;
            replace(s, p[0], s->size - p[0], 0, 0, nullptr);
        } else if (rec.kind == BEGIN && !begun) {
            begun = true;
            before = s->pieces;
            before_size = s->size;
        } else if (rec.kind == COMMIT && begun) {
            begun = false;
        } else if (rec.kind == ROLLBACK && begun) {
            undo();
        } else {
            break;
        }
        if (!begun) r.ends.push_back(i + 1);
    }
    if (begun) undo();   // begun and never done: as it was before
    return i;
}

// The first record whose bytes the list of s holds are not there in fd:
// bytes past its end, or bytes of a checksum that still holds which no
// longer match it (`checked` keeps what each record's bytes gave). SIZE_MAX
// when every byte is there.
size_t first_missing(const Spliced *s, int fd, const Replay &r, std::map<size_t, bool> &checked) {
    // The stretches underneath that the list holds, in order, joined.
    std::vector<Piece> held = s->pieces;
    std::sort(held.begin(), held.end(), [](const Piece &a, const Piece &b) { return a.at < b.at; });
    std::vector<Piece> joined;
    for (const Piece &p : held) {
        if (!joined.empty() && p.at <= joined.back().at + joined.back().length)
            joined.back().length = std::max(joined.back().length, p.at + p.length - joined.back().at);
        else
            joined.push_back(p);
    }
    struct stat st;
    const int64_t whole = fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
    size_t bad = SIZE_MAX;
    std::vector<Piece> past;   // what it holds past the end
    for (const Piece &p : joined)
        if (p.at + p.length > whole) past.push_back({std::max(p.at, whole), p.at + p.length - std::max(p.at, whole)});
    if (!past.empty()) {
        // The latest record that listed them: the room may have been given
        // back and listed again, and the state before it is checked in turn.
        bad = 0;   // held, yet listed by none
        for (const Listing &l : r.listings)
            for (const Piece &p : past)
                if (l.at < p.at + p.length && p.at < l.at + l.length) bad = std::max(bad, l.record);
    }
    for (const auto &[at, c] : r.claims) {
        if (c.record >= bad) continue;
        // Bytes the list holds in part may have been given back since, their
        // room cut off or reused: only those it holds whole are looked at.
        auto in = std::upper_bound(joined.begin(), joined.end(), at, [](int64_t x, const Piece &p) { return x < p.at; });
        if (in == joined.begin() || std::prev(in)->at + std::prev(in)->length < at + c.length) continue;
        auto known = checked.find(c.record);
        if (known == checked.end()) {
            uint32_t sum = 0;
            known = checked.emplace(c.record, sum_underneath(fd, at, c.length, &sum) && sum == c.sum).first;
        }
        if (!known->second) bad = c.record;
    }
    return bad;
}

// The list the journal gives, replayed over the handle s of the file fd
// (its tag checked): the last change that ends before the first record that
// does not fit or whose bytes are not there. False when the journal is not
// this file's, or its start does not fit the file.
bool replay(Spliced *s, int fd, const std::vector<uint8_t> &bytes) {
    uint64_t id = 0;
    const std::vector<Record> records = read_records(bytes, &id);
    if (records.empty()) return false;
    const int64_t *f = records[0].f;
    if (records[0].kind != START || f[1] < 0 || f[2] < 0 || uint64_t(f[2]) > records.size() - 1) return false;
    uint8_t tag[TAG], want[TAG];
    make_tag(want, id);
    if (!pread_full(fd, tag, TAG, f[1]) || std::memcmp(tag, want, TAG) != 0) return false;
    // Bytes a later record drops may since have been cut off the end of the
    // file under it; only the list the records end with must lie inside it.
    const size_t first = size_t(f[2]) + 1;
    int64_t size = 0;
    for (size_t i = 1; i < first; i++) {
        const Record &p = records[i];
        if (p.kind != PIECE || !fits(p.f[0], p.f[1]) || p.f[1] == 0) return false;
        size += p.f[1];
        if (size > INT32_MAX) return false;
    }
    if (size != f[3]) return false;
    Replay r;
    size_t taken = run(s, records, first, records.size(), r);
    std::vector<size_t> ends = r.ends;
    std::map<size_t, bool> checked;
    for (;;) {
        if (taken != ends.back()) taken = run(s, records, first, ends.back(), r);   // a change left open
        const size_t bad = first_missing(s, fd, r, checked);
        if (bad == SIZE_MAX) break;
        if (bad < first) return false;
        // The last change that ended before it.
        while (ends.back() > bad) ends.pop_back();
        taken = SIZE_MAX;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    for (const Piece &p : s->pieces)
        if (p.at + p.length > int64_t(st.st_size)) return false;
    return true;
}

}  // namespace

Jfile dos_open_journaled(const char *name, const char *journal) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return AA_ERR_CANTFIND;
    if (dos_make_spliceable(fd, nullptr) != 0) return fd;   // read as it lies
    std::vector<uint8_t> bytes;
    if (const int j = journal ? ::open(journal, O_RDONLY | O_CLOEXEC) : -1; j >= 0) {
        struct stat js;
        if (fstat(j, &js) == 0 && js.st_size > 0 && js.st_size <= (int64_t(1) << 30)) {
            bytes.resize(size_t(js.st_size));
            if (!pread_full(j, bytes.data(), int64_t(bytes.size()), 0)) bytes.clear();
        }
        ::close(j);
    }
    // Not this file's journal after all: the bytes as they lie.
    if (!replay(find(fd), fd, bytes)) dos_make_spliceable(fd, nullptr);
    find(fd)->pos = 0;
    return fd;
}

int dos_piece_count(Jfile file) {
    const Spliced *s = find(file);
    return s ? int(s->pieces.size()) : 1;
}

int32_t dos_size(Jfile file) {
    if (const Spliced *s = find(file)) return int32_t(s->size);
    struct stat st;
    if (fstat(file, &st) != 0 || st.st_size > INT32_MAX) return -1;
    return int32_t(st.st_size);
}

bool dos_pread(Jfile file, void *to, int32_t size, int32_t at) {
    if (size < 0 || at < 0) return false;
    if (const Spliced *s = find(file)) return read_pieces(s, static_cast<uint8_t *>(to), size, at) == size;
    return pread_full(file, static_cast<uint8_t *>(to), size, at);
}

bool dos_pwrite(Jfile file, const void *from, int32_t size, int32_t at) {
    if (size < 0 || at < 0) return false;
    auto *p = static_cast<const uint8_t *>(from);
    Spliced *s = find(file);
    if (!s) return pwrite_full(file, p, size, at);
    const bool all = write_at(s, p, size, at) == size;
    settle(s);
    return all;
}

int dos_truncate(Jfile file, int32_t size) {
    if (size < 0) return -1;
    Spliced *s = find(file);
    if (!s) return fo_ftruncate(file, size) == 0 ? 0 : -1;
    if (size > s->size) {
        const bool reached = reach(s, size);
        settle(s);
        return reached ? 0 : -1;
    }
    if (size == s->size) return 0;
    if (!journal_add(s, CUT, size)) return -1;
    std::vector<Piece> dropped;
    replace(s, size, s->size - size, 0, 0, &dropped);
    release(s, dropped);
    settle(s);
    return 0;
}

int dos_splice(Jfile file, int32_t at, int32_t removed, const void *bytes, int32_t length) {
    Spliced *s = find(file);
    if (!s || at < 0 || removed < 0 || length < 0 || at > s->size || removed > s->size - at ||
        s->size - removed + int64_t(length) > INT32_MAX)
        return -1;
    const auto slot = length > 0 ? place(s, length) : s->unused.end();
    const int64_t under = slot != s->unused.end() ? slot->first : s->end;
    const uint32_t sum = sum_of(s, bytes, length);
    if (!pwrite_full(s->fd, static_cast<const uint8_t *>(bytes), length, under) ||
        !journal_add(s, SPLICE, at, removed, under, length, length > 0 ? &sum : nullptr)) {
        if (under == s->end) cut_to(s->fd, off_t(s->end));
        return -1;
    }
    if (slot != s->unused.end()) {
        const int64_t left = slot->second - length;
        s->unused.erase(slot);
        if (left > 0) s->unused[under + length] = left;
    } else {
        s->end += length;
    }
    std::vector<Piece> dropped;
    replace(s, at, removed, under, length, &dropped);
    release(s, dropped);
    settle(s);
    return 0;
}

int dos_set_aside(Jfile file, int32_t at) {
    Spliced *s = find(file);
    if (!s || at < 0 || at > s->size || !journal_add(s, CUT, at)) return -1;
    drop_aside(s);
    // Taken out of the list, but not given back: their room stays theirs.
    const size_t first = split_at(s, at);
    s->aside.assign(s->pieces.begin() + long(first), s->pieces.end());
    s->aside_size = s->size - at;
    s->pieces.resize(first);
    s->size = at;
    restart_from(s, first > 0 ? first - 1 : 0);
    settle(s);
    return 0;
}

int32_t dos_aside_size(Jfile file) {
    const Spliced *s = find(file);
    return s ? int32_t(s->aside_size) : 0;
}

int dos_bring_back(Jfile file) {
    Spliced *s = find(file);
    if (!s || s->pos + s->aside_size > INT32_MAX) return -1;
    if (s->aside.empty()) return 0;
    if (!reach(s, s->pos)) return -1;
    // As a write of the bytes there would: those under them give way, any
    // behind them stay. One record for each piece; a journal that stops
    // taking them half-way leaves the pieces not yet listed set aside.
    int64_t at = s->pos, over = std::min(s->aside_size, s->size - s->pos);
    std::vector<Piece> dropped;
    size_t i = 0;
    for (; i < s->aside.size(); i++) {
        const Piece p = s->aside[i];
        const int64_t removed = std::min(over, p.length);
        if (!journal_add(s, SPLICE, at, removed, p.at, p.length)) break;
        replace(s, at, removed, p.at, p.length, &dropped);
        over -= removed;
        at += p.length;
    }
    s->aside.erase(s->aside.begin(), s->aside.begin() + long(i));
    s->aside_size -= at - s->pos;
    s->pos = at;
    release(s, dropped);
    settle(s);
    return s->aside.empty() ? 0 : -1;
}

int dos_begin(Jfile file) {
    Spliced *s = find(file);
    if (!s || s->txn) return -1;
    drop_aside(s);
    if (!journal_add(s, BEGIN, s->size)) return -1;
    s->txn = true;
    s->txn_pieces = s->pieces;
    s->txn_size = s->size;
    s->frozen = s->end;
    s->deferred.clear();
    return 0;
}

int dos_commit(Jfile file) {
    Spliced *s = find(file);
    if (!s || !s->txn) return -1;
    s->txn = false;
    s->txn_pieces.clear();
    journal_or_restart(s, COMMIT);
    std::vector<Piece> dropped;
    dropped.swap(s->deferred);
    release(s, dropped);
    settle(s);
    return 0;
}

int dos_rollback(Jfile file) {
    Spliced *s = find(file);
    if (!s || !s->txn) return -1;
    // Every stretch underneath that is the handle's now (listed, set aside
    // or dropped since), less those listed when the change began: what the
    // change added, given back once the journal says it is undone.
    std::vector<Piece> owned = s->pieces, kept = s->txn_pieces;
    owned.insert(owned.end(), s->aside.begin(), s->aside.end());
    owned.insert(owned.end(), s->deferred.begin(), s->deferred.end());
    auto by_offset = [](const Piece &a, const Piece &b) { return a.at < b.at; };
    std::sort(owned.begin(), owned.end(), by_offset);
    std::sort(kept.begin(), kept.end(), by_offset);
    std::vector<Piece> added;
    size_t k = 0;
    for (const Piece &p : owned) {
        int64_t from = p.at;
        const int64_t to = p.at + p.length;
        while (k < kept.size() && kept[k].at + kept[k].length <= from) k++;
        for (size_t j = k; j < kept.size() && kept[j].at < to && from < to; j++) {
            if (kept[j].at > from) added.push_back({from, kept[j].at - from});
            from = std::max(from, kept[j].at + kept[j].length);
        }
        if (from < to) added.push_back({from, to - from});
    }
    s->pieces = s->txn_pieces;
    s->size = s->txn_size;
    s->aside.clear();
    s->aside_size = 0;
    s->deferred.clear();
    s->txn_pieces.clear();
    s->txn = false;
    restart_from(s, 0);
    if (s->pos > s->size) s->pos = s->size;
    journal_or_restart(s, ROLLBACK);
    // No state the journal may give reads them: the change never counted.
    give_back(s, added);
    settle(s);
    return 0;
}

bool dos_copy_out(Jfile file, int32_t at, int32_t length, int out) {
    if (at < 0 || length < 0) return false;
    const Spliced *s = find(file);
    const int64_t size = s ? s->size : dos_size(file);
    if (size < 0 || int64_t(at) + length > size) return false;
    static uint8_t buffer[1 << 16];
    auto through_memory = [&](int fd, int64_t from, int64_t n) {
        for (int64_t done = 0; done < n;) {
            const int64_t piece = std::min<int64_t>(n - done, sizeof buffer);
            if (!pread_full(fd, buffer, piece, from + done)) return false;
            if (!fo_write(out, buffer, piece)) return false;
            done += piece;
        }
        return true;
    };
    // The kernel copies what it can; the rest goes through memory.
    auto copy = [&](int fd, int64_t from, int64_t n) {
        int64_t in = from;
        while (n > 0) {
            const int64_t got = fo_copy_range(fd, &in, out, n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return through_memory(fd, in, n);
            n -= got;
        }
        return true;
    };
    if (!s) return copy(file, at, length);
    int64_t done = 0;
    for (size_t i = length > 0 ? piece_of(s, at) : s->pieces.size(); done < length; i++) {
        const int64_t into = at + done - s->starts[i];
        const int64_t take = std::min<int64_t>(length - done, s->pieces[i].length - into);
        if (!copy(s->fd, s->pieces[i].at + into, take)) return false;
        done += take;
    }
    return true;
}

bool spliced_rw(Jfile file, void *buf, int32_t size, int direction, int32_t *moved) {
    Spliced *s = find(file);
    if (!s) return false;
    auto *p = static_cast<uint8_t *>(buf);
    const int64_t done = direction == DOS_WRITE ? write_at(s, p, size, s->pos) : read_pieces(s, p, size, s->pos);
    if (direction == DOS_WRITE) settle(s);
    s->pos += done;
    *moved = int32_t(done);
    return true;
}

bool spliced_seek(Jfile file, int32_t offset, int mode, int32_t *position) {
    Spliced *s = find(file);
    if (!s) return false;
    const int64_t base = mode == DOS_SEEK_CUR ? s->pos : mode == DOS_SEEK_END ? s->size : 0;
    const int64_t to = base + offset;
    if (to < 0 || to > INT32_MAX) {
        *position = -1;
        return true;
    }
    s->pos = to;
    *position = int32_t(to);
    return true;
}

bool spliced_close(Jfile file) {
    for (size_t i = 0; i < handles.size(); i++) {
        if (handles[i]->fd != file) continue;
        retire(handles[i].get());
        if (handles[i]->journal >= 0) fo_close(handles[i]->journal);
        fo_close(file);
        handles.erase(handles.begin() + long(i));
        return true;
    }
    return false;
}

void dos_set_flushing(DosFlushing how) { flushing = how; }

DosFlushing dos_flushing() { return flushing; }

void dos_wait_lasting(Jfile file) {
    Spliced *s = find(file);
    if (!s) return;
    if (const std::shared_ptr<Sink> k = s->sink) {
        std::unique_lock<std::mutex> lock(writer->mutex);
        writer->done.wait(lock, [&] { return k->lasting.load() >= k->wanted || k->retired; });
    }
    reclaim(s);
}
