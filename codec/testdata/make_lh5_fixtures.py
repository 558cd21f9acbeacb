#!/usr/bin/env python3
"""Makes the -lh5- decoder fixtures in lh5/: for each input, NAME.bin holds
the original bytes and NAME.lzh an LZH archive with that file as its only
member, compressed by the independent archiver `jlha` (Debian jlha-utils)
with the -lh5- method. Header levels 0, 1 and 2 take turns.

The inputs are generated from fixed seeds, so rerunning gives the same .bin
files; the .lzh files depend only on jlha. Run from anywhere:
    python3 codec/testdata/make_lh5_fixtures.py
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "lh5")

WORDS = ("the of and to in is that for it as with was on be by this are from at "
         "or have an they which one you were all we when there can been has more "
         "block image receiver memory position checksum header length window code "
         "table symbol distance match literal stream byte firmware download").split()


def zeros(n, rng):
    return bytes(n)


def text(n, rng):
    out = []
    size = 0
    while size < n:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 14)))
        line = line.capitalize() + (".\r\n" if rng.random() < 0.7 else ",\r\n")
        out.append(line)
        size += len(line)
    return "".join(out).encode()[:n]


def machine_code(n, rng):
    # Instruction-like byte patterns: a few frequent opcodes, small immediates,
    # repeated prologue/epilogue sequences and addresses close to each other.
    prologue = bytes([0x27, 0xBD, 0xFF, 0xE0, 0xAF, 0xBF, 0x00, 0x1C])
    epilogue = bytes([0x8F, 0xBF, 0x00, 0x1C, 0x03, 0xE0, 0x00, 0x08])
    out = bytearray()
    while len(out) < n:
        r = rng.random()
        if r < 0.1:
            out += prologue
        elif r < 0.2:
            out += epilogue
        else:
            op = rng.choice([0x24, 0x8C, 0xAC, 0x10, 0x14, 0x0C, 0x3C, 0x00])
            out += bytes([op, rng.randint(0, 31), 0x00 if rng.random() < 0.6
                          else rng.randint(0, 255), rng.randint(0, 255) & 0xFC])
    return bytes(out[:n])


def skewed(n, rng):
    # Byte frequencies falling by a factor of 0.6 per value, and every value
    # present at least once, in random order: rare bytes get literal codes
    # longer than the 12-bit lookup of the literal/length table.
    counts = [max(1, int(n * 0.38 * 0.6 ** v)) for v in range(256)]
    out = bytearray()
    for v, c in enumerate(counts):
        out += bytes([v]) * c
    while len(out) < n:
        out.append(0)
    out = out[:n]
    rng.shuffle(out)
    return bytes(out)


def nibbles(n, rng):
    return bytes(rng.randrange(16) * 17 for _ in range(n))


def far_repeats(n, rng):
    # Pieces repeated from up to 8191 bytes back and long runs, for the
    # largest distance classes and matches of 256 bytes.
    out = bytearray(bytes(rng.randrange(64) for _ in range(8191)))
    while len(out) < n:
        r = rng.random()
        if r < 0.4:
            back = rng.randint(4096, 8191)
            k = rng.randint(3, 300)
            for _ in range(k):
                out.append(out[-back])
        elif r < 0.6:
            out += bytes([rng.randrange(256)]) * rng.randint(200, 700)
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randint(1, 40)))
    return bytes(out[:n])


def mixed(n, rng):
    makers = [zeros, text, machine_code, skewed, nibbles, far_repeats]
    out = bytearray()
    while len(out) < n:
        out += rng.choice(makers)(rng.randint(50, 6000), rng)
    return bytes(out[:n])


FIXTURES = [
    ("zeros_8192", zeros, 8192),
    ("zeros_8193", zeros, 8193),
    ("zeros_32758", zeros, 32758),
    ("text_600", text, 600),
    ("text_8192", text, 8192),
    ("text_8193", text, 8193),
    ("text_32758", text, 32758),
    ("code_16384", machine_code, 16384),
    ("code_32758", machine_code, 32758),
    ("skewed_8193", skewed, 8193),
    ("skewed_32758", skewed, 32758),
    ("nibbles_32758", nibbles, 32758),
    ("far_32758", far_repeats, 32758),
    ("mixed_20000", mixed, 20000),
    ("mixed_32758", mixed, 32758),
]


def member_method(archive):
    data = open(archive, "rb").read()
    return data[2:7]


def main():
    jlha = shutil.which("jlha")
    if jlha is None:
        sys.exit("jlha not found (apt-get install jlha-utils)")
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for index, (name, maker, size) in enumerate(FIXTURES):
            data = maker(size, random.Random(name))
            assert len(data) == size
            src = os.path.join(tmp, name + ".bin")
            with open(src, "wb") as f:
                f.write(data)
            archive = os.path.join(tmp, name + ".lzh")
            level = index % 3
            subprocess.run([jlha, "c%do5q" % level, archive, name + ".bin"],
                           cwd=tmp, check=True, stdout=subprocess.DEVNULL)
            method = member_method(archive)
            if method != b"-lh5-":
                sys.exit("%s: jlha stored it as %r" % (name, method))
            shutil.copy(src, os.path.join(OUT, name + ".bin"))
            shutil.copy(archive, os.path.join(OUT, name + ".lzh"))
            print("%-16s level %d  %6d -> %6d bytes" %
                  (name, level, size, os.path.getsize(archive)))


if __name__ == "__main__":
    main()
