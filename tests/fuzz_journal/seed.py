# Seeds for the journal fuzzer: a file of 640 bytes listed as two pieces,
# then spliced, written over in place, cut and spliced again, a change of
# many steps committed and one left open; and the same records repeated and
# reordered; each in the present format (the bytes' checksums asked of the
# fuzzer, byte 52) and in the earlier one. The fuzzer gives each record its
# magic word and checksum, and the file its tag.
import struct
import sys

START, PIECE, SPLICE, CUT, BEGIN, COMMIT, ROLLBACK, WRITE = 1, 2, 3, 4, 5, 6, 7, 8
ID = 0x1234567890ABCDEF


def record(kind, a=0, b=0, c=0, d=0):
    return (kind, a, b, c, d)


def journal(records, old):
    out = b""
    for i, (kind, a, b, c, d) in enumerate(records):
        if old:
            if kind == WRITE:
                continue
            out += struct.pack("<IIqqqqII", 0, kind, a, b, c, d, len(out) // 48, 0)
        else:
            summed = 1 if kind in (SPLICE, WRITE) else 0
            out += struct.pack("<IIIIqqqqIII", 0, kind, i, summed, a, b, c, d, 0, summed, 0) + b"\0" * 4
    return out


listed = [record(START, ID, 640, 2, 640), record(PIECE, 0, 320), record(PIECE, 320, 320)]
changes = [record(SPLICE, 100, 50, 0, 30), record(WRITE, 10, 20), record(CUT, 500), record(SPLICE, 0, 0, 600, 40)]
many = [record(BEGIN, 520), record(CUT, 300), record(SPLICE, 300, 0, 656, 20), record(COMMIT),
        record(BEGIN, 320), record(SPLICE, 0, 320, 100, 10)]
runs = {
    "listed": listed + changes + many,
    "rolled_back": listed + changes + many[:5] + [record(ROLLBACK)],
}
base = sys.argv[1]
for old in (False, True):
    size = 48 if old else 64
    seeds = {name: journal(r, old) for name, r in runs.items()}
    whole = journal(listed + changes, old)
    seeds["repeated"] = whole + whole[size * 3:]
    seeds["reordered"] = whole[:size * 3] + whole[size * 4:size * 5] + whole[size * 3:size * 4] + whole[size * 5:]
    for name, data in seeds.items():
        with open(base + ("_old_" if old else "_") + name, "wb") as f:
            f.write(bytes([10 | (0x80 if old else 0)]) + data)
