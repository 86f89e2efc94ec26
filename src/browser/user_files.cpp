// User files: names in the source directory matched whatever their case,
// and copies that replace their target only once they are complete.
#include "browser/user_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int COPY_PIECE = 64000;       // bytes moved at a time by the copies

uint8_t copy_buffer[COPY_PIECE];        // the copies' buffer, so none is allocated per use

bool write_all(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Copies length bytes (all when negative) from one descriptor to another.
bool copy_bytes(int in, int out, int64_t length) {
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

}  // namespace

std::string JoinSourcePath(const char *folder, const char *name) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

std::string FindUserFile(const char *folder, const char *name) {
    if (!name || !*name || std::strchr(name, '/') || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return "";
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

int WriteFileSafely(const char *to, const uint8_t *data, size_t length) {
    SaveFile save;
    if (BeginSave(to, &save) != 0) return 1;
    return EndSave(&save, write_all(save.fd, data, length));
}
