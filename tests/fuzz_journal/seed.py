# Seeds for the journal fuzzer: a file of 640 bytes listed as two pieces,
# then spliced, cut and spliced again, a change of many steps committed and
# one left open; and the same records repeated and reordered. The fuzzer
# gives each record its magic word and checksum, and the file its tag.
import struct
import sys

START, PIECE, SPLICE, CUT, BEGIN, COMMIT, ROLLBACK = 1, 2, 3, 4, 5, 6, 7
ID = 0x1234567890ABCDEF


def record(kind, a=0, b=0, c=0, d=0):
    return struct.pack("<IIqqqq", 0, kind, a, b, c, d)


def journal(records):
    return b"".join(r + struct.pack("<II", i, 0) for i, r in enumerate(records))


listed = [record(START, ID, 640, 2, 640), record(PIECE, 0, 320), record(PIECE, 320, 320)]
changes = [record(SPLICE, 100, 50, 0, 30), record(CUT, 500), record(SPLICE, 0, 0, 600, 40)]
many = [record(BEGIN, 520), record(CUT, 300), record(SPLICE, 300, 0, 656, 20), record(COMMIT),
        record(BEGIN, 320), record(SPLICE, 0, 320, 100, 10)]
seeds = {
    "listed": journal(listed + changes + many),
    "rolled_back": journal(listed + changes + many[:5] + [record(ROLLBACK)]),
}
whole = listed + changes
repeated = journal(whole) + journal(whole)[48 * 3:]
seeds["repeated"] = repeated
in_order = journal(whole)
seeds["reordered"] = in_order[:48 * 3] + in_order[48 * 4:48 * 5] + in_order[48 * 3:48 * 4] + in_order[48 * 5:]
base = sys.argv[1]
for name, data in seeds.items():
    with open(base + "_" + name, "wb") as f:
        f.write(bytes([10]) + data)
