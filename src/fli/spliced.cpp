// Spliceable handles: the list of pieces, the journal and the plain-file
// behaviour on top of them.
//
// The journal is a run of 48-byte records, each with its place in the run
// (0 for the first) and a checksum that takes in the journal's identifier:
//   START    the identifier, where the file's tag lies, the piece count and
//            the size; followed by that many PIECE records (offset and
//            length in the file under it), the list as it stood;
//   SPLICE   the bytes at `at`, `removed` long, replaced by `length` bytes
//            at `offset` of the file under it;
//   CUT      the size cut down;
//   BEGIN    a change of many steps begins (dos_begin): until its COMMIT,
//            nothing the list drops is given back and nothing listed is
//            written over, so that the list as it stood can be had again;
//   COMMIT   the change is done; ROLLBACK: the list is again what it was
//            at BEGIN.
// A record is written after the bytes it lists and before the list in
// memory changes; reading back stops at the first record that is torn,
// out of its place (a record repeated, or one of another run of the
// journal) or does not fit the file, and a change begun and not committed
// is undone.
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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/le.h"

namespace {

struct Piece {
    int64_t at;       // offset in the file under it
    int64_t length;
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
};

std::vector<std::unique_ptr<Spliced>> handles;

Spliced *find(Jfile file) {
    for (auto &h : handles)
        if (h->fd == file) return h.get();
    return nullptr;
}

constexpr int RECORD = 48;
constexpr uint32_t MAGIC = 0x324C5053;
constexpr uint64_t TAG_MAGIC = 0x4741544A4F4C4543ull;
constexpr int TAG = 16;
enum Kind : uint32_t { START = 1, PIECE = 2, SPLICE = 3, CUT = 4, BEGIN = 5, COMMIT = 6, ROLLBACK = 7 };

void put_le64(uint8_t *p, int64_t v) {
    put_le32(p, uint32_t(uint64_t(v)));
    put_le32(p + 4, uint32_t(uint64_t(v) >> 32));
}
int64_t get_le64(const uint8_t *p) { return int64_t(uint64_t(get_le32(p)) | (uint64_t(get_le32(p + 4)) << 32)); }

// The record's first 44 bytes and the journal's identifier.
uint32_t checksum(const uint8_t *p, uint64_t id) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 8; i++) h = (h ^ uint8_t(id >> (8 * i))) * 16777619u;
    for (int i = 0; i < 44; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

void make_record(uint8_t *r, uint64_t id, uint32_t seq, Kind kind, int64_t a, int64_t b = 0, int64_t c = 0,
                 int64_t d = 0) {
    put_le32(r, MAGIC);
    put_le32(r + 4, kind);
    put_le64(r + 8, a);
    put_le64(r + 16, b);
    put_le64(r + 24, c);
    put_le64(r + 32, d);
    put_le32(r + 40, seq);
    put_le32(r + 44, checksum(r, id));
}

// The record at place seq of the journal with the identifier id.
bool read_record(const uint8_t *r, uint64_t id, uint32_t seq, uint32_t *kind, int64_t f[4]) {
    if (get_le32(r) != MAGIC || get_le32(r + 40) != seq || get_le32(r + 44) != checksum(r, id)) return false;
    *kind = get_le32(r + 4);
    for (int i = 0; i < 4; i++) f[i] = get_le64(r + 8 + 8 * i);
    return true;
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
    int64_t moved = 0;
    while (moved < n) {
        const ssize_t w = pwrite(fd, p + moved, size_t(n - moved), off_t(at + moved));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        moved += w;
    }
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

// One change recorded, or none: false when the journal could not take it
// (a torn record is cut away again, so that later ones still count).
bool journal_add(Spliced *s, Kind kind, int64_t a, int64_t b = 0, int64_t c = 0, int64_t d = 0) {
    if (s->journal < 0) return true;
    uint8_t r[RECORD];
    make_record(r, s->id, s->seq, kind, a, b, c, d);
    if (pwrite_full(s->journal, r, RECORD, s->journal_end)) {
        s->journal_end += RECORD;
        s->seq++;
        return true;
    }
    (void)ftruncate(s->journal, off_t(s->journal_end));
    return false;
}

// The journal begun again with the list as it stands, through a new file
// put in place of the old one at once. Without it the handle goes on
// unrecorded.
// A change begun and not done is over as far as a new journal knows: the
// list starts from what it is now.
void journal_restart(Spliced *s, const std::string &journal) {
    if (s->journal >= 0) ::close(s->journal);
    s->journal = -1;
    s->journal_end = 0;
    s->journal_name = journal;
    if (journal.empty()) return;
    const std::string fresh = journal + ".new";
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::remove(journal.c_str());   // an old journal would give other bytes
        return;
    }
    // The tag behind everything the file under it holds, never listed.
    const uint64_t id = new_id();
    uint8_t tag[TAG];
    make_tag(tag, id);
    std::vector<uint8_t> bytes(size_t(RECORD) * (s->pieces.size() + 1));
    make_record(bytes.data(), id, 0, START, int64_t(id), s->end, int64_t(s->pieces.size()), s->size);
    for (size_t i = 0; i < s->pieces.size(); i++)
        make_record(bytes.data() + RECORD * (i + 1), id, uint32_t(i + 1), PIECE, s->pieces[i].at, s->pieces[i].length);
    if (!pwrite_full(s->fd, tag, TAG, s->end) || !pwrite_full(fd, bytes.data(), int64_t(bytes.size()), 0) ||
        std::rename(fresh.c_str(), journal.c_str()) != 0) {
        (void)ftruncate(s->fd, off_t(s->end));
        ::close(fd);
        std::remove(fresh.c_str());
        std::remove(journal.c_str());
        return;
    }
    s->end += TAG;
    s->id = id;
    s->seq = uint32_t(s->pieces.size() + 1);
    s->journal = fd;
    s->journal_end = int64_t(bytes.size());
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
        if (last > first) (void)fallocate(s->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(first), off_t(last - first));
    }
    if (cut) (void)ftruncate(s->fd, off_t(s->end));   // left longer, the bytes behind are only unused
}

// Bytes the list dropped: given back, or, while a change of many steps
// goes on, kept until it is done.
void release(Spliced *s, const std::vector<Piece> &dropped) {
    if (s->txn) s->deferred.insert(s->deferred.end(), dropped.begin(), dropped.end());
    else give_back(s, dropped);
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
bool frozen_under(const Spliced *s, int64_t at, int64_t n) {
    if (!s->txn || n <= 0) return false;
    for (size_t i = piece_of(s, at); i < s->pieces.size() && s->starts[i] < at + n; i++)
        if (s->pieces[i].at < s->frozen) return true;
    return false;
}

int64_t write_over(Spliced *s, const uint8_t *from, int64_t n, int64_t at) {
    if (frozen_under(s, at, n)) {
        // The bytes listed when the change began stay as they are: the new
        // ones go behind everything and take their place in the list.
        const int64_t under = s->end;
        if (!pwrite_full(s->fd, from, n, under) || !journal_add(s, SPLICE, at, n, under, n)) {
            (void)ftruncate(s->fd, off_t(s->end));
            return 0;
        }
        s->end += n;
        std::vector<Piece> dropped;
        replace(s, at, n, under, n, &dropped);
        release(s, dropped);
        return n;
    }
    int64_t done = 0;
    for (size_t i = piece_of(s, at); done < n; i++) {
        const int64_t into = at + done - s->starts[i];
        const int64_t take = std::min(n - done, s->pieces[i].length - into);
        int64_t wrote = 0;
        pwrite_full(s->fd, from + done, take, s->pieces[i].at + into, &wrote);
        done += wrote;
        if (wrote < take) break;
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
    if (!journal_add(s, SPLICE, s->size, 0, s->end, wrote)) {
        (void)ftruncate(s->fd, off_t(s->end));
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
    if (st.st_size > 0) s->pieces.push_back({0, int64_t(st.st_size)});
    restart_from(s, 0);
    s->size = s->end = int64_t(st.st_size);
    s->pos = int64_t(pos);
    journal_restart(s, journal ? journal : "");
    return 0;
}

namespace {

// The list the journal's records end with, replayed over the handle s of
// the file fd (its tag checked): false when the journal is not this file's.
bool replay(Spliced *s, int fd, const std::vector<uint8_t> &bytes) {
    const size_t records = bytes.size() / RECORD;
    if (records == 0) return false;
    uint32_t kind;
    int64_t f[4];
    const uint64_t id = get_le64(bytes.data() + 8);
    if (!read_record(bytes.data(), id, 0, &kind, f) || kind != START || f[1] < 0 || f[2] < 0 ||
        uint64_t(f[2]) > records - 1)
        return false;
    uint8_t tag[TAG], want[TAG];
    make_tag(want, id);
    if (!pread_full(fd, tag, TAG, f[1]) || std::memcmp(tag, want, TAG) != 0) return false;
    // Bytes a later record drops may since have been cut off the end of the
    // file under it; only the list the records end with must lie inside it.
    auto fits = [](int64_t at, int64_t length) {
        return at >= 0 && length >= 0 && at <= (int64_t(1) << 40) && length <= INT32_MAX;
    };
    std::vector<Piece> listed;
    int64_t size = 0;
    for (int64_t i = 0; i < f[2]; i++) {
        int64_t p[4];
        if (!read_record(bytes.data() + RECORD * (i + 1), id, uint32_t(i + 1), &kind, p) || kind != PIECE ||
            !fits(p[0], p[1]) || p[1] == 0)
            return false;
        listed.push_back({p[0], p[1]});
        size += p[1];
        if (size > INT32_MAX) return false;
    }
    if (size != f[3]) return false;
    s->pieces = listed;
    s->size = size;
    restart_from(s, 0);
    bool begun = false;   // a change of many steps goes on: the list as it stood
    std::vector<Piece> before;
    int64_t before_size = 0;
    auto undo = [&] {
        s->pieces = before;
        s->size = before_size;
        restart_from(s, 0);
        begun = false;
    };
    for (size_t r = size_t(f[2]) + 1; r < records && r <= UINT32_MAX; r++) {
        int64_t p[4];
        if (!read_record(bytes.data() + RECORD * r, id, uint32_t(r), &kind, p)) break;
        if (kind == SPLICE) {
            if (p[0] < 0 || p[0] > s->size || p[1] < 0 || p[1] > s->size - p[0] || !fits(p[2], p[3]) ||
                s->size - p[1] + p[3] > INT32_MAX)
                break;
            replace(s, p[0], p[1], p[2], p[3], nullptr);
        } else if (kind == CUT) {
            if (p[0] < 0 || p[0] > s->size) break;
            replace(s, p[0], s->size - p[0], 0, 0, nullptr);
        } else if (kind == BEGIN && !begun) {
            begun = true;
            before = s->pieces;
            before_size = s->size;
        } else if (kind == COMMIT && begun) {
            begun = false;
        } else if (kind == ROLLBACK && begun) {
            undo();
        } else {
            break;
        }
    }
    if (begun) undo();   // begun and never done: as it was before
    const int64_t whole = lseek(fd, 0, SEEK_END);
    for (const Piece &p : s->pieces)
        if (p.at + p.length > whole) return false;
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
        if (fstat(j, &js) == 0 && js.st_size >= RECORD && js.st_size <= (int64_t(1) << 30)) {
            bytes.resize(size_t(js.st_size) / RECORD * RECORD);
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
    return write_at(s, p, size, at) == size;
}

int dos_truncate(Jfile file, int32_t size) {
    if (size < 0) return -1;
    Spliced *s = find(file);
    if (!s) return ftruncate(file, size) == 0 ? 0 : -1;
    if (size > s->size) return reach(s, size) ? 0 : -1;
    if (size == s->size) return 0;
    if (!journal_add(s, CUT, size)) return -1;
    std::vector<Piece> dropped;
    replace(s, size, s->size - size, 0, 0, &dropped);
    release(s, dropped);
    return 0;
}

int dos_splice(Jfile file, int32_t at, int32_t removed, const void *bytes, int32_t length) {
    Spliced *s = find(file);
    if (!s || at < 0 || removed < 0 || length < 0 || at > s->size || removed > s->size - at ||
        s->size - removed + int64_t(length) > INT32_MAX)
        return -1;
    const auto slot = length > 0 ? place(s, length) : s->unused.end();
    const int64_t under = slot != s->unused.end() ? slot->first : s->end;
    if (!pwrite_full(s->fd, static_cast<const uint8_t *>(bytes), length, under) ||
        !journal_add(s, SPLICE, at, removed, under, length)) {
        if (under == s->end) (void)ftruncate(s->fd, off_t(s->end));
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
    give_back(s, dropped);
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
    give_back(s, added);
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
            for (int64_t w = 0; w < piece;) {
                const ssize_t got = ::write(out, buffer + w, size_t(piece - w));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return false;
                w += got;
            }
            done += piece;
        }
        return true;
    };
    // The kernel copies what it can; the rest goes through memory.
    auto copy = [&](int fd, int64_t from, int64_t n) {
        off_t in = off_t(from);
        while (n > 0) {
            const ssize_t got = copy_file_range(fd, &in, out, nullptr, size_t(n), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return through_memory(fd, int64_t(in), n);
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
        if (handles[i]->journal >= 0) ::close(handles[i]->journal);
        ::close(file);
        handles.erase(handles.begin() + long(i));
        return true;
    }
    return false;
}
