// The kinds of file the editor reads and writes: one row each. The browser
// finds a kind's name field here, `celorama FILE` and a drop find whether and
// how a file opens, and start-up prints the kinds that open from this table.
//
// A row gives the extension (lower-case, without the dot: the browser lists
// it whatever its case, FILE and drops match it so), the name field the
// browser hands a chosen file to, the panel whose LOAD or SAVE serves it,
// whether LOAD reads it and SAVE writes it, whether a file of the kind given
// from outside opens (else it is refused as a file of another kind), and the
// words after the extension in the start-up text. Several kinds may share a
// panel, which then shares its one name field among them.
//
// A kind of another program's format that a panel of ours reads by turning
// it into one of the editor's own kinds (the palettes of other programs,
// read as a .cpf) names that kind in loaded_as. The start-up texts list the
// editor's own kinds first and these after them, apart.
//
// What opening does is a routine of the panel's folder, above this one: the
// start-up installs it (SetFileKindOpen), from the shell's list of opens,
// which FileOpensFault holds to the rows that open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/state.h"

// The name fields that receive a chosen file (the FLIC panel's is
// savefilebuff, core/state.h).
extern char PCXfilebuff[NAME_BUFF_SIZE];    // the PCX panel's
extern char objfilebuff[NAME_BUFF_SIZE];    // the objects' FILES panel's
extern char palfilebuff[NAME_BUFF_SIZE];    // the palette's FILES panel's

constexpr size_t FILE_EXT_MAX = 3;          // the most characters of an extension the browser lists

// The panel whose LOAD or SAVE serves a kind.
enum class FilePanel : uint8_t {
    Flic,       // the FLIC panel (flic/)
    Picture,    // the PCX panel of the FRAME panel (image/)
    Palette,    // the FILES panel of the COLORS panel (palette/)
    Object,     // the FILES panel of the object panel (objects/)
};

// What the panel does with the kind: LOAD reads it, SAVE writes it.
enum class FileUse : uint8_t { Load = 1, Save = 2, LoadAndSave = 3 };
constexpr bool Loads(FileUse use) { return (uint8_t(use) & uint8_t(FileUse::Load)) != 0; }
constexpr bool Saves(FileUse use) { return (uint8_t(use) & uint8_t(FileUse::Save)) != 0; }

// What `celorama FILE` and a drop onto the window do with a file of the kind.
enum class Outside : uint8_t {
    Refused,    // as a file of another kind
    Opened,     // by the kind's open routine, as its panel's LOAD
};

struct FileKind {
    std::string_view ext;               // "fli"
    char (*name_field)[NAME_BUFF_SIZE]; // the browser's name field for it
    FilePanel panel;
    FileUse use;
    Outside outside;
    std::string_view told;              // start-up text after ".ext": "the animation"; empty when refused
    std::string_view loaded_as = {};    // the editor's own kind it is read as ("cpf"); empty for one of them
};

inline constexpr FileKind FILE_KINDS[] = {
    {"fli", &savefilebuff, FilePanel::Flic, FileUse::LoadAndSave, Outside::Opened, "the animation"},
    {"flc", &savefilebuff, FilePanel::Flic, FileUse::Load, Outside::Opened, "a 320 x 200 FLC"},
    {"pcx", &PCXfilebuff, FilePanel::Picture, FileUse::LoadAndSave, Outside::Opened, "a picture into the frame"},
    {"cpf", &palfilebuff, FilePanel::Palette, FileUse::LoadAndSave, Outside::Opened, "a palette"},
    {"cob", &objfilebuff, FilePanel::Object, FileUse::LoadAndSave, Outside::Opened, "an object"},
    // Palettes as other programs keep them, loaded as the palette's LOAD loads a .cpf.
    {"gpl", &palfilebuff, FilePanel::Palette, FileUse::Load, Outside::Opened, "a GIMP palette", "cpf"},
    {"pal", &palfilebuff, FilePanel::Palette, FileUse::Load, Outside::Opened, "a JASC or RIFF palette", "cpf"},
    {"act", &palfilebuff, FilePanel::Palette, FileUse::Load, Outside::Opened, "a colour table of 768 bytes", "cpf"},
    {"hex", &palfilebuff, FilePanel::Palette, FileUse::Load, Outside::Opened, "a list of RRGGBB colours", "cpf"},
    {"png", &PCXfilebuff, FilePanel::Picture, FileUse::Load, Outside::Opened, "a picture into the frame"},
    {"gif", &PCXfilebuff, FilePanel::Picture, FileUse::Load, Outside::Opened, "a picture (its first frame) into the frame"},
};
constexpr size_t FILE_KIND_COUNT = std::size(FILE_KINDS);

// ---- holding the rows to their form ------------------------------------------------

// A fault's text. Not constexpr: a static_assert over a faulty table then
// fails where the fault is found, and the compiler shows that line.
inline const char *KindTableFault(const char *what) { return what; }

// What is wrong with a table of kinds, or null when nothing is.
constexpr const char *FileKindFault(std::span<const FileKind> rows) {
    for (size_t i = 0; i < rows.size(); i++) {
        const FileKind &k = rows[i];
        if (k.ext.empty()) return KindTableFault("a kind without an extension");
        for (const char c : k.ext)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                return KindTableFault("an extension not of lower-case letters and digits");
        if (k.ext.size() > FILE_EXT_MAX) return KindTableFault("an extension longer than the browser lists");
        if (!k.name_field) return KindTableFault("a kind without a name field");
        if (!Loads(k.use) && !Saves(k.use)) return KindTableFault("a kind neither loaded nor saved");
        if (k.outside == Outside::Opened && !Loads(k.use)) return KindTableFault("a kind opened from outside that is not loaded");
        if (k.outside == Outside::Opened && k.told.empty()) return KindTableFault("a kind opened from outside without start-up text");
        if (k.outside != Outside::Opened && !k.told.empty()) return KindTableFault("start-up text for a kind that is refused");
        if (!k.loaded_as.empty()) {
            bool own = false;
            for (const FileKind &o : rows)
                own = own || (o.ext == k.loaded_as && o.loaded_as.empty() && o.panel == k.panel && Loads(o.use));
            if (!own) return KindTableFault("a kind loaded as none of its panel's own");
        }
        for (size_t j = 0; j < i; j++) {
            if (rows[j].ext == k.ext) return KindTableFault("two kinds of one extension");
            if (rows[j].panel == k.panel && rows[j].name_field != k.name_field)
                return KindTableFault("one panel with two name fields");
        }
    }
    return nullptr;
}
static_assert(FileKindFault(FILE_KINDS) == nullptr, "a row of FILE_KINDS is incomplete");

// What opening a file of a kind runs: its panel's LOAD, for one.
using OpenRoutine = void (*)();

// One kind's open routine, as the shell lists them to install.
struct FileOpen {
    std::string_view ext;
    OpenRoutine open;
};

// What is wrong with a list of opens for the kinds, or null when each kind
// opened from outside has exactly one open routine and nothing else has any.
constexpr const char *FileOpensFault(std::span<const FileKind> kinds, std::span<const FileOpen> opens) {
    for (size_t i = 0; i < opens.size(); i++) {
        if (!opens[i].open) return KindTableFault("an open without a routine");
        const FileKind *kind = nullptr;
        for (const FileKind &k : kinds)
            if (k.ext == opens[i].ext) kind = &k;
        if (!kind) return KindTableFault("an open for no kind");
        if (kind->outside != Outside::Opened) return KindTableFault("an open for a kind that is refused");
        for (size_t j = 0; j < i; j++)
            if (opens[j].ext == opens[i].ext) return KindTableFault("two opens for one kind");
    }
    for (const FileKind &k : kinds) {
        if (k.outside != Outside::Opened) continue;
        bool found = false;
        for (const FileOpen &o : opens) found = found || o.ext == k.ext;
        if (!found) return KindTableFault("a kind opened from outside without an open");
    }
    return nullptr;
}

// ---- reading the table --------------------------------------------------------------

// The kind of an extension (any case, without the dot), or null.
const FileKind *FileKindNamed(std::string_view ext);
// The kind of a file by the extension of its name (any case), or null.
const FileKind *FileKindOf(std::string_view path);
// The name field for an extension (any case), or null for one unknown.
char *NameBufferFor(const char *ext);

// Installs what opening a file of the kind of ext runs (null: nothing).
void SetFileKindOpen(std::string_view ext, OpenRoutine open);
// The installed open routine of a kind, or null.
OpenRoutine FileKindOpen(const FileKind &kind);

// A file given from outside (the command line, a drop; a relative path is
// taken from the start directory), opened as if the user had browsed to its
// folder, chosen it and pressed its panel's LOAD: its folder becomes the
// source directory when it exists, its name (or the browser's alias of a
// long one) goes into the kind's name field, and the kind's open routine
// runs. A kind refused or with nothing installed gets "UNKNOWN" / "FILE
// TYPE", a name that fits no name field "UNSUITABLE" / "FILE NAME".
void OpenFileFromOutside(const char *path);

// The start-up texts: the extensions of every kind that opens from outside
// (".fli, .flc, ... or .gif"), for the refusal of another, and each of the
// editor's own kinds with its text, joined
// by ", " into lines that start with indent spaces and end before width
// columns; with loaded set, the same of the kinds loaded as one of those
// (".gpl a GIMP palette, ...").
std::string OpenedKindsList();
std::string OpenedKindsHelp(int indent, int width, bool loaded = false);
