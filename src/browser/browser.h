// The file browser: one panel that lists the subdirectories and the files of
// one extension in the current directory, walks the tree with the mouse or
// the keys, and hands the chosen file's name (without its extension) to the
// name buffer of the command that asked.
//
// The list is built into the disk buffer file "listfile.001" (ListFile):
// a 16-bit little-endian entry count, then 14-byte entries (a kind byte,
// then the name, zero-terminated): ".." first, then the directories, then the
// files, each sorted by the name listed, in byte order (capitals before small
// letters, as `LC_ALL=C ls` sorts). The old system took the order the file
// system gives, which there put "." and ".." first and the rest in the order
// made; here that is hash order, which would put ".." anywhere, so the list
// is sorted instead. Only one entry is held in memory.
//
// On this system there is one tree, so no drive entries are listed; ".."
// is listed everywhere but at "/". Extensions match whatever their case.
// Names that do not fit an entry: a file is listed only when its name before
// the extension fits a name buffer (8 characters); a directory whose name is
// longer than 12 characters is listed under a short alias (its first 9
// characters, "~" and a number), which entering it resolves again.
#pragma once

#include <cstdint>

#include "browser/file_kinds.h"
#include "core/state.h"
#include "ui/panel.h"

constexpr int BROWSE_ENTRY_SIZE = 14;    // one record of "listfile.001"
constexpr int BROWSE_NAME_SIZE = 13;     // name bytes of a record, terminator included
constexpr int BROWSE_ROWS = 11;          // rows visible in the list box

// Entry kinds.
constexpr char ENTRY_DRIVE = 'V';        // never written here: one tree
constexpr char ENTRY_DIRECTORY = 'D';
constexpr char ENTRY_FILE = 'F';

struct BrowseEntry {
    char kind;                           // ENTRY_DIRECTORY, ENTRY_FILE; 0 when none is held
    char name[BROWSE_NAME_SIZE];         // zero-terminated
};

// The extension to list, in capitals: that of a kind of FILE_KINDS
// (browser/file_kinds.h), "FLI", "PCX", "COB" or "CPF".
extern char fileext[FILE_EXT_MAX + 1];
extern BrowseEntry crnt_file;            // the entry held in memory

extern Panel *AckPanel;                  // OK and CANCEL

// Creates the three panels and their controls.
void MakeBrowsePanel();
void DestroyBrowsePanel();

// Sets fileext, goes to the source directory, runs the browse panel and
// returns to the start directory. 1 when a file was chosen (its name is in
// the name field of the extension's kind, NameBufferFor), 0 when not (the
// field is unchanged).
int16_t BrowseFiles(const char *ext);

// The panel's decoration.
void BrowseInit();

// The list.
void BuildBrowseList();        // lists the current directory into "listfile.001"
// What became of a step through the list or the tree; the browser shows no
// message for either.
enum class [[nodiscard]] Browsed {
    Done,
    NoEntry,      // the entry is not there: crnt_file then holds none
    NotEntered,   // the directory cannot be entered: nothing changes
};
// Enters the directory of crnt_file and reads the new current directory into
// sourcepath: Done, or NotEntered.
Browsed SetDir();

// Reading entries into crnt_file: Done, or NoEntry.
Browsed ReadNextEntry();
Browsed ReadPrevEntry();
Browsed SeekEntry(int n);

// The browse state, for callers and tests.
int BrowseEntryCount();        // entries in the list
int BrowseSelected();          // index of the selected entry
int BrowseRow();               // its row on the screen, 0..10
