# A seed for the journal fuzzer: a file of 640 bytes listed as two pieces,
# then spliced, cut and spliced again. The fuzzer gives each record its
# magic word, checksum and the file's device and inode.
import struct
import sys


def record(kind, a=0, b=0, c=0, d=0):
    return struct.pack("<IIqqqqII", 0, kind, a, b, c, d, 0, 0)


START, PIECE, SPLICE, CUT = 1, 2, 3, 4
journal = record(START, 0, 0, 2, 640) + record(PIECE, 0, 320) + record(PIECE, 320, 320)
journal += record(SPLICE, 100, 50, 0, 30) + record(CUT, 500) + record(SPLICE, 0, 0, 600, 40)
with open(sys.argv[1], "wb") as f:
    f.write(bytes([10]) + journal)
