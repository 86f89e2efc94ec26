// The browse list in "listfile.001": building it from the current
// directory, reading one entry at a time, and entering a listed directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "core/state.h"
#include "core/user_files.h"
#include "platform/le.h"
#include "store/store.h"

char fileext[FILE_EXT_MAX + 1] = "FLI";
BrowseEntry crnt_file = {0, {0}};

namespace {

constexpr int MAX_ENTRIES = 65535;     // the count is a 16-bit word
constexpr size_t MAX_NAME = BROWSE_NAME_SIZE - 1;
constexpr size_t ALIAS_PREFIX = 9;     // characters of a long name kept in its alias
constexpr int MAX_ALIAS = 99;          // alias numbers ~1 .. ~99

int entry_count = 0;   // entries in the list file
int held_entry = -1;   // index of the entry in crnt_file (-1: none)

bool same_letters(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool at_root() {
    char cwd[PATH_BYTES];
    return getcwd(cwd, sizeof cwd) && std::strcmp(cwd, "/") == 0;
}

bool is_directory(const char *name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const char *name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

// Hidden names stay out of the list, as hidden entries did on the old
// system; ".." is the way up and stays in.
bool listable_directory(const char *name) {
    if (std::strcmp(name, "..") == 0) return !at_root();
    return name[0] != '.' && is_directory(name);
}

// A file of the wanted extension whose name fits an entry and whose part
// before the extension fits a name buffer.
bool listable_file(const char *name) {
    if (name[0] == '.' || std::strlen(name) > MAX_NAME) return false;
    const char *dot = std::strrchr(name, '.');
    if (!dot || dot == name || dot - name > NAME_BUFF_SIZE - 1) return false;
    if (!same_letters(dot + 1, fileext)) return false;
    struct stat st;
    return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// Short names for directories whose names do not fit an entry: the first
// letters, "~" and the number of the long name with that start, skipping
// numbers that would name an existing entry. Given in byte order of the real names.
class AliasMaker {
public:
    // The alias of the next long name, or "" when there are too many.
    std::string next(const char *name) {
        std::string prefix(name, ALIAS_PREFIX);
        int &n = numbers_[prefix];
        for (n++; n <= MAX_ALIAS; n++) {
            std::string alias = prefix + "~" + std::to_string(n);
            if (!exists(alias.c_str())) return alias;
        }
        return "";
    }

private:
    std::map<std::string, int> numbers_;   // last number given to each start
};

bool write_entry(char kind, const char *name) {
    uint8_t rec[BROWSE_ENTRY_SIZE] = {};
    rec[0] = uint8_t(kind);
    std::strncpy(reinterpret_cast<char *>(rec + 1), name, MAX_NAME);
    return std::fwrite(rec, 1, sizeof rec, ListFile) == sizeof rec;
}

void write_count(int count) {
    uint8_t word[2];
    put_le16(word, uint32_t(count));
    std::fseek(ListFile, 0, SEEK_SET);
    std::fwrite(word, 1, 2, ListFile);
}

// The names in the current directory, sorted in byte order, so that the
// list and the aliases come out the same whatever order the file system
// keeps them in; false when the directory cannot be read.
bool sorted_names(std::vector<std::string> &names) {
    names.clear();
    DIR *dir = opendir(".");
    if (!dir) return false;
    while (const dirent *d = readdir(dir)) names.emplace_back(d->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

bool write_entries(char kind, std::vector<std::string> &listed) {
    std::sort(listed.begin(), listed.end());
    for (const std::string &name : listed) {
        if (entry_count >= MAX_ENTRIES || !write_entry(kind, name.c_str())) return false;
        entry_count++;
    }
    return true;
}

// One pass over the directory for one kind of entry, each kind sorted by
// the name it is listed under (".." first of all); false when the list is
// full or cannot be written.
bool list_pass(char kind) {
    std::vector<std::string> names;
    if (!sorted_names(names)) {
        // An unreadable directory still offers the way out.
        if (kind == ENTRY_DIRECTORY && !at_root()) {
            if (!write_entry(ENTRY_DIRECTORY, "..")) return false;
            entry_count++;
        }
        return true;
    }
    AliasMaker aliases;
    // Files whose names cannot be listed as they are go by short names.
    std::map<std::string, std::string> file_aliases;
    if (kind == ENTRY_FILE)
        for (const FileAlias &a : FileAliasesIn(".", fileext)) file_aliases[a.name] = a.alias;
    std::vector<std::string> listed;
    for (const std::string &real : names) {
        std::string name = real;
        if (kind == ENTRY_DIRECTORY) {
            if (!listable_directory(real.c_str())) continue;
            if (name == "..") {
                if (entry_count >= MAX_ENTRIES || !write_entry(kind, "..")) return false;
                entry_count++;
                continue;
            }
            if (name.size() > MAX_NAME) name = aliases.next(real.c_str());
            if (name.empty()) continue;
        } else if (const auto alias = file_aliases.find(name); alias != file_aliases.end()) {
            name = alias->second;
        } else if (!listable_file(real.c_str())) {
            continue;
        }
        listed.push_back(std::move(name));
    }
    return write_entries(kind, listed);
}

// The real name behind a listed directory name, or "" when there is none.
std::string resolve_directory(const char *listed) {
    if (is_directory(listed)) return listed;
    if (!std::strchr(listed, '~')) return "";
    std::vector<std::string> names;
    if (!sorted_names(names)) return "";
    AliasMaker aliases;
    for (const std::string &real : names) {
        if (real.size() <= MAX_NAME || !listable_directory(real.c_str())) continue;
        if (aliases.next(real.c_str()) == listed) return real;
    }
    return "";
}

}  // namespace

void BuildBrowseList() {
    entry_count = 0;
    held_entry = -1;
    crnt_file = BrowseEntry{0, {0}};
    if (!ListFile) return;
    write_count(0);
    if (list_pass(ENTRY_DIRECTORY)) list_pass(ENTRY_FILE);
    write_count(entry_count);
    std::fflush(ListFile);
}

int BrowseEntryCount() {
    // The count as the file holds it, so a list left by an earlier build is
    // read the same way.
    if (!ListFile) return 0;
    uint8_t word[2];
    if (std::fseek(ListFile, 0, SEEK_SET) != 0 || std::fread(word, 1, 2, ListFile) != 2) return 0;
    return get_le16(word);
}

Browsed SeekEntry(int n) {
    crnt_file = BrowseEntry{0, {0}};
    held_entry = -1;
    uint8_t rec[BROWSE_ENTRY_SIZE];
    if (!ListFile || n < 0 || n >= BrowseEntryCount()) return Browsed::NoEntry;
    if (std::fseek(ListFile, 2L + long(n) * BROWSE_ENTRY_SIZE, SEEK_SET) != 0 ||
        std::fread(rec, 1, sizeof rec, ListFile) != sizeof rec)
        return Browsed::NoEntry;
    crnt_file.kind = char(rec[0]);
    std::memcpy(crnt_file.name, rec + 1, MAX_NAME);
    crnt_file.name[MAX_NAME] = 0;
    held_entry = n;
    return Browsed::Done;
}

Browsed ReadNextEntry() { return SeekEntry(held_entry + 1); }
Browsed ReadPrevEntry() { return SeekEntry(held_entry - 1); }

Browsed SetDir() {
    if (crnt_file.kind != ENTRY_DIRECTORY) return Browsed::NotEntered;
    const std::string target = resolve_directory(crnt_file.name);
    if (target.empty()) return Browsed::NotEntered;
    // Keep a way back: the new directory might be entered but not named.
    const int back = open(".", O_RDONLY | O_DIRECTORY);
    if (chdir(target.c_str()) != 0) {
        if (back >= 0) close(back);
        return Browsed::NotEntered;
    }
    char cwd[PATH_BYTES];
    if (!getcwd(cwd, sizeof cwd)) {
        if (back < 0 || fchdir(back) != 0) {
            if (chdir(sourcepath) != 0) { /* nowhere to go back to; the list shows where we are */ }
        }
        if (back >= 0) close(back);
        return Browsed::NotEntered;
    }
    if (back >= 0) close(back);
    std::strcpy(sourcepath, cwd);
    return Browsed::Done;
}
