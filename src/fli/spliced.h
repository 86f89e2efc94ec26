// Spliceable handles: a file that takes new bytes in the middle without
// moving the rest. Its bytes lie in pieces of the file under it, in any
// order, listed in memory; reading, writing, seeking and cutting through
// dos_rw, dos_seek and the calls below behave exactly as on a plain file,
// and dos_splice puts new bytes in place of a stretch by writing them
// behind everything the file under it holds and listing them there. Bytes
// no longer listed are given back to the file system (a hole, or a shorter
// file when they lie at its end).
//
// A journal beside the file records every change of the list before the
// change is made, so that the bytes can be read back in order after the
// program was killed (dos_open_journaled); its records carry checksums of
// themselves and of the bytes they list, so that bytes that never reached
// the disk are found out and the changes before them kept. A change the
// journal cannot record is not made: the call fails and the file is as it
// was. The journal is tied to the file by a few bytes the handle keeps in
// it, so that the two read back in order wherever they are copied or moved.
//
// A change of many steps (dos_begin .. dos_commit) reads back whole or not
// at all: until it is committed, the bytes the file held when it began are
// neither written over nor given back, and a program killed in between
// leaves the file as it was at dos_begin.
//
// What lasts through a power cut: the journal is flushed behind the bytes
// it lists, and nothing a state that may be on the disk reads is written
// over or given back before a state that no longer reads it is on the disk
// (new bytes go where no such state reads; bytes dropped keep their room
// until then). A journal started afresh is on the disk, with the file's
// bytes and its name, before the call returns (dos_set_flushing: how the
// flushes are made).
//
// Every call here also works on a plain handle, except dos_splice and the
// changes of many steps.
#pragma once

#include <cstdint>

#include "fli/fli.h"

// Makes the open read/write handle spliceable, its present bytes the first
// piece, its position kept; the journal (a file name, replaced) starts
// afresh. Without a journal name, or when the journal cannot be written,
// the handle splices all the same, only its bytes cannot be read back in
// order by another program. 0, or -1 when the handle is not a regular file.
int dos_make_spliceable(Jfile file, const char *journal);

enum class DosFlushing {
    Behind,      // by one background writer, after each change, in order: a cut loses
                 // at most the changes of the last flush's time (the default)
    AtOnce,      // before the call that ends the change returns (tests)
    Unordered,   // never, and bytes dropped given back at once: survives a kill, not a
                 // power cut (tests and benchmarks, as the reference)
};
// At once for every handle; a handle takes the background writer when its
// journal starts (dos_make_spliceable).
void dos_set_flushing(DosFlushing how);
DosFlushing dos_flushing();
// Waits until every change made to the handle is on the disk.
void dos_wait_lasting(Jfile file);
// Opens a file a spliceable handle left behind, read only, its pieces in
// the order its journal gives: as they stood after the last change whose
// records and bytes are all there, before the first record that is torn or
// damaged or lists bytes that are missing, past the end or not those it
// gave the checksum of (a journal that does not belong to the file, is
// missing, or whose start is damaged leaves the file's bytes as they lie).
// The handle or AA_ERR_CANTFIND.
Jfile dos_open_journaled(const char *name, const char *journal);

// The size, or -1.
int32_t dos_size(Jfile file);
// size bytes at `at`, the position unmoved: true when all were moved.
[[nodiscard]] bool dos_pread(Jfile file, void *to, int32_t size, int32_t at);
[[nodiscard]] bool dos_pwrite(Jfile file, const void *from, int32_t size, int32_t at);
// Cuts the file (or lengthens it with zeros) to size: 0, or -1.
[[nodiscard]] int dos_truncate(Jfile file, int32_t size);
// The `removed` bytes at `at` give way to the `length` bytes at `bytes`;
// the bytes behind follow them. The position is unchanged. 0, or -1 with
// the file as it was (no room, an I/O error, a plain handle, or a size out
// of range).
[[nodiscard]] int dos_splice(Jfile file, int32_t at, int32_t removed, const void *bytes, int32_t length);
// The bytes from `at` to the end set aside: the file ends at `at`, and the
// bytes keep their room underneath until dos_bring_back puts them back, or
// the next set-aside or the close gives them up. 0, or -1 with nothing
// changed (a plain handle, `at` past the end, a journal that cannot take it).
[[nodiscard]] int dos_set_aside(Jfile file, int32_t at);
// How many bytes are set aside.
int32_t dos_aside_size(Jfile file);
// The bytes set aside written at the position, as dos_rw would write them
// (the bytes under them give way, any behind them stay), the position
// behind them; none are then set aside. Nothing set aside: nothing written.
// 0, or -1 (a plain handle, or a journal that could not take them all:
// those not written are still set aside).
[[nodiscard]] int dos_bring_back(Jfile file);
// Begins a change of many steps: 0, or -1 (a plain handle, one begun
// already, a journal that cannot take it). Anything set aside is given up.
[[nodiscard]] int dos_begin(Jfile file);
// The change is done: what it dropped is given back. 0, or -1 when none was begun.
int dos_commit(Jfile file);
// The file is again what it was at dos_begin (size and bytes; nothing set
// aside; the position kept, or the end when it lies behind it), and the
// bytes the change wrote are given back. 0, or -1 when none was begun.
int dos_rollback(Jfile file);
// Writes `length` bytes from `at` to the descriptor out at its position
// (the kernel copying where it can): true when all were written.
[[nodiscard]] bool dos_copy_out(Jfile file, int32_t at, int32_t length, int out);
// How many pieces the file is in (1 for a plain file): for tests and benchmarks.
int dos_piece_count(Jfile file);

// The handle layer's hooks into the pieces (files.cpp): each returns false
// when the handle is plain and leaves the work to it.
bool spliced_rw(Jfile file, void *buf, int32_t size, int direction, int32_t *moved);
bool spliced_seek(Jfile file, int32_t offset, int mode, int32_t *position);
bool spliced_close(Jfile file);
