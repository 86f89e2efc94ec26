// The file kinds' name fields, their open routines, and opening a file
// given from outside by its kind.
#include "browser/file_kinds.h"

#include <sys/stat.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"
#include "core/user_files.h"
#include "ui/message.h"

char PCXfilebuff[NAME_BUFF_SIZE] = "";
char objfilebuff[NAME_BUFF_SIZE] = "";
char palfilebuff[NAME_BUFF_SIZE] = "DEFAULT";

namespace {

OpenRoutine opens[FILE_KIND_COUNT] = {};   // by row, installed by the start-up

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

size_t row_of(const FileKind &kind) { return size_t(&kind - FILE_KINDS); }

// The name the kind's field takes for file name in folder: the name without
// its extension, or the browser's alias of a name that does not fit the
// field. Empty when it has none (too many long names alike).
std::string field_name(const char *folder, const std::string &name, const FileKind &kind) {
    std::string taken = name;
    if (NeedsFileAlias(name.c_str())) {
        taken.clear();
        const std::string ext(kind.ext);
        for (const FileAlias &a : FileAliasesIn(folder, ext.c_str()))
            if (a.name == name) taken = a.alias;
    }
    const size_t dot = taken.rfind('.');
    return dot == std::string::npos ? taken : taken.substr(0, dot);
}

}  // namespace

const FileKind *FileKindNamed(std::string_view ext) {
    for (const FileKind &k : FILE_KINDS)
        if (same_letters(ext, k.ext)) return &k;
    return nullptr;
}

const FileKind *FileKindOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
    return FileKindNamed(path.substr(dot + 1));
}

char *NameBufferFor(const char *ext) {
    const FileKind *kind = FileKindNamed(ext);
    return kind ? *kind->name_field : nullptr;
}

void SetFileKindOpen(std::string_view ext, OpenRoutine open) {
    if (const FileKind *kind = FileKindNamed(ext)) opens[row_of(*kind)] = open;
}

OpenRoutine FileKindOpen(const FileKind &kind) { return opens[row_of(kind)]; }

void OpenFileFromOutside(const char *given) {
    const FileKind *kind = FileKindOf(given);
    const OpenRoutine open = kind && kind->outside == Outside::Opened ? FileKindOpen(*kind) : nullptr;
    if (!open) {
        MessagePanel("UNKNOWN", "FILE TYPE", 0);
        return;
    }
    std::string path = given;
    if (path.empty() || path[0] != '/') path = JoinSourcePath(defpath, given);
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    char *canonical = realpath(folder.c_str(), nullptr);
    const bool folder_exists = canonical != nullptr;
    if (canonical) folder = canonical;
    std::free(canonical);
    const std::string field = field_name(folder.c_str(), name, *kind);
    if (field.empty() || field.size() >= size_t(NAME_BUFF_SIZE) || folder.size() >= sizeof sourcepath) {
        // A name that is there but is no file to read (a FIFO, a device, a
        // folder) cannot be opened, however long it is; the browser has no
        // short name for it.
        struct stat st;
        if (stat((folder + "/" + name).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            MessagePanel("CANNOT OPEN", name.c_str(), 0);
        else
            MessagePanel("UNSUITABLE", "FILE NAME", 0);
        return;
    }
    // A folder that is not there is only looked in, for LOAD to say that
    // the file does not exist; the source directory stays where it was.
    char kept[sizeof sourcepath];
    std::memcpy(kept, sourcepath, sizeof kept);
    std::snprintf(sourcepath, sizeof sourcepath, "%s", folder.c_str());
    std::snprintf(*kind->name_field, NAME_BUFF_SIZE, "%s", field.c_str());
    open();
    if (!folder_exists) std::memcpy(sourcepath, kept, sizeof kept);
}

std::string OpenedKindsList() {
    std::string list;
    size_t left = 0;
    const auto listed = [](const FileKind &k) { return k.outside == Outside::Opened; };
    for (const FileKind &k : FILE_KINDS) left += listed(k);
    for (const FileKind &k : FILE_KINDS) {
        if (!listed(k)) continue;
        left--;
        list += "." + std::string(k.ext);
        if (left > 1) list += ", ";
        if (left == 1) list += " or ";
    }
    return list;
}

std::string OpenedKindsHelp(int indent, int width, bool loaded) {
    const std::string margin(size_t(indent), ' ');
    std::string text, line;
    for (const FileKind &k : FILE_KINDS) {
        if (k.outside != Outside::Opened || k.loaded_as.empty() == loaded) continue;
        const std::string item = "." + std::string(k.ext) + " " + std::string(k.told);
        if (line.empty()) {
            line = margin + item;
        } else if (line.size() + 2 + item.size() + 1 < size_t(width)) {   // ", " before, "," after
            line += ", " + item;
        } else {
            text += line + ",\n";
            line = margin + item;
        }
    }
    return line.empty() ? text : text + line + "\n";
}
