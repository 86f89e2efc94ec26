// User files shared by every file panel (FLIC, palette, PCX and object
// files): a name in the source directory found whatever its case, and a copy
// that replaces its target only once it is complete.
#pragma once

#include <cstdint>
#include <string>

// The user file of that name (extension included) in folder, its name
// matched whatever its case: the exact spelling first, else the first match
// in byte order. Only regular files (or links to them) count. Empty when
// there is none, or when the name could reach outside the folder.
std::string FindUserFile(const char *folder, const char *name);
// folder and name joined with one "/"; an empty folder gives the name alone.
std::string JoinSourcePath(const char *folder, const char *name);
// Copies the first length bytes of from (all of it when length is negative)
// to a temporary file beside to and renames it over to when complete. A
// new file gets the usual permissions, a replaced one keeps its own. 0, or
// 1 when anything failed; to is then as it was.
int CopyFileSafely(const char *from, const char *to, int64_t length = -1);
