// User files: names in the source directory matched whatever their case or
// by their short aliases, and copies that replace their target only once
// they are complete.
#include "core/user_files.h"

#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "fli/spliced.h"

namespace {

constexpr int COPY_PIECE = 64000;       // bytes moved at a time by the copies

uint8_t copy_buffer[COPY_PIECE];        // the copies' buffer, so none is allocated per use

bool write_all(int fd, const uint8_t *p, size_t n) { return fo_write(fd, p, int64_t(n)); }

bool kernel_copy = true;   // UseKernelCopy

// Copies length bytes (all when negative) from one descriptor to another,
// each from its own position. The kernel copies what it can (sharing the
// blocks where the file system can); where it cannot (another file system,
// a kind of file it does not copy, an error, a copy cut short) the rest
// goes through memory from where it stopped, which also reports a real
// failure with its errno.
bool copy_bytes(int in, int out, int64_t length) {
    constexpr int64_t KERNEL_PIECE = int64_t(1) << 30;
    while (kernel_copy && length != 0) {
        const int64_t want = length < 0 ? KERNEL_PIECE : std::min(length, KERNEL_PIECE);
        const int64_t got = fo_copy_range(in, nullptr, out, want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;   // the end of the file, or no kernel copy: memory decides which
        if (length > 0) length -= got;
    }
    for (;;) {
        size_t want = COPY_PIECE;
        if (length >= 0) {
            if (length == 0) return true;
            if (int64_t(want) > length) want = size_t(length);
        }
        const ssize_t got = ::read(in, copy_buffer, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return length < 0;   // a file shorter than promised is a failed copy
        if (!write_all(out, copy_buffer, size_t(got))) return false;
        if (length >= 0) length -= got;
    }
}

// The regular file of that name in folder, whatever its case: the exact
// spelling first, else the first match in byte order.
std::string find_by_name(const char *folder, const char *name) {
    DIR *dir = opendir(folder && *folder ? folder : ".");
    if (!dir) return "";
    std::string best;
    bool exact = false;
    while (const dirent *e = readdir(dir)) {
        if (strcasecmp(e->d_name, name) != 0) continue;
        const std::string path = JoinSourcePath(folder, e->d_name);
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!std::strcmp(e->d_name, name)) {
            best = path;
            exact = true;
        } else if (!exact && (best.empty() || path < best)) {
            best = path;
        }
    }
    closedir(dir);
    return best;
}

}  // namespace

std::string JoinSourcePath(const char *folder, const char *name) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

bool NeedsFileAlias(const char *name) {
    const char *dot = std::strrchr(name, '.');
    const size_t stem = dot ? size_t(dot - name) : std::strlen(name);
    if (stem > 8 || std::strlen(name) > 12) return true;
    for (const char *p = name; *p; p++)
        if (static_cast<unsigned char>(*p) < 32 || static_cast<unsigned char>(*p) > 126) return true;
    return false;
}

std::vector<FileAlias> FileAliasesIn(const char *folder, const char *ext) {
    std::vector<FileAlias> aliases;
    DIR *dir = opendir(folder && *folder ? folder : ".");
    if (!dir) return aliases;
    std::vector<std::string> names;   // in byte order, which listing and look-up share
    while (const dirent *e = readdir(dir)) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::set<std::string> taken;   // names in lower case, so no alias names another file
    for (const std::string &n : names) {
        std::string lower = n;
        for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        taken.insert(lower);
    }
    std::map<std::string, int> numbers;   // the last number given to each start
    for (const std::string &n : names) {
        const size_t dot = n.rfind('.');
        if (n[0] == '.' || dot == std::string::npos || dot == 0 || strcasecmp(n.c_str() + dot + 1, ext) != 0 ||
            !NeedsFileAlias(n.c_str()))
            continue;
        struct stat st;
        if (stat(JoinSourcePath(folder, n.c_str()).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The letters and digits of the start, in capitals, as far as they go.
        std::string start;
        for (size_t i = 0; i < dot && start.size() < 6; i++) {
            const unsigned char c = static_cast<unsigned char>(n[i]);
            if (std::isalnum(c) && c < 128) start += char(std::toupper(c));
        }
        if (start.empty()) start = "_";
        int &number = numbers[start];
        std::string alias;
        for (number++; number <= MAX_FILE_ALIAS && alias.empty(); number++) {
            const std::string digits = std::to_string(number);
            std::string candidate = start.substr(0, 7 - digits.size()) + "~" + digits + n.substr(dot);
            std::string lower = candidate;
            for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (!taken.count(lower)) alias = candidate;
        }
        number--;
        if (alias.empty()) continue;   // too many of that start: not listed
        aliases.push_back({n, alias});
    }
    return aliases;
}

std::string FindUserFile(const char *folder, const char *name) {
    if (!name || !*name || std::strchr(name, '/') || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return "";
    const std::string found = find_by_name(folder, name);
    if (!found.empty() || !std::strchr(name, '~')) return found;
    // A short name the browser lists for a long one.
    const char *dot = std::strrchr(name, '.');
    if (!dot) return "";
    for (const FileAlias &a : FileAliasesIn(folder, dot + 1))
        if (strcasecmp(a.alias.c_str(), name) == 0) return JoinSourcePath(folder, a.name.c_str());
    return "";
}

bool UserFileUnreadable(const char *folder, const char *name) {
    if (!name || !*name || std::strchr(name, '/') || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return false;
    DIR *dir = opendir(folder && *folder ? folder : ".");
    if (!dir) return false;
    bool there = false;
    while (const dirent *e = readdir(dir)) {
        struct stat st;
        if (strcasecmp(e->d_name, name) == 0 && stat(JoinSourcePath(folder, e->d_name).c_str(), &st) == 0 &&
            !S_ISREG(st.st_mode))
            there = true;
    }
    closedir(dir);
    return there;
}

void UseKernelCopy(bool use) { kernel_copy = use; }

int CopyFileSafely(const char *from, const char *to, int64_t length) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    struct stat src;
    SaveFile save;
    if (fstat(in, &src) != 0 || !S_ISREG(src.st_mode) || BeginSave(to, &save) != 0) {
        ::close(in);
        return 1;
    }
    const bool ok = copy_bytes(in, save.fd, length);
    ::close(in);
    return EndSave(&save, ok);
}

int CopyHandleSafely(Jfile from, int32_t length, const char *to) {
    SaveFile save;
    if (from < 0 || BeginSave(to, &save) != 0) return 1;
    return EndSave(&save, dos_copy_out(from, 0, length, save.fd));
}

int WriteFileSafely(const char *to, const uint8_t *data, size_t length) {
    SaveFile save;
    if (BeginSave(to, &save) != 0) return 1;
    return EndSave(&save, write_all(save.fd, data, length));
}
