#!/usr/bin/env python3
"""Writes the seed inputs of the metadata-reader fuzz target into seeds/ beside this script.

Each seed is a small, valid or nearly valid metadata file, so the fuzzer starts from the shapes the
reader meets: the smallest file, the usual tags, gap tags, partial hashes, compact and exotic tag
types, a UTF-8 name, the large-file form and a file cut short. The two client fixtures in ../edonkey and ../amule are
copied in as well.
"""
import os, shutil, struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "seeds")
os.makedirs(out, exist_ok=True)

def header(n_hashes=0, version=0xE0):
    return bytes([version]) + b"\x01\x02\x03\x04" + bytes(range(16)) + struct.pack("<H", n_hashes) + \
        b"".join(bytes([0x40 + i]) * 16 for i in range(n_hashes))

def met(tags, n_hashes=0, version=0xE0, m=None):
    body = b"".join(tags)
    return header(n_hashes, version=version) + struct.pack("<I", len(tags) if m is None else m) + body

def name(k):
    return k if isinstance(k, bytes) else bytes([k])

def text(k, value):
    k = name(k)
    return b"\x02" + struct.pack("<H", len(k)) + k + struct.pack("<H", len(value)) + value

def u32(k, value):
    k = name(k)
    return b"\x03" + struct.pack("<H", len(k)) + k + struct.pack("<I", value)

def u64(k, value):
    k = name(k)
    return b"\x0b" + struct.pack("<H", len(k)) + k + struct.pack("<Q", value)

def raw(t, k, value):
    k = name(k)
    return bytes([t]) + struct.pack("<H", len(k)) + k + value

def compact(t, k, value):
    return bytes([t | 0x80, k]) + value

usual = [text(0x01, b"Film.avi"), u32(0x02, 4096000), u32(0x08, 1024000), text(0x03, b"Video"),
         text(0x04, b"avi"), text(0x12, b"12.part"), u32(0x13, 1), u32(0x14, 0)]

seeds = {
    "smallest.met": met([text(0x01, b"a.avi"), u32(0x02, 4096)]),
    "usual.met": met(usual),
    "hashes.met": met(usual, n_hashes=3),
    "gaps.met": met(usual + [u32(b"\x09\x30", 100), u32(b"\x0a\x30", 300), u32(b"\x09\x31", 500),
                             u32(b"\x0a\x31", 600), u32(b"\x09\x31\x32\x33", 700), u32(b"\x0a\x31\x32\x33", 800)]),
    "cp1252.met": met([text(0x01, b"\xe4\xf6\xfc\x00.mp3"), u32(0x02, 99), u32(0x13, 7), u32(0x14, 9)]),
    "utf8.met": met([text(0x01, "\ufeffSch\u00f6ne \u00dcbung.mkv".encode()), u32(0x02, 2147483647),
                     u32(0x08, 2147483646)]),
    "types.met": met([raw(0x01, 0x20, bytes(16)), raw(0x04, 0x21, b"\0\0\x80?"), raw(0x05, 0x22, b"\1"),
                      raw(0x06, 0x23, struct.pack("<H", 12) + b"\xff\x0f"), raw(0x07, 0x24, struct.pack("<I", 3) + b"abc"),
                      raw(0x08, 0x25, b"\1\2"), raw(0x09, 0x26, b"\7"), raw(0x0A, 0x27, b"\2xy"),
                      raw(0x0B, 0x28, struct.pack("<Q", 1 << 40))] + usual),
    "compact.met": met([compact(0x02, 0x01, struct.pack("<H", 5) + b"c.iso"), compact(0x03, 0x02, struct.pack("<I", 777)),
                        compact(0x15, 0x03, b"Audio"), compact(0x09, 0x13, b"\2"), compact(0x08, 0x30, b"\0\1")]),
    "oversize.met": met([text(0x01, b"big.bin"), u32(0x02, 0x80000000)]),
    "wrongversion.met": met(usual, version=0xE1),
    "truncated.met": met(usual)[:60],
    "manytags.met": met([u32(b"\x30\x31\x32", i) for i in range(40)] + usual),
    # The large-file form: 64-bit size, count and gaps past 4 GB.
    "largefile.met": met([text(0x01, b"Disc.iso"), u64(0x02, 5000000000), u64(0x08, 2500000000),
                          raw(0x09, 0x13, b"\5"), u32(0x14, 0), u64(b"\x09\x30", 3000000000),
                          u64(b"\x0a\x30", 4500000000), u64(b"\x09\x31", 4800000000),
                          u64(b"\x0a\x31", 5000000000)], version=0xE2),
}
for fname, data in seeds.items():
    with open(os.path.join(out, fname), "wb") as f:
        f.write(data)
for src, dst in (("edonkey/12.part.met", "client-edonkey.met"), ("amule/003.part.met", "client-amule.met")):
    shutil.copyfile(os.path.join(here, "..", src), os.path.join(out, dst))
