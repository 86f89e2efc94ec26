// Any bytes as the journal of a spliceable file: reading the file back
// never reads outside it, and what it gives is the size it says. The first
// byte sets the length of the file under the journal; every record is then
// given the magic word and checksum it needs, and the first one the file's
// device and inode, so that the fuzzer reaches the list and its changes
// (torn and damaged records are the unit tests' business).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fli/spliced.h"
#include "platform/le.h"

namespace {

constexpr size_t RECORD = 48;

uint32_t checksum(const uint8_t *p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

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
    std::vector<uint8_t> under(size_t(data[0]) * 64);
    for (size_t i = 0; i < under.size(); i++) under[i] = uint8_t(i * 7);
    if (!write_file(file, under)) return 0;
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return 0;
    std::vector<uint8_t> records(data + 1, data + size);
    for (size_t at = 0; at + RECORD <= records.size(); at += RECORD) {
        uint8_t *r = records.data() + at;
        put_le32(r, 0x4A4C5053);
        if (at == 0) {
            put_le32(r + 8, uint32_t(st.st_dev));
            put_le32(r + 12, uint32_t(uint64_t(st.st_dev) >> 32));
            put_le32(r + 16, uint32_t(st.st_ino));
            put_le32(r + 20, uint32_t(uint64_t(st.st_ino) >> 32));
        }
        put_le32(r + 40, checksum(r, 40));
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
