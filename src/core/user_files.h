// User files shared by every file panel (FLIC, palette, PCX and object
// files): a name in the source directory found whatever its case, and a copy
// that replaces its target only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fli/fli.h"
#include "platform/save.h"

// The user file of that name (extension included) in folder, its name
// matched whatever its case: the exact spelling first, else the first match
// in byte order, else the file the name is the alias of (FileAliasesIn).
// Only regular files (or links to them) count. Empty when there is none,
// or when the name could reach outside the folder.
std::string FindUserFile(const char *folder, const char *name);
// There is an entry of that name in folder (matched as FindUserFile
// matches) that is no regular file: a folder, a FIFO, a device. Looked at
// without opening it, so a FIFO never blocks. LOAD then says the file
// cannot be opened, not that it does not exist.
bool UserFileUnreadable(const char *folder, const char *name);

// A file name that cannot be listed and typed as it is: the part before the
// extension longer than 8 characters, or bytes the font cannot draw (below
// 32 or above 126).
bool NeedsFileAlias(const char *name);
constexpr int MAX_FILE_ALIAS = 99;   // aliases of one start: ~1 .. ~99
// A file of such a name and the short name it goes by: the first letters
// and digits of its name in capitals (up to 6, "_" when there are none),
// "~" and a number counted per start in the file system's order, skipping
// names that exist, then its own extension ("VERYLO~1.fli").
struct FileAlias {
    std::string name;
    std::string alias;
};
// The aliases of the regular files of extension ext (any case) in folder.
std::vector<FileAlias> FileAliasesIn(const char *folder, const char *ext);
// folder and name joined with one "/"; an empty folder gives the name alone.
std::string JoinSourcePath(const char *folder, const char *name);
// Copies the first length bytes of from (all of it when length is negative)
// to to by the save rules below. 0, or 1 when anything failed; to is then
// as it was.
//
// Every save of a user's file goes through BeginSave and EndSave
// (platform/save.h), this copy included: the content goes to a temporary
// file beside the target and is renamed over it when complete, a link is
// followed to the file it names, a replaced file keeps its mode and owner,
// a target the user may not write is refused, and a fatal signal removes
// the temporary file.
int CopyFileSafely(const char *from, const char *to, int64_t length = -1);
// Whether CopyFileSafely lets the kernel copy the bytes (the default) or
// moves every byte through memory, as it does wherever the kernel cannot:
// for tests of that way.
void UseKernelCopy(bool use);
// Writes the length bytes at data to to by the same rules: 0, or 1 when
// anything failed; to is then as it was.
int WriteFileSafely(const char *to, const uint8_t *data, size_t length);
// Writes the first length bytes of an open handle (a spliceable one in the
// order of its pieces) to to by the same rules: 0, or 1 when anything
// failed, the handle holding fewer bytes included; to is then as it was.
int CopyHandleSafely(Jfile from, int32_t length, const char *to);
