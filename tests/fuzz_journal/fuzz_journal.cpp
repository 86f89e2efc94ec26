// Any bytes as the journal of a spliceable file: reading the file back
// never reads outside it, and what it gives is the size it says. The first
// byte sets the length of the file under the journal (its low 7 bits, in
// 64-byte steps) and the format (its top bit: the earlier one, of 48-byte
// records); every record is then given the magic word and the checksum it
// needs, and the first one the place of the file's tag, which the file
// gets, so that the fuzzer reaches the list and its changes. A record whose
// byte 52 is odd is also given the checksum of the bytes it lists, where
// they lie inside the file, so that the fuzzer gets past the checks of the
// bytes too. The places of the records are the fuzzer's: repeated,
// reordered and stale records end the reading (torn and damaged records
// are the unit tests' business).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fli/crc32c.h"
#include "fli/spliced.h"
#include "platform/le.h"

namespace {

constexpr size_t RECORD = 64, OLD_RECORD = 48;
constexpr uint32_t PIECE = 2, SPLICE = 3, WRITE = 8;

uint32_t old_checksum(const uint8_t *p, uint64_t id) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 8; i++) h = (h ^ uint8_t(id >> (8 * i))) * 16777619u;
    for (int i = 0; i < 44; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

uint64_t get_le64(const uint8_t *p) { return uint64_t(get_le32(p)) | uint64_t(get_le32(p + 4)) << 32; }

bool write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // In the folder the fuzzer runs in (the build's), so nothing is left elsewhere.
    const std::string file = "fuzz_journal.taf", journal = "fuzz_journal.map";
    const bool old = (data[0] & 0x80) != 0;
    const size_t record = old ? OLD_RECORD : RECORD;
    std::vector<uint8_t> under(size_t(data[0] & 0x7F) * 64);
    for (size_t i = 0; i < under.size(); i++) under[i] = uint8_t(i * 7);
    std::vector<uint8_t> records(data + 1, data + size);
    uint64_t id = 0;
    if (records.size() >= record) {
        id = get_le64(records.data() + (old ? 8 : 16));
        uint8_t *tag_at = records.data() + (old ? 16 : 24);   // the tag behind the bytes
        put_le32(tag_at, uint32_t(under.size()));
        put_le32(tag_at + 4, 0);
        uint8_t tag[16];
        put_le32(tag, 0x4F4C4543);
        put_le32(tag + 4, 0x4741544A);
        put_le32(tag + 8, uint32_t(id));
        put_le32(tag + 12, uint32_t(id >> 32));
        under.insert(under.end(), tag, tag + 16);
    }
    if (!write_file(file, under)) return 0;
    for (size_t at = 0; at + record <= records.size(); at += record) {
        uint8_t *r = records.data() + at;
        if (old) {
            put_le32(r, 0x324C5053);
            put_le32(r + 44, old_checksum(r, id));
            continue;
        }
        put_le32(r, 0x334C5053);
        const uint32_t kind = get_le32(r + 4);
        if (r[52] & 1) {
            // The bytes a PIECE or WRITE lists at a, b long; a SPLICE at c, d long.
            const uint64_t from = get_le64(r + (kind == SPLICE ? 32 : 16)), length = get_le64(r + (kind == SPLICE ? 40 : 24));
            if ((kind == PIECE || kind == SPLICE || kind == WRITE) && from <= under.size() && length <= under.size() - from)
                put_le32(r + 48, crc32c(0, under.data() + from, size_t(length)));
        }
        uint8_t ident[8];
        put_le32(ident, uint32_t(id));
        put_le32(ident + 4, uint32_t(id >> 32));
        put_le32(r + 60, crc32c(crc32c(0, ident, 8), r, 60));
    }
    if (!write_file(journal, records)) return 0;
    const Jfile back = dos_open_journaled(file.c_str(), journal.c_str());
    if (back < 0) std::abort();
    const int32_t length = dos_size(back);
    if (length < 0) std::abort();
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length > 0 && !dos_pread(back, bytes.data(), length, 0)) std::abort();
    uint8_t one;
    if (dos_pread(back, &one, 1, length)) std::abort();
    dos_close(back);
    return 0;
}
